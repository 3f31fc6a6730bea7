// Rotation: the turned rectangle is scanned as a quadrilateral between a left
// and a right edge, each made of an upper and a lower segment, while the
// source position walks the matching source edges. Every step is a DDA
// (integer step plus 16-bit fraction with a carry). All set-up arithmetic is
// done in 64 bits so no product wraps; rows above the clip are passed over in
// closed form, which is exactly the sum of their single steps.
//
// Reads are bounded by the source rectangle cut to the source surface, writes
// by the clip cut to the destination surface.
#include "kernels/rotate.h"

#include <algorithm>
#include <utility>

#include "base/trig.h"
#include "display/state.h"
#include "display/surface.h"
#include "kernels/blend_copy.h"
#include "kernels/frame.h"
#include "kernels/gather_block.h"
#include "kernels/geometry.h"
#include "kernels/plain_lanes.h"
#include "kernels/span.h"

namespace tavo::kernels {

using display::BltRequest;

namespace {

struct Vertex {
  int64_t x, y;
  int label;  // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right of the source
};

// The per-pixel source walk of one row: n pixels from the row's start move
// the source by sign * floor(n * |q| / 65536) along each axis.
struct PixelWalk {
  int64_t Sx, Sy;
  uint32_t AccX, AccY;
  int64_t StepX, StepY;
  int32_t SignX, SignY;
  uint32_t FracX, FracY;

  void Next() {
    Sx += StepX;
    AccX += FracX;
    if (AccX > 0xFFFFu) AccX -= 0x10000u, Sx += SignX;
    Sy += StepY;
    AccY += FracY;
    if (AccY > 0xFFFFu) AccY -= 0x10000u, Sy += SignY;
  }
};

struct SrcBox {
  const uint8_t* Base;
  ptrdiff_t Pitch;
  int64_t l, t, r, b;
  bool Inside(int64_t x, int64_t y) const { return x >= l && x < r && y >= t && y < b; }
};

template <Px P>
inline const uint8_t* SrcAt(const SrcBox& s, int64_t x, int64_t y) {
  return s.Base + static_cast<ptrdiff_t>(y) * s.Pitch + static_cast<ptrdiff_t>(x) * static_cast<int>(P);
}

// The pixels n in [0, count) of one axis whose source index
// base + sign * floor((acc + n * a) / 65536) lies in [lo, hi): the index is
// monotonic in n, so they are one run [n0, n1).
void AxisRun(int64_t base, int32_t sign, uint32_t acc, unsigned __int128 a, int64_t lo, int64_t hi, int64_t count,
             int64_t& n0, int64_t& n1) {
  // Offsets floor(...) allowed: [fl, fh].
  const __int128 fl = sign < 0 ? __int128{base} - hi + 1 : __int128{lo} - base;
  const __int128 fh = sign < 0 ? __int128{base} - lo : __int128{hi} - 1 - base;
  n0 = 0, n1 = count;
  if (fh < fl || fh < 0) {
    n1 = 0;
    return;
  }
  if (a == 0) {
    if (fl > 0) n1 = 0;  // the offset stays 0
    return;
  }
  const __int128 A = static_cast<__int128>(a);
  const __int128 need = fl * 65536 - acc;  // acc + n * a >= need
  if (need > 0) n0 = static_cast<int64_t>(std::min<__int128>((need + A - 1) / A, count));
  const __int128 limit = (fh + 1) * 65536 - acc;  // acc + n * a < limit
  n1 = static_cast<int64_t>(std::min<__int128>((limit - 1) / A + 1, count));
}

// The plain blend's weights and offsets in lanes; `Fit` false when the
// halved weights leave 16 bits and the plain rule runs one pixel at a time.
struct PlainLanes {
  bool Fit;
  __m128i Pairs, Add;
};

// One row: destination pixels [0, count) from `d`, source walk `w` at pixel 0.
// Only the run of pixels whose source lies in the box is visited; there the
// source is walked as a pointer.
template <Px P, Form F>
void RotateRow(uint8_t* d, int64_t count, PixelWalk w, const SrcBox& s, const PixelParams& k,
               [[maybe_unused]] const detail::MmxRegs& regs, bool blocks, bool copy, const PlainLanes& plain) {
  constexpr int n = static_cast<int>(P);
  constexpr Form scalar = F == Form::kMmx ? Form::kMmxModel : F;
  auto mag = [](int64_t step, uint32_t frac) {
    return static_cast<unsigned __int128>(step < 0 ? -step : step) * 65536u + frac;
  };
  int64_t a0, a1, b0, b1;
  AxisRun(w.Sx, w.SignX, w.AccX, mag(w.StepX, w.FracX), s.l, s.r, count, a0, a1);
  AxisRun(w.Sy, w.SignY, w.AccY, mag(w.StepY, w.FracY), s.t, s.b, count, b0, b1);
  const int64_t n0 = std::max(a0, b0), n1 = std::min(a1, b1);
  if (n0 >= n1) return;
  for (int64_t i = 0; i < n0; ++i) w.Next();
  // The walk as a byte offset: the integer steps of both axes at once, a
  // carry adding one pixel or one row. (An offset, so that the step after the
  // last pixel never forms a pointer outside the surface.)
  ptrdiff_t off = static_cast<ptrdiff_t>(w.Sy) * s.Pitch + static_cast<ptrdiff_t>(w.Sx) * n;
  const ptrdiff_t step = static_cast<ptrdiff_t>(w.StepX) * n + static_cast<ptrdiff_t>(w.StepY) * s.Pitch;
  const ptrdiff_t carryX = ptrdiff_t{w.SignX} * n, carryY = ptrdiff_t{w.SignY} * s.Pitch;
  uint32_t ax = w.AccX, ay = w.AccY;
  const uint32_t fx = w.FracX, fy = w.FracY;
  auto next = [&] {
    off += step;
    ax += fx;
    if (ax > 0xFFFFu) ax -= 0x10000u, off += carryX;
    ay += fy;
    if (ay > 0xFFFFu) ay -= 0x10000u, off += carryY;
  };
  uint8_t* q = d + n0 * n;
  int64_t x = n0;
  if (copy) {
    // Weights 1 and 0 without offsets: the source colour itself.
    for (; x < n1; ++x, q += n) {
      const uint32_t v = detail::LoadPixel<P>(s.Base + off);
      const uint32_t colour = P == Px::k32 ? v & 0x00FFFFFFu : v;
      if (!ColourTest(colour, k.Key)) std::memcpy(q, &colour, n);
      next();
    }
    return;
  }
  auto gather = [&] {
    const uint32_t p0 = detail::LoadPixel<P>(s.Base + off);
    next();
    const uint32_t p1 = detail::LoadPixel<P>(s.Base + off);
    next();
    const uint32_t p2 = detail::LoadPixel<P>(s.Base + off);
    next();
    const uint32_t p3 = detail::LoadPixel<P>(s.Base + off);
    next();
    return detail::Lanes4(p0, p1, p2, p3);
  };
  if constexpr (F == Form::kMmx) {
    if (blocks) {
      for (; x + detail::kBlockNeed<P> <= n1; x += 4, q += 4 * n) {
        detail::BlockStep<P, Op::kBlend, Key::kColour>(q, gather(), regs);
      }
    }
  } else if constexpr (F == Form::kPlain) {
    if (blocks && plain.Fit) {
      for (; x + detail::kBlockNeed<P> <= n1; x += 4, q += 4 * n) {
        const __m128i sv = gather(), dv = detail::Load4<P>(q);
        const __m128i out = detail::PlainBlend4(sv, dv, plain.Pairs, plain.Pairs, plain.Pairs, plain.Pairs, plain.Add);
        const __m128i m = detail::KeyMask<P, Key::kColour>(sv, regs);
        detail::Store4<P>(q, _mm_or_si128(_mm_and_si128(m, dv), _mm_andnot_si128(m, out)));
      }
    }
  }
  for (; x < n1; ++x, q += n) {
    detail::PixelStep<P, Op::kBlend, scalar, Key::kColour>(q, s.Base + off, k);
    next();
  }
}

template <Px P, Form F>
uint32_t Rotate(display::Layer& e, const BltRequest& r) {
  const int64_t W = int64_t{r.DstRect.right} - r.DstRect.left;
  const int64_t H = int64_t{r.DstRect.bottom} - r.DstRect.top;
  if (W == 0 || H == 0) return 1;
  const int64_t srcW = int64_t{r.SrcRect.right} - r.SrcRect.left;
  const int64_t srcH = int64_t{r.SrcRect.bottom} - r.SrcRect.top;
  if (srcW == 0 || srcH == 0) return 1;  // nothing to sample, and the scale would divide by 0
  display::SurfRec* src = display::SurfGet(e, r.SrcSurf);
  display::SurfRec* dst = display::SurfGet(e, r.DstSurf);
  constexpr int bpp = static_cast<int>(P);
  if (!src || !dst || src->BytesPerPixel != bpp || dst->BytesPerPixel != bpp) return 1;
  uint8_t* sp = Lock(e, r.SrcSurf, src);
  if (!sp) return 1;
  uint8_t* dp = Lock(e, r.DstSurf, dst);
  if (!dp) return 1;

  const int32_t* kp = r.Params;
  const int32_t k0 = kp ? kp[0] : 0, k1 = kp ? kp[1] : 0, k2 = kp ? kp[2] : 0;
  const int64_t s = base::Sin16(k0), c = base::Cos16(k0);
  // The pivot in destination pixels (a 32-bit quantity, as the scale is).
  const int64_t cx = static_cast<int32_t>(static_cast<uint64_t>(int64_t{k1} * W / srcW));
  const int64_t cy = static_cast<int32_t>(static_cast<uint64_t>(int64_t{k2} * H / srcH));
  const int64_t left = r.DstRect.left, top = r.DstRect.top;
  const int64_t us[4] = {-cx, W - cx, -cx, W - cx}, vs[4] = {-cy, -cy, H - cy, H - cy};
  Vertex v[4];
  for (int i = 0; i < 4; ++i) {
    v[i] = Vertex{(us[i] * c - vs[i] * s) / 65536 + cx + left, (us[i] * s + vs[i] * c) / 65536 + cy + top, i};
  }
  for (int i = 0; i < 3; ++i) {
    int best = i;
    for (int j = i + 1; j < 4; ++j) {
      if (v[j].y < v[best].y || (v[j].y == v[best].y && v[j].x < v[best].x)) best = j;
    }
    std::swap(v[i], v[best]);
  }
  if (v[1].x < v[2].x) std::swap(v[1], v[2]);
  const int64_t x0 = v[0].x, y0 = v[0].y, x1 = v[1].x, y1 = v[1].y, x2 = v[2].x, y2 = v[2].y, x3 = v[3].x,
                y3 = v[3].y;

  Walk leftUp = MakeWalk(x2 - x0, y2 - y0), rightUp = MakeWalk(x1 - x0, y1 - y0);
  Walk leftLow = MakeWalk(x3 - x2, y3 - y2 + 1), rightLow = MakeWalk(x3 - x1, y3 - y1 + 1);

  // Source start and the left edge's walk over the source.
  const int top0 = v[0].label;
  const bool onLeft = top0 == 0 || top0 == 2, onTop = top0 == 0 || top0 == 1;
  int64_t rsx = onLeft ? r.SrcRect.left : int64_t{r.SrcRect.right} - 1;
  int64_t rsy = onTop ? r.SrcRect.top : int64_t{r.SrcRect.bottom} - 1;
  const int64_t xdir = onLeft ? srcW : -srcW, ydir = onTop ? srcH : -srcH;
  Walk sxUp, syUp, sxLow, syLow;
  if (v[0].label / 2 == v[1].label / 2) {
    syUp = MakeWalk(ydir, y2 - y0);
    sxLow = MakeWalk(xdir, y3 - y2 + 1);
  } else {
    sxUp = MakeWalk(xdir, y2 - y0);
    syLow = MakeWalk(ydir, y3 - y2 + 1);
  }
  const Walk px = MakeWalk(srcW * c / W, 65536), py = MakeWalk(-(srcH * s / H), 65536);

  // Bounds: the clip (the destination surface when none is given) cut to the
  // destination surface; the source rectangle cut to the source surface.
  const Box wb = WriteBound(r, *dst);
  const int64_t cl = wb.l, ct = wb.t, cr = wb.r, cb = wb.b;
  SrcBox box{sp, src->Pitch, std::max<int64_t>(r.SrcRect.left, 0), std::max<int64_t>(r.SrcRect.top, 0),
             std::min<int64_t>(r.SrcRect.right, src->Width), std::min<int64_t>(r.SrcRect.bottom, src->Height)};
  if (cl >= cr || ct >= cb || box.l >= box.r || box.t >= box.b) return 1;

  const PixelParams k = RequestParams(r, P == Px::k32);
  const detail::MmxRegs regs = detail::MakeRegs(k);
  const bool blocks = sp != dp;  // a surface drawn onto itself runs one pixel at a time
  const bool copy = BlendIsCopy<P, F>(k);
  PlainLanes plain{false, _mm_setzero_si128(), detail::PlainAdd(k.Add)};
  if constexpr (F == Form::kPlain) plain.Fit = detail::PlainPairsOf(k, plain.Pairs);

  Walk lw = leftUp, rw = rightUp, sxw = sxUp, syw = syUp;
  int64_t lx = x0, rx = y1 != y0 ? x0 : x1;
  int64_t y = y0;
  while (y < y3 && y < cb) {
    if (y < ct) {
      // Rows above the clip up to the next segment switch, in one go.
      int64_t stop = std::min(ct, y3);
      if (y2 >= y) stop = std::min(stop, y2);
      if (y1 >= y) stop = std::min(stop, y1);
      if (stop > y) {
        const int64_t n = stop - y;
        Advance(rsx, sxw, n), Advance(rsy, syw, n), Advance(lx, lw, n), Advance(rx, rw, n);
        y = stop;
        continue;
      }
    } else {
      const int64_t xs = std::max(lx, cl), xe = std::min(rx, cr);
      if (xs < xe) {
        const unsigned __int128 skip = static_cast<unsigned __int128>(xs - lx);
        const unsigned __int128 ax = static_cast<unsigned __int128>(px.Step < 0 ? -px.Step : px.Step) * 65536u + px.Frac;
        const unsigned __int128 ay = static_cast<unsigned __int128>(py.Step < 0 ? -py.Step : py.Step) * 65536u + py.Frac;
        const unsigned __int128 tx = skip * ax, ty = skip * ay;
        PixelWalk w{static_cast<int64_t>(rsx + static_cast<__int128>(px.Sign) * static_cast<__int128>(tx >> 16)),
                    static_cast<int64_t>(rsy + static_cast<__int128>(py.Sign) * static_cast<__int128>(ty >> 16)),
                    static_cast<uint32_t>(tx & 0xFFFFu),
                    static_cast<uint32_t>(ty & 0xFFFFu),
                    px.Step,
                    py.Step,
                    px.Sign,
                    py.Sign,
                    px.Frac,
                    py.Frac};
        RotateRow<P, F>(dp + static_cast<ptrdiff_t>(y) * dst->Pitch + static_cast<ptrdiff_t>(xs) * bpp, xe - xs, w, box,
                        k, regs, blocks, copy, plain);
      }
    }
    if (y == y2) lw = leftLow, sxw = sxLow, syw = syLow;
    if (y == y1) rw = rightLow;
    Advance(rsx, sxw), Advance(rsy, syw), Advance(lx, lw), Advance(rx, rw);
    ++y;
  }
  return 1;
}

}  // namespace

uint32_t Ext24Rotate(display::Layer& e, const BltRequest& r) { return Rotate<Px::k24, Form::kPlain>(e, r); }
uint32_t Ext32Rotate(display::Layer& e, const BltRequest& r) { return Rotate<Px::k32, Form::kPlain>(e, r); }
uint32_t Ext24MRotate(display::Layer& e, const BltRequest& r) { return Rotate<Px::k24, Form::kMmx>(e, r); }
uint32_t Ext32MRotate(display::Layer& e, const BltRequest& r) { return Rotate<Px::k32, Form::kMmx>(e, r); }

}  // namespace tavo::kernels
