#include "display/blit.h"

#include "display/ddraw.h"
#include "display/layer.h"
#include "display/state.h"
#include "display/surface.h"

namespace tavo::display {

uint32_t BltNone(Layer&, const BltRequest&) { return 0; }

uint32_t BltCall(Layer& e, int slot, const BltRequest& r) {
  const State& d = e.display;
  if (slot < 0 || slot >= d.BltTableSlots || !d.BltTable) return 0;
  return d.BltTable[slot](e, r);
}

uint32_t BltCopy(Layer& e, const BltRequest& r) {
  Rect s = r.SrcRect;
  Rect d{r.DstRect.left, r.DstRect.top,
         static_cast<int32_t>(static_cast<uint32_t>(r.DstRect.left) + static_cast<uint32_t>(s.right) - static_cast<uint32_t>(s.left)),
         static_cast<int32_t>(static_cast<uint32_t>(r.DstRect.top) + static_cast<uint32_t>(s.bottom) - static_cast<uint32_t>(s.top))};
  if (r.SrcClip && !ClipRectPair(e, d, s, r.SrcClip)) return 1;
  if (r.DstClip && !ClipRectPair(e, s, d, r.DstClip)) return 1;
  SurfRec* src = SurfGet(e, r.SrcSurf);
  SurfRec* dst = SurfGet(e, r.DstSurf);
  if (!src || !dst || !src->DDSurf || !dst->DDSurf) return 1;
  DXGLlock(e, r.SrcSurf, 0);
  DXGLlock(e, r.DstSurf, 0);
  // Refused (nothing copied) when a rectangle is not wholly inside its surface.
  DDBltFast(*dst->DDSurf, d.left, d.top, *src->DDSurf, s);
  return 1;
}

void DdaInit(DdaStep& step, int32_t num, int32_t den) {
  step = DdaStep{0, 0, 0, 0};
  if (den <= 0 || num == 0) return;
  step.Sign = num < 0 ? -1 : 1;
  const uint32_t a = num < 0 ? 0u - static_cast<uint32_t>(num) : static_cast<uint32_t>(num);
  const uint32_t ud = static_cast<uint32_t>(den);
  // |INT_MIN| does not fit an i32: the quotient is formed unsigned, then signed.
  step.Step = static_cast<int32_t>((a / ud) * static_cast<uint32_t>(step.Sign));
  // In 64 bits: for more than 65536 steps the 32-bit product would wrap and
  // give a wrong fraction; below that the result is the same.
  step.Frac = static_cast<uint32_t>((uint64_t{a % ud} * 65536u + ud - 1u) / ud);
  step.Acc = 0;
}

}  // namespace tavo::display
