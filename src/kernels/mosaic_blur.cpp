// Mosaic and blur. The mosaic is plain code in both forms: its work is in
// sampling and in the display layer's fills. The blur filters each row into
// a line of result pixels and blends that line with the row loops of span.h,
// so its plain and MMX forms are exactly the base blends'.
#include "kernels/mosaic_blur.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "base/random.h"
#include "display/layer.h"
#include "display/surface.h"
#include "kernels/blend_copy.h"
#include "kernels/frame.h"
#include "kernels/geometry.h"
#include "kernels/pixel.h"
#include "kernels/plain_lanes.h"
#include "kernels/span.h"

namespace tavo::kernels {

using display::BltRequest;
using display::Rect;
using display::SurfRec;

namespace {

// Grid offset of one axis: r = (phase - half) mod size with the dividend's
// sign, moved by half a cell toward the inside.
int64_t GridOffset(int64_t phase, int64_t size) {
  const int64_t half = size / 2;
  const int64_t rem = (phase - half) % size;
  return rem > 0 ? rem - half : rem + half;
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

template <Px P>
uint32_t PixelValue(const uint8_t* p) {
  if constexpr (P == Px::k24) {
    return Colour24(p);
  } else {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
  }
}

template <Px P>
uint32_t Mosaic(display::Layer& e, const BltRequest& r) {
  constexpr int bpp = static_cast<int>(P);
  const display::BltObject* o = r.Obj;
  if (!o || !r.Params) return 1;
  const int32_t* k = r.Params;
  const int64_t cw = k[2], ch = k[3], stepX = k[10], stepY = k[11];
  if (cw <= 0 || ch <= 0 || stepX <= 0 || stepY <= 0) return 1;
  const int64_t sampleCols = k[8] > 0 ? (int64_t{k[8]} + stepX - 1) / stepX : 0;
  const int64_t sampleRows = k[9] > 0 ? (int64_t{k[9]} + stepY - 1) / stepY : 0;
  if (sampleCols * sampleRows > 256 || sampleCols == 0 || sampleRows == 0) return 1;

  SurfRec* dst = display::SurfGet(e, r.DstSurf);
  SurfRec* smp = display::SurfGet(e, r.ExtValue0);
  SurfRec* src = r.SrcSurf >= 0 ? display::SurfGet(e, r.SrcSurf) : nullptr;
  if (!dst || !smp || dst->BytesPerPixel != bpp || smp->BytesPerPixel != bpp) return 1;
  if (src && src->BytesPerPixel != bpp) return 1;
  if (src) {
    if (!Lock(e, r.SrcSurf, src)) return 1;
  }
  if (!Lock(e, r.ExtValue0, smp)) return 1;

  const int64_t X = o->PosX, Y = o->PosY, SX = o->SrcX, SY = o->SrcY, SW = o->SrcW, SH = o->SrcH;
  const int64_t h2 = cw / 2, h3 = ch / 2;
  const int64_t ox = GridOffset(k[0], cw), oy = GridOffset(k[1], ch);
  const int64_t nx = (SW - ox + h2 - 1 + cw) / cw + 1, ny = (SH - oy + h3 - 1 + ch) / ch + 1;
  const Box clip = WriteBound(r, *dst);
  const Box picture{SX, SY, SX + SW, SY + SH};
  const bool sampleIsDst = r.ExtValue0 == r.DstSurf;
  // Samples are held inside their bound, which never reaches past the sample surface.
  const Box hold = Cut(sampleIsDst ? clip : picture, SurfBox(*smp));
  const Box srcSurf = src ? SurfBox(*src) : Box{0, 0, 0, 0};
  const int64_t winX = P == Px::k24 ? -int64_t{k[6]} : int64_t{k[6]};
  const int64_t winY = P == Px::k24 ? -int64_t{k[7]} : int64_t{k[7]};
  const uint32_t background = static_cast<uint32_t>(k[5]);
  uint32_t list[256];

  // Only the cells that meet the clip are visited: a huge source rectangle
  // would otherwise cost a cell visit per grid point however little is seen.
  const int64_t baseX = ox + X - h2, baseY = oy + Y - h3;
  const int64_t i0 = std::max<int64_t>(0, FloorDiv(clip.l - baseX, cw));
  const int64_t i1 = std::min(nx, FloorDiv(clip.r - baseX + cw - 1, cw));
  const int64_t j0 = std::max<int64_t>(0, FloorDiv(clip.t - baseY, ch));
  const int64_t j1 = std::min(ny, FloorDiv(clip.b - baseY + ch - 1, ch));

  for (int64_t j = j0; j < j1; ++j) {
    const int64_t gy = SY + oy + j * ch;
    for (int64_t i = i0; i < i1; ++i) {
      const int64_t gx = SX + ox + i * cw;
      const bool inPicture = gx >= picture.l && gx < picture.r && gy >= picture.t && gy < picture.b;
      bool drawn = true;
      if (src) {
        // A grid point of the picture that lies off its surface counts as
        // lying outside the picture.
        if (inPicture && gx >= srcSurf.l && gx < srcSurf.r && gy >= srcSurf.t && gy < srcSurf.b) {
          const uint8_t* sp = display::DXGLlock(e, r.SrcSurf, 1);
          if (!sp) return 1;
          const uint8_t* p = sp + gy * src->Pitch + gx * bpp;
          drawn = P == Px::k24 ? !ColourTest(Colour24(p), r.ColourKey) : !WordTest(PixelValue<P>(p), r.ColourKey);
        } else {
          drawn = k[4] > 0;
        }
      }
      if (!drawn || hold.Empty()) continue;
      const uint8_t* base = display::DXGLlock(e, r.ExtValue0, 1);
      if (!base) return 1;
      const int64_t originX = sampleIsDst ? gx + X - SX : gx, originY = sampleIsDst ? gy + Y - SY : gy;
      int count = 0;
      for (int64_t sy = 0; sy < k[9]; sy += stepY) {
        const int64_t py = std::clamp(originY + winY + sy, hold.t, hold.b - 1);
        for (int64_t sx = 0; sx < k[8]; sx += stepX) {
          const int64_t px = std::clamp(originX + winX + sx, hold.l, hold.r - 1);
          const uint32_t v = PixelValue<P>(base + py * smp->Pitch + px * bpp);
          if (v != background) list[count++] = v;
        }
      }
      if (count == 0) continue;
      const uint32_t colour = list[base::Random(*e.display.Kernel.RandomState, static_cast<uint32_t>(count))];
      const int64_t cl = gx + X - h2 - SX, ct = gy + Y - h3 - SY;
      const Box cell = Cut(Box{cl, ct, cl + cw, ct + ch}, clip);
      if (cell.Empty()) continue;
      const Rect fill{static_cast<int32_t>(cell.l), static_cast<int32_t>(cell.t), static_cast<int32_t>(cell.r),
                      static_cast<int32_t>(cell.b)};
      display::DXGLfill(e, r.DstSurf, &fill, colour);
    }
  }
  return 1;
}

// One channel's step with decay k: an 11-bit fixed-point running value,
// s * (2048 - k) + ((k * acc) >> 11). The running value never leaves
// 0 .. 255 * 2048, so k * acc stays below 2^31 and every term fits a lane.
//
// The filter runs in SSE2 lanes in both forms: it is integer arithmetic that
// the lanes reproduce exactly, and only the blend that follows differs
// between the forms. One pixel's blue, green and red ride in lanes 0-2 (lane
// 3 stays 0), and kRows rows are filtered side by side so that their
// independent recursions overlap instead of waiting on one another.
constexpr int kRows = 4;

// One step in each 32-bit lane. With acc = h * 65536 + l (h below 8),
// (k * acc) >> 11 is exactly k * h * 32 + ((k * l) >> 11): the first term
// from the high half (madd against 0, k), the second from the low half
// (unsigned high product with k * 32, which still fits 16 bits).
struct Decay {
  __m128i Low, High, Weight;  // k * 32 : 0, 0 : k and 2048 - k : 0 as 16-bit pairs (lane 3: 0)
  explicit Decay(int32_t k)
      : Low(_mm_set1_epi32(k << 5)), High(_mm_set1_epi32(k << 16)), Weight(_mm_setr_epi32(2048 - k, 2048 - k, 2048 - k, 0)) {}
  __m128i Step(__m128i acc, __m128i pix) const {
    const __m128i lo = _mm_mulhi_epu16(acc, Low), hi = _mm_madd_epi16(acc, High);
    return _mm_add_epi32(_mm_add_epi32(lo, _mm_slli_epi32(hi, 5)), _mm_madd_epi16(pix, Weight));
  }
};

// One pixel's blue, green and red as 32-bit lanes, read straight from its
// row as one 4-byte load; lane 3 holds the fourth byte (at 24 bpp the next
// pixel's blue; every surface row is padded past its last pixel), which the
// decays' pixel weight of 0 in lane 3 keeps out of the running values.
template <Px P>
inline __m128i PixelLanes(const uint8_t* p) {
  const __m128i z = _mm_setzero_si128();
  return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_loadu_si32(p), z), z);
}

// Result lanes (0-255 in lanes 0-2, 0 in lane 3) of `n` pixels as bytes.
template <Px P>
void PackRow(const __m128i* v, int64_t n, uint8_t* out) {
  int64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i b = _mm_packus_epi16(_mm_packs_epi32(v[i], v[i + 1]), _mm_packs_epi32(v[i + 2], v[i + 3]));
    if constexpr (P == Px::k32) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4), b);
    } else {
      // Byte 3 of each pixel squeezed out: pixels 0, 1 and 2, 3 joined in
      // their 64-bit halves, then the halves joined, 12 bytes stored.
      const __m128i lowHalf = _mm_set_epi64x(0, -1), low3 = _mm_set1_epi64x(0xFFFFFF);
      const __m128i pairs = _mm_or_si128(_mm_and_si128(b, low3), _mm_slli_epi64(_mm_srli_epi64(b, 32), 24));
      const __m128i v = _mm_or_si128(_mm_and_si128(pairs, lowHalf), _mm_srli_si128(_mm_andnot_si128(lowHalf, pairs), 2));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i * 3), v);
      const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
      std::memcpy(out + i * 3 + 8, &last, 4);
    }
  }
  for (; i < n; ++i) {
    const uint32_t w = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(v[i], v[i]), v[i])));
    std::memcpy(out + i * static_cast<int>(P), &w, static_cast<int>(P));
  }
}

// Filters N rows of W pixels (row r starting at rows[r]) into result lanes
// in `res` (row r at res + r * W), which first holds the forward values when
// both passes run. Each pass is cut where its look-ahead reaches the row's
// end, so that the clamped part reads one held pixel instead of testing every
// index.
template <Px P, int N>
void DecayRows(const uint8_t* const* rows, int64_t W, int32_t k1, int32_t k2, __m128i* res) {
  constexpr int n = static_cast<int>(P);
  const bool both = k1 > 0 && k2 > 0, forwardOnly = k1 > 0 && k2 <= 0;
  const int32_t kf = std::clamp(k1, 0, 2047), kb = std::clamp(k2, 0, 2047);
  const int64_t t = both ? std::min<int64_t>(BlurStepTable(kf), W - 1) : 0;
  const int64_t t2 = both ? std::min<int64_t>(BlurStepTable(kb), W - 1) : 0;
  const Decay fore(kf), back(kb);
  // The row starts held apart from the caller's array, so that no store of a
  // result makes the compiler read them again.
  const uint8_t* row[N];
  for (int r = 0; r < N; ++r) row[r] = rows[r];
  auto at = [&](int r, int64_t i) { return PixelLanes<P>(row[r] + i * n); };
  const __m128i colour = _mm_setr_epi32(-1, -1, -1, 0);  // a start value's lane 3 is 0
  // The running values stay in registers: the row loops are unrolled.
  __m128i acc[N], held[N];
  if (both || forwardOnly) {
#pragma GCC unroll 4
    for (int r = 0; r < N; ++r) acc[r] = _mm_slli_epi32(_mm_and_si128(at(r, 0), colour), 11);
    if (forwardOnly) {
      for (int64_t i = 0; i < W; ++i) {
#pragma GCC unroll 4
        for (int r = 0; r < N; ++r) {
          acc[r] = fore.Step(acc[r], at(r, i));
          res[r * W + i] = _mm_srli_epi32(acc[r], 11);
        }
      }
      return;
    }
    // Pixel i + t up to the last one, then the last one held.
    int64_t i = 0;
    for (; i + t < W - 1; ++i) {
#pragma GCC unroll 4
      for (int r = 0; r < N; ++r) res[r * W + i] = acc[r] = fore.Step(acc[r], at(r, i + t));
    }
#pragma GCC unroll 4
    for (int r = 0; r < N; ++r) held[r] = at(r, W - 1);
    for (; i < W; ++i) {
#pragma GCC unroll 4
      for (int r = 0; r < N; ++r) res[r * W + i] = acc[r] = fore.Step(acc[r], held[r]);
    }
  }
#pragma GCC unroll 4
  for (int r = 0; r < N; ++r) acc[r] = _mm_slli_epi32(_mm_and_si128(at(r, W - 1), colour), 11);
  if (!both) {
    for (int64_t i = W - 1; i >= 0; --i) {
#pragma GCC unroll 4
      for (int r = 0; r < N; ++r) {
        acc[r] = back.Step(acc[r], at(r, i));
        res[r * W + i] = _mm_srli_epi32(acc[r], 11);
      }
    }
    return;
  }
  // Pixel i - t2 down to the first one, then the first one held.
  int64_t i = W - 1;
  for (; i - t2 > 0; --i) {
#pragma GCC unroll 4
    for (int r = 0; r < N; ++r) {
      acc[r] = back.Step(acc[r], at(r, i - t2));
      res[r * W + i] = _mm_srli_epi32(_mm_add_epi32(res[r * W + i], acc[r]), 12);
    }
  }
#pragma GCC unroll 4
  for (int r = 0; r < N; ++r) held[r] = at(r, 0);
  for (; i >= 0; --i) {
#pragma GCC unroll 4
    for (int r = 0; r < N; ++r) {
      acc[r] = back.Step(acc[r], held[r]);
      res[r * W + i] = _mm_srli_epi32(_mm_add_epi32(res[r * W + i], acc[r]), 12);
    }
  }
}

template <Px P, Form F>
uint32_t Blur(display::Layer& e, const BltRequest& r) {
  constexpr int bpp = static_cast<int>(P);
  SurfRec* src = display::SurfGet(e, r.SrcSurf);
  SurfRec* dst = display::SurfGet(e, r.DstSurf);
  if (!src || !dst || src->BytesPerPixel != bpp || dst->BytesPerPixel != bpp) return 1;
  // The rows are read only inside the source surface: a source rectangle
  // reaching past it is cut, the destination's corner moving along.
  const Box s0 = ToBox(r.SrcRect);
  const Box s = Cut(s0, SurfBox(*src));
  if (s.Empty()) return 1;
  const int64_t W = s.r - s.l, H = s.b - s.t;
  const int64_t dl = int64_t{r.DstRect.left} + (s.l - s0.l), dt = int64_t{r.DstRect.top} + (s.t - s0.t);
  const Box clip = WriteBound(r, *dst);

  uint8_t* sp = Lock(e, r.SrcSurf, src);
  if (!sp) return 1;
  uint8_t* dp = Lock(e, r.DstSurf, dst);
  if (!dp) return 1;
  const size_t n = static_cast<size_t>(W) * kRows;
  // Result lanes of a group of rows, then its result lines.
  const size_t blocks = n + (n * bpp + 15) / 16;
  std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[(blocks + 1) * sizeof(__m128i)]);
  if (!work) return 0;
  const uintptr_t at = reinterpret_cast<uintptr_t>(work.get());
  __m128i* res = reinterpret_cast<__m128i*>((at + 15) & ~uintptr_t{15});
  uint8_t* lines[kRows];
  for (int i = 0; i < kRows; ++i) lines[i] = reinterpret_cast<uint8_t*>(res + n) + static_cast<size_t>(i) * W * bpp;

  const int32_t k1 = r.Params ? r.Params[1] : 0, k2 = r.Params ? r.Params[2] : 0;
  const PixelParams pp = RequestParams(r, true);
  // Weights that make the blend a copy of the result (an opaque blur, the
  // usual transition): the results are packed straight into the destination.
  const bool copy = BlendIsCopy<P, F>(pp);
  // The plain form blends in lanes where the weights allow it.
  __m128i pairs = _mm_setzero_si128();
  const bool plainLanes = F == Form::kPlain && detail::PlainPairsOf(pp, pairs);
  const __m128i add = detail::PlainAdd(pp.Add);

  const int64_t yEnd = std::min(dt + H, clip.b);
  const int64_t xs = std::max(dl, clip.l), xe = std::min(dl + W, clip.r);
  if (xs >= xe) return 1;
  for (int64_t y = std::max(dt, clip.t); y < yEnd;) {
    const int rows = yEnd - y >= kRows ? kRows : 1;
    const uint8_t* from[kRows];
    for (int i = 0; i < rows; ++i) from[i] = sp + (s.t + (y + i - dt)) * src->Pitch + s.l * bpp;
    if (rows == kRows) {
      DecayRows<P, kRows>(from, W, k1, k2, res);
    } else {
      DecayRows<P, 1>(from, W, k1, k2, res);
    }
    for (int i = 0; i < rows; ++i, ++y) {
      // Only the columns that are drawn are packed.
      const __m128i* lanes = res + static_cast<size_t>(i) * W + (xs - dl);
      uint8_t* d = dp + y * dst->Pitch + xs * bpp;
      if (copy) {
        PackRow<P>(lanes, xe - xs, d);
        continue;
      }
      const uint8_t* line = lines[i] + (xs - dl) * bpp;
      PackRow<P>(lanes, xe - xs, lines[i] + (xs - dl) * bpp);
      if (plainLanes) {
        detail::PlainBlendRow<P, Key::kNone>(d, line, static_cast<int32_t>(xe - xs), pairs, add, pp);
      } else {
        DrawRows<P, Op::kBlend, F, Key::kNone>(d, 0, line, 0, static_cast<int32_t>(xe - xs), 1, pp);
      }
    }
  }
  return 1;
}

}  // namespace

int32_t BlurStepTable(int32_t i) {
  if (i <= 0 || i >= 2048) return 0;
  const double steps = std::trunc(std::log(2.0 / 3.0) / std::log(i / 2048.0));
  return static_cast<int32_t>(std::trunc(steps / 2.0));
}

uint32_t Ext24Mosaic(display::Layer& e, const BltRequest& r) { return Mosaic<Px::k24>(e, r); }
uint32_t Ext32Mosaic(display::Layer& e, const BltRequest& r) { return Mosaic<Px::k32>(e, r); }

uint32_t Ext24Blur(display::Layer& e, const BltRequest& r) { return Blur<Px::k24, Form::kPlain>(e, r); }
uint32_t Ext32Blur(display::Layer& e, const BltRequest& r) { return Blur<Px::k32, Form::kPlain>(e, r); }
uint32_t Ext24MBlur(display::Layer& e, const BltRequest& r) { return Blur<Px::k24, Form::kMmx>(e, r); }
uint32_t Ext32MBlur(display::Layer& e, const BltRequest& r) { return Blur<Px::k32, Form::kMmx>(e, r); }

}  // namespace tavo::kernels
