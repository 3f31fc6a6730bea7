// Reads the WAVE file of a headless run's --audio-out and measures it: the
// level of a stretch of frames and the pitch of a tone in it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tavo::test {

struct AudioOut {
  uint32_t rate = 0;
  std::vector<int16_t> samples;  // interleaved stereo
  size_t frames() const { return samples.size() / 2; }
  // Frame index at a time in milliseconds of the virtual clock.
  size_t at(uint32_t ms) const { return static_cast<size_t>(uint64_t{ms} * rate / 1000); }

  // The largest absolute sample of channel c (0 left, 1 right) in [from, to).
  int Peak(size_t from, size_t to, int c) const {
    int peak = 0;
    for (size_t f = from; f < to && f < frames(); ++f) peak = std::max(peak, std::abs(int{samples[2 * f + c]}));
    return peak;
  }
  // The first frame from `from` on where channel c is louder than `limit`
  // (frames() when there is none).
  size_t FirstSound(size_t from, int c, int limit = 0) const {
    for (size_t f = from; f < frames(); ++f)
      if (std::abs(int{samples[2 * f + c]}) > limit) return f;
    return frames();
  }
  // The tone's frequency in [from, to) of channel c, counted by rising zero
  // crossings.
  double Hz(size_t from, size_t to, int c) const {
    to = std::min(to, frames());
    if (to <= from + 1) return 0;
    int rises = 0;
    size_t first = 0, last = 0;
    for (size_t f = from + 1; f < to; ++f) {
      if (samples[2 * (f - 1) + c] < 0 && samples[2 * f + c] >= 0) {
        if (!rises) first = f;
        last = f;
        ++rises;
      }
    }
    return rises > 1 ? (rises - 1) * double(rate) / double(last - first) : 0;
  }
  // The longest run of frames in [from, to) where both channels stay within
  // +-limit: a gap in a sound that should go on.
  size_t LongestQuiet(size_t from, size_t to, int limit) const {
    size_t best = 0, run = 0;
    for (size_t f = from; f < to && f < frames(); ++f) {
      const bool quiet = std::abs(int{samples[2 * f]}) <= limit && std::abs(int{samples[2 * f + 1]}) <= limit;
      run = quiet ? run + 1 : 0;
      best = std::max(best, run);
    }
    return best;
  }
};

// False unless the file is a finished 16-bit stereo PCM WAVE whose sizes
// match its length.
inline bool ReadAudioOut(const std::string& path, AudioOut& out) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string b = ss.str();
  auto u32 = [&](size_t o) {
    return uint32_t(uint8_t(b[o])) | uint32_t(uint8_t(b[o + 1])) << 8 | uint32_t(uint8_t(b[o + 2])) << 16 |
           uint32_t(uint8_t(b[o + 3])) << 24;
  };
  auto u16 = [&](size_t o) { return uint16_t(uint8_t(b[o]) | uint8_t(b[o + 1]) << 8); };
  if (b.size() < 44 || b.compare(0, 4, "RIFF") || b.compare(8, 8, "WAVEfmt ") || b.compare(36, 4, "data"))
    return false;
  if (u16(20) != 1 || u16(22) != 2 || u16(34) != 16) return false;
  if (u32(4) != b.size() - 8 || u32(40) != b.size() - 44) return false;
  out.rate = u32(24);
  out.samples.resize((b.size() - 44) / 2);
  for (size_t i = 0; i < out.samples.size(); ++i) out.samples[i] = static_cast<int16_t>(u16(44 + 2 * i));
  return true;
}

}  // namespace tavo::test
