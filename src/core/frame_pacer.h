// The tick pacing of the main loop: a tick starts every FrameInterval ms and
// runs as many logic frames as the lateness of the last eight ticks calls for.
#pragma once

#include <cstdint>

namespace tavo::core {

constexpr int32_t kFrameInterval = 16;
constexpr int32_t kDefaultMaxFrames = 8;

struct FramePacer {
  uint32_t LastTick = 0;     // timeGetTime of the last tick
  int32_t Ring[8] = {};      // lateness of the last ticks (elapsed - interval)
  uint32_t Index = 0;
  int32_t Sum = 0;
  int32_t MaxFrames = kDefaultMaxFrames;
  int32_t FramesRequested = 0;  // of the running EngineFrame
};

// Milliseconds to sleep before the next tick is due at `now`, 0 when it is due.
uint32_t FramePacerWait(const FramePacer& p, uint32_t now);
// Starts a tick at `now` and answers how many logic frames it runs (1..MaxFrames).
int32_t FramePacerTick(FramePacer& p, uint32_t now);
// Forgets the lateness (a skipped wait must not be caught up).
void FramePacerReset(FramePacer& p, uint32_t now);

}  // namespace tavo::core
