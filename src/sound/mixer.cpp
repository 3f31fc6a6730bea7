/*
 * Each playing buffer is read by a 16.16 fixed-point cursor that takes the frame it stands in,
 * without interpolation, and is summed into a 32-bit accumulator that is clipped once all buffers
 * are in. MixBufferCreate fixes the format and the cursor step, while volume and pan are folded
 * into two gains whenever either changes. Moving the cursor also raises bits in a pending mask,
 * which MixBufferTakeNotify hands over. No locking is done here, so callers that share a buffer
 * with the audio output must do it.
 */
#include "sound/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tavo::sound {

int32_t GainOf(int32_t centibels) {
  if (centibels <= kSilence) return 0;
  if (centibels >= 0) return 65536;
  // A factor of ten in amplitude is 2000 units, so -2000 gives 6554.
  return static_cast<int32_t>(std::lround(65536.0 * std::pow(10.0, centibels / 2000.0)));
}

namespace {

// Left and right gains: the volume, and the pan attenuating the other side.
void UpdateGains(MixBuffer& b) {
  // Pan only ever attenuates: volume -2500 with pan 4000 gives -6500 on the left and -2500 on the
  // right. Sums below kSilence become 0 in GainOf.
  b.GainL = GainOf(b.Volume - std::max(b.Pan, 0));
  b.GainR = GainOf(b.Volume + std::min(b.Pan, 0));
}

// The sample of channel c in frame f as a signed 16-bit value.
int32_t SampleAt(const MixBuffer& b, uint32_t f, int c) {
  const uint8_t* p = b.Data.data() + static_cast<size_t>(f) * b.BlockAlign;
  // 8-bit samples are unsigned around 128, so 0 maps to -32768 and 255 to 32512.
  if (b.Bits == 8) return (static_cast<int32_t>(p[c]) - 128) * 256;
  return static_cast<int16_t>(static_cast<uint16_t>(p[2 * c] | (p[2 * c + 1] << 8)));
}

// Raises the notifications whose frame lies in (from, to] (frames).
void Reached(MixBuffer& b, uint32_t from, uint32_t to) {
  for (uint32_t i = 0; i < b.NotifyCount; ++i) {
    const uint32_t f = b.NotifyOffsets[i] / b.BlockAlign;
    // The start is left out because it was raised when the cursor arrived there; a slow cursor
    // staying in one frame raises nothing again.
    if (f > from && f <= to) b.NotifyPending |= 1u << i;
  }
}

// Playing starts on frame f.
void ReachedAt(MixBuffer& b, uint32_t f) {
  for (uint32_t i = 0; i < b.NotifyCount; ++i)
    if (b.NotifyOffsets[i] / b.BlockAlign == f) b.NotifyPending |= 1u << i;
}

// Adds one buffer into the accumulator, stopping a one-shot buffer at its end.
void MixOne(MixBuffer& b, int32_t* acc, int frames) {
  const uint64_t end = static_cast<uint64_t>(b.Frames) << 16;
  for (int i = 0; i < frames; ++i) {
    // Tested before the read, so the frame index stays inside the buffer.
    if (b.Pos >= end) {
      if (!b.Looping) {
        b.Playing = false;
        b.Pos = 0;
        return;
      }
      // The remainder keeps the overshoot, so a loop does not drift: position 100.5 in 100 frames
      // goes on at 0.5.
      b.Pos %= end;
      if (b.NotifyCount) ReachedAt(b, 0);  // a wrap lands on frame 0 first
    }
    const uint32_t f = static_cast<uint32_t>(b.Pos >> 16);
    const int32_t l = SampleAt(b, f, 0);
    const int32_t r = b.Channels == 2 ? SampleAt(b, f, 1) : l;
    acc[2 * i] += static_cast<int32_t>((static_cast<int64_t>(l) * b.GainL) >> 16);
    acc[2 * i + 1] += static_cast<int32_t>((static_cast<int64_t>(r) * b.GainR) >> 16);
    b.Pos += b.Step;
    if (b.NotifyCount) {
      // The cursor may already be past the end; the wrap on the next turn deals with frame 0.
      const uint32_t to = static_cast<uint32_t>(std::min<uint64_t>(b.Pos >> 16, b.Frames - 1u));
      Reached(b, f, to);
    }
  }
  // A one-shot buffer that ended exactly on this block's last frame stops now.
  if (b.Pos >= end && !b.Looping) {
    b.Playing = false;
    b.Pos = 0;
  }
}

}  // namespace

bool MixBufferCreate(MixBuffer& b, uint32_t rate, int channels, int bits, uint32_t bytes, uint32_t outRate) {
  if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16)) return false;
  if (rate < 1000 || rate > 100000 || outRate == 0) return false;
  const uint32_t align = static_cast<uint32_t>(channels * bits / 8);
  if (bytes < align) return false;
  // The cursor's advance per output frame: 22050 Hz into 44100 gives 32768, half a frame.
  const uint64_t step = (static_cast<uint64_t>(rate) << 16) / outRate;
  if (step == 0) return false;
  MixBuffer n;
  n.Exists = true;
  // Taken only after every check has passed, so a refusal leaves b whole; assign then reuses the
  // memory.
  if (b.Data.size() == bytes) n.Data = std::move(b.Data);
  n.Data.assign(bytes, bits == 8 ? uint8_t{0x80} : uint8_t{0});
  n.Rate = rate;
  n.Channels = static_cast<uint8_t>(channels);
  n.Bits = static_cast<uint8_t>(bits);
  n.BlockAlign = align;
  n.Frames = bytes / align;
  n.Step = step;
  // The gains come from the new record's default volume and pan, not from those b had.
  UpdateGains(n);
  b = std::move(n);
  return true;
}

void MixBufferRelease(MixBuffer& b) { b = MixBuffer{}; }

void MixBufferSetVolume(MixBuffer& b, int32_t centibels) {
  b.Volume = std::clamp(centibels, kSilence, 0);
  UpdateGains(b);
}

void MixBufferSetPan(MixBuffer& b, int32_t pan) {
  b.Pan = std::clamp(pan, -10000, 10000);
  UpdateGains(b);
}

void MixBufferPlay(MixBuffer& b, bool loop) {
  if (!b.Exists) return;
  // A buffer already playing has had its position raised, so a repeated call changes only the
  // looping.
  if (!b.Playing && b.NotifyCount) ReachedAt(b, static_cast<uint32_t>(b.Pos >> 16));
  b.Playing = true;
  b.Looping = loop;
}

bool MixBufferSetNotify(MixBuffer& b, const uint32_t* offsets, uint32_t count) {
  if (!b.Exists || !b.CanNotify || count > 8 || (count && !offsets)) return false;
  for (uint32_t i = 0; i < count; ++i)
    if (offsets[i] >= b.Data.size()) return false;
  for (uint32_t i = 0; i < count; ++i) b.NotifyOffsets[i] = offsets[i];
  b.NotifyCount = count;
  b.NotifyPending = 0;
  return true;
}

// A position passed twice between two calls shows as one bit, so a caller that counts them must
// ask more often than the cursor comes round.
uint32_t MixBufferTakeNotify(MixBuffer& b) {
  const uint32_t p = b.NotifyPending;
  b.NotifyPending = 0;
  return p;
}

// The cursor stays where it is, so a later play would resume there unless it is rewound.
void MixBufferStop(MixBuffer& b) { b.Playing = false; }

uint32_t MixBufferPosition(const MixBuffer& b) {
  return static_cast<uint32_t>(b.Pos >> 16) * b.BlockAlign;
}

void MixBufferSetPosition(MixBuffer& b, uint32_t bytes) {
  if (!b.Exists || b.BlockAlign == 0) return;
  // With 4-byte frames, byte 10 falls to frame 2; anything past the end goes to the last frame.
  const uint32_t f = std::min(bytes / b.BlockAlign, b.Frames - 1);
  b.Pos = static_cast<uint64_t>(f) << 16;
}

void MixBuffers(MixBuffer* const* buffers, int count, int16_t* out, int frames) {
  constexpr int kBlock = 1024;
  int32_t acc[2 * kBlock];
  while (frames > 0) {
    const int n = std::min(frames, kBlock);
    std::memset(acc, 0, sizeof(int32_t) * 2 * static_cast<size_t>(n));
    for (int c = 0; c < count; ++c) {
      MixBuffer& b = *buffers[c];
      if (b.Exists && b.Playing && b.Frames > 0) MixOne(b, acc, n);
    }
    // Clipping waits for the full sum, so loud buffers of opposite sign can still cancel.
    for (int i = 0; i < 2 * n; ++i) out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
    out += 2 * n;
    frames -= n;
  }
}

}  // namespace tavo::sound
