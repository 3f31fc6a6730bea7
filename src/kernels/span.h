// Row loops of the base kernels over plain (pointer, pitch) spans: one
// template per loop over pixel format, arithmetic, form and key test.
//
// Form::kPlain and Form::kMmxModel are scalar, one pixel at a time; kMmxModel
// is the reference of the MMX lane arithmetic. Form::kMmx is the same
// arithmetic in SSE2 16-bit lanes (pmullw, psraw 7, paddsw, packuswb), four
// pixels a step, and must give exactly the pixels of kMmxModel. The copies
// (Op::kCopy) do no arithmetic, so kPlain and kMmx give the same pixels.
//
// No loop reads or writes a byte outside its spans: 24-bpp blocks load 16
// bytes only while at least 6 pixels remain and store exactly 12.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/geometry.h"
#include "kernels/pixel.h"

namespace tavo::kernels {

enum class Px : int { k24 = 3, k32 = 4 };
enum class Op { kCopy, kTone, kBlend };
enum class Form { kPlain, kMmxModel, kMmx };
enum class Key { kNone, kColour, kWord };

// Weights and offsets of one call, halved once for both forms.
struct PixelParams {
  int32_t Ws[4], Wd[4], Add[4];         // plain form: halved weights, offsets
  int16_t Ws16[4], Wd16[4], Add16[4];   // MMX form: the same on 16-bit lanes
  uint32_t Key;
};

// Builds the parameters from the request's blocks (blue, green, red, alpha;
// a null block counts as zeros). `srcByte3Zero`: the source's byte 3 enters
// the MMX lanes as 0, which is the same as an alpha source weight of 0.
inline PixelParams MakePixelParams(const int32_t* ws, const int32_t* wd, const int32_t* add, uint32_t key,
                                   bool srcByte3Zero) {
  PixelParams p{};
  for (int c = 0; c < 4; ++c) {
    const int32_t s = ws ? ws[c] : 0, d = wd ? wd[c] : 0, a = add ? add[c] : 0;
    p.Ws[c] = HalveWeight(s);
    p.Wd[c] = HalveWeight(d);
    p.Add[c] = a;
    p.Ws16[c] = HalveWeight16(s);
    p.Wd16[c] = HalveWeight16(d);
    p.Add16[c] = Low16(a);
  }
  if (srcByte3Zero) p.Ws16[3] = 0;
  p.Key = key;
  return p;
}

namespace detail {

template <Px P>
inline constexpr int kBytes = static_cast<int>(P);

template <Px P, Key K>
inline bool KeyMatch(const uint8_t* s, uint32_t key) {
  if constexpr (K == Key::kNone) {
    return false;
  } else if constexpr (P == Px::k24) {
    return ColourTest(Colour24(s), key);
  } else {
    uint32_t w;
    std::memcpy(&w, s, 4);
    if constexpr (K == Key::kColour) return ColourTest32(w, key);
    else return WordTest(w, key);
  }
}

// One pixel, scalar. The whole source and destination pixel are read before
// anything is written, so overlapping spans behave as one pixel at a time.
template <Px P, Op O, Form F, Key K>
inline void PixelStep(uint8_t* d, const uint8_t* s, const PixelParams& k) {
  constexpr int n = kBytes<P>;
  uint8_t sv[4] = {0, 0, 0, 0}, dv[4] = {0, 0, 0, 0}, out[4];
  std::memcpy(sv, s, n);
  if (KeyMatch<P, K>(sv, k.Key)) return;
  if constexpr (O == Op::kCopy) {
    std::memcpy(d, sv, n);
    return;
  } else {
    if constexpr (O == Op::kBlend) std::memcpy(dv, d, n);
    if constexpr (F == Form::kPlain) {
      for (int c = 0; c < 3; ++c) {
        out[c] = O == Op::kTone ? TonePlain(sv[c], k.Ws[c], k.Add[c]) : BlendPlain(sv[c], dv[c], k.Ws[c], k.Wd[c], k.Add[c]);
      }
      out[3] = 0;  // a 32-bpp plain kernel writes red << 16 | green << 8 | blue
    } else {
      for (int c = 0; c < 4; ++c) {
        out[c] = O == Op::kTone ? ToneMmx(sv[c], k.Ws16[c], k.Add16[c])
                                : BlendMmx(sv[c], dv[c], k.Ws16[c], k.Wd16[c], k.Add16[c]);
      }
    }
    std::memcpy(d, out, n);
  }
}

// ---- SSE2 blocks of four pixels, each in a 32-bit lane (24 bpp: byte 3 = 0) ----

struct MmxRegs {
  __m128i Ws, Wd, Add;  // lanes 0-3 and 4-7: blue, green, red, alpha
  __m128i Key;
  __m128i ColourMask;
};

inline MmxRegs MakeRegs(const PixelParams& k) {
  MmxRegs r;
  r.Ws = _mm_setr_epi16(k.Ws16[0], k.Ws16[1], k.Ws16[2], k.Ws16[3], k.Ws16[0], k.Ws16[1], k.Ws16[2], k.Ws16[3]);
  r.Wd = _mm_setr_epi16(k.Wd16[0], k.Wd16[1], k.Wd16[2], k.Wd16[3], k.Wd16[0], k.Wd16[1], k.Wd16[2], k.Wd16[3]);
  r.Add = _mm_setr_epi16(k.Add16[0], k.Add16[1], k.Add16[2], k.Add16[3], k.Add16[0], k.Add16[1], k.Add16[2],
                         k.Add16[3]);
  r.Key = _mm_set1_epi32(static_cast<int32_t>(k.Key));
  r.ColourMask = _mm_set1_epi32(0x00FFFFFF);
  return r;
}

// Pixels a block needs to remain in the span: 24-bpp loads take 16 bytes.
template <Px P>
inline constexpr int kBlockNeed = P == Px::k32 ? 4 : 6;

template <Px P>
inline __m128i Load4(const uint8_t* p) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  if constexpr (P == Px::k32) {
    return x;
  } else {
    // 64-bit lane 0 = bytes 0-7 (pixels 0, 1), lane 1 = bytes 6-13 (pixels 2, 3).
    const __m128i y = _mm_unpacklo_epi64(x, _mm_srli_si128(x, 6));
    const __m128i lo = _mm_and_si128(y, _mm_set1_epi64x(0x0000000000FFFFFFll));
    const __m128i hi = _mm_and_si128(_mm_slli_epi64(y, 8), _mm_set1_epi64x(0x00FFFFFF00000000ll));
    return _mm_or_si128(lo, hi);
  }
}

template <Px P>
inline void Store4(uint8_t* p, __m128i v) {
  if constexpr (P == Px::k32) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  } else {
    // Pack each 64-bit lane's two pixels into its low 6 bytes, then join.
    const __m128i lo = _mm_and_si128(v, _mm_set1_epi64x(0x0000000000FFFFFFll));
    const __m128i hi = _mm_and_si128(_mm_srli_epi64(v, 8), _mm_set1_epi64x(0x0000FFFFFF000000ll));
    const __m128i q = _mm_or_si128(lo, hi);
    const __m128i r = _mm_or_si128(_mm_and_si128(q, _mm_set_epi64x(0, 0x0000FFFFFFFFFFFFll)),
                                   _mm_slli_si128(_mm_srli_si128(q, 8), 6));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), r);
    const int32_t tail = _mm_cvtsi128_si32(_mm_srli_si128(r, 8));
    std::memcpy(p + 8, &tail, 4);
  }
}

// `withAdd` false: every offset lane is 0, and a saturating add of 0 changes
// nothing, so the add is left out.
template <bool withAdd>
inline __m128i ToneBlock(__m128i s, const MmxRegs& r) {
  const __m128i z = _mm_setzero_si128();
  __m128i lo = _mm_srai_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, z), r.Ws), 7);
  __m128i hi = _mm_srai_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, z), r.Ws), 7);
  if constexpr (withAdd) {
    lo = _mm_adds_epi16(lo, r.Add);
    hi = _mm_adds_epi16(hi, r.Add);
  }
  return _mm_packus_epi16(lo, hi);
}

template <bool withAdd>
inline __m128i BlendBlock(__m128i s, __m128i d, const MmxRegs& r) {
  const __m128i z = _mm_setzero_si128();
  const __m128i slo = _mm_srai_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, z), r.Ws), 7);
  const __m128i shi = _mm_srai_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, z), r.Ws), 7);
  const __m128i dlo = _mm_srai_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, z), r.Wd), 7);
  const __m128i dhi = _mm_srai_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, z), r.Wd), 7);
  __m128i lo = _mm_adds_epi16(slo, dlo);
  __m128i hi = _mm_adds_epi16(shi, dhi);
  if constexpr (withAdd) {
    lo = _mm_adds_epi16(lo, r.Add);
    hi = _mm_adds_epi16(hi, r.Add);
  }
  return _mm_packus_epi16(lo, hi);
}

// All ones in the lanes of the pixels that match the key.
template <Px P, Key K>
inline __m128i KeyMask(__m128i s, const MmxRegs& r) {
  if constexpr (K == Key::kWord || P == Px::k24) {
    return _mm_cmpeq_epi32(s, r.Key);  // 24 bpp: byte 3 is already 0
  } else {
    return _mm_cmpeq_epi32(_mm_and_si128(s, r.ColourMask), r.Key);
  }
}

// Computes and stores one block from source pixels `s` (already gathered).
template <Px P, Op O, Key K, bool withAdd = true>
inline void BlockStep(uint8_t* d, __m128i s, const MmxRegs& r) {
  constexpr bool needDst = O == Op::kBlend || K != Key::kNone;
  __m128i dv = _mm_setzero_si128();
  if constexpr (needDst) dv = Load4<P>(d);
  __m128i out;
  if constexpr (O == Op::kCopy) out = s;
  else if constexpr (O == Op::kTone) out = ToneBlock<withAdd>(s, r);
  else out = BlendBlock<withAdd>(s, dv, r);
  if constexpr (K != Key::kNone) {
    const __m128i m = KeyMask<P, K>(s, r);
    out = _mm_or_si128(_mm_and_si128(m, dv), _mm_andnot_si128(m, out));
  }
  Store4<P>(d, out);
}

// A destination that starts less than one block after its source in memory
// would read pixels a block has just written; one pixel at a time it would
// read them too, so such a span runs scalar.
inline bool BlockOverlap(const uint8_t* d, const uint8_t* s) {
  const uintptr_t off = reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s);
  return off > 0 && off < 16;
}

}  // namespace detail

namespace detail {

inline bool HasOffsets(const PixelParams& k) { return (k.Add16[0] | k.Add16[1] | k.Add16[2] | k.Add16[3]) != 0; }

template <Px P, Op O, Form F, Key K, bool withAdd>
void DrawRowsImpl(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int32_t width,
              int32_t height, const PixelParams& k) {
  constexpr int n = detail::kBytes<P>;
  constexpr Form scalar = F == Form::kMmx ? Form::kMmxModel : F;
  if (width <= 0 || height <= 0) return;
  constexpr bool blocks = F == Form::kMmx || (O == Op::kCopy && F == Form::kPlain);
  [[maybe_unused]] detail::MmxRegs regs;
  if constexpr (blocks) regs = detail::MakeRegs(k);
  for (int32_t y = 0; y < height; ++y, dst += dstPitch, src += srcPitch) {
    int32_t x = 0;
    if constexpr (blocks) {
      if (!detail::BlockOverlap(dst, src)) {
        for (; x + detail::kBlockNeed<P> <= width; x += 4) {
          detail::BlockStep<P, O, K, withAdd>(dst + x * n, detail::Load4<P>(src + x * n), regs);
        }
      }
    }
    for (; x < width; ++x) detail::PixelStep<P, O, scalar, K>(dst + x * n, src + x * n, k);
  }
}

}  // namespace detail

// Draws `height` rows of `width` pixels from src onto dst, pixel for pixel.
// Rows are done top to bottom and pixels left to right.
template <Px P, Op O, Form F, Key K>
void DrawRows(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int32_t width,
              int32_t height, const PixelParams& k) {
  if (O != Op::kCopy && F == Form::kMmx && !detail::HasOffsets(k)) {
    detail::DrawRowsImpl<P, O, F, K, false>(dst, dstPitch, src, srcPitch, width, height, k);
  } else {
    detail::DrawRowsImpl<P, O, F, K, true>(dst, dstPitch, src, srcPitch, width, height, k);
  }
}

// One axis of a stretch walk, already bounded: the source index of the first
// destination pixel, and the walk (signed integer step, the extra index on a
// carry, the 16-bit fraction and the accumulator at the first pixel).
struct ZoomAxis : Walk {
  int64_t First = 0;
};

namespace detail {

inline void AxisAdvance(int64_t& idx, uint32_t& acc, const ZoomAxis& a) {
  idx += a.Step;
  acc += a.Frac;
  if (acc >= 65536u) {
    acc -= 65536u;
    idx += a.Sign;
  }
}

// Four 32-bit values as one vector, built in registers. Values gathered into
// a small array and read back as one vector wait on the store buffer: a wide
// load is not forwarded from four narrow stores.
inline __m128i Lanes4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  const __m128i ab = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(a)), _mm_cvtsi32_si128(static_cast<int32_t>(b)));
  const __m128i cd = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(c)), _mm_cvtsi32_si128(static_cast<int32_t>(d)));
  return _mm_unpacklo_epi64(ab, cd);
}

// A sample gathered from a surface: at 24 bpp one 4-byte read with the
// fourth byte dropped, in place of three byte reads. Every surface row is
// padded past its last pixel and the buffer has slack past its last row, so
// the read stays inside the surface.
template <Px P>
inline uint32_t LoadSample(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return P == Px::k32 ? w : w & 0x00FFFFFFu;
}

template <Px P>
inline uint32_t LoadPixel(const uint8_t* p) {
  if constexpr (P == Px::k32) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
  } else {
    return Colour24(p);
  }
}

}  // namespace detail

// Destination widths up to this take their source columns from a table built
// once per call (on the stack).
inline constexpr int32_t kZoomColumnTable = 4096;

namespace detail {

template <Px P, Op O, Form F, Key K, bool withAdd>
void ZoomRowsImpl(uint8_t* dst, ptrdiff_t dstPitch, int32_t width, int32_t height, const uint8_t* src,
              ptrdiff_t srcPitch, size_t srcSurfBytes, const ZoomAxis& col, const ZoomAxis& row,
              const PixelParams& k) {
  constexpr int n = detail::kBytes<P>;
  constexpr Form scalar = F == Form::kMmx ? Form::kMmxModel : F;
  if (width <= 0 || height <= 0) return;
  constexpr bool blocks = F == Form::kMmx || (O == Op::kCopy && F == Form::kPlain);
  [[maybe_unused]] detail::MmxRegs regs;
  if constexpr (blocks) regs = detail::MakeRegs(k);
  const uintptr_t srcLo = reinterpret_cast<uintptr_t>(src);
  const uintptr_t srcHi = srcLo + srcSurfBytes;
  // Every row samples the same columns: for destination widths up to the
  // table's size the column walk runs once per call, into byte offsets.
  [[maybe_unused]] int32_t colOff[blocks ? kZoomColumnTable : 1];
  [[maybe_unused]] bool useTable = false;
  if constexpr (blocks) {
    if (width <= kZoomColumnTable) {
      useTable = true;
      int64_t cx = col.First;
      uint32_t cacc = col.Acc;
      for (int32_t x = 0; x < width; ++x) {
        colOff[x] = static_cast<int32_t>(cx * n);
        detail::AxisAdvance(cx, cacc, col);
      }
    }
  }
  int64_t ry = row.First;
  uint32_t racc = row.Acc;
  for (int32_t y = 0; y < height; ++y, dst += dstPitch) {
    const uint8_t* srow = src + static_cast<ptrdiff_t>(ry) * srcPitch;
    int64_t cx = col.First;
    uint32_t cacc = col.Acc;
    int32_t x = 0;
    if constexpr (blocks) {
      const uintptr_t dlo = reinterpret_cast<uintptr_t>(dst);
      const uintptr_t dhi = dlo + static_cast<uintptr_t>(width) * n;
      const bool apart = dhi <= srcLo || dlo >= srcHi;
      if (apart && useTable) {
        for (; x + detail::kBlockNeed<P> <= width; x += 4) {
          const __m128i s = _mm_setr_epi32(static_cast<int32_t>(detail::LoadPixel<P>(srow + colOff[x])),
                                           static_cast<int32_t>(detail::LoadPixel<P>(srow + colOff[x + 1])),
                                           static_cast<int32_t>(detail::LoadPixel<P>(srow + colOff[x + 2])),
                                           static_cast<int32_t>(detail::LoadPixel<P>(srow + colOff[x + 3])));
          detail::BlockStep<P, O, K, withAdd>(dst + x * n, s, regs);
        }
        for (; x < width; ++x) detail::PixelStep<P, O, scalar, K>(dst + x * n, srow + colOff[x], k);
      } else if (apart) {
        for (; x + detail::kBlockNeed<P> <= width; x += 4) {
          uint32_t px[4];
          for (int j = 0; j < 4; ++j) {
            px[j] = detail::LoadPixel<P>(srow + static_cast<ptrdiff_t>(cx) * n);
            detail::AxisAdvance(cx, cacc, col);
          }
          const __m128i s = detail::Lanes4(px[0], px[1], px[2], px[3]);
          detail::BlockStep<P, O, K, withAdd>(dst + x * n, s, regs);
        }
      }
    }
    for (; x < width; ++x) {
      detail::PixelStep<P, O, scalar, K>(dst + x * n, srow + static_cast<ptrdiff_t>(cx) * n, k);
      detail::AxisAdvance(cx, cacc, col);
    }
    detail::AxisAdvance(ry, racc, row);
  }
}

}  // namespace detail

// Stretch walk over `height` destination rows of `width` pixels. `src` is the
// source surface's pixel (0, 0); every index the two axes visit inside the
// rows and pixels drawn must lie inside the source surface (the caller bounds
// them). `srcSurfBytes` is the source surface's extent from `src`, so that a
// row that shares memory with the source runs one pixel at a time.
template <Px P, Op O, Form F, Key K>
void ZoomRows(uint8_t* dst, ptrdiff_t dstPitch, int32_t width, int32_t height, const uint8_t* src,
              ptrdiff_t srcPitch, size_t srcSurfBytes, const ZoomAxis& col, const ZoomAxis& row,
              const PixelParams& k) {
  if (O != Op::kCopy && F == Form::kMmx && !detail::HasOffsets(k)) {
    detail::ZoomRowsImpl<P, O, F, K, false>(dst, dstPitch, width, height, src, srcPitch, srcSurfBytes, col, row, k);
  } else {
    detail::ZoomRowsImpl<P, O, F, K, true>(dst, dstPitch, width, height, src, srcPitch, srcSurfBytes, col, row, k);
  }
}

}  // namespace tavo::kernels
