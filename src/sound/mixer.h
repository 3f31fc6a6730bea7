// The software mixer behind the sound layer's channels: plain code over the
// channels' MixBuffer records, so it runs the same under the audio device,
// the headless clock and the tests.
#pragma once

#include <cstdint>

#include "sound/state.h"

namespace tavo::sound {

constexpr int32_t kSilence = -10000;  // attenuation in 1/100 dB that is silence

// A 16.16 gain factor for an attenuation in 1/100 dB (0 = 65536, kSilence or
// below = 0).
int32_t GainOf(int32_t centibels);

// Makes an empty (silent) buffer of `bytes` bytes: 1 or 2 channels of 8 or
// 16 bits at 1000-100000 Hz, at least one frame. False (buffer left as it
// was) for any other format. Data that b holds of exactly that size lends
// the new buffer its memory (a stream buffer made again at its size).
bool MixBufferCreate(MixBuffer& b, uint32_t rate, int channels, int bits, uint32_t bytes, uint32_t outRate);
void MixBufferRelease(MixBuffer& b);
// Volume is clamped to kSilence..0, pan to -10000..10000.
void MixBufferSetVolume(MixBuffer& b, int32_t centibels);
void MixBufferSetPan(MixBuffer& b, int32_t pan);
// Plays from the current position, once or looping.
void MixBufferPlay(MixBuffer& b, bool loop);
void MixBufferStop(MixBuffer& b);
// The play cursor in bytes from the buffer start; setting it keeps it inside
// the buffer and on a frame.
uint32_t MixBufferPosition(const MixBuffer& b);
void MixBufferSetPosition(MixBuffer& b, uint32_t bytes);

// Sets up to 8 notification positions (byte offsets inside the buffer) and
// clears the pending ones; false (nothing changed) for a buffer that cannot
// notify, more than 8 positions or one outside the buffer.
bool MixBufferSetNotify(MixBuffer& b, const uint32_t* offsets, uint32_t count);
// The positions reached since the last call (bit i = offset i), cleared.
uint32_t MixBufferTakeNotify(MixBuffer& b);

// Mixes every playing buffer into `frames` interleaved stereo 16-bit frames
// (clipped), advancing the play positions: a one-shot buffer that reaches its
// end stops with its position back at the start, a looping one wraps. A
// notification position is reached when the cursor moves onto or past its
// frame, and when playing starts on it.
void MixBuffers(MixBuffer* const* buffers, int count, int16_t* out, int frames);

}  // namespace tavo::sound
