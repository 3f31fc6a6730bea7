#include "core/frame_pacer.h"

namespace tavo::core {

uint32_t FramePacerWait(const FramePacer& p, uint32_t now) {
  uint32_t elapsed = now - p.LastTick;
  return elapsed < static_cast<uint32_t>(kFrameInterval) ? kFrameInterval - elapsed : 0;
}

int32_t FramePacerTick(FramePacer& p, uint32_t now) {
  // The clock wraps at 2^32 ms; the difference of two readings does not care.
  int32_t elapsed = static_cast<int32_t>(now - p.LastTick);
  p.LastTick = now;
  int32_t frames = 1;
  p.Ring[p.Index] = elapsed - kFrameInterval;
  int64_t sum = 0;
  for (int32_t v : p.Ring) sum += v;
  if (sum >= kFrameInterval) {
    for (int32_t& v : p.Ring) v = 0;
    int64_t k = (kFrameInterval / 2 + sum) / kFrameInterval;
    frames = static_cast<int32_t>(k > 0x7FFFFFFE ? 0x7FFFFFFE : k + 1);
    p.Ring[p.Index] = static_cast<int32_t>(sum - k * kFrameInterval);
    sum = p.Ring[p.Index];
  }
  p.Sum = static_cast<int32_t>(sum);
  p.Index = (p.Index + 1) & 7;
  // Frames above the cap are dropped, not carried over.
  if (frames > p.MaxFrames) frames = p.MaxFrames;
  if (frames < 1) frames = 1;
  return frames;
}

void FramePacerReset(FramePacer& p, uint32_t now) {
  for (int32_t& v : p.Ring) v = 0;
  p.Sum = 0;
  p.LastTick = now;
}

}  // namespace tavo::core
