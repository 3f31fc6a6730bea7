// Writes BMP files in memory: a 54-byte header, an optional 256-entry palette
// and bottom-up rows padded to the file's stride.
#pragma once

#include <cstdint>
#include <vector>

namespace tavo::support {

// pixels: width x height values, top row first. Per depth: 8 bits a palette
// index, 16 bits the 15-bit value, 24 bits 0x00RRGGBB, 32 bits the whole word
// (byte 3 included). Row padding is filled with `pad`, so that a reader that
// takes it for pixels shows it.
inline std::vector<uint8_t> BmpFile(int width, int height, int bits, const std::vector<uint32_t>& pixels,
                                    const std::vector<uint32_t>& palette = {}, uint8_t pad = 0xEE) {
  const uint32_t bpp = static_cast<uint32_t>(bits) / 8;
  const uint32_t stride = bits == 32 ? 4u * width : (bpp * width + 3) & ~3u;
  const uint32_t offset = 54 + (bits == 8 ? 1024 : 0);
  const uint32_t total = offset + stride * static_cast<uint32_t>(height);
  std::vector<uint8_t> f(total, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, total);
  put32(10, offset);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  f[26] = 1;
  f[28] = static_cast<uint8_t>(bits);
  put32(34, stride * static_cast<uint32_t>(height));
  if (bits == 8) {
    for (size_t i = 0; i < 256; ++i) put32(54 + 4 * i, i < palette.size() ? palette[i] : 0);
  }
  for (int y = 0; y < height; ++y) {
    // The top row is the file's last.
    uint8_t* row = f.data() + offset + static_cast<size_t>(height - 1 - y) * stride;
    for (uint32_t i = bpp * width; i < stride; ++i) row[i] = pad;
    for (int x = 0; x < width; ++x) {
      const uint32_t v = pixels[static_cast<size_t>(y) * width + x];
      for (uint32_t b = 0; b < bpp; ++b) row[bpp * x + b] = static_cast<uint8_t>(v >> (8 * b));
    }
  }
  return f;
}

}  // namespace tavo::support
