// Slots 1-15: one template for the unscaled members and one for the stretched
// ones, instantiated per member with its pixel size, arithmetic, form and key
// test.
#include "kernels/base_kernels.h"

#include "engine.h"
#include "kernels/frame.h"
#include "kernels/span.h"

namespace tavo::kernels {

using display::BltRequest;

namespace {

// `asDirectDraw`: the member stands in for a hardware-layer blit and ends
// with both surfaces unlocked.
template <Px P, Op O, Form F, Key K>
uint32_t Unscaled(Engine& e, const BltRequest& r, bool asDirectDraw = false) {
  // Taken before ClippedFrame runs, so EndAsDirectDraw is handed the surface that was current on
  // entry, whatever the frame setup does to CurSurf.
  display::SurfRec* cur = e.display.CurSurf;
  FrameSpans f;
  // A frame with nothing to draw still answers 1, and it leaves before EndAsDirectDraw. Here the
  // hardware-style ending follows only a real draw, unlike in Stretched.
  if (!ClippedFrame(e, r, static_cast<int>(P), f)) return 1;
  const PixelParams k = RequestParams(r, false);
  DrawRows<P, O, F, K>(f.Dst, f.DstPitch, f.Src, f.SrcPitch, f.Width, f.Height, k);
  // Has to come after DrawRows, which still works through the f.Dst and f.Src pointers; the ending
  // unlocks both surfaces.
  if (asDirectDraw) EndAsDirectDraw(e, r, cur);
  return 1;
}

// `srcByte3Zero`: the source's byte 3 enters the MMX lanes as 0.
template <Px P, Op O, Form F, Key K, bool srcByte3Zero = false>
uint32_t Stretched(Engine& e, const BltRequest& r, bool asDirectDraw = false) {
  display::SurfRec* cur = e.display.CurSurf;
  ZoomSpans z;
  // The result is kept rather than returned on, because a blit that is clipped away may still owe
  // the ending below.
  const bool draw = ZoomFrame(e, r, static_cast<int>(P), z);
  if (draw) {
    // The byte-3 rule travels inside the PixelParams; ZoomRows has no argument of its own for it.
    const PixelParams k = RequestParams(r, srcByte3Zero);
    ZoomRows<P, O, F, K>(z.Dst, z.DstPitch, z.Width, z.Height, z.Src, z.SrcPitch, z.SrcBytes, z.Col, z.Row, k);
  }
  // The hardware-layer blit unlocks both surfaces whenever the destination
  // rectangle is not empty, drawn or clipped away.
  const display::Rect& d = r.DstRect;
  // Tests the requested rectangle, not the clipped one. With left 700 and right 800 on a 640-wide
  // surface nothing is drawn, yet the ending runs; with left and right both 700 it does not.
  if (asDirectDraw && d.right > d.left && d.bottom > d.top) EndAsDirectDraw(e, r, cur);
  return 1;
}

// Zero means the primary has the working pixel format. The keyed copies ask this on each call, so
// a change of the field takes effect at the next blit.
bool FormatMatches(Engine& e) { return e.display.PrimaryFormatDiffers == 0; }

}  // namespace

// ---- unscaled ----

uint32_t Blt24Key(Engine& e, const BltRequest& r) {
  // A 24-bit pixel has no byte 3, so one key test serves both cases and the format decides only
  // how the blit ends.
  return Unscaled<Px::k24, Op::kCopy, Form::kMmx, Key::kColour>(e, r, FormatMatches(e));
}
uint32_t Blt32Key(Engine& e, const BltRequest& r) {
  // Here the format picks the key test as well as the ending. For a key of 0x00FF00FF, a source
  // pixel 0xFFFF00FF matches under the colour test, which ignores byte 3, but not under the word
  // test.
  if (FormatMatches(e)) return Unscaled<Px::k32, Op::kCopy, Form::kMmx, Key::kColour>(e, r, true);
  return Unscaled<Px::k32, Op::kCopy, Form::kMmx, Key::kWord>(e, r);
}

uint32_t Blt24Tone(Engine& e, const BltRequest& r) { return Unscaled<Px::k24, Op::kTone, Form::kPlain, Key::kNone>(e, r); }
uint32_t Blt32Tone(Engine& e, const BltRequest& r) { return Unscaled<Px::k32, Op::kTone, Form::kPlain, Key::kNone>(e, r); }
uint32_t Blt24MTone(Engine& e, const BltRequest& r) { return Unscaled<Px::k24, Op::kTone, Form::kMmx, Key::kNone>(e, r); }
uint32_t Blt32MTone(Engine& e, const BltRequest& r) { return Unscaled<Px::k32, Op::kTone, Form::kMmx, Key::kNone>(e, r); }

uint32_t Blt24ToneKey(Engine& e, const BltRequest& r) {
  return Unscaled<Px::k24, Op::kTone, Form::kPlain, Key::kColour>(e, r);
}
uint32_t Blt32ToneKey(Engine& e, const BltRequest& r) {
  return Unscaled<Px::k32, Op::kTone, Form::kPlain, Key::kColour>(e, r);
}
uint32_t Blt24MToneKey(Engine& e, const BltRequest& r) {
  return Unscaled<Px::k24, Op::kTone, Form::kMmx, Key::kColour>(e, r);
}
// Compares the whole word, so a source pixel whose byte 3 differs from the key's is not taken as
// keyed. Blt32ToneKey, the plain form, compares colours only, so the two can differ on such
// pixels.
uint32_t Blt32MToneKey(Engine& e, const BltRequest& r) {
  return Unscaled<Px::k32, Op::kTone, Form::kMmx, Key::kWord>(e, r);
}

uint32_t Blt24Alpha(Engine& e, const BltRequest& r) { return Unscaled<Px::k24, Op::kBlend, Form::kPlain, Key::kNone>(e, r); }
uint32_t Blt32Alpha(Engine& e, const BltRequest& r) { return Unscaled<Px::k32, Op::kBlend, Form::kPlain, Key::kNone>(e, r); }
uint32_t Blt24MAlpha(Engine& e, const BltRequest& r) { return Unscaled<Px::k24, Op::kBlend, Form::kMmx, Key::kNone>(e, r); }
uint32_t Blt32MAlpha(Engine& e, const BltRequest& r) { return Unscaled<Px::k32, Op::kBlend, Form::kMmx, Key::kNone>(e, r); }

uint32_t Blt24AlphaKey(Engine& e, const BltRequest& r) {
  return Unscaled<Px::k24, Op::kBlend, Form::kPlain, Key::kColour>(e, r);
}
uint32_t Blt32AlphaKey(Engine& e, const BltRequest& r) {
  return Unscaled<Px::k32, Op::kBlend, Form::kPlain, Key::kColour>(e, r);
}
uint32_t Blt24MAlphaKey(Engine& e, const BltRequest& r) {
  return Unscaled<Px::k24, Op::kBlend, Form::kMmx, Key::kColour>(e, r);
}
// Same word test as Blt32MToneKey; the plain Blt32AlphaKey ignores byte 3.
uint32_t Blt32MAlphaKey(Engine& e, const BltRequest& r) {
  return Unscaled<Px::k32, Op::kBlend, Form::kMmx, Key::kWord>(e, r);
}

// ---- stretched ----

uint32_t Blt24Zoom(Engine& e, const BltRequest& r) {
  // The destination's depth chooses the pixel size, so this member also serves 32-bit surfaces
  // despite its name. A null record or any other depth takes the 24-bit path. Both paths end as
  // the hardware blit, whatever the primary's format.
  const display::SurfRec* dst = display::SurfGet(e, r.DstSurf);
  if (dst && dst->BytesPerPixel == 4) return Stretched<Px::k32, Op::kCopy, Form::kPlain, Key::kNone>(e, r, true);
  return Stretched<Px::k24, Op::kCopy, Form::kPlain, Key::kNone>(e, r, true);
}

uint32_t Blt24ZoomKey(Engine& e, const BltRequest& r) {
  return Stretched<Px::k24, Op::kCopy, Form::kPlain, Key::kColour>(e, r, FormatMatches(e));
}
// Same choice as in Blt32Key, but the hardware-style ending also happens when the rectangle is
// clipped away entirely.
uint32_t Blt32ZoomKey(Engine& e, const BltRequest& r) {
  if (FormatMatches(e)) return Stretched<Px::k32, Op::kCopy, Form::kPlain, Key::kColour>(e, r, true);
  return Stretched<Px::k32, Op::kCopy, Form::kPlain, Key::kWord>(e, r);
}

uint32_t Blt24ZoomTone(Engine& e, const BltRequest& r) {
  return Stretched<Px::k24, Op::kTone, Form::kPlain, Key::kNone>(e, r);
}
uint32_t Blt32ZoomTone(Engine& e, const BltRequest& r) {
  return Stretched<Px::k32, Op::kTone, Form::kPlain, Key::kNone>(e, r);
}
uint32_t Blt24MZoomTone(Engine& e, const BltRequest& r) {
  return Stretched<Px::k24, Op::kTone, Form::kMmx, Key::kNone>(e, r);
}
// The 32-bit MMX stretches are the ones that set srcByte3Zero; the plain and 24-bit ones leave it
// false.
uint32_t Blt32MZoomTone(Engine& e, const BltRequest& r) {
  return Stretched<Px::k32, Op::kTone, Form::kMmx, Key::kNone, true>(e, r);
}

uint32_t Blt24ZoomToneKey(Engine& e, const BltRequest& r) {
  return Stretched<Px::k24, Op::kTone, Form::kPlain, Key::kColour>(e, r);
}
uint32_t Blt32ZoomToneKey(Engine& e, const BltRequest& r) {
  return Stretched<Px::k32, Op::kTone, Form::kPlain, Key::kColour>(e, r);
}
uint32_t Blt24MZoomToneKey(Engine& e, const BltRequest& r) {
  return Stretched<Px::k24, Op::kTone, Form::kMmx, Key::kColour>(e, r);
}
// Uses the colour test where the unscaled Blt32MToneKey uses the word test, so byte 3 of the
// source affects neither the match nor the lanes.
uint32_t Blt32MZoomToneKey(Engine& e, const BltRequest& r) {
  return Stretched<Px::k32, Op::kTone, Form::kMmx, Key::kColour, true>(e, r);
}

uint32_t Blt24ZoomAlpha(Engine& e, const BltRequest& r) {
  return Stretched<Px::k24, Op::kBlend, Form::kPlain, Key::kNone>(e, r);
}
uint32_t Blt32ZoomAlpha(Engine& e, const BltRequest& r) {
  return Stretched<Px::k32, Op::kBlend, Form::kPlain, Key::kNone>(e, r);
}
uint32_t Blt24MZoomAlpha(Engine& e, const BltRequest& r) {
  return Stretched<Px::k24, Op::kBlend, Form::kMmx, Key::kNone>(e, r);
}
uint32_t Blt32MZoomAlpha(Engine& e, const BltRequest& r) {
  return Stretched<Px::k32, Op::kBlend, Form::kMmx, Key::kNone, true>(e, r);
}

uint32_t Blt24ZoomAlphaKey(Engine& e, const BltRequest& r) {
  return Stretched<Px::k24, Op::kBlend, Form::kPlain, Key::kColour>(e, r);
}
uint32_t Blt32ZoomAlphaKey(Engine& e, const BltRequest& r) {
  return Stretched<Px::k32, Op::kBlend, Form::kPlain, Key::kColour>(e, r);
}
uint32_t Blt24MZoomAlphaKey(Engine& e, const BltRequest& r) {
  return Stretched<Px::k24, Op::kBlend, Form::kMmx, Key::kColour>(e, r);
}
// Pairs the colour test with a zeroed byte 3, as Blt32MZoomToneKey does; the unscaled
// Blt32MAlphaKey does neither.
uint32_t Blt32MZoomAlphaKey(Engine& e, const BltRequest& r) {
  return Stretched<Px::k32, Op::kBlend, Form::kMmx, Key::kColour, true>(e, r);
}

}  // namespace tavo::kernels
