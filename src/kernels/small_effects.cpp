// Overlay, wave and half size: one template per effect over pixel size, form
// and key test, instantiated per member.
//
// Like the clipped frame, every kernel here bounds its writes by the
// destination surface and its reads by the source surface on top of the
// request's clips, without changing which source pixel lands where.
#include "kernels/small_effects.h"

#include <algorithm>

#include "base/trig.h"
#include "display/state.h"
#include "display/surface.h"
#include "kernels/base_kernels.h"
#include "kernels/effect_rows.h"
#include "kernels/frame.h"
#include "kernels/geometry.h"
#include "kernels/plain_lanes.h"
#include "kernels/span.h"

namespace tavo::kernels {

using display::BltRequest;
using display::SurfRec;

namespace {

// Rounds toward minus infinity, where plain division truncates toward zero: -3 gives -((1 + 3) /
// 2) = -2, not -1. HalfPlacement needs this when a clip edge lies left of or above the source
// rectangle.
int64_t FloorDiv2(int64_t v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }
// Rounds up by negating around the floor: 3 gives -FloorDiv2(-3) = 2, and -3 gives -1.
int64_t CeilDiv2(int64_t v) { return -FloorDiv2(-v); }

// ---- overlay ----

template <Px P, Form F>
uint32_t Overlay(display::Layer& e, const BltRequest& r) {
  constexpr int n = static_cast<int>(P);
  SurfRec* dst = SurfOf(e, r.DstSurf, n);
  if (!dst) return 1;
  const Box s = ToBox(r.SrcRect);
  // The destination rectangle supplies only the top-left corner; the size is the source
  // rectangle's, so nothing is scaled. No source surface is fetched: the effect works on the
  // destination's own pixels.
  const Box d0{r.DstRect.left, r.DstRect.top, r.DstRect.left + (s.r - s.l), r.DstRect.top + (s.b - s.t)};
  const Box d = Cut(d0, WriteBound(r, *dst));
  if (d.Empty()) return 1;
  uint8_t* p = Lock(e, r.DstSurf, dst);
  if (!p) return 1;
  // Copies a weight block into blue, green, red, alpha order. An absent block stays a null
  // pointer, so MakeOverlayParams can tell it from a block of zeros.
  auto block = [](const display::Weight4* w, int32_t (&out)[4]) -> const int32_t* {
    if (!w) return nullptr;
    out[0] = w->Blue, out[1] = w->Green, out[2] = w->Red, out[3] = w->Alpha;
    return out;
  };
  int32_t ws[4], wd[4], add[4];
  const OverlayParams k = MakeOverlayParams(static_cast<uint32_t>(Param(r, 0)), block(r.SrcWeights, ws),
                                            block(r.DstWeights, wd), block(r.AddOffsets, add));
  OverlayRows<P, F>(p + d.t * dst->Pitch + d.l * n, dst->Pitch, static_cast<int32_t>(d.r - d.l),
                    static_cast<int32_t>(d.b - d.t), k);
  return 1;
}

// ---- wave ----

template <Px P, Form F, Key K>
uint32_t Wave(display::Layer& e, const BltRequest& r) {
  constexpr int n = static_cast<int>(P);
  SurfRec* src = SurfOf(e, r.SrcSurf, n);
  SurfRec* dst = SurfOf(e, r.DstSurf, n);
  if (!src || !dst) return 1;
  uint8_t* sp = Lock(e, r.SrcSurf, src);
  if (!sp) return 1;
  uint8_t* dp = Lock(e, r.DstSurf, dst);
  if (!dp) return 1;
  const Box s = ToBox(r.SrcRect);
  // A negative height needs no test of its own: it puts y1 at or above y0, and the check below
  // returns.
  const int64_t width = s.r - s.l, height = s.b - s.t;
  const Box c = WriteBound(r, *dst);
  // Source rows come from the source clip's rows (the source rectangle's
  // without one), and then only from rows of the surface.
  const int64_t rowTop = r.SrcClip ? r.SrcClip->top : s.t, rowBottom = r.SrcClip ? r.SrcClip->bottom : s.b;
  const int64_t top = r.DstRect.top, left = r.DstRect.left;
  const int64_t y0 = std::max(top, c.t), y1 = std::min(top + height, c.b);
  if (y1 <= y0 || width <= 0) return 1;
  const int32_t k0 = Param(r, 0), k1 = Param(r, 1), k2 = Param(r, 2);
  const int32_t k3 = Param(r, 3), k4 = Param(r, 4), k5 = Param(r, 5);
  // The phases step once per row from the destination top, drawn or not.
  const uint32_t skipped = static_cast<uint32_t>(static_cast<uint64_t>(y0 - top));
  // Jumps the phase over the rows cut off at the top, with the same 32-bit wrap as single steps.
  // With k2 = 1000 and three rows clipped, the first drawn row starts at k1 + 3000, so clipping
  // never shifts the wave.
  int32_t p1 = AddWrap(k1, MulWrap(k2, Wrap32(skipped)));
  int32_t p2 = AddWrap(k4, MulWrap(k5, Wrap32(skipped)));
  const PixelParams k = RequestParams(r, false);
  // The plain form blends in lanes where the weights allow it.
  __m128i pairs = _mm_setzero_si128();
  // Tests the form first, so the MMX form leaves the pairs at zero and goes through DrawRows. The
  // plain form does too when a halved weight leaves 16 bits.
  const bool plainLanes = F == Form::kPlain && detail::PlainPairsOf(k, pairs);
  const __m128i add = detail::PlainAdd(k.Add);
  for (int64_t y = y0; y < y1; ++y, p1 = AddWrap(p1, k2), p2 = AddWrap(p2, k5)) {
    // The shift rounds down, so the two halves of a swing can differ by one: a sine of 32768 with
    // k0 = 5 gives 2, while -32768 gives -3.
    const int64_t dx = MulWrap(base::Sin16(p1), k0) >> 16;
    const int64_t dy = MulWrap(base::Sin16(p2), k3) >> 16;
    // dx moves where the row lands, but dy moves where it is read from: a positive dy takes a row
    // higher up in the source.
    int64_t sy = s.t + (y - top) - dy;
    // A row displaced past either end repeats the nearest edge row, so the wave leaves no gaps at
    // top or bottom.
    if (sy < rowTop) {
      sy = rowTop;
    } else if (sy >= rowBottom) {
      sy = rowBottom - 1;
    }
    // The clamp keeps to the clip or rectangle, which may itself reach beyond the surface, so the
    // row is tested again. Skipping it still runs the loop's step, and both phases stay in time
    // with y.
    if (sy < 0 || sy >= src->Height) continue;
    // Destination x takes source column s.l + (x - x0).
    const int64_t x0 = left + dx;
    // x0 - s.l is the destination x on which source column 0 falls. With s.l = -3 and x0 = 10 that
    // is 13, so pixels 10 to 12 are left alone instead of reading before the row. The upper bound
    // does the same for the surface's width.
    const int64_t xa = std::max({x0, c.l, x0 - s.l}), xb = std::min({x0 + width, c.r, x0 - s.l + src->Width});
    if (xb <= xa) continue;
    uint8_t* d = dp + y * dst->Pitch + xa * n;
    const uint8_t* from = sp + sy * src->Pitch + (s.l + xa - x0) * n;
    if (plainLanes) {
      detail::PlainBlendRow<P, K>(d, from, static_cast<int32_t>(xb - xa), pairs, add, k);
    } else {
      DrawRows<P, Op::kBlend, F, K>(d, dst->Pitch, from, src->Pitch, static_cast<int32_t>(xb - xa), 1, k);
    }
  }
  return 1;
}

// ---- half size ----

using KeyFn = uint32_t (*)(display::Layer&, const BltRequest&);

// Draws at half size through HalfRows, or hands the request to the keyed copy kernel passed in
// when smoothing is off. That kernel must match the pixel size P.
template <Px P, Form F, Key K>
uint32_t Half(display::Layer& e, const BltRequest& r, KeyFn keyed) {
  constexpr int n = static_cast<int>(P);
  // An odd size drops its last column or row: a width of 7 gives 3.
  const int64_t halfW = (int64_t{r.SrcRect.right} - r.SrcRect.left) / 2;
  const int64_t halfH = (int64_t{r.SrcRect.bottom} - r.SrcRect.top) / 2;
  if (r.SmoothingOff != 0) {
    // Text at normal size in the top-left quarter: a keyed copy of it.
    BltRequest q = r;
    // The sums are formed in 64 bits and narrowed here to the rectangle's 32-bit fields. Both
    // rectangles get the same size, so the copy is unscaled, and all other request fields pass
    // through unchanged.
    auto wrap = [](int64_t v) { return static_cast<int32_t>(v); };
    q.DstRect = display::Rect{r.DstRect.left, r.DstRect.top, wrap(r.DstRect.left + halfW), wrap(r.DstRect.top + halfH)};
    q.SrcRect = display::Rect{r.SrcRect.left, r.SrcRect.top, wrap(r.SrcRect.left + halfW), wrap(r.SrcRect.top + halfH)};
    return keyed(e, q);
  }
  SurfRec* src = SurfOf(e, r.SrcSurf, n);
  SurfRec* dst = SurfOf(e, r.DstSurf, n);
  if (!src || !dst) return 1;
  HalfPlace h;
  // The placement needs only the surface sizes, so a request with nothing to draw returns before
  // either surface is locked.
  if (!HalfPlacement(r, src->Width, src->Height, dst->Width, dst->Height, h)) return 1;
  uint8_t* sp = Lock(e, r.SrcSurf, src);
  if (!sp) return 1;
  uint8_t* dp = Lock(e, r.DstSurf, dst);
  if (!dp) return 1;
  HalfRows<P, F, K>(dp + h.DstY * dst->Pitch + h.DstX * n, dst->Pitch, sp + h.SrcY * src->Pitch + h.SrcX * n,
                    src->Pitch, static_cast<int32_t>(h.Width), static_cast<int32_t>(h.Height), r.ColourKey);
  return 1;
}

}  // namespace

// Finds the destination indices whose whole source pair is readable and whose target is writable.
// It returns false, leaving the output untouched, when none remain.
bool HalfPlacement(const BltRequest& r, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, HalfPlace& out) {
  const Box s = ToBox(r.SrcRect);
  const int64_t halfW = (s.r - s.l) / 2, halfH = (s.b - s.t) / 2;  // truncated toward zero
  if (halfW <= 0 || halfH <= 0) return false;
  // Only the left and top of this box are used; the size comes from the halved source.
  const Box dl{r.DstRect.left, r.DstRect.top, 0, 0};
  const Box read = r.SrcClip ? Cut(ToBox(*r.SrcClip), Box{0, 0, srcW, srcH}) : Box{0, 0, srcW, srcH};
  const Box write = r.DstClip ? Cut(ToBox(*r.DstClip), Box{0, 0, dstW, dstH}) : Box{0, 0, dstW, dstH};
  // Destination index i reads source columns s.l + 2 i and s.l + 2 i + 1.
  const int64_t i0 = std::max({int64_t{0}, CeilDiv2(read.l - s.l), write.l - dl.l});
  // The start rounds up and the end rounds down, so a pair cut by the clip is dropped whole. For a
  // source from 0 to 10 read within 3 to 8, i0 = 2 and i1 = 4, which reads columns 4 to 7.
  const int64_t i1 = std::min({halfW, FloorDiv2(read.r - s.l), write.r - dl.l});
  const int64_t j0 = std::max({int64_t{0}, CeilDiv2(read.t - s.t), write.t - dl.t});
  const int64_t j1 = std::min({halfH, FloorDiv2(read.b - s.t), write.b - dl.t});
  if (i1 <= i0 || j1 <= j0) return false;
  // The source start moves two pixels for each destination pixel skipped, keeping the pairs
  // aligned to s.l. In the example above, a destination left of 100 gives a start of 102.
  out = HalfPlace{dl.l + i0, dl.t + j0, s.l + 2 * i0, s.t + 2 * j0, i1 - i0, j1 - j0};
  return true;
}

uint32_t Ext24Overlay(display::Layer& e, const BltRequest& r) { return Overlay<Px::k24, Form::kPlain>(e, r); }
uint32_t Ext32Overlay(display::Layer& e, const BltRequest& r) { return Overlay<Px::k32, Form::kPlain>(e, r); }
uint32_t Ext24MOverlay(display::Layer& e, const BltRequest& r) { return Overlay<Px::k24, Form::kMmx>(e, r); }
uint32_t Ext32MOverlay(display::Layer& e, const BltRequest& r) { return Overlay<Px::k32, Form::kMmx>(e, r); }

// The plain waves test no key, so every source pixel is blended; the MMX waves below leave the
// destination under keyed pixels.
uint32_t Ext24Wave(display::Layer& e, const BltRequest& r) { return Wave<Px::k24, Form::kPlain, Key::kNone>(e, r); }
uint32_t Ext32Wave(display::Layer& e, const BltRequest& r) { return Wave<Px::k32, Form::kPlain, Key::kNone>(e, r); }
uint32_t Ext24MWave(display::Layer& e, const BltRequest& r) { return Wave<Px::k24, Form::kMmx, Key::kColour>(e, r); }
// The 32-bpp key compares the whole word, so a pixel of the key's colour with a different byte 3
// is still drawn.
uint32_t Ext32MWave(display::Layer& e, const BltRequest& r) { return Wave<Px::k32, Form::kMmx, Key::kWord>(e, r); }

// The key test given to HalfRows and the copy kernel are chosen together here, one pair per pixel
// size.
uint32_t Ext24Half(display::Layer& e, const BltRequest& r) { return Half<Px::k24, Form::kPlain, Key::kColour>(e, r, Blt24Key); }
uint32_t Ext32Half(display::Layer& e, const BltRequest& r) { return Half<Px::k32, Form::kPlain, Key::kWord>(e, r, Blt32Key); }
// The MMX arrays' keyed copies are the same kernels (Blt24MKey, Blt32MKey).
uint32_t Ext24MHalf(display::Layer& e, const BltRequest& r) { return Half<Px::k24, Form::kMmx, Key::kColour>(e, r, Blt24Key); }
uint32_t Ext32MHalf(display::Layer& e, const BltRequest& r) { return Half<Px::k32, Form::kMmx, Key::kWord>(e, r, Blt32Key); }

}  // namespace tavo::kernels
