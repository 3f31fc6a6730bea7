// Pixel converters: picture pixels (8-bit palette, 15-bit, 24-bit, 32-bit) to
// surface pixels (15-, 24- or 32-bit). Each walks `height` rows of `width`
// pixels, adding the pitches after each row (a negative source pitch walks a
// bottom-up file from its top row). The keyed members leave a destination
// pixel alone where the converted value equals the key.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavo::display {

// 15-bit value of blue, green, red.
inline uint32_t To555(uint32_t b, uint32_t g, uint32_t r) { return ((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3); }
// 0x00RRGGBB of a 15-bit pixel: each channel shifted up, its low bits filled
// with 7 unless the channel is 0.
inline uint32_t From555(uint32_t p) {
  auto ch = [](uint32_t c) { return c ? (c << 3) | 7u : 0u; };
  return ch((p >> 10) & 31) << 16 | ch((p >> 5) & 31) << 8 | ch(p & 31);
}

using ConvFunc = void (*)(const uint8_t* src, int width, int height, uint8_t* dst, ptrdiff_t srcPitch,
                          ptrdiff_t dstPitch);
using ConvKeyFunc = void (*)(const uint8_t* src, int width, int height, uint8_t* dst, ptrdiff_t srcPitch,
                             ptrdiff_t dstPitch, uint32_t key);
using ConvPalFunc = void (*)(const uint8_t* src, int width, int height, uint8_t* dst, ptrdiff_t srcPitch,
                             ptrdiff_t dstPitch, const uint32_t* palette);
using ConvPalKeyFunc = void (*)(const uint8_t* src, int width, int height, uint8_t* dst, ptrdiff_t srcPitch,
                                ptrdiff_t dstPitch, uint32_t key, const uint32_t* palette);

#define TAVO_CONV_PAIR(name)                                                                               \
  void name(const uint8_t* src, int width, int height, uint8_t* dst, ptrdiff_t srcPitch, ptrdiff_t dstPitch); \
  void name##Key(const uint8_t* src, int width, int height, uint8_t* dst, ptrdiff_t srcPitch,               \
                 ptrdiff_t dstPitch, uint32_t key);
#define TAVO_CONV_PAL_PAIR(name)                                                                           \
  void name(const uint8_t* src, int width, int height, uint8_t* dst, ptrdiff_t srcPitch, ptrdiff_t dstPitch, \
            const uint32_t* palette);                                                                      \
  void name##Key(const uint8_t* src, int width, int height, uint8_t* dst, ptrdiff_t srcPitch,               \
                 ptrdiff_t dstPitch, uint32_t key, const uint32_t* palette);

TAVO_CONV_PAL_PAIR(ConvPal8To555)
TAVO_CONV_PAL_PAIR(ConvPal8To24)
TAVO_CONV_PAL_PAIR(ConvPal8To32)
TAVO_CONV_PAIR(Conv555To555)
TAVO_CONV_PAIR(Conv555To24)
TAVO_CONV_PAIR(Conv555To32)
TAVO_CONV_PAIR(Conv24To555)
TAVO_CONV_PAIR(Conv24To24)
TAVO_CONV_PAIR(Conv24To32)
TAVO_CONV_PAIR(Conv32To555)
TAVO_CONV_PAIR(Conv32To24)
TAVO_CONV_PAIR(Conv32To32)

#undef TAVO_CONV_PAIR
#undef TAVO_CONV_PAL_PAIR

// Picks and runs the converter for (file bytes per pixel 1-4) x (surface bytes
// per pixel 2-4); key 0xFFFFFFFF means the unkeyed member. 0 for any other
// combination (nothing converted).
int ConvertPixels(int srcBytes, const uint8_t* src, int width, int height, ptrdiff_t srcPitch, int dstBytes,
                  uint8_t* dst, ptrdiff_t dstPitch, uint32_t key, const uint32_t* palette);

}  // namespace tavo::display
