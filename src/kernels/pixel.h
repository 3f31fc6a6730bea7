// Per-pixel arithmetic shared by every kernel: weight halving, the tone and
// blend rules in the plain form (signed 32-bit) and in the MMX form (four
// signed 16-bit lanes), and the two colour-key tests.
//
// The scalar functions here are the reference. The SSE2 code in span.h must
// give exactly the MMX-form results of this file, byte 3 included.
#pragma once

#include <cstdint>

namespace tavo::kernels {

// Wrapping 32-bit helpers: weights and offsets come from scripts unchecked.
inline int32_t Wrap32(uint32_t v) { return static_cast<int32_t>(v); }
inline int32_t AddWrap(int32_t a, int32_t b) { return Wrap32(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t MulWrap(int32_t a, int32_t b) { return Wrap32(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
// a - b, also for b = INT_MIN, whose negation does not exist.
inline int32_t SubWrap(int32_t a, int32_t b) { return Wrap32(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

inline uint8_t ClampByte(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<uint8_t>(v); }

// Weight halving, plain form: (w + 1) >> 1 on the signed 32-bit value
// (arithmetic shift, so it rounds down: -1 -> 0, -2 -> -1, 255 -> 128).
inline int32_t HalveWeight(int32_t w) { return AddWrap(w, 1) >> 1; }

// Weight halving, MMX form: the same on the low 16 bits of the weight.
inline int16_t HalveWeight16(int32_t w) {
  const int16_t low = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(w) + 1u));
  return static_cast<int16_t>(low >> 1);
}

// An offset enters an MMX lane as the low 16 bits of its 32-bit value.
inline int16_t Low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

// ---- plain form (signed 32-bit, the shift on the sum) ----

// Tone rule: ((s * ws') >> 7) + add, clamped to 0..255.
inline uint8_t TonePlain(uint8_t s, int32_t wsHalf, int32_t add) {
  return ClampByte(AddWrap(MulWrap(s, wsHalf) >> 7, add));
}

// Blend rule: ((d * wd' + s * ws') >> 7) + add, clamped to 0..255.
inline uint8_t BlendPlain(uint8_t s, uint8_t d, int32_t wsHalf, int32_t wdHalf, int32_t add) {
  return ClampByte(AddWrap(AddWrap(MulWrap(d, wdHalf), MulWrap(s, wsHalf)) >> 7, add));
}

// ---- MMX form (one signed 16-bit lane) ----

inline int16_t SatAdd16(int16_t a, int16_t b) {
  const int32_t v = int32_t{a} + int32_t{b};
  return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// The low 16 bits of the signed product, shifted right by 7 as a signed
// 16-bit value (what pmullw followed by psraw 7 does).
inline int16_t MulShift16(uint8_t x, int16_t w) {
  const uint16_t low = static_cast<uint16_t>(static_cast<uint32_t>(x) * static_cast<uint16_t>(w));
  return static_cast<int16_t>(static_cast<int16_t>(low) >> 7);
}

inline uint8_t ToneMmx(uint8_t s, int16_t wsHalf, int16_t add) {
  return ClampByte(SatAdd16(MulShift16(s, wsHalf), add));
}

// Each product is shifted by itself, so the result is the plain one or one
// less (white over white at 128: 255 plain, 254 here).
inline uint8_t BlendMmx(uint8_t s, uint8_t d, int16_t wsHalf, int16_t wdHalf, int16_t add) {
  return ClampByte(SatAdd16(SatAdd16(MulShift16(s, wsHalf), MulShift16(d, wdHalf)), add));
}

// ---- colour-key tests ----

// 24 bpp: the three bytes as 0x00RRGGBB.
inline uint32_t Colour24(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
}
// Colour test: the colour (a 32-bpp word's low 24 bits) equals all 32 bits of
// the key, so a key above 0x00FFFFFF never matches.
inline bool ColourTest(uint32_t colour24, uint32_t key) { return colour24 == key; }
inline bool ColourTest32(uint32_t word, uint32_t key) { return (word & 0x00FFFFFFu) == key; }
// Word test (32 bpp only): the whole word, byte 3 included.
inline bool WordTest(uint32_t word, uint32_t key) { return word == key; }

}  // namespace tavo::kernels
