// Grid warp and row shift, pixel by pixel through the scalar rules of
// pixel.h (the MMX arrays through the scalar model of the lanes). One walk
// per mode, templated over the pixel operation: the request's blend rule, or
// the mask weights of the mask variants.
#include "kernels/grid_warp.h"

#include <algorithm>
#include <cstring>

#include "display/state.h"
#include "display/surface.h"
#include "kernels/frame.h"
#include "kernels/fx_tables.h"
#include "kernels/gather_block.h"
#include "kernels/geometry.h"
#include "kernels/pixel.h"
#include "kernels/span.h"

namespace tavo::kernels {

using display::BltRequest;
using display::SurfRec;

namespace {

// A block reads four sources (and masks) before it writes four pixels: only
// when the surface written is neither the source nor the mask.
bool BlocksApart(const BltRequest& r) {
  return r.SrcSurf != r.DstSurf && !(r.ExtValue0 > 0 && r.ExtValue0 == r.DstSurf);
}

// ---- pixel operations; Draw(d, s, sx, sy) with (sx, sy) the source place ----

template <Px P, Form F, Key K>
struct BlendOp {
  static constexpr Form kScalar = F == Form::kMmx ? Form::kMmxModel : F;
  static constexpr bool kSpans = true;
  static constexpr bool kBlocks = true;
  static constexpr bool kInsideBlocks = kBlocks;  // BlockInside exists
  PixelParams k;
  detail::MmxRegs regs;
  // The plain form blends in lanes while the request's weights fit 16 bits.
  bool plainLanes = false;
  __m128i pairs = _mm_setzero_si128(), add = _mm_setzero_si128();
  bool Open(display::Layer&, const BltRequest& r, const SurfPair&, bool srcByte3Zero) {
    k = RequestParams(r, srcByte3Zero);
    regs = detail::MakeRegs(k);
    if constexpr (F == Form::kPlain) plainLanes = detail::PlainPairsOf(k, pairs), add = detail::PlainAdd(k.Add);
    return true;
  }
  // Whether Block and BlockInside may be used.
  bool Lanes() const { return F != Form::kPlain || plainLanes; }
  // Four samples onto four neighbouring pixels, lanes in `leave` left alone.
  void Blend4(uint8_t* d, __m128i s, __m128i leave) const {
    if constexpr (F == Form::kPlain) detail::PlainGatherBlock<P, K>(d, s, leave, pairs, add, regs);
    else detail::GatherBlendBlock<P, K>(d, s, leave, regs);
  }
  // Four samples (null: fell outside) onto four neighbouring pixels.
  void Block(uint8_t* d, const uint8_t* const (&s)[4], const int64_t*, const int64_t*) const {
    auto px = [&](int j) { return s[j] ? detail::LoadSample<P>(s[j]) : 0u; };
    auto leave = [&](int j) { return s[j] ? 0u : ~0u; };
    Blend4(d, detail::Lanes4(px(0), px(1), px(2), px(3)), detail::Lanes4(leave(0), leave(1), leave(2), leave(3)));
  }
  // The same when every sample lies inside the source.
  void BlockInside(uint8_t* d, const uint8_t* const (&s)[4]) const {
    Blend4(d,
           detail::Lanes4(detail::LoadSample<P>(s[0]), detail::LoadSample<P>(s[1]), detail::LoadSample<P>(s[2]),
                          detail::LoadSample<P>(s[3])),
           _mm_setzero_si128());
  }
  void Draw(uint8_t* d, const uint8_t* s, int64_t, int64_t) const {
    detail::PixelStep<P, Op::kBlend, kScalar, K>(d, s, k);
  }
  // A run of neighbouring source pixels onto neighbouring destination pixels.
  void Span(uint8_t* d, const uint8_t* s, int32_t count) const {
    if constexpr (F == Form::kPlain) {
      if (plainLanes) return detail::PlainBlendRow<P, K>(d, s, count, pairs, add, k);
    }
    DrawRows<P, Op::kBlend, F, K>(d, 0, s, 0, count, 1, k);
  }
};

// The mask variants: the mask's blue (or, in the MMX 32-bpp ones, the
// source's byte 3, filled from the mask once) plus the object's bias.
template <Px P, Form F>
struct MaskOp {
  static constexpr bool kSpans = false;
  static constexpr bool kBlocks = F != Form::kPlain;
  static constexpr bool kInsideBlocks = false;
  static constexpr int n = static_cast<int>(P);
  bool Lanes() const { return true; }
  static constexpr bool kByte3 = P == Px::k32 && F != Form::kPlain;
  PixelParams k;
  const uint8_t* mask = nullptr;
  ptrdiff_t maskPitch = 0;
  int maskBpp = 0;
  int64_t maskW = 0, maskH = 0;
  int32_t bias = 0;
  int16_t bias16 = 0;
  detail::MmxRegs regs;
  bool Open(display::Layer& e, const BltRequest& r, const SurfPair& p, bool) {
    k = RequestParams(r, false);
    if constexpr (kBlocks) regs = detail::MakeRegs(k);
    const display::BltObject* o = r.Obj;
    if (!o) return false;
    bias = o->Alpha < 0 ? -255 : o->Alpha < 255 ? o->Alpha - 255 : 0;
    bias16 = Low16(AddWrap(o->Alpha, -255));
    SurfRec* m = display::SurfGet(e, r.ExtValue0);
    if (!m || (m->BytesPerPixel != 3 && m->BytesPerPixel != 4)) return false;
    uint8_t* mp = Lock(e, r.ExtValue0, m);
    if (!mp) return false;
    mask = mp, maskPitch = m->Pitch, maskBpp = m->BytesPerPixel, maskW = m->Width, maskH = m->Height;
    if constexpr (kByte3) {
      // Once per source surface: the mask's blue into byte 3 of every source
      // pixel it covers; later draws read the stored bytes.
      if (!(p.src->ModeBits & 1u)) {
        const int64_t w = std::min<int64_t>(p.src->Width, maskW), h = std::min<int64_t>(p.src->Height, maskH);
        for (int64_t y = 0; y < h; ++y)
          for (int64_t x = 0; x < w; ++x) p.sp[y * p.src->Pitch + x * 4 + 3] = mask[y * maskPitch + x * maskBpp];
        p.src->ModeBits |= 1u;
      }
    }
    return true;
  }
  // The opacity of a pixel; 0 or less (or a mask place outside the mask):
  // not drawn.
  int32_t Opacity(const uint8_t* s, int64_t sx, int64_t sy) const {
    int32_t a;
    if constexpr (kByte3) {
      a = std::clamp<int32_t>(SatAdd16(s[3], bias16), 0, 255);
    } else {
      if (sx < 0 || sy < 0 || sx >= maskW || sy >= maskH) return 0;
      const uint8_t m = mask[sy * maskPitch + sx * maskBpp];
      if constexpr (F == Form::kPlain) a = m + bias;
      else a = std::clamp<int32_t>(SatAdd16(m, bias16), 0, 255);
    }
    if constexpr (P == Px::k24) {
      if (a > 0 && ColourTest(Colour24(s), k.Key)) return 0;
    }
    return a;
  }
  // Four samples (null: fell outside) onto four neighbouring pixels, each
  // lane with its pixel's weights: the lanes of PlanBlock in mask_blend.cpp.
  void Block(uint8_t* d, const uint8_t* const (&s)[4], const int64_t* sx, const int64_t* sy) const {
    uint32_t px[4], copy[4], leave[4];
    int16_t ws[4], wd[4];
    for (int j = 0; j < 4; ++j) {
      const int32_t a = s[j] ? Opacity(s[j], sx[j], sy[j]) : 0;
      px[j] = s[j] ? detail::LoadSample<P>(s[j]) : 0u;
      leave[j] = a <= 0 ? ~0u : 0u;
      copy[j] = a >= 255 ? ~0u : 0u;
      ws[j] = static_cast<int16_t>((a + 1) >> 1), wd[j] = static_cast<int16_t>((256 - a) >> 1);
    }
    const __m128i z = _mm_setzero_si128();
    const __m128i sv = detail::Lanes4(px[0], px[1], px[2], px[3]), dv = detail::Load4<P>(d);
    auto w2 = [](int16_t a, int16_t b) { return _mm_setr_epi16(a, a, a, a, b, b, b, b); };
    auto half = [&](__m128i s8, __m128i d8, __m128i wsv, __m128i wdv) {
      const __m128i p = _mm_srai_epi16(_mm_mullo_epi16(s8, wsv), 7), q = _mm_srai_epi16(_mm_mullo_epi16(d8, wdv), 7);
      return _mm_adds_epi16(_mm_adds_epi16(p, q), regs.Add);
    };
    const __m128i blend =
        _mm_packus_epi16(half(_mm_unpacklo_epi8(sv, z), _mm_unpacklo_epi8(dv, z), w2(ws[0], ws[1]), w2(wd[0], wd[1])),
                         half(_mm_unpackhi_epi8(sv, z), _mm_unpackhi_epi8(dv, z), w2(ws[2], ws[3]), w2(wd[2], wd[3])));
    const __m128i mcopy = detail::Lanes4(copy[0], copy[1], copy[2], copy[3]);
    const __m128i mleave = detail::Lanes4(leave[0], leave[1], leave[2], leave[3]);
    __m128i out = _mm_or_si128(_mm_and_si128(mcopy, sv), _mm_andnot_si128(mcopy, blend));
    out = _mm_or_si128(_mm_and_si128(mleave, dv), _mm_andnot_si128(mleave, out));
    detail::Store4<P>(d, out);
  }
  void Draw(uint8_t* d, const uint8_t* s, int64_t sx, int64_t sy) const {
    const int32_t a = Opacity(s, sx, sy);
    if (a <= 0) return;
    if (a >= 255) {
      std::memcpy(d, s, n);
      return;
    }
    const int32_t w = (a + 1) >> 1;
    uint8_t out[4] = {0, 0, 0, 0};
    for (int c = 0; c < n; ++c) {
      if constexpr (F == Form::kPlain) {
        if (c < 3) out[c] = ClampByte(AddWrap((d[c] * (128 - w) + s[c] * w) >> 7, k.Add[c]));  // negative offsets too
      } else {
        out[c] = BlendMmx(s[c], d[c], static_cast<int16_t>(w), static_cast<int16_t>((256 - a) >> 1), k.Add16[c]);
      }
    }
    std::memcpy(d, out, n);
  }
};

// ---- grid warp ----

constexpr int32_t kGridColumns = 256;

// A stepper's value after j steps has a closed form: the carries of j steps
// are (j * (mag & 15)) / 16, so the value is from + sign * ((j * mag) >> 4).
// Its accumulator is then (j * Frac) mod 65536.
Step16 Step16At(int64_t from, int64_t to, int j) {
  Step16 s = Step16Init(from, to);
  const int64_t mag = to < from ? from - to : to - from;
  s.Value = from + s.W.Sign * ((j * mag) >> 4);
  s.W.Acc = (static_cast<uint32_t>(j) * s.W.Frac) & 0xFFFFu;
  return s;
}

// The same four places at a time in 32-bit lanes, for a stepper that stays
// inside a source of at most 32767 pixels a side: lane q of block b holds
// from + sign * (((4 b + q) * mag) >> 4).
struct LaneStepper {
  __m128i Sum, Step, Sign, From;
  LaneStepper(int64_t from, int64_t to) {
    const int32_t mag = static_cast<int32_t>(to < from ? from - to : to - from);
    Sum = _mm_madd_epi16(_mm_setr_epi16(0, 0, 1, 0, 2, 0, 3, 0), _mm_set1_epi32(mag));
    Step = _mm_set1_epi32(4 * mag);
    Sign = _mm_set1_epi32(to < from ? -1 : 0);
    From = _mm_set1_epi32(static_cast<int32_t>(from));
  }
  __m128i Next() {
    const __m128i v = _mm_srai_epi32(Sum, 4);
    Sum = _mm_add_epi32(Sum, Step);
    return _mm_add_epi32(From, _mm_sub_epi32(_mm_xor_si128(v, Sign), Sign));
  }
};
constexpr int64_t kLaneSide = 32767;
// Source rows fetched this far below the row drawn (past a warp's usual
// node vectors of up to about 8 pixels).
constexpr int64_t kFetchAhead = 12;

template <Px P, class OpT>
uint32_t GridWalk(display::Layer& e, const BltRequest& r, bool srcByte3Zero) {
  constexpr int n = static_cast<int>(P);
  SurfPair p;
  if (!FindPair(e, r, n, p) || !LockPair(e, r, p)) return 1;
  const display::BltObject* o = r.Obj;
  if (!o) return 1;
  PDiv16View g;
  if (!FxGrid(FxSlotsOf(e), Param(r, 0), g)) return 1;
  const int64_t k1 = Param(r, 1), k2 = Param(r, 2), k3 = Param(r, 3), k4 = Param(r, 4);
  const int64_t k5 = Param(r, 5), k6 = Param(r, 6);
  if (k3 <= 0 || k4 <= 0 || k3 >= kGridColumns) return 1;
  if (k1 < 0 || k2 < 0 || k1 + k3 >= int64_t{g.Width} || k2 + k4 >= int64_t{g.Height}) return 1;
  // Nothing of the grid inside the clip: no mask copy either (see MaskOp).
  const Box clip = WriteBound(r, *p.dst);
  const int64_t gl = r.DstRect.left, gt = r.DstRect.top;
  if (gl >= clip.r || gt >= clip.b || gl + 16 * k3 <= clip.l || gt + 16 * k4 <= clip.t) return 1;
  OpT op;
  if (!op.Open(e, r, p, srcByte3Zero)) return 1;
  // Samples stay in the object's source rectangle, and in the surface.
  const int64_t sl = std::max<int64_t>(o->SrcX, 0), st = std::max<int64_t>(o->SrcY, 0);
  const int64_t sr = std::min<int64_t>(int64_t{o->SrcX} + o->SrcW, p.src->Width);
  const int64_t sb = std::min<int64_t>(int64_t{o->SrcY} + o->SrcH, p.src->Height);
  auto node = [&](int64_t c, int64_t row, int64_t& x, int64_t& y) {
    const size_t i = static_cast<size_t>((k2 + row) * g.Width + (k1 + c));
    x = o->SrcX + k5 + 16 * c + g.Nodes[2 * i];
    y = o->SrcY + k6 + 16 * row + g.Nodes[2 * i + 1];
  };
  Step16 ex[kGridColumns], ey[kGridColumns];
  [[maybe_unused]] const bool blocks = BlocksApart(r) && op.Lanes();
  // Inside cells find their sample offsets in lanes: x and y side by side
  // in 16 bits, one pmaddwd with (bytes per pixel, pitch).
  [[maybe_unused]] const bool lanes = p.src->Width <= kLaneSide && p.src->Height <= kLaneSide && p.src->Pitch <= kLaneSide;
  [[maybe_unused]] const __m128i factors =
      _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(n) | static_cast<uint32_t>(p.src->Pitch) << 16));
  const int64_t left = r.DstRect.left, top = r.DstRect.top;
  for (int64_t row = 0; row < k4; ++row) {
    for (int64_t c = 0; c <= k3; ++c) {
      int64_t x0, y0, x1, y1;
      node(c, row, x0, y0);
      node(c, row + 1, x1, y1);
      ex[c] = Step16Init(x0, x1);
      ey[c] = Step16Init(y0, y1);
    }
    for (int i = 0; i < 16; ++i) {
      const int64_t y = top + 16 * row + i;
      if (y >= clip.b) return 1;
      if (y >= clip.t) {
        uint8_t* drow = p.dp + y * p.dst->Pitch;
        // A row samples the source rows around its own, each at scattered
        // places the hardware cannot foresee: the row a dozen below is
        // fetched ahead, whole, before the rows that need it.
        if (sb > st) {
          const int64_t py = std::clamp<int64_t>(o->SrcY + k6 + (y - top) + kFetchAhead, st, sb - 1);
          const uint8_t* prow = p.sp + py * p.src->Pitch;
          for (int64_t b = sl * n; b < sr * n; b += 64) _mm_prefetch(reinterpret_cast<const char*>(prow + b), _MM_HINT_T0);
        }
        for (int64_t c = 0; c < k3; ++c) {
          Step16 hx = Step16Init(ex[c].Value, ex[c + 1].Value), hy = Step16Init(ey[c].Value, ey[c + 1].Value);
          bool rowEnd = false;
          int j = 0;
          if constexpr (OpT::kBlocks) {
            // Whole blocks of four inside the clip, while the destination is
            // not the surface sampled.
            const int64_t x0 = left + 16 * c;
            // The steppers move monotonically from one node to the next, so a
            // cell whose two nodes sample inside the source samples inside
            // everywhere between them: no place needs its own test.
            const bool inside = std::min(ex[c].Value, ex[c + 1].Value) >= sl &&
                                std::max(ex[c].Value, ex[c + 1].Value) < sr &&
                                std::min(ey[c].Value, ey[c + 1].Value) >= st &&
                                std::max(ey[c].Value, ey[c + 1].Value) < sb;
            if constexpr (OpT::kInsideBlocks) {
              if (blocks && inside && lanes) {
                LaneStepper lx(ex[c].Value, ex[c + 1].Value), ly(ey[c].Value, ey[c + 1].Value);
                for (; j + 4 <= 16 && x0 + j >= clip.l && x0 + j + detail::kBlockNeed<P> <= clip.r; j += 4) {
                  const __m128i at = _mm_madd_epi16(_mm_or_si128(lx.Next(), _mm_slli_epi32(ly.Next(), 16)), factors);
                  const uint64_t lo = static_cast<uint64_t>(_mm_cvtsi128_si64(at));
                  const uint64_t hi = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(at, at)));
                  const uint8_t* const sp4[4] = {p.sp + static_cast<uint32_t>(lo), p.sp + (lo >> 32),
                                                 p.sp + static_cast<uint32_t>(hi), p.sp + (hi >> 32)};
                  op.BlockInside(drow + (x0 + j) * n, sp4);
                }
                if (j && j < 16) {
                  hx = Step16At(ex[c].Value, ex[c + 1].Value, j);
                  hy = Step16At(ey[c].Value, ey[c + 1].Value, j);
                }
              } else if (blocks && inside) {
                for (; j + 4 <= 16 && x0 + j >= clip.l && x0 + j + detail::kBlockNeed<P> <= clip.r; j += 4) {
                  const uint8_t* sp4[4];
                  for (int q = 0; q < 4; ++q, Step16Next(hx), Step16Next(hy)) {
                    sp4[q] = p.sp + hy.Value * p.src->Pitch + hx.Value * n;
                  }
                  op.BlockInside(drow + (x0 + j) * n, sp4);
                }
              }
            }
            if (blocks) {
              for (; j + 4 <= 16 && x0 + j >= clip.l && x0 + j + detail::kBlockNeed<P> <= clip.r; j += 4) {
                const uint8_t* sp4[4];
                int64_t sx4[4], sy4[4];
                for (int q = 0; q < 4; ++q, Step16Next(hx), Step16Next(hy)) {
                  sx4[q] = hx.Value, sy4[q] = hy.Value;
                  const bool in = sx4[q] >= sl && sx4[q] < sr && sy4[q] >= st && sy4[q] < sb;
                  sp4[q] = in ? p.sp + sy4[q] * p.src->Pitch + sx4[q] * n : nullptr;
                }
                op.Block(drow + (x0 + j) * n, sp4, sx4, sy4);
              }
            }
          }
          for (; j < 16; ++j, Step16Next(hx), Step16Next(hy)) {
            const int64_t x = left + 16 * c + j;
            if (x >= clip.r) {
              rowEnd = true;
              break;
            }
            if (x < clip.l) continue;
            const int64_t sx = hx.Value, sy = hy.Value;
            if (sx < sl || sx >= sr || sy < st || sy >= sb) continue;
            op.Draw(drow + x * n, p.sp + sy * p.src->Pitch + sx * n, sx, sy);
          }
          if (rowEnd) break;
        }
      }
      for (int64_t c = 0; c <= k3; ++c) Step16Next(ex[c]), Step16Next(ey[c]);
    }
  }
  return 1;
}

// ---- row shift ----

template <Px P, class OpT, bool UpperIncluded>
uint32_t RowWalk(display::Layer& e, const BltRequest& r) {
  constexpr int n = static_cast<int>(P);
  SurfPair p;
  if (!FindPair(e, r, n, p) || !LockPair(e, r, p)) return 1;
  RstExView t;
  if (!FxRaster(FxSlotsOf(e), Param(r, 0), t)) return 1;
  const int64_t k1 = Param(r, 1), k2 = Param(r, 2), k3 = Param(r, 3), k4 = Param(r, 4), k5 = Param(r, 5);
  const Box s{r.SrcRect.left, r.SrcRect.top, r.SrcRect.right, r.SrcRect.bottom};
  const Box d{r.DstRect.left, r.DstRect.top, r.DstRect.left + (s.r - s.l), r.DstRect.top + (s.b - s.t)};
  // Rows only shift sideways: no row inside the clip means nothing is drawn,
  // and no mask copy is made (see MaskOp).
  if (const Box wb = WriteBound(r, *p.dst); d.b <= d.t || d.t >= wb.b || d.b <= wb.t) return 1;
  OpT op;
  if (!op.Open(e, r, p, false)) return 1;
  Box c = r.SrcClip ? Box{r.SrcClip->left, r.SrcClip->top, r.SrcClip->right, r.SrcClip->bottom} : s;
  c.t = std::max<int64_t>(c.t, 0), c.b = std::min<int64_t>(c.b, p.src->Height);
  if (c.b <= c.t) return 1;
  // Columns read stay inside the surface's rows.
  const int64_t cl = std::max<int64_t>(s.l, 0), cr = std::min<int64_t>(s.r, p.src->Width);
  const Box clip = WriteBound(r, *p.dst);
  auto within = [](int64_t v, int64_t lo, int64_t hi) { return UpperIncluded ? lo <= v && v <= hi : lo <= v && v < hi; };
  for (int64_t y = d.t; y < d.b; ++y) {
    if (y >= clip.b) return 1;
    const int64_t line = k1 + (y - d.t);
    if (line < 0 || line >= int64_t{t.Lines}) return 1;  // the table ends here
    if (y < clip.t) continue;
    const int16_t* L = t.Values + 3 * line;
    if (!within(L[2], k2, k3)) continue;
    int64_t shift = 0, srow = y;
    if (within(L[2], k4, k5)) shift = L[0], srow = y - L[1];
    const int64_t sy = std::clamp<int64_t>(srow - d.t + s.t, c.t, c.b - 1);
    const uint8_t* sline = p.sp + sy * p.src->Pitch;
    uint8_t* drow = p.dp + y * p.dst->Pitch;
    if constexpr (OpT::kSpans) {
      // Destination x grows with sx: the drawn pixels are one run.
      const int64_t base = d.l + shift - s.l;
      const int64_t from = std::max({s.l, cl, clip.l - base}), to = std::min({s.r, cr, clip.r - base});
      if (to > from) op.Span(drow + (from + base) * n, sline + from * n, static_cast<int32_t>(to - from));
      continue;
    }
    int64_t sx = s.l;
    if constexpr (OpT::kBlocks) {
      // Blocks of four wholly inside the clip and the surface's columns.
      const int64_t base = d.l + shift - s.l;
      sx = std::max({s.l, cl, clip.l - base});
      const int64_t to = std::min({s.r, cr, clip.r - base});
      if (BlocksApart(r)) {
        for (; sx + detail::kBlockNeed<P> <= to; sx += 4) {
          const uint8_t* sp4[4] = {sline + sx * n, sline + (sx + 1) * n, sline + (sx + 2) * n, sline + (sx + 3) * n};
          const int64_t sx4[4] = {sx, sx + 1, sx + 2, sx + 3}, sy4[4] = {sy, sy, sy, sy};
          op.Block(drow + (sx + base) * n, sp4, sx4, sy4);
        }
      }
    }
    for (; sx < s.r; ++sx) {
      const int64_t x = d.l + shift + (sx - s.l);
      if (x >= clip.r) break;
      if (x < clip.l || sx < cl || sx >= cr) continue;
      op.Draw(drow + x * n, sline + sx * n, sx, sy);
    }
  }
  return 1;
}

template <Px P, Form F, Key K, bool Src3Zero>
uint32_t Grid(display::Layer& e, const BltRequest& r) {
  constexpr Form scalar = F == Form::kMmx ? Form::kMmxModel : F;
  if (r.ExtValue0 > 0) return GridWalk<P, MaskOp<P, scalar>>(e, r, false);
  return GridWalk<P, BlendOp<P, F, K>>(e, r, Src3Zero);
}

template <Px P, Form F, Key K>
uint32_t Rows(display::Layer& e, const BltRequest& r) {
  constexpr Form scalar = F == Form::kMmx ? Form::kMmxModel : F;
  if (r.ExtValue0 > 0) return RowWalk<P, MaskOp<P, scalar>, false>(e, r);
  return RowWalk<P, BlendOp<P, F, K>, true>(e, r);
}

}  // namespace

uint32_t Ext24GridWarp(display::Layer& e, const BltRequest& r) { return Grid<Px::k24, Form::kPlain, Key::kColour, false>(e, r); }
uint32_t Ext32GridWarp(display::Layer& e, const BltRequest& r) { return Grid<Px::k32, Form::kPlain, Key::kColour, false>(e, r); }
uint32_t Ext24MGridWarp(display::Layer& e, const BltRequest& r) { return Grid<Px::k24, Form::kMmx, Key::kColour, false>(e, r); }
uint32_t Ext32MGridWarp(display::Layer& e, const BltRequest& r) { return Grid<Px::k32, Form::kMmx, Key::kColour, true>(e, r); }

uint32_t Ext24RowShift(display::Layer& e, const BltRequest& r) { return Rows<Px::k24, Form::kPlain, Key::kColour>(e, r); }
uint32_t Ext32RowShift(display::Layer& e, const BltRequest& r) { return Rows<Px::k32, Form::kPlain, Key::kColour>(e, r); }
uint32_t Ext24MRowShift(display::Layer& e, const BltRequest& r) { return Rows<Px::k24, Form::kMmx, Key::kColour>(e, r); }
uint32_t Ext32MRowShift(display::Layer& e, const BltRequest& r) { return Rows<Px::k32, Form::kMmx, Key::kWord>(e, r); }

}  // namespace tavo::kernels
