#include "kernels/frame.h"

#include <algorithm>
#include <limits>

#include "display/layer.h"
#include "display/surface.h"
#include "kernels/geometry.h"

namespace tavo::kernels {

using display::SurfRec;

bool ClippedFrame(display::Layer& e, const display::BltRequest& r, int bpp, FrameSpans& out) {
  SurfPair p;
  if (!FindPair(e, r, bpp, p)) return false;
  const SurfRec *src = p.src, *dst = p.dst;
  Box s = ToBox(r.SrcRect);
  Box d{r.DstRect.left, r.DstRect.top, r.DstRect.left + (s.r - s.l), r.DstRect.top + (s.b - s.t)};
  if (r.SrcClip) ClipPair(d, s, ToBox(*r.SrcClip));
  ClipPair(d, s, SurfBox(*src));
  if (s.Empty()) return false;
  if (r.DstClip) ClipPair(s, d, ToBox(*r.DstClip));
  ClipPair(s, d, SurfBox(*dst));
  if (d.Empty()) return false;
  if (!LockPair(e, r, p)) return false;
  const uint8_t* sp = p.sp;
  uint8_t* dp = p.dp;
  out.Src = sp + s.t * src->Pitch + s.l * bpp;
  out.SrcPitch = src->Pitch;
  out.Dst = dp + d.t * dst->Pitch + d.l * bpp;
  out.DstPitch = dst->Pitch;
  out.Width = static_cast<int32_t>(d.r - d.l);
  out.Height = static_cast<int32_t>(d.b - d.t);
  return true;
}

namespace {

// The stretch step of one axis: q = (srcSpan << 16) / dstSpan, or false when
// dstSpan <= 0 or q does not fit 32 bits.
bool ZoomStep(int64_t srcSpan, int64_t dstSpan, display::DdaStep& step) {
  if (dstSpan <= 0) return false;
  const int64_t q = srcSpan * 65536 / dstSpan;  // truncated toward zero
  if (q > std::numeric_limits<int32_t>::max() || q < -std::numeric_limits<int32_t>::max()) return false;
  display::DdaInit(step, static_cast<int32_t>(q), 65536);
  return true;
}

constexpr int64_t kNone = std::numeric_limits<int64_t>::max();

// One axis of the walk: destination span [d0, d1) over source index s0 on,
// clipped to [c0, c1) and to source indices [0, extent). The destination
// pixel n (from d0) samples s0 + sign * floor(n * a / 65536), a = |q|, which
// is monotonic in n, so the pixels that sample inside the source are one run.
bool Axis(int64_t d0, int64_t d1, int64_t c0, int64_t c1, int64_t s0, int64_t s1, int64_t extent, ZoomAxis& axis,
          int64_t& n0, int64_t& n1) {
  display::DdaStep st;
  if (!ZoomStep(s1 - s0, d1 - d0, st)) return false;
  const int64_t sign = st.Sign;
  const uint64_t a = static_cast<uint64_t>(st.Step < 0 ? -int64_t{st.Step} : int64_t{st.Step}) * 65536u + st.Frac;
  // Offsets off(n) = floor(n * a / 65536) that stay inside the source.
  const int64_t lo = sign >= 0 ? -s0 : s0 - (extent - 1);
  const int64_t hi = sign >= 0 ? extent - 1 - s0 : s0;
  if (hi < 0 || lo > hi) return false;
  int64_t first = 0, last = kNone;  // smallest and largest n inside
  if (a == 0) {
    if (lo > 0) return false;
  } else {
    if (lo > 0) first = static_cast<int64_t>((static_cast<uint64_t>(lo) * 65536u + a - 1) / a);
    last = static_cast<int64_t>(((static_cast<uint64_t>(hi) + 1) * 65536u - 1) / a);
  }
  n0 = std::max({int64_t{0}, c0 - d0, first});
  n1 = std::min({d1 - d0, c1 - d0, last == kNone ? kNone : last + 1});
  if (n1 <= n0) return false;
  const uint64_t pos = static_cast<uint64_t>(n0) * a;
  axis.First = s0 + sign * static_cast<int64_t>(pos >> 16);
  axis.Step = st.Step;
  axis.Sign = st.Sign;
  axis.Frac = st.Frac;
  axis.Acc = static_cast<uint32_t>(pos & 0xFFFFu);
  return true;
}

}  // namespace

bool ZoomFrame(display::Layer& e, const display::BltRequest& r, int bpp, ZoomSpans& out) {
  const Box d = ToBox(r.DstRect);
  if (d.Empty()) return false;
  SurfPair p;
  if (!FindPair(e, r, bpp, p) || !LockPair(e, r, p)) return false;
  const SurfRec *src = p.src, *dst = p.dst;
  uint8_t *sp = p.sp, *dp = p.dp;
  // The walk needs a clip; without one the destination surface bounds it.
  const Box c = WriteBound(r, *dst);
  const Box s = ToBox(r.SrcRect);
  int64_t x0, x1, y0, y1;
  if (!Axis(d.l, d.r, c.l, c.r, s.l, s.r, src->Width, out.Col, x0, x1)) return false;
  if (!Axis(d.t, d.b, c.t, c.b, s.t, s.b, src->Height, out.Row, y0, y1)) return false;
  out.Dst = dp + (d.t + y0) * dst->Pitch + (d.l + x0) * bpp;
  out.DstPitch = dst->Pitch;
  out.Width = static_cast<int32_t>(x1 - x0);
  out.Height = static_cast<int32_t>(y1 - y0);
  out.Src = sp;
  out.SrcPitch = src->Pitch;
  out.SrcBytes = static_cast<size_t>(src->Pitch) * static_cast<size_t>(src->Height);
  return true;
}

PixelParams RequestParams(const display::BltRequest& r, bool srcByte3Zero) {
  auto block = [](const display::Weight4* w, int32_t (&out)[4]) -> const int32_t* {
    if (!w) return nullptr;
    out[0] = w->Blue, out[1] = w->Green, out[2] = w->Red, out[3] = w->Alpha;
    return out;
  };
  int32_t ws[4], wd[4], add[4];
  return MakePixelParams(block(r.SrcWeights, ws), block(r.DstWeights, wd), block(r.AddOffsets, add), r.ColourKey,
                         srcByte3Zero);
}

void EndAsDirectDraw(display::Layer& e, const display::BltRequest& r, SurfRec* curSurfBefore) {
  display::DXGLlock(e, r.SrcSurf, 0);
  display::DXGLlock(e, r.DstSurf, 0);
  e.display.CurSurf = curSurfBefore;
}

}  // namespace tavo::kernels
