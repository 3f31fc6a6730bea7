// Our BMP reader. It takes the block's length and checks every header field it
// uses against it, so a short or corrupt file is refused instead of read past
// its end. Only the fields the loaders need are read (there is no signature
// test): the pixel offset, width, height (rows stored bottom-up), the bit
// count and, for 8-bit files, the palette behind the 54-byte header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavo::display {

constexpr int32_t kBmpMaxSide = 32767;  // the largest surface side

struct BmpPicture {
  int32_t Width = 0, Height = 0;
  int32_t Bits = 0;          // as stored; only 8, 16, 24 and 32 convert
  int32_t BytesPerPixel = 0; // 1-4 for the converted depths, 0 for any other
  uint32_t Stride = 0;       // bytes per file row
  // The picture's top row (the file's last row) and the step to the row below
  // (minus the stride); null for a depth that converts nothing.
  const uint8_t* TopRow = nullptr;
  ptrdiff_t Pitch = 0;
  // 8-bit files: entries 0xXXRRGGBB; entries the block does not hold read 0.
  uint32_t Palette[256] = {};
};

// Bytes per file row for a depth: 8 and 16 and 24 bits rounded up to 4 bytes,
// 32 bits exactly 4 x width; 0 for any other depth.
uint32_t BmpStride(int32_t bits, int32_t width);

// Reads the header of a BMP block of `size` bytes. 1 when the header lies in
// the block, the sizes are 1-32767 and, for a depth that converts, every row
// of pixels lies in the block; 0 otherwise (out is then unspecified, and
// *why, when given, names the reason).
int BmpParse(const uint8_t* data, size_t size, BmpPicture& out, const char** why = nullptr);

}  // namespace tavo::display
