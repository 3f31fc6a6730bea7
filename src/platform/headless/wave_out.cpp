/*
 * Streams 16-bit stereo PCM to disk behind a 44-byte WAVE header. Open writes that header with a
 * zero data size and restarts the frame count, Write and PadTo append frames and advance the
 * count, and Close turns it into the two size fields. Without an open file, Write, PadTo and Close
 * do nothing.
 */
#include "platform/headless/wave_out.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace tavo::platform {

namespace {

void PutLe(uint8_t* p, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr uint32_t kHeaderBytes = 44;
constexpr uint32_t kFrameBytes = 4;  // two 16-bit channels
// RIFF sizes are 32-bit: past this the sizes stay at their largest value.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFu - kHeaderBytes;

}  // namespace

bool WaveOut::Open(const std::string& path, uint32_t rate, std::string& error) {
  Close();
  f_ = std::fopen(path.c_str(), "wb");
  if (!f_) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  uint8_t h[kHeaderBytes];
  std::memcpy(h, "RIFF", 4);
  PutLe(h + 4, kHeaderBytes - 8, 4);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLe(h + 16, 16, 4);
  PutLe(h + 20, 1, 2);  // PCM
  PutLe(h + 22, 2, 2);
  PutLe(h + 24, rate, 4);
  PutLe(h + 28, rate * kFrameBytes, 4);
  PutLe(h + 32, kFrameBytes, 2);
  PutLe(h + 34, 16, 2);
  std::memcpy(h + 36, "data", 4);
  PutLe(h + 40, 0, 4);
  std::fwrite(h, 1, sizeof h, f_);
  frames_ = 0;
  return true;
}

void WaveOut::Write(const int16_t* frames, uint64_t count) {
  if (!f_ || count == 0) return;
  // Little-endian bytes whatever the host's order.
  uint8_t block[4096];
  uint64_t done = 0;
  while (done < count) {
    const uint64_t n = std::min<uint64_t>(count - done, sizeof block / kFrameBytes);
    // Two samples make a frame, so a full block takes 2048 of them; a sample of -2 becomes 0xFFFE
    // and is stored as FE FF.
    for (uint64_t i = 0; i < 2 * n; ++i) PutLe(block + 2 * i, static_cast<uint16_t>(frames[2 * done + i]), 2);
    std::fwrite(block, kFrameBytes, n, f_);
    done += n;
  }
  frames_ += count;
}

void WaveOut::PadTo(uint64_t frames) {
  static const int16_t kZero[2 * 512] = {};
  while (f_ && frames_ < frames) Write(kZero, std::min<uint64_t>(frames - frames_, 512));
}

void WaveOut::PatchSizes() {
  // With 1000 frames data is 4000: offset 4 gets 4036, the file less its first 8 bytes, and offset
  // 40 gets 4000. The clamp keeps both sums within 32 bits, where they would otherwise wrap to
  // small sizes.
  const uint64_t data = std::min(frames_ * kFrameBytes, kMaxDataBytes);
  uint8_t v[4];
  PutLe(v, static_cast<uint32_t>(data + kHeaderBytes - 8), 4);
  std::fseek(f_, 4, SEEK_SET);
  std::fwrite(v, 1, 4, f_);
  PutLe(v, static_cast<uint32_t>(data), 4);
  std::fseek(f_, 40, SEEK_SET);
  std::fwrite(v, 1, 4, f_);
}

void WaveOut::Close() {
  if (!f_) return;
  PatchSizes();
  std::fclose(f_);
  f_ = nullptr;
}

}  // namespace tavo::platform
