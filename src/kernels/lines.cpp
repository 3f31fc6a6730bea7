// Line boxes: the box of the line (one pixel of margin all round) is turned
// into destination corners, scanned as a quadrilateral between a left and a
// right edge like the rotation, while a position (u, v) in the line's own
// frame, in 1/16 pixel, walks along; u and v give each pixel's coverage.
//
// All set-up arithmetic is 64-bit, so long or wide lines do not wrap. Rows
// above the clip and pixels left of it are passed over in closed form, which
// is exactly the sum of their single steps. Writes are bounded by the clip cut
// to the destination surface.
#include "kernels/lines.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/trig.h"
#include "display/state.h"
#include "display/surface.h"
#include "kernels/fx_tables.h"
#include "kernels/geometry.h"
#include "kernels/span.h"

namespace tavo::kernels {

using display::BltRequest;
using display::SurfRec;

namespace {

// v / 65536 to the nearest whole number, halves away from zero.
int64_t Near(int64_t v) { return v >= 0 ? (v + 0x8000) >> 16 : -((0x8000 - v) >> 16); }

// The label says which corner of the line's own frame this is: bit 0 is set on the a1 side across
// the line, bit 1 at the b1 end along it. It travels with the corner through the sort, so Line can
// still tell where u and v start and which edge walks which.
struct Corner {
  int64_t x, y;
  int label;
};

// Orders corners from top to bottom and, on the same row, from left to right.
bool Follows(const Corner& p, const Corner& q) { return p.y > q.y || (p.y == q.y && p.x > q.x); }

// Coverage 0-255 of a pixel at (u, v) in 1/16 pixel.
inline int32_t Coverage(int64_t u, int64_t v, int64_t width16, int64_t vEnd) {
  // Along the line the cut is hard; across it each side fades over 16 units. With width16 = 32, u
  // = 8 gives 127, 16 to 31 give 255, 40 gives 127 and 48 gives 0.
  if (u < 0 || v < 16 || v >= vEnd) return 0;
  if (u < 16) return static_cast<int32_t>(u * 255 / 16);
  if (u < width16) return 255;
  if (u >= width16 + 16) return 0;
  return static_cast<int32_t>((width16 + 16 - u) * 255 / 16);
}

// The weights of one pixel from its coverage, both forms.
struct PixelWeights {
  int32_t Ws, Wd;
};
// Weights are in 1/128. With opacity 255 and wd0 0, coverage 255 gives (128, 0), coverage 127
// gives (64, 64), and coverage 0 gives (0, 128), which keeps the destination at full weight.
inline PixelWeights WeightsFor(int32_t c, int32_t opacity, int32_t wd0) {
  const int32_t ws = AddWrap(MulWrap(c, opacity) / 255, 1) >> 1;
  const int32_t wd = SubWrap(256, MulWrap(SubWrap(255, wd0), c) / 255) >> 1;
  return {ws, wd};
}

struct LineColour {
  uint8_t Ch[4];
  int32_t Add[4];
  int16_t Add16[4];
};

template <Px P, Form F>
inline void LinePixel(uint8_t* d, const LineColour& lc, PixelWeights w) {
  constexpr int n = static_cast<int>(P);
  uint8_t dv[4] = {0, 0, 0, 0}, out[4] = {0, 0, 0, 0};
  std::memcpy(dv, d, n);
  if constexpr (F == Form::kPlain) {
    // Only three channels are blended here, so at 32 bpp byte 3 is written as 0.
    for (int c = 0; c < 3; ++c) out[c] = BlendPlain(lc.Ch[c], dv[c], w.Ws, w.Wd, lc.Add[c]);
  } else {
    for (int c = 0; c < n; ++c)
      out[c] = BlendMmx(lc.Ch[c], dv[c], static_cast<int16_t>(w.Ws), static_cast<int16_t>(w.Wd), lc.Add16[c]);
  }
  std::memcpy(d, out, n);
}

// Four pixels in SSE2 lanes, each pixel with its own weights.
template <Px P>
inline void LineBlock(uint8_t* d, __m128i colourLo, __m128i add, const PixelWeights (&w)[4]) {
  // One register covers two pixels, so each pixel's weight is repeated over its four channel
  // lanes.
  auto lanes = [](int32_t a, int32_t b) {
    const int16_t x = static_cast<int16_t>(a), y = static_cast<int16_t>(b);
    return _mm_setr_epi16(x, x, x, x, y, y, y, y);
  };
  const __m128i z = _mm_setzero_si128();
  const __m128i dv = detail::Load4<P>(d);
  const __m128i wsLo = lanes(w[0].Ws, w[1].Ws), wsHi = lanes(w[2].Ws, w[3].Ws);
  const __m128i wdLo = lanes(w[0].Wd, w[1].Wd), wdHi = lanes(w[2].Wd, w[3].Wd);
  // A weight of 128 times a channel of 255 is 32640, which still fits a signed 16-bit lane.
  const __m128i slo = _mm_srai_epi16(_mm_mullo_epi16(colourLo, wsLo), 7);
  const __m128i shi = _mm_srai_epi16(_mm_mullo_epi16(colourLo, wsHi), 7);
  const __m128i dlo = _mm_srai_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dv, z), wdLo), 7);
  const __m128i dhi = _mm_srai_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dv, z), wdHi), 7);
  const __m128i lo = _mm_adds_epi16(_mm_adds_epi16(slo, dlo), add);
  const __m128i hi = _mm_adds_epi16(_mm_adds_epi16(shi, dhi), add);
  detail::Store4<P>(d, _mm_packus_epi16(lo, hi));
}

// Returns 1 whether or not anything is drawn, so a refused request looks the same to the caller.
// Params hold the colour, both end points, the width and the extensions before the first and past
// the second point.
template <Px P, Form F>
uint32_t Line(display::Layer& e, const BltRequest& r) {
  constexpr int n = static_cast<int>(P);
  SurfRec* dst = display::SurfGet(e, r.DstSurf);
  if (!dst || dst->BytesPerPixel != n || !r.Params) return 1;
  uint8_t* dp = Lock(e, r.DstSurf, dst);
  if (!dp) return 1;
  const int32_t* k = r.Params;
  const int64_t x1 = k[1], y1 = k[2], dx = int64_t{k[3]} - k[1], dy = int64_t{k[4]} - k[2];
  const int64_t width = k[5], ext0 = k[6], ext1 = k[7];
  const double fx = static_cast<double>(dx), fy = static_cast<double>(dy);
  const int64_t L16 = static_cast<int64_t>(16.0 * std::sqrt(fx * fx + fy * fy));
  if (width < 1 || L16 < 1 || L16 + ext0 + ext1 <= 0) return 1;
  const int64_t Ua = (width + 2) * 16, Vb = (ext0 + ext1 + 2) * 16 + L16;
  // Offsets from the line in whole pixels, a across and b along. A width of 4 gives Ua = 96, a0 =
  // -3 and a1 = 3. From width 1 up, a1 stays above a0, so the division by their difference below
  // is sound.
  const int64_t a0 = -1 - (width * 8) / 16, a1 = (Ua - width * 8) / 16 - 1;
  const int64_t b0 = -ext0 - 1, b1 = (Vb - ext0 * 16) / 16 - 1;
  // Extensions that take the whole box away leave no length to step along.
  if (b1 <= b0) return 1;
  // Sine and cosine of the line's direction in 1/65536: L16 already carries a factor of 16, hence
  // 2^20. For dx = 3, dy = 4, L16 is 80, S is 52428 and C is 39321.
  const int64_t S = dy * (int64_t{1} << 20) / L16, C = dx * (int64_t{1} << 20) / L16;

  Corner p[4];
  const int64_t as[4] = {a0, a1, a0, a1}, bs[4] = {b0, b0, b1, b1};
  for (int i = 0; i < 4; ++i) p[i] = Corner{Near(S * as[i] + C * bs[i]) + x1, Near(-C * as[i] + S * bs[i]) + y1, i};
  // The swaps bring the first corner in Follows order to p[0]. Moving corners in these pairs keeps
  // p[0] and p[3] diagonally opposite, which the edge set-up relies on.
  if (Follows(p[0], p[1])) std::swap(p[0], p[1]), std::swap(p[2], p[3]);
  if (Follows(p[0], p[2])) std::swap(p[0], p[2]), std::swap(p[1], p[3]);
  if (Follows(p[0], p[3])) std::swap(p[0], p[3]);
  if (Follows(p[0], p[1])) std::swap(p[0], p[1]), std::swap(p[2], p[3]);
  using i128 = __int128;
  // The sign of the cross product tells the sides apart: afterwards p[1] ends the upper right edge
  // and p[2] the upper left one. The products can outgrow 64 bits.
  if (i128{p[2].y - p[0].y} * (p[1].x - p[0].x) - i128{p[1].y - p[0].y} * (p[2].x - p[0].x) < 0) std::swap(p[1], p[2]);
  const int64_t X0 = p[0].x, Y0 = p[0].y, X1 = p[1].x, Y1 = p[1].y, X2 = p[2].x, Y2 = p[2].y, X3 = p[3].x,
                Y3 = p[3].y;

  const Walk leftUp = MakeWalk(X2 - X0, Y2 - Y0), rightUp = MakeWalk(X1 - X0, Y1 - Y0);
  // The extra row keeps the step count above zero when the side corner lies on the bottom row.
  const Walk leftLow = MakeWalk(X3 - X2, Y3 - Y2 + 1), rightLow = MakeWalk(X3 - X1, Y3 - Y1 + 1);
  const int top = p[0].label;
  // u and v are tracked along the left edge, starting from whichever extreme the top corner has.
  int64_t u = top & 1 ? Ua : 0, v = top & 2 ? Vb : 0;
  const int64_t uDir = top & 1 ? -Ua : Ua, vDir = top & 2 ? -Vb : Vb;
  // If the right upper edge stays at the same end of the line, it runs across, so the left upper
  // edge runs along v and the left lower one along u; otherwise the two are exchanged.
  const bool vFirst = p[1].label / 2 == top / 2;
  Walk uUp, vUp, uLow, vLow;
  if (vFirst) vUp = MakeWalk(vDir, Y2 - Y0), uLow = MakeWalk(uDir, Y3 - Y2 + 1);
  else uUp = MakeWalk(uDir, Y2 - Y0), vLow = MakeWalk(vDir, Y3 - Y2 + 1);
  // One pixel to the right moves the position by S across and C along, scaled from whole-pixel box
  // sizes to 1/16 units. S = 52428 at width 4 moves u by about 12.8 per pixel.
  const Walk uPx = MakeWalk(S * Ua / (a1 - a0), 65536), vPx = MakeWalk(C * Vb / (b1 - b0), 65536);

  const Box wb = WriteBound(r, *dst);
  const int64_t cl = wb.l, ct = wb.t, cr = wb.r, cb = wb.b;
  if (cl >= cr || ct >= cb) return 1;

  // Opacity of the line colour.
  const int32_t wd0 = r.DstWeights ? r.DstWeights->Blue : 0;
  int32_t opacity;
  if (const display::BltObject* o = r.Obj) {
    // Mode 3 makes the opacity negative, so the colour is taken away from the destination.
    const int64_t m = o->AlphaMode == 0 ? 255 : o->AlphaMode == 3 ? -255 : o->Alpha;
    opacity = static_cast<int32_t>(static_cast<uint64_t>(int64_t{o->Tone} * m / 255));
  } else {
    // At wd0 = 255 the destination keeps its full weight and the complement would be 0, so the
    // source weight decides instead.
    opacity = wd0 == 255 ? (r.SrcWeights ? r.SrcWeights->Blue : 0) : SubWrap(255, wd0);
  }
  LineColour lc{};
  const int32_t adds[4] = {r.AddOffsets ? r.AddOffsets->Blue : 0, r.AddOffsets ? r.AddOffsets->Green : 0,
                           r.AddOffsets ? r.AddOffsets->Red : 0, r.AddOffsets ? r.AddOffsets->Alpha : 0};
  for (int c = 0; c < 4; ++c) {
    lc.Ch[c] = static_cast<uint8_t>(static_cast<uint32_t>(k[0]) >> (8 * c));
    lc.Add[c] = adds[c];
    lc.Add16[c] = Low16(adds[c]);
  }
  if (P == Px::k24) lc.Ch[3] = 0, lc.Add16[3] = 0;
  [[maybe_unused]] const __m128i colourLo =
      _mm_setr_epi16(lc.Ch[0], lc.Ch[1], lc.Ch[2], lc.Ch[3], lc.Ch[0], lc.Ch[1], lc.Ch[2], lc.Ch[3]);
  [[maybe_unused]] const __m128i addv = _mm_setr_epi16(lc.Add16[0], lc.Add16[1], lc.Add16[2], lc.Add16[3],
                                                       lc.Add16[0], lc.Add16[1], lc.Add16[2], lc.Add16[3]);
  const int64_t width16 = width * 16, vEnd = (L16 + ext0 + ext1 + 1) * 16;

  Walk lw = leftUp, rw = rightUp, uw = uUp, vw = vUp;
  bool lower = false;
  // With a flat top edge p[0] is its left end, so the right edge must start at X1.
  int64_t lx = X0, rx = Y1 != Y0 ? X0 : X1;
  for (int64_t y = Y0; y < Y3 && y < cb;) {
    if (y < ct) {
      // Rows above the clip up to the next segment switch, in one go.
      int64_t stop = std::min(ct, Y3);
      // A jump may not cross a row where an edge changes its walk. On such a row stop equals y,
      // and the code falls through to the switch and a single step. With Y0 = -10, Y2 = -4, Y1 = 3
      // and ct = 0 it jumps 6 rows, steps one, then jumps 3.
      if (Y2 >= y) stop = std::min(stop, Y2);
      if (Y1 >= y) stop = std::min(stop, Y1);
      if (stop > y) {
        const int64_t m = stop - y;
        Advance(u, uw, m), Advance(v, vw, m), Advance(lx, lw, m), Advance(rx, rw, m);
        y = stop;
        continue;
      }
    } else {
      // Edge correction on a steep side whose segment does not walk u.
      int64_t uc = u;
      const bool walksU = lower ? vFirst : !vFirst;
      if (!walksU && lw.Step == 0) {
        // Acc is the part of a pixel, in 1/65536, by which the true edge has run ahead of lx;
        // 32768 becomes 8 units of u. Without this the faded side would show whole-pixel jags.
        const int64_t corr = (int64_t{lw.Acc} * 16) >> 16;
        uc = lw.Sign != uPx.Sign ? u + corr : u - corr;
      }
      // rx is the last pixel of the row, inclusive, hence the + 1.
      const int64_t xs = std::max(lx, cl), xe = std::min(rx + 1, cr);
      if (xs < xe) {
        int64_t pu = uc, pv = v;
        // Fresh copies, so each row starts with no carried fraction and the skip to xs counts from
        // lx.
        Walk pw = uPx, qw = vPx;
        Advance(pu, pw, xs - lx), Advance(pv, qw, xs - lx);
        uint8_t* q = dp + static_cast<ptrdiff_t>(y) * dst->Pitch + static_cast<ptrdiff_t>(xs) * n;
        int64_t x = xs;
        if constexpr (F == Form::kMmx) {
          for (; x + detail::kBlockNeed<P> <= xe; x += 4, q += 4 * n) {
            PixelWeights w[4];
            for (int j = 0; j < 4; ++j) {
              w[j] = WeightsFor(Coverage(pu, pv, width16, vEnd), opacity, wd0);
              Advance(pu, pw), Advance(pv, qw);
            }
            LineBlock<P>(q, colourLo, addv, w);
          }
        }
        // Pixels left over from the blocks go through the scalar model of the lanes, so both parts
        // of a row follow the same rule.
        constexpr Form scalar = F == Form::kMmx ? Form::kMmxModel : F;
        for (; x < xe; ++x, q += n) {
          LinePixel<P, scalar>(q, lc, WeightsFor(Coverage(pu, pv, width16, vEnd), opacity, wd0));
          Advance(pu, pw), Advance(pv, qw);
        }
      }
    }
    // The switch comes after drawing and before stepping: the corner row still belongs to the
    // upper segment, and the step away from it uses the lower walk.
    if (y == Y2) lw = leftLow, uw = uLow, vw = vLow, lower = true;
    if (y == Y1) rw = rightLow;
    Advance(u, uw), Advance(v, vw), Advance(lx, lw), Advance(rx, rw);
    ++y;
  }
  return 1;
}

}  // namespace

uint32_t Ext24Line(display::Layer& e, const BltRequest& r) { return Line<Px::k24, Form::kPlain>(e, r); }
uint32_t Ext32Line(display::Layer& e, const BltRequest& r) { return Line<Px::k32, Form::kPlain>(e, r); }
uint32_t Ext24MLine(display::Layer& e, const BltRequest& r) { return Line<Px::k24, Form::kMmx>(e, r); }
uint32_t Ext32MLine(display::Layer& e, const BltRequest& r) { return Line<Px::k32, Form::kMmx>(e, r); }

// Params give the table slot, the first row, the row count and the angle.
uint32_t ExtLineList(display::Layer& e, const BltRequest& r) {
  const display::BltObject* o = r.Obj;
  if (!r.Params || !o) return 1;
  const int32_t slot = r.Params[0], first = r.Params[1], count = r.Params[2];
  const int32_t c = base::Cos16(r.Params[3]), s = base::Sin16(r.Params[3]);
  if (count <= 0) return 1;
  LTblView t;
  if (!FxLineTable(FxSlotsOf(e), slot, t)) return 1;
  // Only rows the table has are drawn.
  const int64_t lo = std::max<int64_t>(first, 0), hi = std::min<int64_t>(int64_t{first} + count, t.Rows);
  for (int64_t i = lo; i < hi; ++i) {
    int32_t row[8];
    // A row has the layout Line reads as Params. The copy lets the end points be changed without
    // touching the table.
    std::memcpy(row, t.Values + i * 8, sizeof row);
    for (int pt = 1; pt <= 3; pt += 2) {
      // Zoom is in 1/65536: 10 at zoom 98304 becomes 15. Only the end points are scaled; width and
      // extensions stay as stored.
      const int32_t x = MulWrap(row[pt], o->ZoomX) >> 16, y = MulWrap(row[pt + 1], o->ZoomY) >> 16;
      // Turns about the origin first, then moves to the object's position. With c = 0 and s =
      // 65536, (10, 0) turns to (0, 10).
      row[pt] = AddWrap(SubWrap(MulWrap(x, c), MulWrap(y, s)) >> 16, o->PosX);
      row[pt + 1] = AddWrap(AddWrap(MulWrap(x, s), MulWrap(y, c)) >> 16, o->PosY);
    }
    BltRequest q = r;
    // row lives only for this pass of the loop, so the callee must not keep the pointer. The rest
    // of the request is passed on, including the object that sets the opacity.
    q.Params = row;
    display::BltCall(e, display::BltSlotLine, q);
  }
  return 1;
}

}  // namespace tavo::kernels
