// A sample-rate converter over FFmpeg's resampler for interleaved signed
// 16-bit sound of one or two channels: the sound layer plays files of other
// rates at the mixer's rate through it.
#pragma once

#include <cstdint>

namespace tavo::platform {

struct Resampler;  // opaque

// nullptr for a channel count other than 1 or 2, a rate outside 1-384000 Hz
// or when FFmpeg refuses.
Resampler* ResamplerOpen(int channels, int inRate, int outRate);
void ResamplerClose(Resampler* r);

// The most frames the next Convert of `inFrames` frames can give.
int ResamplerMaxOut(Resampler* r, int inFrames);
// Converts `inFrames` frames from `in` and writes up to `outCap` frames to
// `out`; what does not fit stays held for the next call. A call without
// input (nullptr, 0) gives out what is held at the end of the sound. The
// frames written, or -1 on an error.
int ResamplerConvert(Resampler* r, const int16_t* in, int inFrames, int16_t* out, int outCap);
// Drops what is held, for a sound that starts again elsewhere.
void ResamplerReset(Resampler* r);

}  // namespace tavo::platform
