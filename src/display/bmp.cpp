/*
 * Checks a BMP block in memory and describes its pixels in place. Only the palette is copied, so
 * the block must outlive the BmpPicture that points into it. BmpParse tests the length before it
 * reads a header field, then uses BmpStride to prove that the rows fit.
 */
#include "display/bmp.h"

namespace tavo::display {

namespace {

uint32_t U32(const uint8_t* p) { return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

constexpr size_t kHeaderEnd = 30;   // the bit count ends here
constexpr size_t kPaletteAt = 54;

}  // namespace

// Width 5 at 24 bits needs 15 bytes: 15 + 3 = 18, masked down to 16.
uint32_t BmpStride(int32_t bits, int32_t width) {
  const uint32_t w = static_cast<uint32_t>(width);
  switch (bits) {
    case 8: return (w + 3) & ~3u;
    case 16: return (2 * w + 3) & ~3u;
    case 24: return (3 * w + 3) & ~3u;
    case 32: return 4 * w;
    default: return 0;
  }
}

int BmpParse(const uint8_t* data, size_t size, BmpPicture& out, const char** why) {
  const char* unused = nullptr;
  const char*& reason = why ? *why : unused;
  if (!data || size < kHeaderEnd) {
    reason = "the header is cut short";
    return 0;
  }
  const uint32_t offset = U32(data + 10);
  const int32_t width = static_cast<int32_t>(U32(data + 18));
  const int32_t height = static_cast<int32_t>(U32(data + 22));
  const int32_t bits = data[28] | data[29] << 8;
  if (width < 1 || height < 1 || width > kBmpMaxSide || height > kBmpMaxSide) {
    // A top-down file stores a negative height.
    reason = height < 0 ? "a top-down picture (negative height)" : "a side outside 1-32767";
    return 0;
  }
  out = BmpPicture{};
  out.Width = width;
  out.Height = height;
  out.Bits = bits;
  out.Stride = BmpStride(bits, width);
  // Success here leaves TopRow null and BytesPerPixel 0, so callers must test for that.
  if (out.Stride == 0) return 1;  // a depth that converts nothing reads no pixels
  // Sizes are at most 32767, so these products fit 64 bits with room to spare.
  const uint64_t need = uint64_t{offset} + uint64_t{out.Stride} * static_cast<uint64_t>(height);
  if (need > size) {
    reason = "the pixels run past the end of the file";
    return 0;
  }
  out.BytesPerPixel = bits / 8;
  // Rows are stored bottom-up, so the top one starts height - 1 strides after the offset and the
  // pitch is negative.
  out.TopRow = data + offset + static_cast<size_t>(out.Stride) * static_cast<size_t>(height - 1);
  out.Pitch = -static_cast<ptrdiff_t>(out.Stride);
  if (bits == 8) {
    for (size_t i = 0; i < 256 && kPaletteAt + 4 * i + 4 <= size; ++i) out.Palette[i] = U32(data + kPaletteAt + 4 * i);
  }
  return 1;
}

}  // namespace tavo::display
