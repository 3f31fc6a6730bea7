/*
 * Converts 16-bit sound between sample rates with libswresample, one SwrContext per Resampler.
 * ResamplerOpen builds the context, ResamplerConvert feeds it and ResamplerClose frees both.
 * Samples not yet given out stay in the context between calls, so the chunks of one sound must
 * come in order, with a ResamplerReset before another sound.
 */
#include "platform/resampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace tavo::platform {

struct Resampler {
  SwrContext* swr = nullptr;
  int channels = 0;
};

Resampler* ResamplerOpen(int channels, int inRate, int outRate) {
  if (channels < 1 || channels > 2) return nullptr;
  if (inRate < 1 || inRate > 384000 || outRate < 1 || outRate > 384000) return nullptr;
  AVChannelLayout layout{};
  av_channel_layout_default(&layout, channels);
  SwrContext* swr = nullptr;
  const int ok = swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_S16, outRate, &layout, AV_SAMPLE_FMT_S16, inRate, 0,
                                     nullptr);
  av_channel_layout_uninit(&layout);
  if (ok < 0 || !swr || swr_init(swr) < 0) {
    // Reached with a null context as well as with one that was allocated but would not start;
    // swr_free accepts both.
    swr_free(&swr);
    return nullptr;
  }
  return new Resampler{swr, channels};
}

void ResamplerClose(Resampler* r) {
  if (!r) return;
  swr_free(&r->swr);
  delete r;
}

int ResamplerMaxOut(Resampler* r, int inFrames) {
  if (!r || inFrames < 0) return 0;
  const int n = swr_get_out_samples(r->swr, inFrames);
  return n < 0 ? 0 : n;
}

int ResamplerConvert(Resampler* r, const int16_t* in, int inFrames, int16_t* out, int outCap) {
  if (!r || !out || outCap < 0 || inFrames < 0 || (inFrames > 0 && !in)) return -1;
  const uint8_t* src = reinterpret_cast<const uint8_t*>(in);
  uint8_t* dst = reinterpret_cast<uint8_t*>(out);
  // Without input frames the source is null, which tells swr_convert to flush what it holds.
  return swr_convert(r->swr, &dst, outCap, inFrames ? &src : nullptr, inFrames);
}

void ResamplerReset(Resampler* r) {
  if (!r) return;
  // A fresh init drops the delay line and whatever was held.
  swr_init(r->swr);
}

}  // namespace tavo::platform
