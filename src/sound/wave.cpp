/*
 * Checks an in-memory RIFF WAVE image and reports its format fields and where its PCM data lies.
 * ParseWave tests the two header tags, then lets FindChunk step through the chunks, first to the
 * format and from there to the data. One 64-bit position carries the walk, so adding a 32-bit
 * chunk size cannot wrap past the bounds tests.
 */
#include "sound/wave.h"

#include <cstring>

namespace tavo::sound {

namespace {

uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool Fail(const char** why, const char* text) {
  if (why) *why = text;
  return false;
}

// Steps from the chunk at `pos` until one tagged `tag`; its position, or
// false when the walk would leave the image first.
bool FindChunk(const uint8_t* data, size_t size, uint64_t& pos, const char* tag) {
  for (;;) {
    if (pos + 8 > size) return false;
    if (std::memcmp(data + pos, tag, 4) == 0) return true;
    // The size field leaves out the 8 bytes of tag and size, so a chunk of 16 bytes moves the
    // position by 24.
    pos += 8 + static_cast<uint64_t>(U32(data + pos + 4));
  }
}

}  // namespace

bool ParseWave(const uint8_t* data, size_t size, WaveInfo& out, const char** why) {
  if (!data || size < 12) return Fail(why, "too short for a RIFF header");
  if (std::memcmp(data, "RIFF", 4) != 0) return Fail(why, "no RIFF tag");
  if (std::memcmp(data + 8, "WAVE", 4) != 0) return Fail(why, "no WAVE tag");
  uint64_t pos = 12;
  if (!FindChunk(data, size, pos, "fmt ")) return Fail(why, "no fmt chunk");
  const uint64_t fmtBody = pos + 8;
  const uint32_t fmtSize = U32(data + pos + 4);
  // The fields read reach to body offset 14 (nBlockAlign).
  if (fmtSize < 14 || fmtBody + fmtSize > size) return Fail(why, "fmt chunk too short or past the end");
  WaveInfo w;
  w.Channels = U16(data + fmtBody + 2);
  w.Rate = U32(data + fmtBody + 4);
  w.BlockAlign = U16(data + fmtBody + 12);
  // The walk resumes at the format chunk itself, so a data chunk placed before it is not found.
  if (!FindChunk(data, size, pos, "data")) return Fail(why, "no data chunk");
  w.DataBytes = U32(data + pos + 4);
  if (pos + 8 + static_cast<uint64_t>(w.DataBytes) > size) return Fail(why, "data chunk past the end");
  w.DataOffset = static_cast<uint32_t>(pos + 8);
  if (w.Channels == 0) return Fail(why, "no channels");
  if (w.Rate != 11025 && w.Rate != 16000 && w.Rate != 22050 && w.Rate != 44100)
    return Fail(why, "rate not 11025, 16000, 22050 or 44100 Hz");
  // The channel test above must come first, as it guards this division; 4 bytes over 2 channels
  // give 2.
  w.BytesPerSample = w.BlockAlign / w.Channels;
  // The caller's structure is written only here, so a failed parse leaves it unchanged.
  out = w;
  return true;
}

}  // namespace tavo::sound
