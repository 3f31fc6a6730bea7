// State of the movie subsystem, owned by the engine instance: the 8 movie
// slots, the stack of slot tables kept across display switches and system
// windows, and the pixels the player shows over the game picture.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace tavo::platform {
struct MovieDecoder;
}

namespace tavo::movie {

constexpr int kSlotCount = 8;
constexpr int kMaxSources = 4;
constexpr int kStackDepth = 4;
constexpr int kPathSize = 260;

// One slot. A slot "has a graph" while source 0 is open. The record is copied
// whole onto the stack by MoviePush; the decoders it names belong to the live
// table only.
struct MovieSlot {
  int32_t SlotNo = 0;
  char SourceNames[kMaxSources][kPathSize] = {};  // resolved path of each source
  int32_t Show = 0;      // 1: the movie is shown over the window and the compositor stops
  int32_t TargetId = 0;  // the surface id the movie stands for (finds the slot's lock)
  int32_t X = 0, Y = 0, W = 0, H = 0;  // client rectangle; W or H below 0: the video's own size
  int32_t Loop = 0;
  int32_t Playing = 0, Paused = 0, Pushed = 0, PausedBeforePush = 0;
  platform::MovieDecoder* Sources[kMaxSources] = {};
  int32_t SourceCount = 0;
  float OutRect[kMaxSources][4] = {};  // normalised {left, top, right, bottom}
  float Alpha[kMaxSources] = {};
  int64_t SavedPosition = 0;  // 100 ns units, kept by a push
  int32_t LockValid = 0;
  // The play clock: the position (100 ns units) at ClockStart (backend ticks)
  // while running; the position itself while stopped or paused.
  uint32_t ClockStart = 0;
  int64_t ClockBase = 0;
  // The video window: its size once played, and whether it is shown.
  int32_t WinW = 0, WinH = 0;
  int32_t Visible = 0;
  int64_t AudioFedFrames = 0;  // soundtrack frames handed to the sound layer
};

struct State {
  MovieSlot MovieSlots[kSlotCount];
  MovieSlot MovieStack[kStackDepth][kSlotCount];
  int32_t MovieStackDepth = 0;
  int32_t MovieLastResult = 0;  // 0 after a call that succeeded, -1 after one that failed
  int32_t MovieClosing = 0;
  // Each slot's lock, held by ObjDraw while the slot's surface is a blit source.
  std::mutex Locks[kSlotCount];
  // The composed picture of each slot's window (WinW x WinH, BGRX) and each
  // source's last frame at its place in it.
  std::vector<uint8_t> SlotPixels[kSlotCount];
  std::vector<uint8_t> SourcePixels[kSlotCount][kMaxSources];
  // The window picture with the shown movies over it, as presented.
  std::vector<uint8_t> Screen;
};

}  // namespace tavo::movie
