/*
 * Converts blocks of pixels between 8-bit palette, 15-bit, 24-bit and 32-bit formats, with or
 * without a colour key. ConvertPixels picks a function from tables by source and destination size;
 * each of these is a thin wrapper around one instance of Run, which reads a pixel through a source
 * type's Get, tests the key and stores the bytes. Formats are template parameters, so the choice
 * is made once per call and not for each pixel.
 */
#include "display/convert.h"

namespace tavo::display {

namespace {

// Source formats: each gives the converted value for a destination format.
enum Dst { D555, D24, D32 };

// A source type supplies its pixel size and a Get that returns the pixel already in the
// destination format, lowest byte first. Run needs nothing else, so a new format needs only these
// two members.
struct SrcPal8 {
  static constexpr int kBytes = 1;
  template <Dst D>
  static uint32_t Get(const uint8_t* s, const uint32_t* pal) {
    // The index is a full byte, so the palette must hold 256 entries.
    const uint32_t v = pal[s[0]];
    if constexpr (D == D555) return To555(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
    if constexpr (D == D24) return v & 0xFFFFFF;
    return v;  // the whole entry, fourth byte included
  }
};

struct Src555 {
  static constexpr int kBytes = 2;
  template <Dst D>
  static uint32_t Get(const uint8_t* s, const uint32_t*) {
    const uint32_t p = s[0] | uint32_t{s[1]} << 8;
    if constexpr (D == D555) return p;
    // The 24-bit and 32-bit destinations share this value.
    return From555(p);
  }
};

struct Src24 {
  static constexpr int kBytes = 3;
  template <Dst D>
  static uint32_t Get(const uint8_t* s, const uint32_t*) {
    if constexpr (D == D555) return To555(s[0], s[1], s[2]);
    // Also serves the 32-bit destination, whose fourth byte therefore becomes 0.
    return s[0] | uint32_t{s[1]} << 8 | uint32_t{s[2]} << 16;
  }
};

struct Src32 {
  static constexpr int kBytes = 4;
  template <Dst D>
  static uint32_t Get(const uint8_t* s, const uint32_t*) {
    if constexpr (D == D555) return To555(s[0], s[1], s[2]);
    if constexpr (D == D24) return s[0] | uint32_t{s[1]} << 8 | uint32_t{s[2]} << 16;
    // The fourth byte is kept, so it also takes part in the key test for this destination.
    return s[0] | uint32_t{s[1]} << 8 | uint32_t{s[2]} << 16 | uint32_t{s[3]} << 24;
  }
};

template <Dst D>
constexpr int kDstBytes = D == D555 ? 2 : D == D24 ? 3 : 4;

// The value the key is compared with: 15-bit results against the key's low
// 16 bits, except from 32-bit sources (against the whole key).
template <class S, Dst D>
bool IsKey(uint32_t v, uint32_t key) {
  // With key 0x00FF7C1F, a 15-bit result of 0x7C1F matches when it comes from a 24-bit source but
  // not from a 32-bit one.
  if constexpr (D == D555 && S::kBytes != 4) return v == (key & 0xFFFF);
  return v == key;
}

// Pitches are in bytes and may be negative, which lets a bottom-up picture be walked from its top
// row. Bytes between the end of a row and the next are not touched.
template <class S, Dst D, bool Keyed>
void Run(const uint8_t* src, int width, int height, uint8_t* dst, ptrdiff_t srcPitch, ptrdiff_t dstPitch,
         uint32_t key, const uint32_t* pal) {
  for (int y = 0; y < height; ++y) {
    // Row starts are formed one at a time so that no pointer is ever made
    // outside the rows walked.
    const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcPitch;
    uint8_t* d = dst + static_cast<ptrdiff_t>(y) * dstPitch;
    for (int x = 0; x < width; ++x, s += S::kBytes, d += kDstBytes<D>) {
      const uint32_t v = S::template Get<D>(s, pal);
      // The key is compared after conversion, so it must be given in the destination's format. A
      // matching pixel is skipped and the destination keeps what it had.
      if (Keyed && IsKey<S, D>(v, key)) continue;
      // Written byte by byte, so the result does not depend on the host's byte order or on
      // alignment, and a 24-bit pixel never touches its neighbour.
      d[0] = static_cast<uint8_t>(v);
      d[1] = static_cast<uint8_t>(v >> 8);
      if constexpr (kDstBytes<D> >= 3) d[2] = static_cast<uint8_t>(v >> 16);
      if constexpr (kDstBytes<D> == 4) d[3] = static_cast<uint8_t>(v >> 24);
    }
  }
}

}  // namespace

// Defines a plain function and one with the suffix Key for each pair of formats. The plain one
// passes key 0, which is ignored because Keyed is false, and the null palette is never read by
// these sources.
#define TAVO_CONV_DEF(name, S, D)                                                                          \
  void name(const uint8_t* src, int width, int height, uint8_t* dst, ptrdiff_t srcPitch, ptrdiff_t dstPitch) { \
    Run<S, D, false>(src, width, height, dst, srcPitch, dstPitch, 0, nullptr);                              \
  }                                                                                                        \
  void name##Key(const uint8_t* src, int width, int height, uint8_t* dst, ptrdiff_t srcPitch,               \
                 ptrdiff_t dstPitch, uint32_t key) {                                                       \
    Run<S, D, true>(src, width, height, dst, srcPitch, dstPitch, key, nullptr);                             \
  }
#define TAVO_CONV_PAL_DEF(name, D)                                                                         \
  void name(const uint8_t* src, int width, int height, uint8_t* dst, ptrdiff_t srcPitch, ptrdiff_t dstPitch, \
            const uint32_t* palette) {                                                                     \
    Run<SrcPal8, D, false>(src, width, height, dst, srcPitch, dstPitch, 0, palette);                        \
  }                                                                                                        \
  void name##Key(const uint8_t* src, int width, int height, uint8_t* dst, ptrdiff_t srcPitch,               \
                 ptrdiff_t dstPitch, uint32_t key, const uint32_t* palette) {                              \
    Run<SrcPal8, D, true>(src, width, height, dst, srcPitch, dstPitch, key, palette);                       \
  }

TAVO_CONV_PAL_DEF(ConvPal8To555, D555)
TAVO_CONV_PAL_DEF(ConvPal8To24, D24)
TAVO_CONV_PAL_DEF(ConvPal8To32, D32)
TAVO_CONV_DEF(Conv555To555, Src555, D555)
TAVO_CONV_DEF(Conv555To24, Src555, D24)
TAVO_CONV_DEF(Conv555To32, Src555, D32)
TAVO_CONV_DEF(Conv24To555, Src24, D555)
TAVO_CONV_DEF(Conv24To24, Src24, D24)
TAVO_CONV_DEF(Conv24To32, Src24, D32)
TAVO_CONV_DEF(Conv32To555, Src32, D555)
TAVO_CONV_DEF(Conv32To24, Src32, D24)
TAVO_CONV_DEF(Conv32To32, Src32, D32)

#undef TAVO_CONV_DEF
#undef TAVO_CONV_PAL_DEF

int ConvertPixels(int srcBytes, const uint8_t* src, int width, int height, ptrdiff_t srcPitch, int dstBytes,
                  uint8_t* dst, ptrdiff_t dstPitch, uint32_t key, const uint32_t* palette) {
  // Each refusal returns 0 before a pixel is written.
  if (width < 1 || height < 1 || !src || !dst) return 0;
  const int d = dstBytes - 2;  // 0: 15-bit, 1: 24-bit, 2: 32-bit
  if (d < 0 || d > 2) return 0;
  // 0xFFFFFFFF means no key, so it cannot itself serve as one.
  const bool keyed = key != 0xFFFFFFFFu;
  if (srcBytes == 1) {
    if (!palette) return 0;
    static constexpr ConvPalFunc kPlain[] = {ConvPal8To555, ConvPal8To24, ConvPal8To32};
    static constexpr ConvPalKeyFunc kKeyed[] = {ConvPal8To555Key, ConvPal8To24Key, ConvPal8To32Key};
    if (keyed) {
      kKeyed[d](src, width, height, dst, srcPitch, dstPitch, key, palette);
    } else {
      kPlain[d](src, width, height, dst, srcPitch, dstPitch, palette);
    }
    return 1;
  }
  // Rows are the source size and columns the destination size, both counted from 2 bytes. A 3-byte
  // source and a 4-byte destination give s = 1 and d = 2, Conv24To32; the keyed table must keep
  // the same order.
  static constexpr ConvFunc kPlain[3][3] = {{Conv555To555, Conv555To24, Conv555To32},
                                            {Conv24To555, Conv24To24, Conv24To32},
                                            {Conv32To555, Conv32To24, Conv32To32}};
  static constexpr ConvKeyFunc kKeyed[3][3] = {{Conv555To555Key, Conv555To24Key, Conv555To32Key},
                                               {Conv24To555Key, Conv24To24Key, Conv24To32Key},
                                               {Conv32To555Key, Conv32To24Key, Conv32To32Key}};
  const int s = srcBytes - 2;
  if (s < 0 || s > 2) return 0;
  if (keyed) {
    kKeyed[s][d](src, width, height, dst, srcPitch, dstPitch, key);
  } else {
    kPlain[s][d](src, width, height, dst, srcPitch, dstPitch);
  }
  return 1;
}

}  // namespace tavo::display
