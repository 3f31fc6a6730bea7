// The save block: the one snapshot of the game state every save, quick save
// and load is made from, captured at the start of each page. Its bytes are
// stored in the save files as they are, so its layout is a file format:
// fixed-size little-endian words and records, no pointers, script positions
// as text offsets (-1 none).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "display/ext_prm.h"
#include "script/command_table.h"
#include "script/state.h"
#include "sprite/object.h"
#include "text/state.h"

namespace tavo {
struct Engine;
}

namespace tavo::saves {

static_assert(std::endian::native == std::endian::little, "the save block is stored as the host's words");

constexpr int kSavedObjSlots = 80;
constexpr int kChipRecordSize = 408;
constexpr int kEvtQueues = 5;
constexpr int kEvtQueueDepth = 16;
constexpr int kEvtIcons = 64;
constexpr int kEvtMapEntries = 64;
constexpr int kEvtMapEntrySize = 44;
constexpr int kMenuExtraWords = 32;  // 16 entries, then 16 words kept 0

// The background music a load starts: its catalogue key (0 none), its sound
// kind and its play parameters (channel, loop start, loop end, left %, right %).
struct MusicRecord {
  uint32_t Key;
  uint32_t Kind;
  int32_t Params[5];
};
static_assert(sizeof(MusicRecord) == 28);

// One object of the saved scene: its image and its effect parameters.
struct SavedObjEntry {
  sprite::Obj Image;
  display::ExtPrm Ext;
};
static_assert(sizeof(SavedObjEntry) == 304);

struct SaveBlock {
  MusicRecord Music;
  uint32_t SurfIds[80];
  int32_t SurfStepCounts[80];
  int32_t SurfStepKinds[80][4];
  int32_t SurfStepParams[80][4][6];
  uint32_t Objects[kSavedObjSlots];
  SavedObjEntry ObjEntries[kSavedObjSlots];
  uint8_t Chip[kChipRecordSize];  // the particle emitter
  uint32_t PageTrail[6400];
  uint8_t PageTrailMarks[6400];
  uint32_t PageTrailCount;
  uint32_t PageStartOffset;
  uint32_t PageKind;
  uint32_t CurPage;
  text::MsgWin MsgWins[text::kMsgWinCount];
  text::MsgCell MsgCells[text::kMsgCellCount];
  int32_t MsgHideState[5];
  int32_t FaceConv[2][6];
  int32_t MenuItemObj[32];
  int32_t MenuItemValue[32];
  int32_t MenuExtra[kMenuExtraWords];
  int32_t MenuExtraCount;
  uint32_t MenuItemStatus[32];
  int32_t MenuArea[4];
  char CursorName[32];
  int32_t CursorMode;
  int32_t CursorForced;
  uint32_t Reserved85124[4];
  uint32_t OverlayOff;
  uint32_t Reserved85144;
  script::CallFrame CallFrames[script::kCallStackCount][script::kCallDepthMax];
  uint32_t StackDepth[script::kCallStackCount];
  int32_t NumReg[script::kNumRegCount];
  int32_t EvtQueueEvent[kEvtQueues][kEvtQueueDepth];
  int32_t EvtQueueLen[kEvtQueues];
  int32_t EvtIconCount[kEvtQueues][kEvtIcons];
  int32_t EvtQueueTime[kEvtQueues][kEvtQueueDepth];
  uint8_t EvtMapEntry[kEvtMapEntries][kEvtMapEntrySize];
  int32_t EvtMapCount;
  int32_t ThumbSrcSurf;
  uint8_t Thumbnail[112 * 84 * 3];
  uint8_t Reserved193292[3332];
};
static_assert(sizeof(SaveBlock) == 196624, "the save block is a 196624-byte file image");
static_assert(offsetof(SaveBlock, SurfIds) == 28 && offsetof(SaveBlock, SurfStepCounts) == 348);
static_assert(offsetof(SaveBlock, SurfStepKinds) == 668 && offsetof(SaveBlock, SurfStepParams) == 1948);
static_assert(offsetof(SaveBlock, Objects) == 9628 && offsetof(SaveBlock, ObjEntries) == 9948);
static_assert(offsetof(SaveBlock, Chip) == 34268 && offsetof(SaveBlock, PageTrail) == 34676);
static_assert(offsetof(SaveBlock, PageTrailMarks) == 60276 && offsetof(SaveBlock, PageTrailCount) == 66676);
static_assert(offsetof(SaveBlock, CurPage) == 66688 && offsetof(SaveBlock, MsgWins) == 66692);
static_assert(offsetof(SaveBlock, MsgCells) == 84228 && offsetof(SaveBlock, MsgHideState) == 84484);
static_assert(offsetof(SaveBlock, FaceConv) == 84504 && offsetof(SaveBlock, MenuItemObj) == 84552);
static_assert(offsetof(SaveBlock, MenuExtra) == 84808 && offsetof(SaveBlock, MenuExtraCount) == 84936);
static_assert(offsetof(SaveBlock, MenuItemStatus) == 84940 && offsetof(SaveBlock, MenuArea) == 85068);
static_assert(offsetof(SaveBlock, CursorName) == 85084 && offsetof(SaveBlock, CursorForced) == 85120);
static_assert(offsetof(SaveBlock, OverlayOff) == 85140 && offsetof(SaveBlock, CallFrames) == 85148);
static_assert(offsetof(SaveBlock, StackDepth) == 143900 && offsetof(SaveBlock, NumReg) == 144104);
static_assert(offsetof(SaveBlock, EvtQueueEvent) == 160304 && offsetof(SaveBlock, EvtQueueLen) == 160624);
static_assert(offsetof(SaveBlock, EvtIconCount) == 160644 && offsetof(SaveBlock, EvtQueueTime) == 161924);
static_assert(offsetof(SaveBlock, EvtMapEntry) == 162244 && offsetof(SaveBlock, EvtMapCount) == 165060);
static_assert(offsetof(SaveBlock, ThumbSrcSurf) == 165064 && offsetof(SaveBlock, Thumbnail) == 165068);
static_assert(offsetof(SaveBlock, Reserved193292) == 193292);

std::span<const script::CmdEntry> SaveBlockCommands();

// Captures the game state into e.saves.Block (f: the page's flags with the
// global page mode; bit 16 captures nothing, bit 0 only the page trail).
void CaptureSaveBlock(Engine& e, uint32_t f);

// Checks a stored block before anything is changed: false for a block of
// another size or one whose counts, depths or ids are out of range.
bool SaveBlockValid(std::span<const uint8_t> block);

// Rebuilds the scene from a block and restarts its page. 1 when rebuilt;
// 0 when the block was refused (nothing changed) or the page's script could
// not be loaded (the state is then half restored).
int RestoreSaveBlock(Engine& e, std::span<const uint8_t> block);

// Records the music for saves without playing it; answers the kind recorded
// (0 when nothing fits).
uint32_t RecordMusic(Engine& e, const char* name, int32_t ch, int32_t loopStart, int32_t loopEnd, int32_t l,
                     int32_t r);
// Clears the record; answers the kind of the current music by its extension.
uint32_t ForgetMusic(Engine& e);

}  // namespace tavo::saves
