// Palette look-up over the clipped frame and the map blend over the clipped
// source rectangle. The MMX look-ups gather four palette entries into one
// SSE2 register and blend them with the base kernels' block step; the map
// blend gathers four cell words with their own weights. The scalar model of
// the same lanes does the rest of each row.
#include "kernels/palette_lookup.h"

#include <algorithm>
#include <cstring>

#include "display/state.h"
#include "display/surface.h"
#include "kernels/frame.h"
#include "kernels/fx_tables.h"
#include "kernels/gather_block.h"
#include "kernels/geometry.h"
#include "kernels/pixel.h"
#include "kernels/plain_lanes.h"
#include "kernels/span.h"

namespace tavo::kernels {

using display::BltRequest;
using display::SurfRec;

int32_t LutIndex(uint32_t p, int32_t mask, int32_t shift, int32_t add, bool arith, bool mmx) {
  const uint32_t m = p & static_cast<uint32_t>(mask);
  uint32_t v;
  if (mmx) {
    const uint32_t n = static_cast<uint32_t>(shift);
    v = n > 31 ? 0u : m >> n;
  } else {
    const uint32_t n = static_cast<uint32_t>(shift) & 31u;
    v = arith ? static_cast<uint32_t>(static_cast<int32_t>(m) >> n) : m >> n;
  }
  return AddWrap(Wrap32(v), add);
}

namespace {

// One look-up kernel: pixel size, form, key test, the index shift and the
// halving of the weights (`halfDown`: w >> 1 in place of (w + 1) >> 1).
template <Px P, Form F, Key K, bool Arith, bool HalfDown>
uint32_t Lut(display::Layer& e, const BltRequest& r) {
  constexpr int n = static_cast<int>(P);
  constexpr bool mmx = F != Form::kPlain;
  FrameSpans f;
  if (!ClippedFrame(e, r, n, f)) return 1;
  PalView pal;
  if (!FxPalette(FxSlotsOf(e), Param(r, 0), pal) || pal.Count == 0) return 1;
  const int32_t k1 = Param(r, 1), k2 = Param(r, 2), k3 = Param(r, 3), k4 = Param(r, 4);
  // Indices run 0 .. limit - 1: the count the request allows, and never past
  // the block. A count of 0 or less allows no entry.
  if (k1 <= 0) return 1;
  const int32_t limit = static_cast<int32_t>(std::min<uint32_t>(static_cast<uint32_t>(k1), pal.Count));
  PixelParams k = RequestParams(r, false);
  if constexpr (HalfDown) {
    const display::Weight4* w[2] = {r.SrcWeights, r.DstWeights};
    int32_t* out[2] = {k.Ws, k.Wd};
    for (int side = 0; side < 2; ++side) {
      const int32_t v[4] = {w[side] ? w[side]->Blue : 0, w[side] ? w[side]->Green : 0, w[side] ? w[side]->Red : 0,
                            w[side] ? w[side]->Alpha : 0};
      for (int c = 0; c < 4; ++c) out[side][c] = v[c] >> 1;
    }
  }
  auto entry = [&](const uint8_t* s) {
    const uint32_t p = detail::LoadSample<P>(s);
    int32_t i = LutIndex(p, k2, k3, k4, Arith, mmx);
    if (i < 0) i = 0;
    if (i >= limit) i = limit - 1;
    return pal.Entries[i];
  };
  auto pixel = [&](uint8_t* d, uint32_t c) {
    if constexpr (K == Key::kWord) {
      if (WordTest(c, k.Key)) return;
    } else {
      if (ColourTest32(c, k.Key)) return;
    }
    uint8_t sv[4], dv[4] = {0, 0, 0, 0}, out[4] = {0, 0, 0, 0};
    std::memcpy(sv, &c, 4);
    std::memcpy(dv, d, n);
    for (int ch = 0; ch < n; ++ch) {
      if constexpr (F == Form::kPlain) {
        if (ch < 3) out[ch] = BlendPlain(sv[ch], dv[ch], k.Ws[ch], k.Wd[ch], k.Add[ch]);
      } else {
        out[ch] = BlendMmx(sv[ch], dv[ch], k.Ws16[ch], k.Wd16[ch], k.Add16[ch]);
      }
    }
    std::memcpy(d, out, n);
  };
  const detail::MmxRegs regs = detail::MakeRegs(k);
  // The plain form blends in lanes where the weights allow it.
  __m128i pairs = _mm_setzero_si128();
  const bool plainLanes = F == Form::kPlain && detail::PlainPairsOf(k, pairs);
  const __m128i add = detail::PlainAdd(k.Add);
  auto gather = [&](const uint8_t* s) {
    return detail::Lanes4(entry(s), entry(s + n), entry(s + 2 * n), entry(s + 3 * n));
  };
  uint8_t* drow = f.Dst;
  const uint8_t* srow = f.Src;
  for (int32_t y = 0; y < f.Height; ++y, drow += f.DstPitch, srow += f.SrcPitch) {
    int32_t x = 0;
    if (!detail::BlockOverlap(drow, srow)) {
      if constexpr (F == Form::kMmx) {
        for (; x + detail::kBlockNeed<P> <= f.Width; x += 4) {
          detail::BlockStep<P, Op::kBlend, Key::kWord>(drow + x * n, gather(srow + x * n), regs);
        }
      } else if (plainLanes) {
        // An entry whose colour matches the key leaves its pixel alone.
        for (; x + detail::kBlockNeed<P> <= f.Width; x += 4) {
          uint8_t* d = drow + x * n;
          const __m128i c = gather(srow + x * n), dv = detail::Load4<P>(d);
          const __m128i out = detail::PlainBlend4(c, dv, pairs, pairs, pairs, pairs, add);
          const __m128i m = detail::KeyMask<Px::k32, Key::kColour>(c, regs);
          detail::Store4<P>(d, _mm_or_si128(_mm_and_si128(m, dv), _mm_andnot_si128(m, out)));
        }
      }
    }
    for (; x < f.Width; ++x) pixel(drow + x * n, entry(srow + x * n));
  }
  return 1;
}

}  // namespace

uint32_t Ext24Lut(display::Layer& e, const BltRequest& r) { return Lut<Px::k24, Form::kPlain, Key::kColour, false, true>(e, r); }
uint32_t Ext32Lut(display::Layer& e, const BltRequest& r) { return Lut<Px::k32, Form::kPlain, Key::kColour, true, false>(e, r); }
uint32_t Ext24MLut(display::Layer& e, const BltRequest& r) { return Lut<Px::k24, Form::kMmx, Key::kWord, false, false>(e, r); }
uint32_t Ext32MLut(display::Layer& e, const BltRequest& r) { return Lut<Px::k32, Form::kMmx, Key::kWord, false, false>(e, r); }

uint32_t Ext32MMapBlend(display::Layer& e, const BltRequest& r) {
  SurfRec* src = display::SurfGet(e, r.SrcSurf);
  SurfRec* dst = display::SurfGet(e, r.DstSurf);
  if (!src || !dst || dst->BytesPerPixel != 4) return 1;
  Box s = ToBox(r.SrcRect);
  Box d{r.DstRect.left, r.DstRect.top, r.DstRect.left + (s.r - s.l), r.DstRect.top + (s.b - s.t)};
  // Cells stand for source pixels, so the source surface bounds them as it
  // bounds the reads of the other kernels; the destination bounds the writes.
  if (r.SrcClip) ClipPair(d, s, ToBox(*r.SrcClip));
  ClipPair(d, s, SurfBox(*src));
  if (s.Empty()) return 1;
  if (r.DstClip) ClipPair(s, d, ToBox(*r.DstClip));
  ClipPair(s, d, SurfBox(*dst));
  if (d.Empty()) return 1;
  uint8_t* dp = Lock(e, r.DstSurf, dst);
  if (!dp) return 1;
  PrmMapView t;
  if (!FxPrmMap(FxSlotsOf(e), Param(r, 0), t) || t.Count == 0) return 1;
  const int64_t w = src->Width;
  // The clip the displacements are held in: the source clip (the source
  // rectangle without one), within the source surface.
  const Box c = Cut(ToBox(r.SrcClip ? *r.SrcClip : r.SrcRect), SurfBox(*src));
  if (c.Empty()) return 1;
  const int32_t k1 = Param(r, 1);
  const PixelParams k = RequestParams(r, false);
  // Every pixel runs these: they are kept inline.
  const uint64_t count = t.Count;
  const uint8_t* const entries = t.Entries;
  auto cell = [=](int64_t x, int64_t y) __attribute__((always_inline)) -> const uint8_t* {
    const uint64_t i = static_cast<uint64_t>(y * w + x);
    return i < count ? entries + i * kPrmMapEntry : nullptr;
  };
  // What pixel (x, y) gets: its opacity and the cell word it shows (null:
  // left alone).
  auto plan = [&](int64_t x, int64_t y, int32_t& a) __attribute__((always_inline)) -> const uint8_t* {
    const uint8_t* own = cell(x, y);
    if (!own) return nullptr;
    a = MulWrap(own[3], k1) / 255;
    if (a == 0) return nullptr;
    int64_t px = std::clamp(x, c.l, c.r - 1), py = std::clamp(y, c.t, c.b - 1);
    const uint8_t* q = cell(px, py);
    if (!q) return nullptr;
    int16_t dx, dy;
    std::memcpy(&dx, q + 4, 2);
    std::memcpy(&dy, q + 6, 2);
    px = std::clamp(px + dx, c.l, c.r - 1);
    py = std::clamp(py + dy, c.t, c.b - 1);
    return cell(px, py);
  };
  // One lane of a block: the cell word shown, its copy and leave masks and its weights.
  struct Lane {
    uint32_t word = 0, copy = 0, leave = ~0u;
    int16_t ws = 0, wd = 0;
  };
  auto lane = [&](int64_t x, int64_t y) __attribute__((always_inline)) {
    Lane l;
    int32_t a = 0;
    const uint8_t* cw = plan(x, y, a);
    if (!cw) return l;
    std::memcpy(&l.word, cw, 4);
    l.leave = 0;
    l.copy = a == 255 ? ~0u : 0u;
    l.ws = Low16(AddWrap(a, 1) >> 1), l.wd = Low16(AddWrap(256, -a) >> 1);
    return l;
  };
  // Per opacity byte of a pixel's own cell: the weights in lanes (the cell
  // word's in 0-2, the destination's in 4-6) and whether the pixel is left
  // alone (all ones) or copied (the low half ones).
  alignas(16) int16_t weights[256][8];
  uint32_t kind[256];
  for (int v = 0; v < 256; ++v) {
    const int32_t a = MulWrap(v, k1) / 255;
    const int16_t ws = Low16(AddWrap(a, 1) >> 1), wd = Low16(AddWrap(256, -a) >> 1);
    const int16_t row[8] = {ws, ws, ws, 0, wd, wd, wd, 0};
    std::memcpy(weights[v], row, sizeof row);
    kind[v] = a == 0 ? ~0u : a == 255 ? 0xFFFFu : 0u;
  }
  // When the block holds a cell for every source pixel no look-up needs its
  // test, and a block's lanes are built straight from the cells.
  const bool whole = count >= static_cast<uint64_t>(w) * static_cast<uint64_t>(src->Height);
  const __m128i add = _mm_setr_epi16(k.Add16[0], k.Add16[1], k.Add16[2], k.Add16[3], k.Add16[0], k.Add16[1],
                                     k.Add16[2], k.Add16[3]);
  for (int64_t y = s.t; y < s.b; ++y) {
    uint8_t* drow = dp + (d.t + (y - s.t)) * dst->Pitch + d.l * 4;
    int64_t x = s.l;
    auto half = [&](__m128i s8, __m128i d8, __m128i wsv, __m128i wdv) {
      const __m128i p = _mm_srai_epi16(_mm_mullo_epi16(s8, wsv), 7), q = _mm_srai_epi16(_mm_mullo_epi16(d8, wdv), 7);
      return _mm_adds_epi16(_mm_adds_epi16(p, q), add);
    };
    if (whole) {
      const int64_t py = std::clamp(y, c.t, c.b - 1);
      const uint8_t* own = entries + static_cast<uint64_t>(y * w) * kPrmMapEntry;
      const uint8_t* pushes = entries + static_cast<uint64_t>(py * w) * kPrmMapEntry;
      auto word = [&](int64_t x) __attribute__((always_inline)) {
        const int64_t px = std::clamp(x, c.l, c.r - 1);
        const uint8_t* q = pushes + px * kPrmMapEntry;
        int16_t dx, dy;
        std::memcpy(&dx, q + 4, 2);
        std::memcpy(&dy, q + 6, 2);
        const int64_t tx = std::clamp(px + dx, c.l, c.r - 1), ty = std::clamp(py + dy, c.t, c.b - 1);
        uint32_t v;
        std::memcpy(&v, entries + static_cast<uint64_t>(ty * w + tx) * kPrmMapEntry, 4);
        return v;
      };
      for (; x + 4 <= s.r; x += 4) {
        const uint8_t* o = own + x * kPrmMapEntry;
        const uint8_t v0 = o[3], v1 = o[3 + kPrmMapEntry], v2 = o[3 + 2 * kPrmMapEntry],
                      v3 = o[3 + 3 * kPrmMapEntry];
        uint8_t* dpx = drow + (x - s.l) * 4;
        const __m128i z = _mm_setzero_si128();
        const __m128i sv = detail::Lanes4(word(x), word(x + 1), word(x + 2), word(x + 3));
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dpx));
        auto wt = [&](uint8_t v) { return _mm_load_si128(reinterpret_cast<const __m128i*>(weights[v])); };
        const __m128i w0 = wt(v0), w1 = wt(v1), w2 = wt(v2), w3 = wt(v3);
        const __m128i blend = _mm_packus_epi16(
            half(_mm_unpacklo_epi8(sv, z), _mm_unpacklo_epi8(dv, z), _mm_unpacklo_epi64(w0, w1), _mm_unpackhi_epi64(w0, w1)),
            half(_mm_unpackhi_epi8(sv, z), _mm_unpackhi_epi8(dv, z), _mm_unpacklo_epi64(w2, w3), _mm_unpackhi_epi64(w2, w3)));
        const __m128i kinds = detail::Lanes4(kind[v0], kind[v1], kind[v2], kind[v3]);
        const __m128i mleave = _mm_cmpeq_epi32(kinds, _mm_set1_epi32(-1));
        const __m128i mcopy = _mm_cmpeq_epi32(kinds, _mm_set1_epi32(0xFFFF));
        __m128i out = _mm_or_si128(_mm_and_si128(mcopy, sv), _mm_andnot_si128(mcopy, blend));
        out = _mm_or_si128(_mm_and_si128(mleave, dv), _mm_andnot_si128(mleave, out));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dpx), out);
      }
    }
    // Four pixels in SSE2 lanes, each with its own weights (0 in lane 3).
    for (; x + 4 <= s.r; x += 4) {
      const Lane l0 = lane(x, y), l1 = lane(x + 1, y), l2 = lane(x + 2, y), l3 = lane(x + 3, y);
      uint8_t* dpx = drow + (x - s.l) * 4;
      const __m128i z = _mm_setzero_si128();
      const __m128i sv = detail::Lanes4(l0.word, l1.word, l2.word, l3.word);
      const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dpx));
      auto w2 = [](int16_t a, int16_t b) { return _mm_setr_epi16(a, a, a, 0, b, b, b, 0); };
      const __m128i blend =
          _mm_packus_epi16(half(_mm_unpacklo_epi8(sv, z), _mm_unpacklo_epi8(dv, z), w2(l0.ws, l1.ws), w2(l0.wd, l1.wd)),
                           half(_mm_unpackhi_epi8(sv, z), _mm_unpackhi_epi8(dv, z), w2(l2.ws, l3.ws), w2(l2.wd, l3.wd)));
      const __m128i mcopy = detail::Lanes4(l0.copy, l1.copy, l2.copy, l3.copy);
      const __m128i mleave = detail::Lanes4(l0.leave, l1.leave, l2.leave, l3.leave);
      __m128i out = _mm_or_si128(_mm_and_si128(mcopy, sv), _mm_andnot_si128(mcopy, blend));
      out = _mm_or_si128(_mm_and_si128(mleave, dv), _mm_andnot_si128(mleave, out));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dpx), out);
    }
    for (; x < s.r; ++x) {
      uint8_t* dpx = drow + (x - s.l) * 4;
      int32_t a = 0;
      const uint8_t* cw = plan(x, y, a);
      if (!cw) continue;
      if (a == 255) {
        std::memcpy(dpx, cw, 4);
        continue;
      }
      const int16_t ws = Low16(AddWrap(a, 1) >> 1), wd = Low16(AddWrap(256, -a) >> 1);
      uint8_t out[4];
      for (int ch = 0; ch < 3; ++ch) out[ch] = BlendMmx(cw[ch], dpx[ch], ws, wd, k.Add16[ch]);
      out[3] = ClampByte(k.Add16[3]);
      std::memcpy(dpx, out, 4);
    }
  }
  return 1;
}

}  // namespace tavo::kernels
