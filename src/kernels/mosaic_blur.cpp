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
// between the forms. The recursion runs along x and the rows are
// independent, so the lanes hold rows: one vector is one channel of one
// column of four rows, and a column of kRows rows is kGroups such vectors
// per channel. Blue, green and red of every group are separate recursions,
// so 3 * kGroups of them overlap instead of waiting on one another.
constexpr int kLanes = 4;
constexpr int kGroups = 2;
constexpr int kRows = kLanes * kGroups;

// One step in each 32-bit lane. With acc = h * 65536 + l (h below 8),
// (k * acc) >> 11 is exactly k * h * 32 + ((k * l) >> 11): the first term
// from the high half (madd against 0, k), the second from the low half
// (unsigned high product with k * 32, which still fits 16 bits). The pixel's
// term joins the shorter of the two paths, off the running value's chain.
struct Decay {
  __m128i Low, High;  // k * 32 : 0 and 0 : k as 16-bit pairs
  explicit Decay(int32_t k) : Low(_mm_set1_epi32(k << 5)), High(_mm_set1_epi32(k << 16)) {}
  __m128i Step(__m128i acc, __m128i term) const {
    const __m128i lo = _mm_add_epi32(_mm_mulhi_epu16(acc, Low), term);
    return _mm_add_epi32(lo, _mm_slli_epi32(_mm_madd_epi16(acc, High), 5));
  }
};

// A column's pixels (one 32-bit word a row, blue in the low byte) times a
// weight w, per channel: blue and red are the 16-bit halves of the masked
// word, green the low half of the word shifted by 8 in each half; byte 3
// (at 24 bpp the next pixel's blue) meets a weight of 0.
struct Weigh {
  __m128i Lo, Hi;  // w : 0 and 0 : w as 16-bit pairs
  explicit Weigh(int32_t w) : Lo(_mm_set1_epi32(w)), Hi(_mm_set1_epi32(w << 16)) {}
  void Of(__m128i px, __m128i* out) const {
    const __m128i br = _mm_and_si128(px, _mm_set1_epi32(0x00FF00FF)), ga = _mm_srli_epi16(px, 8);
    out[0] = _mm_madd_epi16(br, Lo);
    out[1] = _mm_madd_epi16(ga, Lo);
    out[2] = _mm_madd_epi16(br, Hi);
  }
};

// Result channels (0-255 each) joined into pixel words, byte 3 zero.
inline __m128i Join(__m128i b, __m128i g, __m128i r) {
  return _mm_or_si128(_mm_or_si128(b, _mm_slli_epi32(g, 8)), _mm_slli_epi32(r, 16));
}

// Column j of the rows as kGroups vectors of four rows' pixel words, each
// read as one 4-byte load (at 24 bpp one byte past the pixel: every surface
// row is padded past its last pixel).
template <Px P>
inline void Gather(const uint8_t* const* row, int64_t j, __m128i* col) {
  const int64_t at = j * static_cast<int>(P);
  for (int g = 0; g < kGroups; ++g) {
    const uint8_t* const* r = row + g * kLanes;
    const __m128i a = _mm_unpacklo_epi32(_mm_loadu_si32(r[0] + at), _mm_loadu_si32(r[1] + at));
    const __m128i b = _mm_unpacklo_epi32(_mm_loadu_si32(r[2] + at), _mm_loadu_si32(r[3] + at));
    col[g] = _mm_unpacklo_epi64(a, b);
  }
}

// Filters kRows rows of W pixels (row r starting at row[r]) into pixel words
// in place of their columns. `cols` has room for W + 2 * (W - 1) columns of
// kGroups vectors, `fwd` for W columns of 3 * kGroups; the result of column
// j is at the returned pointer + j * kGroups, row r in lane r % 4 of vector
// r / 4. The look-ahead clamps to the row's ends by columns copied past them,
// so no pass tests an index.
template <Px P>
__m128i* DecayRows(const uint8_t* const* rows, int64_t W, int32_t k1, int32_t k2, __m128i* cols, __m128i* fwd) {
  constexpr int G = kGroups;
  const bool both = k1 > 0 && k2 > 0, forwardOnly = k1 > 0 && k2 <= 0;
  const int32_t kf = std::clamp(k1, 0, 2047), kb = std::clamp(k2, 0, 2047);
  const int64_t t = both ? std::min<int64_t>(BlurStepTable(kf), W - 1) : 0;
  const int64_t t2 = both ? std::min<int64_t>(BlurStepTable(kb), W - 1) : 0;
  // The row starts held apart from the caller's array, so that no store of a
  // column makes the compiler read them again.
  const uint8_t* row[kRows];
  for (int r = 0; r < kRows; ++r) row[r] = rows[r];
  __m128i* c = cols + t2 * G;
  for (int64_t j = 0; j < W; ++j) Gather<P>(row, j, c + j * G);
  for (int64_t j = 1; j <= t2; ++j) std::memcpy(c - j * G, c, sizeof(__m128i) * G);
  for (int64_t j = 0; j < t; ++j) std::memcpy(c + (W + j) * G, c + (W - 1) * G, sizeof(__m128i) * G);

  const Decay fore(kf), back(kb);
  const Weigh start(2048), wf(2048 - kf), wb(2048 - kb);
  __m128i acc[3 * G], term[3 * G];
  // One pass over columns i0, i0 + d, ... (n of them), reading column
  // i + ahead; `out(i, acc)` takes each column's running values.
  auto pass = [&](const Decay& k, const Weigh& w, int64_t i0, int64_t d, int64_t ahead, auto&& out) {
#pragma GCC unroll 2
    for (int g = 0; g < G; ++g) start.Of(c[i0 * G + g], acc + 3 * g);
    for (int64_t i = i0, n = W; n > 0; --n, i += d) {
      const __m128i* px = c + (i + ahead) * G;
#pragma GCC unroll 2
      for (int g = 0; g < G; ++g) w.Of(px[g], term + 3 * g);
#pragma GCC unroll 6
      for (int q = 0; q < 3 * G; ++q) acc[q] = k.Step(acc[q], term[q]);
      out(i, acc);
    }
  };
  // A single pass's result is its running value >> 11, written over the
  // column it was read from.
  auto alone = [&](int64_t i, const __m128i* a) {
#pragma GCC unroll 2
    for (int g = 0; g < G; ++g)
      c[i * G + g] = Join(_mm_srli_epi32(a[3 * g], 11), _mm_srli_epi32(a[3 * g + 1], 11), _mm_srli_epi32(a[3 * g + 2], 11));
  };
  if (forwardOnly) {
    pass(fore, wf, 0, 1, 0, alone);
    return c;
  }
  if (!both) {
    pass(back, wb, W - 1, -1, 0, alone);
    return c;
  }
  pass(fore, wf, 0, 1, t, [&](int64_t i, const __m128i* a) {
#pragma GCC unroll 6
    for (int q = 0; q < 3 * G; ++q) fwd[i * 3 * G + q] = a[q];
  });
  // Backward, the sum of both passes >> 12. Column i is written once column
  // i - t2 is read, and every later read lies below it.
  pass(back, wb, W - 1, -1, -t2, [&](int64_t i, const __m128i* a) {
    const __m128i* f = fwd + i * 3 * G;
    __m128i s[3 * G];
#pragma GCC unroll 6
    for (int q = 0; q < 3 * G; ++q) s[q] = _mm_srli_epi32(_mm_add_epi32(f[q], a[q]), 12);
#pragma GCC unroll 2
    for (int g = 0; g < G; ++g) c[i * G + g] = Join(s[3 * g], s[3 * g + 1], s[3 * g + 2]);
  });
  return c;
}

// Four pixel words (byte 3 zero) stored as a row's bytes.
template <Px P>
inline void StorePixels(__m128i b, uint8_t* out) {
  if constexpr (P == Px::k32) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), b);
  } else {
    // Byte 3 of each pixel squeezed out: pixels 0, 1 and 2, 3 joined in
    // their 64-bit halves, then the halves joined, 12 bytes stored.
    const __m128i lowHalf = _mm_set_epi64x(0, -1), low3 = _mm_set1_epi64x(0xFFFFFF);
    const __m128i pairs = _mm_or_si128(_mm_and_si128(b, low3), _mm_slli_epi64(_mm_srli_epi64(b, 32), 24));
    const __m128i v = _mm_or_si128(_mm_and_si128(pairs, lowHalf), _mm_srli_si128(_mm_andnot_si128(lowHalf, pairs), 2));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), v);
    const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
    std::memcpy(out + 8, &last, 4);
  }
}

// Columns c0 .. c1 of the first `rows` rows of a filtered group as bytes,
// row r at out[r]: four columns at a time turned back into rows.
template <Px P>
void PackRows(const __m128i* res, int64_t c0, int64_t c1, int rows, uint8_t* const* out) {
  constexpr int bpp = static_cast<int>(P);
  int64_t j = c0;
  for (; j + 4 <= c1; j += 4) {
    const int64_t at = (j - c0) * bpp;
    for (int g = 0; g < kGroups && g * kLanes < rows; ++g) {
      const __m128i* v = res + j * kGroups + g;
      const __m128i a = _mm_unpacklo_epi32(v[0], v[kGroups]), b = _mm_unpacklo_epi32(v[2 * kGroups], v[3 * kGroups]);
      const __m128i c = _mm_unpackhi_epi32(v[0], v[kGroups]), d = _mm_unpackhi_epi32(v[2 * kGroups], v[3 * kGroups]);
      const __m128i line[kLanes] = {_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b), _mm_unpacklo_epi64(c, d),
                                    _mm_unpackhi_epi64(c, d)};
      for (int l = 0; l < kLanes && g * kLanes + l < rows; ++l) StorePixels<P>(line[l], out[g * kLanes + l] + at);
    }
  }
  const uint32_t* words = reinterpret_cast<const uint32_t*>(res);
  for (; j < c1; ++j) {
    for (int r = 0; r < rows; ++r)
      std::memcpy(out[r] + (j - c0) * bpp, &words[(j * kGroups + r / kLanes) * kLanes + r % kLanes], bpp);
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
  // Columns with both look-aheads' copies, the forward pass's running values,
  // then the result lines of a group of rows.
  const size_t colBlocks = static_cast<size_t>(3 * W) * kGroups, fwdBlocks = static_cast<size_t>(W) * 3 * kGroups;
  const size_t lineBytes = static_cast<size_t>(W) * bpp;
  const size_t blocks = colBlocks + fwdBlocks + (lineBytes * kRows + 15) / 16;
  std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[(blocks + 1) * sizeof(__m128i)]);
  if (!work) return 0;
  const uintptr_t at = reinterpret_cast<uintptr_t>(work.get());
  __m128i* cols = reinterpret_cast<__m128i*>((at + 15) & ~uintptr_t{15});
  __m128i* fwd = cols + colBlocks;
  uint8_t* lines[kRows];
  for (int i = 0; i < kRows; ++i) lines[i] = reinterpret_cast<uint8_t*>(fwd + fwdBlocks) + i * lineBytes;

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
    // A short last group filters its last row again in the spare lanes.
    const int rows = static_cast<int>(std::min<int64_t>(yEnd - y, kRows));
    const uint8_t* from[kRows];
    for (int i = 0; i < kRows; ++i) from[i] = sp + (s.t + (y + std::min(i, rows - 1) - dt)) * src->Pitch + s.l * bpp;
    const __m128i* res = DecayRows<P>(from, W, k1, k2, cols, fwd);
    // Only the columns that are drawn are packed.
    uint8_t* out[kRows];
    for (int i = 0; i < rows; ++i) out[i] = copy ? dp + (y + i) * dst->Pitch + xs * bpp : lines[i];
    PackRows<P>(res, xs - dl, xe - dl, rows, out);
    for (int i = 0; i < rows; ++i, ++y) {
      if (copy) continue;
      uint8_t* d = dp + y * dst->Pitch + xs * bpp;
      if (plainLanes) {
        detail::PlainBlendRow<P, Key::kNone>(d, lines[i], static_cast<int32_t>(xe - xs), pairs, add, pp);
      } else {
        DrawRows<P, Op::kBlend, F, Key::kNone>(d, 0, lines[i], 0, static_cast<int32_t>(xe - xs), 1, pp);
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
