#include "sound/ogg_decode.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine.h"
#include "files/file_access.h"
#include "platform/resampler.h"
#include "platform/vorbis.h"
#include "sound/dsl.h"

namespace tavo::sound {

namespace {

// Whole-stream decoding at the channel's own rate: the buffer is filled from
// the start and never past its end, whatever the stream's pages claim.
void DecodeAsIs(Engine& e, int ch, platform::VorbisStream* vf, uint32_t dataBytes) {
  char block[8192];
  uint32_t offset = 0;
  int bitstream = 0;
  while (offset < dataBytes) {
    const long n = platform::VorbisRead(vf, block, sizeof block, &bitstream);
    if (n == platform::kVorbisHole) continue;
    if (n <= 0) break;
    const uint32_t take = static_cast<uint32_t>(n) < dataBytes - offset ? static_cast<uint32_t>(n) : dataBytes - offset;
    DSLwrite(e, ch, offset, block, take);
    offset += take;
  }
}

// The same through a resampler to the mixer's rate.
void DecodeResampled(Engine& e, int ch, platform::VorbisStream* vf, uint32_t dataBytes, platform::Resampler* rs,
                     int channels) {
  const uint32_t frameBytes = static_cast<uint32_t>(channels) * 2;
  int16_t in[4096];
  std::vector<int16_t> out;
  uint32_t offset = 0;
  int bitstream = 0;
  bool flushing = false;
  while (offset < dataBytes) {
    int frames = 0;
    if (!flushing) {
      const long n = platform::VorbisRead(vf, in, sizeof in, &bitstream);
      if (n == platform::kVorbisHole) continue;
      if (n <= 0) flushing = true;
      else frames = static_cast<int>(n / static_cast<long>(frameBytes));
    }
    out.resize(static_cast<size_t>(std::max(platform::ResamplerMaxOut(rs, frames), 1)) * channels);
    const int got = platform::ResamplerConvert(rs, frames ? in : nullptr, frames, out.data(),
                                               static_cast<int>(out.size() / channels));
    if (got < 0 || (flushing && got == 0)) break;
    const uint32_t bytes = std::min(static_cast<uint32_t>(got) * frameBytes, dataBytes - offset);
    DSLwrite(e, ch, offset, out.data(), bytes);
    offset += bytes;
  }
}

// Decodes an open stream from its start into channel ch (as OggDecodeImage).
int OggDecodeToChannel(Engine& e, int ch, platform::VorbisStream* vf) {
  if (ch < 0 || ch >= kChannelCount) return 0;
  int channels = 0;
  long rate = 0;
  if (!platform::VorbisFormat(vf, channels, rate) || channels < 1 || channels > 2) return 0;
  // The layer plays four rates itself; any other is converted to the
  // mixer's rate as it is decoded.
  uint8_t code = Rate44100;
  bool convert = false;
  switch (rate) {
    case 11025: code = Rate11025; break;
    case 22050: code = Rate22050; break;
    case 44100: code = Rate44100; break;
    case 16000: code = Rate16000; break;
    default: convert = true; break;
  }
  const int64_t total = platform::VorbisPcmTotal(vf);
  uint64_t frames = total > 0 ? static_cast<uint64_t>(total) : 0;
  if (convert && rate > 0) frames = (frames * kMixRate + static_cast<uint64_t>(rate) - 1) / rate;
  const uint64_t bytes = frames * channels * 2;
  if (bytes == 0 || bytes > 0xFFFFFFFFu) return 0;
  platform::Resampler* rs =
      convert ? platform::ResamplerOpen(channels, static_cast<int>(rate), kMixRate) : nullptr;
  if (convert && !rs) return 0;
  DslChannel& c = e.sound.DslChannels[ch];
  c.BytesPerSampleMinus1 = 1;
  c.ChannelsMinus1 = channels == 1 ? 0 : 1;
  c.RateCode = code;
  c.DataBytes = static_cast<uint32_t>(bytes);
  if (!DSLcreateStream(e, ch)) {
    platform::ResamplerClose(rs);
    return 0;
  }
  platform::VorbisPcmSeekPage(vf, 0);
  if (rs) DecodeResampled(e, ch, vf, c.DataBytes, rs, channels);
  else DecodeAsIs(e, ch, vf, c.DataBytes);
  platform::ResamplerClose(rs);
  return 1;
}

}  // namespace

int OggDecodeImage(Engine& e, int ch, const uint8_t* data, uint32_t size) {
  if (!data) return 0;
  platform::MemSource src{data, size, 0};
  platform::VorbisStream* vf = platform::VorbisOpen(&src);
  if (!vf) return 0;
  const int ok = OggDecodeToChannel(e, ch, vf);
  platform::VorbisClose(vf);
  return ok;
}

int OggDecodeFile(Engine& e, int ch, const char* name) {
  uint32_t size = 0;
  uint8_t* image = files::FileLoad(e, name, &size, 0, 0);
  if (!image) return 0;
  const int ok = OggDecodeImage(e, ch, image, size);
  files::FileFree(image);
  return ok;
}

}  // namespace tavo::sound
