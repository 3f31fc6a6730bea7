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

// The rates a layer buffer takes; a stream outside them is no sound the
// layer can play, and converting it would multiply its length without bound.
constexpr long kMinRate = 1000, kMaxRate = 100000;

// Whole-stream decoding at the stream's own rate onto the end of `pcm`, never
// past `limit` bytes, whatever the stream's pages claim.
void DecodeAsIs(platform::VorbisStream* vf, std::vector<uint8_t>& pcm, size_t limit) {
  char block[8192];
  int bitstream = 0;
  while (pcm.size() < limit) {
    const long n = platform::VorbisRead(vf, block, sizeof block, &bitstream);
    if (n == platform::kVorbisHole) continue;
    if (n <= 0) break;
    pcm.insert(pcm.end(), block, block + std::min(static_cast<size_t>(n), limit - pcm.size()));
  }
}

// The same through a resampler to the mixer's rate.
void DecodeResampled(platform::VorbisStream* vf, std::vector<uint8_t>& pcm, size_t limit, platform::Resampler* rs,
                     int channels) {
  const size_t frameBytes = static_cast<size_t>(channels) * 2;
  int16_t in[4096];
  std::vector<int16_t> out;
  int bitstream = 0;
  bool flushing = false;
  while (pcm.size() < limit) {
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
    const auto* bytes = reinterpret_cast<const uint8_t*>(out.data());
    pcm.insert(pcm.end(), bytes, bytes + std::min(static_cast<size_t>(got) * frameBytes, limit - pcm.size()));
  }
}

// Decodes an open stream from its start into channel ch (as OggDecodeImage).
// The buffer holds what the stream decodes, up to the length its pages
// claim: a damaged or hostile stream that claims more than it holds (a few
// bytes can claim 4 GB) gets a buffer of what it really has, not of its claim.
int OggDecodeToChannel(Engine& e, int ch, platform::VorbisStream* vf) {
  if (ch < 0 || ch >= kChannelCount) return 0;
  int channels = 0;
  long rate = 0;
  if (!platform::VorbisFormat(vf, channels, rate) || channels < 1 || channels > 2) return 0;
  if (rate < kMinRate || rate > kMaxRate) return 0;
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
  if (convert) frames = (frames * kMixRate + static_cast<uint64_t>(rate) - 1) / rate;
  const uint64_t claim = frames * channels * 2;
  if (claim == 0 || claim > 0xFFFFFFFFu) return 0;
  platform::Resampler* rs =
      convert ? platform::ResamplerOpen(channels, static_cast<int>(rate), kMixRate) : nullptr;
  if (convert && !rs) return 0;
  std::vector<uint8_t> pcm;
  pcm.reserve(static_cast<size_t>(std::min<uint64_t>(claim, 1u << 20)));
  platform::VorbisPcmSeekPage(vf, 0);
  if (rs) DecodeResampled(vf, pcm, static_cast<size_t>(claim), rs, channels);
  else DecodeAsIs(vf, pcm, static_cast<size_t>(claim));
  platform::ResamplerClose(rs);
  pcm.resize(pcm.size() - pcm.size() % (static_cast<size_t>(channels) * 2));
  if (pcm.empty()) return 0;
  DslChannel& c = e.sound.DslChannels[ch];
  c.BytesPerSampleMinus1 = 1;
  c.ChannelsMinus1 = channels == 1 ? 0 : 1;
  c.RateCode = code;
  c.DataBytes = static_cast<uint32_t>(pcm.size());
  if (!DSLcreateStream(e, ch)) return 0;
  DSLwrite(e, ch, 0, pcm.data(), c.DataBytes);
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
