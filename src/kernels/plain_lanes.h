// The plain blend rule in SSE2 lanes, four pixels a step, for the effect
// kernels whose plain form blends far more pixels than it does anything else.
//
// The plain rule, ((d * wd' + s * ws') >> 7) + add clamped to 0..255, works in
// signed 32 bits. With both halved weights inside 16 bits the two products
// and their sum never leave 32 bits, so one pmaddwd per pixel on (source,
// destination) pairs gives the sum exactly; the shift is arithmetic, the
// offset wraps as paddd does, and packssdw then packuswb clamp exactly as
// ClampByte does. Weights outside 16 bits (a script's odd request) take the
// scalar rule, so every caller keeps it as its fallback.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "kernels/pixel.h"
#include "kernels/span.h"

namespace tavo::kernels::detail {

inline bool Fits16(int32_t v) { return v >= -32768 && v <= 32767; }

// One pixel's halved weights as (source, destination) pairs for blue, green,
// red and alpha. Alpha's pair is 0: the plain form writes no byte 3.
inline __m128i PlainPairs(int32_t wsB, int32_t wdB, int32_t wsG, int32_t wdG, int32_t wsR, int32_t wdR) {
  return _mm_setr_epi16(static_cast<int16_t>(wsB), static_cast<int16_t>(wdB), static_cast<int16_t>(wsG),
                        static_cast<int16_t>(wdG), static_cast<int16_t>(wsR), static_cast<int16_t>(wdR), 0, 0);
}

// The same weights for every channel: per-pixel weights.
inline __m128i PlainPairs(int32_t ws, int32_t wd) {
  const uint32_t pair = uint32_t{static_cast<uint16_t>(ws)} | uint32_t{static_cast<uint16_t>(wd)} << 16;
  const __m128i v = _mm_set1_epi32(static_cast<int32_t>(pair));
  return _mm_and_si128(v, _mm_setr_epi32(-1, -1, -1, 0));
}

// The request's weights, or false when a halved weight leaves 16 bits.
inline bool PlainPairsOf(const PixelParams& k, __m128i& pairs) {
  for (int c = 0; c < 3; ++c) {
    if (!Fits16(k.Ws[c]) || !Fits16(k.Wd[c])) return false;
  }
  pairs = PlainPairs(k.Ws[0], k.Wd[0], k.Ws[1], k.Wd[1], k.Ws[2], k.Wd[2]);
  return true;
}

// The offsets as 32-bit lanes, blue, green, red (alpha 0).
inline __m128i PlainAdd(const int32_t (&add)[4]) { return _mm_setr_epi32(add[0], add[1], add[2], 0); }

// Four pixels of source `s` over destination `d` (each in a 32-bit lane),
// pixel j with weight pairs wj: the plain rule's bytes, byte 3 = 0.
inline __m128i PlainBlend4(__m128i s, __m128i d, __m128i w0, __m128i w1, __m128i w2, __m128i w3, __m128i add) {
  const __m128i z = _mm_setzero_si128();
  const __m128i lo = _mm_unpacklo_epi8(s, d), hi = _mm_unpackhi_epi8(s, d);  // s, d byte pairs
  auto sum = [&](__m128i pairs, __m128i w) {
    return _mm_add_epi32(_mm_srai_epi32(_mm_madd_epi16(pairs, w), 7), add);
  };
  const __m128i p0 = sum(_mm_unpacklo_epi8(lo, z), w0), p1 = sum(_mm_unpackhi_epi8(lo, z), w1);
  const __m128i p2 = sum(_mm_unpacklo_epi8(hi, z), w2), p3 = sum(_mm_unpackhi_epi8(hi, z), w3);
  const __m128i out = _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3));
  return _mm_and_si128(out, _mm_set1_epi32(0x00FFFFFF));
}

// Draws `width` pixels of src onto dst by the plain rule with the request's
// weights `pairs` and offsets `add`, keyed source pixels (K) leaving their
// destination. Spans that overlap within a block run one pixel at a time, as
// DrawRows runs them.
template <Px P, Key K>
void PlainBlendRow(uint8_t* dst, const uint8_t* src, int32_t width, __m128i pairs, __m128i add,
                   const PixelParams& k) {
  constexpr int n = kBytes<P>;
  int32_t x = 0;
  if (!BlockOverlap(dst, src)) {
    [[maybe_unused]] const MmxRegs regs = MakeRegs(k);
    for (; x + kBlockNeed<P> <= width; x += 4) {
      const __m128i s = Load4<P>(src + x * n), d = Load4<P>(dst + x * n);
      __m128i out = PlainBlend4(s, d, pairs, pairs, pairs, pairs, add);
      if constexpr (K != Key::kNone) {
        const __m128i m = KeyMask<P, K>(s, regs);
        out = _mm_or_si128(_mm_and_si128(m, d), _mm_andnot_si128(m, out));
      }
      Store4<P>(dst + x * n, out);
    }
  }
  for (; x < width; ++x) PixelStep<P, Op::kBlend, Form::kPlain, K>(dst + x * n, src + x * n, k);
}

}  // namespace tavo::kernels::detail
