// Particles (chips): emitters that spawn small sprites moving in the 3-D world
// of particle_math.h, each particle drawn by an object from its emitter's
// object-id range, all stepped once per logic frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "script/command_table.h"

namespace tavo {
struct Engine;
}

namespace tavo::sprite {

constexpr int kChipCount = 4096;  // ids 1-4096; record 0 is never used
constexpr int32_t kChipUpdateMax = 600;  // logic frames one ChipUpdate may run
// Frames a restored emitter is run ahead (its WarmUp, from the save file): more
// frames than the table holds chips regrow nothing a full table does not
// already show.
constexpr int32_t kChipRunAheadMax = kChipCount;
constexpr int kChipWords = 102;
constexpr int kChipKinds = 5;     // kinds 0-4 of each row of the kind table

// One emitter or particle. The save block stores this exact 408-byte image, so
// the word order, spare words included, is part of the save format. Positions
// and distances are in 1/256 world unit, angles in 1/65536 turn.
struct Chip {
  int32_t ChipId;       // own id 1-4096
  int32_t OwnerId;      // emitter: own id; particle: its emitter's; 0 = free
  int32_t SpawnKind;    // emitter: spawn-row kind run at each spawn
  int32_t SpawnPeriod;  // emitter: frames between spawns
  int32_t SpawnTimer;
  int32_t SpawnCount;   // emitter: spawns per period
  int32_t WarmUp;       // frames run after a restore from a save block
  int32_t InitKind;     // of spawned particles: 2 sprite, 3 trail, 4 twinkle
  int32_t SelfKind;     // update kind of the emitter itself: 1 camera
  int32_t UpdateKind;   // update kind of its particles
  int32_t ObjCursor;    // emitter: next object id to try; particle: its object; -1 none
  int32_t ObjFirst, ObjStep, ObjEnd;  // object-id range, end excluded
  int32_t Spare14;
  int32_t PrioMid;      // priority at projected depth 0
  int32_t Spare16[2];
  int32_t PrioFar;      // at depth 1
  int32_t Spare19[2];
  int32_t PrioNear;     // at depth -1
  int32_t KeepScreen[4];  // x0, x1, y0, y1 (ends included): hidden outside
  int32_t KeepWorld[6];   // x0, x1, y0, y1, z0, z1 (ends included): freed outside
  int32_t StartMode;
  int32_t StartMin[3];
  int32_t StartMax[3];
  int32_t DrawPos[3];   // the place that is projected
  int32_t DrawFlags;
  int32_t WorldPos[3];
  int32_t Turn[3];
  int32_t Radius;       // of DrawPos's polar term; an emitter's camera distance
  int32_t ChildOffset[3];
  int32_t Spare53[2];
  int32_t PosFlags;
  int32_t Velocity[3];
  int32_t TurnRate[3];
  int32_t RadiusRate;
  int32_t PosJitter[3];
  int32_t TurnJitter[3];
  int32_t RadiusJitter;
  int32_t ChildDrift[3];
  int32_t Spare73[2];
  int32_t VelFlags;
  int32_t Accel[3];
  int32_t TurnAccel[3];
  int32_t RadiusAccel;
  int32_t VelJitter[3];
  int32_t TurnRateJitter[3];
  int32_t RadiusRateJitter;
  int32_t ChildForce[3];
  int32_t Spare93[2];
  int32_t SpriteSurf;
  int32_t SpriteCell;
  int32_t Spare97[3];
  int32_t TwinklePhase;
  int32_t SpriteSize;   // 65536 = the projected unit scale
};
static_assert(sizeof(Chip) == kChipWords * 4, "the chip record is a fixed 408-byte image");
static_assert(offsetof(Chip, PrioMid) == 15 * 4 && offsetof(Chip, KeepWorld) == 26 * 4 &&
                  offsetof(Chip, DrawPos) == 39 * 4 && offsetof(Chip, Radius) == 49 * 4 &&
                  offsetof(Chip, PosFlags) == 55 * 4 && offsetof(Chip, VelFlags) == 75 * 4 &&
                  offsetof(Chip, ChildForce) == 90 * 4 && offsetof(Chip, SpriteSurf) == 95 * 4 &&
                  offsetof(Chip, TwinklePhase) == 100 * 4,
              "word order of the saved image");

std::span<const script::CmdEntry> ChipCommands();

// The record of an id 1-4096 (free or not), else null.
Chip* ChipGet(Engine& e, int id);
// A fresh id (owner 0: an emitter owning itself), or 0 when the table is full.
int ChipNew(Engine& e, int owner);
// Frees a particle, or an emitter with all its particles (0: every chip), and
// their objects. 1 when something was freed.
int ChipFree(Engine& e, int id);
// One past the highest id that may be in use (see State::ChipUsedEnd): walks
// of the table stop here. Read it afresh each step where the walk may spawn.
int ChipIdEnd(const Engine& e);
// The next free object id of an emitter's range, allocated; -1 when none.
int ChipObjAlloc(Engine& e, int emitterId);
// One logic frame of every chip. Answers the OR of the kind results.
int ChipUpdateAll(Engine& e);
int ChipMove(Engine& e, Chip& c);
// Projects the chip onto its objects: the depth x 65536 of the first that
// exists, INT32_MIN when none does.
int32_t ChipProject(Engine& e, Chip& c);

}  // namespace tavo::sprite
