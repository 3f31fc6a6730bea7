// Four gathered source pixels blended onto four neighbouring destination
// pixels in SSE2 lanes: the warps' block step. Lanes that `leave` marks, and
// lanes whose source matches the key, keep the destination pixel; the rest
// get exactly what PixelStep's MMX model gives them (PlainGatherBlock: its
// plain rule, for weights that fit 16 bits).
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "kernels/plain_lanes.h"
#include "kernels/span.h"

namespace tavo::kernels::detail {

template <Px P, Key K>
inline void GatherBlendBlock(uint8_t* d, __m128i s, __m128i leave, const MmxRegs& r) {
  const __m128i dv = Load4<P>(d);
  const __m128i out = BlendBlock<true>(s, dv, r);
  __m128i keep = leave;
  if constexpr (K != Key::kNone) keep = _mm_or_si128(keep, KeyMask<P, K>(s, r));
  Store4<P>(d, _mm_or_si128(_mm_and_si128(keep, dv), _mm_andnot_si128(keep, out)));
}

template <Px P, Key K>
inline void PlainGatherBlock(uint8_t* d, __m128i s, __m128i leave, __m128i pairs, __m128i add, const MmxRegs& r) {
  const __m128i dv = Load4<P>(d);
  const __m128i out = PlainBlend4(s, dv, pairs, pairs, pairs, pairs, add);
  __m128i keep = leave;
  if constexpr (K != Key::kNone) keep = _mm_or_si128(keep, KeyMask<P, K>(s, r));
  Store4<P>(d, _mm_or_si128(_mm_and_si128(keep, dv), _mm_andnot_si128(keep, out)));
}

// The same from four sample pointers; a null sample leaves its lane alone.
template <Px P, Key K>
inline void GatherBlendSamples(uint8_t* d, const uint8_t* const (&s)[4], const MmxRegs& r) {
  auto px = [&](int j) { return s[j] ? LoadSample<P>(s[j]) : 0u; };
  auto leave = [&](int j) { return s[j] ? 0u : ~0u; };
  GatherBlendBlock<P, K>(d, Lanes4(px(0), px(1), px(2), px(3)), Lanes4(leave(0), leave(1), leave(2), leave(3)), r);
}

}  // namespace tavo::kernels::detail
