// Four gathered source pixels blended onto four neighbouring destination
// pixels in SSE2 lanes: the warps' block step. Lanes that `leave` marks, and
// lanes whose source matches the key, keep the destination pixel; the rest
// get exactly what PixelStep's MMX model gives them.
#pragma once

#include <emmintrin.h>

#include <cstdint>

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

}  // namespace tavo::kernels::detail
