#include "sound/ogg_decode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine.h"
#include "files/file_access.h"
#include "platform/resampler.h"
#include "sound/dsl.h"
#include "sound/ogg_memory.h"

namespace tavo::sound {

namespace {

size_t MemRead(void* dst, size_t size, size_t count, void* source) {
  auto* s = static_cast<OggMemSource*>(source);
  if (!s || !s->Data || s->Pos >= s->Size || size == 0) return 0;
  const uint64_t want = static_cast<uint64_t>(size) * count;
  const uint64_t n = want < s->Size - s->Pos ? want : s->Size - s->Pos;
  std::memcpy(dst, s->Data + s->Pos, static_cast<size_t>(n));
  s->Pos += static_cast<uint32_t>(n);
  // fread's answer: whole items read.
  return static_cast<size_t>(n / size);
}

int MemSeek(void* source, ogg_int64_t offset, int whence) {
  auto* s = static_cast<OggMemSource*>(source);
  if (!s || !s->Data) return -1;
  int64_t base;
  switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = s->Pos; break;
    case SEEK_END: base = s->Size; break;
    default: return -1;
  }
  // A position before the start or beyond 32 bits is refused, never wrapped.
  if (offset < -base || offset > int64_t{0xFFFFFFFF} - base) return -1;
  s->Pos = static_cast<uint32_t>(base + offset);
  return 0;
}

int MemClose(void* source) { return source ? 0 : -1; }

long MemTell(void* source) {
  auto* s = static_cast<OggMemSource*>(source);
  return s ? static_cast<long>(s->Pos) : -1;
}

}  // namespace

ov_callbacks OggMemCallbacks() { return ov_callbacks{MemRead, MemSeek, MemClose, MemTell}; }

namespace {

// Whole-stream decoding at the channel's own rate: the buffer is filled from
// the start and never past its end, whatever the stream's pages claim.
void DecodeAsIs(Engine& e, int ch, OggVorbis_File& vf, uint32_t dataBytes) {
  char block[8192];
  uint32_t offset = 0;
  int bitstream = 0;
  while (offset < dataBytes) {
    const long n = ov_read(&vf, block, sizeof block, 0, 2, 1, &bitstream);
    if (n == OV_HOLE) continue;
    if (n <= 0) break;
    const uint32_t take = static_cast<uint32_t>(n) < dataBytes - offset ? static_cast<uint32_t>(n) : dataBytes - offset;
    DSLwrite(e, ch, offset, block, take);
    offset += take;
  }
}

// The same through a resampler to the mixer's rate.
void DecodeResampled(Engine& e, int ch, OggVorbis_File& vf, uint32_t dataBytes, platform::Resampler* rs,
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
      const long n = ov_read(&vf, reinterpret_cast<char*>(in), sizeof in, 0, 2, 1, &bitstream);
      if (n == OV_HOLE) continue;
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

}  // namespace

int OggDecodeToChannel(Engine& e, int ch, OggVorbis_File& vf) {
  if (ch < 0 || ch >= kChannelCount) return 0;
  const vorbis_info* info = ov_info(&vf, -1);
  if (!info || info->channels < 1 || info->channels > 2) return 0;
  // The layer plays four rates itself; any other is converted to the
  // mixer's rate as it is decoded.
  uint8_t code = Rate44100;
  bool convert = false;
  switch (info->rate) {
    case 11025: code = Rate11025; break;
    case 22050: code = Rate22050; break;
    case 44100: code = Rate44100; break;
    case 16000: code = Rate16000; break;
    default: convert = true; break;
  }
  const ogg_int64_t total = ov_pcm_total(&vf, -1);
  uint64_t frames = total > 0 ? static_cast<uint64_t>(total) : 0;
  if (convert && info->rate > 0) frames = (frames * kMixRate + static_cast<uint64_t>(info->rate) - 1) / info->rate;
  const uint64_t bytes = frames * info->channels * 2;
  if (bytes == 0 || bytes > 0xFFFFFFFFu) return 0;
  platform::Resampler* rs = convert ? platform::ResamplerOpen(info->channels, static_cast<int>(info->rate), kMixRate) : nullptr;
  if (convert && !rs) return 0;
  DslChannel& c = e.sound.DslChannels[ch];
  c.BytesPerSampleMinus1 = 1;
  c.ChannelsMinus1 = info->channels == 1 ? 0 : 1;
  c.RateCode = code;
  c.DataBytes = static_cast<uint32_t>(bytes);
  if (!DSLcreateStream(e, ch)) {
    platform::ResamplerClose(rs);
    return 0;
  }
  ov_pcm_seek_page(&vf, 0);
  if (rs) DecodeResampled(e, ch, vf, c.DataBytes, rs, info->channels);
  else DecodeAsIs(e, ch, vf, c.DataBytes);
  platform::ResamplerClose(rs);
  return 1;
}

int OggDecodeImage(Engine& e, int ch, const uint8_t* data, uint32_t size) {
  if (!data) return 0;
  OggMemSource src{data, size, 0};
  OggVorbis_File vf;
  if (ov_open_callbacks(&src, &vf, nullptr, 0, OggMemCallbacks()) < 0) return 0;
  const int ok = OggDecodeToChannel(e, ch, vf);
  ov_clear(&vf);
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
