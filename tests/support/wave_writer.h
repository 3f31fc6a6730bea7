// Writes RIFF WAVE files in memory, chunk by chunk, so that tests can also
// build broken ones.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tavo::support {

inline void PutLe(std::vector<uint8_t>& f, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One chunk: tag, the size (the body's own unless given) and the body.
inline std::vector<uint8_t> WaveChunk(const char* tag, const std::vector<uint8_t>& body, int64_t size = -1) {
  std::vector<uint8_t> c(tag, tag + 4);
  PutLe(c, size < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(size), 4);
  c.insert(c.end(), body.begin(), body.end());
  return c;
}

// The 16-byte PCM format body.
inline std::vector<uint8_t> FmtBody(uint16_t channels, uint32_t rate, uint16_t bits) {
  std::vector<uint8_t> b;
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  PutLe(b, 1, 2);
  PutLe(b, channels, 2);
  PutLe(b, rate, 4);
  PutLe(b, rate * align, 4);
  PutLe(b, align, 2);
  PutLe(b, bits, 2);
  return b;
}

// "RIFF", the size, "WAVE" and the chunks as given.
inline std::vector<uint8_t> WaveFromChunks(const std::vector<std::vector<uint8_t>>& chunks) {
  std::vector<uint8_t> f = {'R', 'I', 'F', 'F'};
  size_t body = 4;
  for (const auto& c : chunks) body += c.size();
  PutLe(f, static_cast<uint32_t>(body), 4);
  f.insert(f.end(), {'W', 'A', 'V', 'E'});
  for (const auto& c : chunks) f.insert(f.end(), c.begin(), c.end());
  return f;
}

inline std::vector<uint8_t> WaveFile(uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& pcm) {
  return WaveFromChunks({WaveChunk("fmt ", FmtBody(channels, rate, bits)), WaveChunk("data", pcm)});
}

// 16-bit samples as little-endian bytes.
inline std::vector<uint8_t> Pcm16(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> b;
  for (int16_t s : samples) PutLe(b, static_cast<uint16_t>(s), 2);
  return b;
}

}  // namespace tavo::support
