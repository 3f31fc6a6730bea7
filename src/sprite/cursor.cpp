// The software cursors: the page-wait cursor and the mouse cursor, composed
// into CursorFrameSurf so the back buffer never holds them.
#include "display/display.h"
#include "engine.h"
#include "input/cursor.h"
#include "input/input.h"
#include "sprite/compositor.h"

namespace tavo::sprite {

namespace {

using display::Rect;

struct CursorAnim {
  CursorFrame f[kCursorFrames];
};

constexpr CursorAnim MakeWait0() {
  CursorAnim a{};
  constexpr int xs[14] = {96, 128, 96, 64, 32, 0, 32, 64, 96, 128, 160, 192, 160, 128};
  constexpr int hx[14] = {0, 1, 2, 1, 0, -1, -2, -2, -2, -1, 0, 1, 2, 2};
  for (int i = 0; i < 14; ++i) a.f[i] = {6, i == 13 ? -12 : 0, xs[i], 0, 32, 32, hx[i], 0};
  return a;
}

constexpr CursorAnim MakeWait12(bool fast) {
  CursorAnim a{};
  constexpr int xs[14] = {0, 32, 64, 96, 64, 32, 0, 32, 64, 96, 64, 32, 0, 32};
  constexpr int slow[14] = {8, 4, 4, 8, 8, 8, 8, 4, 4, 8, 8, 8, 8, 4};
  constexpr int quick[14] = {5, 3, 3, 5, 5, 5, 5, 3, 3, 5, 5, 5, 5, 3};
  constexpr int hy[14] = {0, 1, 3, 2, 0, -4, -2, -3, 0, -1, 0, 2, 3, 4};
  for (int i = 0; i < 14; ++i) a.f[i] = {fast ? quick[i] : slow[i], i == 13 ? -12 : 0, xs[i], 32, 32, 32, 0, hy[i]};
  return a;
}

// Static data, never written.
constexpr CursorAnim kCursorAnimTable[kCursorIndexCount] = {
    {{{8, 0, 0, 64, 32, 32, 3, 3}, {8, 0, 32, 64, 32, 32, 3, 3}, {8, 0, 64, 64, 32, 32, 3, 3}, {8, -4, 96, 64, 32, 32, 3, 3}}},
    MakeWait0(),
    MakeWait12(false),
    MakeWait12(true),
};

constexpr int kMouseCursorIndex = 0;
constexpr int kWaitCursorBase = 1;
constexpr uint32_t kCursorKey = 0x00FF00;

// Composes the current frame of cursor i with its hot spot at (x, y).
void Compose(Engine& e, int i, int32_t x, int32_t y, bool clipAtEdge) {
  const CursorFrame& f = CursorAnimFrameRec(i, e.sprite.CursorAnimFrame[i]);
  const Rect s{f.SheetX, f.SheetY, f.SheetX + f.Width, f.SheetY + f.Height};
  const int32_t l = static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(f.HotX));
  const int32_t t = static_cast<int32_t>(static_cast<uint32_t>(y) - static_cast<uint32_t>(f.HotY));
  const Rect d{l, t, static_cast<int32_t>(static_cast<uint32_t>(l) + static_cast<uint32_t>(f.Width)),
               static_cast<int32_t>(static_cast<uint32_t>(t) + static_cast<uint32_t>(f.Height))};
  display::DXGLcopyClip(e, display::BackSurf, &d, display::CursorWorkSurf, &s, 0xFFFFFFFFu);
  display::DXGLcopyClip(e, display::CursorSurf, &s, display::CursorWorkSurf, &s, kCursorKey);
  if (e.sprite.BackBufIndex == 0) {
    display::DXGLcopy(e, display::BackSurf, nullptr, display::CursorFrameSurf, nullptr, 0xFFFFFFFFu);
    e.sprite.BackBufIndex = 1;
  }
  // The mouse cursor is cut at the screen edge; a page-wait cursor that does
  // not lie wholly inside the frame is not copied.
  if (clipAtEdge) {
    display::DXGLcopyClip(e, display::CursorWorkSurf, &s, display::CursorFrameSurf, &d, 0xFFFFFFFFu);
  } else {
    display::DXGLcopy(e, display::CursorWorkSurf, &s, display::CursorFrameSurf, &d, 0xFFFFFFFFu);
  }
}

}  // namespace

const CursorFrame& CursorAnimFrameRec(int index, int frame) {
  static constexpr CursorFrame kNone{};
  if (index < 0 || index >= kCursorIndexCount || frame < 0 || frame >= kCursorFrames) return kNone;
  return kCursorAnimTable[index].f[frame];
}

bool CursorAdvance(Engine& e, int i, int frames) {
  if (i < 0 || i >= kCursorIndexCount) return false;
  State& s = e.sprite;
  int32_t& f = s.CursorAnimFrame[i];
  int32_t& t = s.CursorAnimTime[i];
  if (CursorAnimFrameRec(i, f).Duration <= 0) return false;
  t = static_cast<int32_t>(static_cast<uint32_t>(t) + static_cast<uint32_t>(frames));
  for (;;) {
    const CursorFrame& cur = CursorAnimFrameRec(i, f);
    if (cur.Duration <= 0) return false;  // a frame without a duration would never end
    if (t < cur.Duration) return true;
    t -= cur.Duration;
    f = f + cur.Step + 1;
  }
}

CursorInputs CursorGatherInputs(Engine& e) {
  // The message windows fill in the page-wait fields as they are built; until
  // then no page-wait cursor is asked for.
  CursorInputs in;
  const input::CursorState& c = e.input.Cursor;
  in.HideWord = static_cast<uint32_t>(e.text.MsgHideState[text::HideCurHide]);
  in.Hidden = static_cast<uint32_t>(e.text.MsgHideState[text::HideHidden]);
  in.CursorFileLoaded = c.Loaded != input::CursorNothing;
  in.SystemCursorShown = e.sys.CursorGet().shape != platform::CursorShape::None;
  in.ForcedOn = c.Forced != 0;
  in.CursorModeOn = c.Mode != 0;
  input::PointerPos(e, in.PointerX, in.PointerY);
  return in;
}

int CursorDraw(Engine& e) { return CursorDrawWith(e, CursorGatherInputs(e)); }

int CursorDrawWith(Engine& e, const CursorInputs& in) {
  State& s = e.sprite;
  s.CursorRedrawAsked = 0;
  int r = 0;
  const bool sheets = display::SurfGet(e, display::CursorSurf) && display::SurfGet(e, display::CursorWorkSurf);
  const int frames = e.core.Pacer.FramesRequested;
  const uint32_t hideWait = (in.HideWord >> 8) & 0xFF, hideMouse = in.HideWord & 0xFF;
  if (in.WaitWindow >= 0 && !hideWait && !in.Hidden && sheets && in.WaitKind >= 0 &&
      in.WaitKind < kCursorIndexCount - kWaitCursorBase) {
    const int i = kWaitCursorBase + in.WaitKind;
    if (CursorAdvance(e, i, frames)) {
      Compose(e, i, in.WaitX, in.WaitY, false);
      r = 1;
      s.SoftCursorDrawn = 1;
    }
  }
  if (in.CursorFileLoaded) {
    // The host shows a loaded cursor; keep its choice and animation current.
    input::CursorUpdate(e, 0);
  } else if (!in.SystemCursorShown && (in.ForcedOn || (in.CursorModeOn && !hideMouse && !in.Hidden)) && sheets) {
    if (CursorAdvance(e, kMouseCursorIndex, frames)) {
      Compose(e, kMouseCursorIndex, in.PointerX, in.PointerY, true);
      s.SoftCursorDrawn = 1;
      return 1;
    }
  }
  if (r == 0) {
    // A cursor that vanished leaves its image only in CursorFrameSurf: the
    // next composition redraws everything and presents the back buffer.
    if (s.SoftCursorDrawn) {
      s.ForceRedraw = 1;
      s.CursorRedrawAsked = 1;
    }
    s.SoftCursorDrawn = 0;
  }
  return r;
}

}  // namespace tavo::sprite
