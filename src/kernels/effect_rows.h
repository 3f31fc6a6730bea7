// Row loops of the overlay and half-size effects over plain (pointer, pitch)
// spans, in the forms of span.h: kPlain and kMmxModel are scalar, one pixel at
// a time; kMmx is the same arithmetic in SSE2 16-bit lanes and must give
// exactly the pixels of kMmxModel; the half size runs its plain form in the
// same blocks, which then give exactly the pixels of the plain rule. The wave
// effect draws each of its rows with DrawRows (span.h).
//
// As in span.h, no loop reads or writes a byte outside its spans.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/pixel.h"
#include "kernels/plain_lanes.h"
#include "kernels/span.h"

namespace tavo::kernels {

// ---- overlay: the destination tinted with a solid colour ----

// The colour term of each channel, (colour channel * ws) / 255 truncated
// toward zero, in both forms, with the halved destination weights and the
// offsets.
struct OverlayParams {
  int32_t Wd[4], Add[4], Term[4];        // plain form
  int16_t Wd16[4], Add16[4], Term16[4];  // MMX form
};

// `colour` 0x00RRGGBB (byte 3 is the fourth lane's colour); `ws`, `wd`, `add`
// blue, green, red, alpha (null = zeros).
inline OverlayParams MakeOverlayParams(uint32_t colour, const int32_t* ws, const int32_t* wd, const int32_t* add) {
  OverlayParams p{};
  for (int c = 0; c < 4; ++c) {
    const int32_t ch = static_cast<int32_t>(colour >> (8 * c) & 0xFFu);
    const int32_t term = MulWrap(ch, ws ? ws[c] : 0) / 255;
    const int32_t d = wd ? wd[c] : 0, a = add ? add[c] : 0;
    p.Wd[c] = HalveWeight(d);
    p.Add[c] = a;
    p.Term[c] = term;
    p.Wd16[c] = HalveWeight16(d);
    p.Add16[c] = Low16(a);
    p.Term16[c] = Low16(term);
  }
  return p;
}

// One channel, plain form: ((d * wd') >> 7) + add + term, clamped.
inline uint8_t OverlayPlain(uint8_t d, int32_t wdHalf, int32_t add, int32_t term) {
  return ClampByte(AddWrap(AddWrap(MulWrap(d, wdHalf) >> 7, add), term));
}
// One lane, MMX form: the shifted destination term, then the colour term and
// the offset added with signed saturation.
inline uint8_t OverlayMmx(uint8_t d, int16_t wdHalf, int16_t add, int16_t term) {
  return ClampByte(SatAdd16(SatAdd16(MulShift16(d, wdHalf), term), add));
}

namespace detail {

template <Px P, Form F>
inline void OverlayPixel(uint8_t* d, const OverlayParams& k) {
  constexpr int n = kBytes<P>;
  uint8_t dv[4] = {0, 0, 0, 0}, out[4];
  std::memcpy(dv, d, n);
  if constexpr (F == Form::kPlain) {
    for (int c = 0; c < 3; ++c) out[c] = OverlayPlain(dv[c], k.Wd[c], k.Add[c], k.Term[c]);
    out[3] = 0;  // a 32-bpp plain kernel writes red << 16 | green << 8 | blue
  } else {
    for (int c = 0; c < 4; ++c) out[c] = OverlayMmx(dv[c], k.Wd16[c], k.Add16[c], k.Term16[c]);
  }
  std::memcpy(d, out, n);
}

inline __m128i Lanes2(const int16_t (&v)[4]) { return _mm_setr_epi16(v[0], v[1], v[2], v[3], v[0], v[1], v[2], v[3]); }

template <Px P>
inline void OverlayBlock(uint8_t* d, __m128i wd, __m128i term, __m128i add) {
  const __m128i z = _mm_setzero_si128();
  const __m128i dv = Load4<P>(d);
  __m128i lo = _mm_srai_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dv, z), wd), 7);
  __m128i hi = _mm_srai_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dv, z), wd), 7);
  lo = _mm_adds_epi16(_mm_adds_epi16(lo, term), add);
  hi = _mm_adds_epi16(_mm_adds_epi16(hi, term), add);
  Store4<P>(d, _mm_packus_epi16(lo, hi));
}

}  // namespace detail

// Tints `height` rows of `width` destination pixels.
template <Px P, Form F>
void OverlayRows(uint8_t* dst, ptrdiff_t pitch, int32_t width, int32_t height, const OverlayParams& k) {
  constexpr int n = detail::kBytes<P>;
  constexpr Form scalar = F == Form::kMmx ? Form::kMmxModel : F;
  if (width <= 0 || height <= 0) return;
  [[maybe_unused]] __m128i wd, term, add;
  if constexpr (F == Form::kMmx) {
    wd = detail::Lanes2(k.Wd16);
    term = detail::Lanes2(k.Term16);
    add = detail::Lanes2(k.Add16);
  }
  // The plain form is the plain blend of a source of 0 with the offset and
  // the colour term summed (both wrap onto the shifted product), in lanes
  // where the destination weights fit 16 bits.
  [[maybe_unused]] bool plainLanes = false;
  [[maybe_unused]] __m128i pairs, plainAdd;
  if constexpr (F == Form::kPlain) {
    plainLanes = detail::Fits16(k.Wd[0]) && detail::Fits16(k.Wd[1]) && detail::Fits16(k.Wd[2]);
    pairs = detail::PlainPairs(0, k.Wd[0], 0, k.Wd[1], 0, k.Wd[2]);
    plainAdd = _mm_setr_epi32(AddWrap(k.Add[0], k.Term[0]), AddWrap(k.Add[1], k.Term[1]), AddWrap(k.Add[2], k.Term[2]), 0);
  }
  for (int32_t y = 0; y < height; ++y, dst += pitch) {
    int32_t x = 0;
    if constexpr (F == Form::kMmx) {
      for (; x + detail::kBlockNeed<P> <= width; x += 4) detail::OverlayBlock<P>(dst + x * n, wd, term, add);
    } else if constexpr (F == Form::kPlain) {
      for (; plainLanes && x + detail::kBlockNeed<P> <= width; x += 4) {
        uint8_t* d = dst + x * n;
        const __m128i dv = detail::Load4<P>(d);
        detail::Store4<P>(d, detail::PlainBlend4(_mm_setzero_si128(), dv, pairs, pairs, pairs, pairs, plainAdd));
      }
    }
    for (; x < width; ++x) detail::OverlayPixel<P, scalar>(dst + x * n, k);
  }
}

// ---- half size: 2 x 2 blocks of non-key pixels averaged ----

namespace detail {

// One destination pixel from the block whose top-left pixel is `a` (row
// below: `b`). Keyed pixels give way to the destination pixel, which thus
// counts once for each of them; a block of four keyed pixels leaves the
// destination alone. Each channel is its sum / 4. The plain 32-bpp form
// writes byte 3 as 0; the MMX form averages byte 3 like the colours.
template <Px P, Form F, Key K>
inline void HalfPixel(uint8_t* d, const uint8_t* a, const uint8_t* b, uint32_t key) {
  constexpr int n = kBytes<P>;
  const uint8_t* block[4] = {a, a + n, b, b + n};
  uint8_t dv[4] = {0, 0, 0, 0};
  std::memcpy(dv, d, n);
  uint32_t sum[4] = {0, 0, 0, 0};
  int keyed = 0;
  for (const uint8_t* s : block) {
    uint8_t sv[4] = {0, 0, 0, 0};
    std::memcpy(sv, s, n);
    const bool skip = KeyMatch<P, K>(sv, key);
    keyed += skip;
    for (int c = 0; c < 4; ++c) sum[c] += skip ? dv[c] : sv[c];
  }
  if (keyed == 4) return;
  uint8_t out[4];
  for (int c = 0; c < 4; ++c) out[c] = static_cast<uint8_t>(sum[c] >> 2);
  if constexpr (P == Px::k32 && F == Form::kPlain) out[3] = 0;
  std::memcpy(d, out, n);
}

// Two source pixels per destination pixel: 32 bpp loads 8 pixels as two
// blocks; 24 bpp loads them as two 16-byte reads at bytes 0 and 12, which
// need 10 pixels in the row.
template <Px P>
inline constexpr int kHalfBlockNeed = P == Px::k32 ? 4 : 6;  // destination pixels left

// Source pixels 0-3 and 4-7 of a row, each in a 32-bit lane (24 bpp: byte 3 = 0).
template <Px P>
inline void Load8(const uint8_t* p, __m128i& lo, __m128i& hi) {
  lo = Load4<P>(p);
  hi = Load4<P>(p + 4 * kBytes<P>);
}

// Sixteen-bit sums of a pixel pair per 64-bit half: pixels (0, 1) of `v` and
// (2, 3) of `v` as lanes 0-3 and 4-7.
inline __m128i PairSums(__m128i v) {
  const __m128i z = _mm_setzero_si128();
  const __m128i lo = _mm_unpacklo_epi8(v, z);  // pixels 0, 1
  const __m128i hi = _mm_unpackhi_epi8(v, z);  // pixels 2, 3
  return _mm_add_epi16(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi));
}

// `byte3Zero`: the plain 32-bpp form, whose byte 3 is 0 wherever the block
// is drawn; a block of four keyed pixels still leaves the destination alone.
// Blue, green and red are the same sums in both forms.
template <Px P, Key K, bool byte3Zero = false>
inline void HalfBlock(uint8_t* d, const uint8_t* a, const uint8_t* b, const MmxRegs& r) {
  const __m128i dv = Load4<P>(d);
  // Each destination pixel stands in for the keyed pixels of its block.
  const __m128i dupLo = _mm_unpacklo_epi32(dv, dv), dupHi = _mm_unpackhi_epi32(dv, dv);
  __m128i a0, a1, b0, b1;
  Load8<P>(a, a0, a1);
  Load8<P>(b, b0, b1);
  const __m128i ma0 = KeyMask<P, K>(a0, r), ma1 = KeyMask<P, K>(a1, r);
  const __m128i mb0 = KeyMask<P, K>(b0, r), mb1 = KeyMask<P, K>(b1, r);
  auto pick = [](__m128i m, __m128i dup, __m128i s) { return _mm_or_si128(_mm_and_si128(m, dup), _mm_andnot_si128(m, s)); };
  const __m128i s0 = _mm_add_epi16(PairSums(pick(ma0, dupLo, a0)), PairSums(pick(mb0, dupLo, b0)));  // out 0, 1
  const __m128i s1 = _mm_add_epi16(PairSums(pick(ma1, dupHi, a1)), PairSums(pick(mb1, dupHi, b1)));  // out 2, 3
  __m128i out = _mm_packus_epi16(_mm_srli_epi16(s0, 2), _mm_srli_epi16(s1, 2));
  // Four keyed pixels give 4 d / 4 = d: the destination keeps its value.
  if constexpr (byte3Zero) {
    // Lanes (0, 1) of m01 are output 0's row pairs, (2, 3) output 1's.
    const __m128i m01 = _mm_and_si128(ma0, mb0), m23 = _mm_and_si128(ma1, mb1);
    const __m128i all01 = _mm_and_si128(m01, _mm_shuffle_epi32(m01, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128i all23 = _mm_and_si128(m23, _mm_shuffle_epi32(m23, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128i all = _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(all01), _mm_castsi128_ps(all23), _MM_SHUFFLE(2, 0, 2, 0)));
    out = _mm_andnot_si128(_mm_andnot_si128(all, _mm_set1_epi32(static_cast<int32_t>(0xFF000000u))), out);
  }
  Store4<P>(d, out);
}

template <Px P>
inline bool SpansApart(const uint8_t* d, size_t dBytes, const uint8_t* s, size_t sBytes) {
  const uintptr_t dl = reinterpret_cast<uintptr_t>(d), sl = reinterpret_cast<uintptr_t>(s);
  return dl + dBytes <= sl || sl + sBytes <= dl;
}

}  // namespace detail

// Reduces 2 * height source rows of 2 * width pixels onto `height` rows of
// `width` destination pixels. Rows are done top to bottom and pixels left to
// right; a destination row that shares memory with its two source rows runs
// one pixel at a time.
template <Px P, Form F, Key K>
void HalfRows(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int32_t width, int32_t height,
              uint32_t key) {
  constexpr int n = detail::kBytes<P>;
  constexpr Form scalar = F == Form::kMmx ? Form::kMmxModel : F;
  if (width <= 0 || height <= 0) return;
  // The plain form runs in blocks too: it differs from the MMX form only in
  // byte 3 at 32 bpp. The scalar model of the MMX form stays scalar.
  constexpr bool byte3Zero = P == Px::k32 && F == Form::kPlain;
  detail::MmxRegs regs{};
  regs.Key = _mm_set1_epi32(static_cast<int32_t>(key)), regs.ColourMask = _mm_set1_epi32(0x00FFFFFF);
  for (int32_t y = 0; y < height; ++y, dst += dstPitch, src += 2 * srcPitch) {
    const uint8_t* a = src;
    const uint8_t* b = src + srcPitch;
    int32_t x = 0;
    if constexpr (F != Form::kMmxModel) {
      const size_t dBytes = static_cast<size_t>(width) * n, sBytes = 2 * dBytes;
      if (detail::SpansApart<P>(dst, dBytes, a, sBytes) && detail::SpansApart<P>(dst, dBytes, b, sBytes)) {
        for (; x + detail::kHalfBlockNeed<P> <= width; x += 4) {
          detail::HalfBlock<P, K, byte3Zero>(dst + x * n, a + 2 * x * n, b + 2 * x * n, regs);
        }
      }
    }
    for (; x < width; ++x) detail::HalfPixel<P, scalar, K>(dst + x * n, a + 2 * x * n, b + 2 * x * n, key);
  }
}

}  // namespace tavo::kernels
