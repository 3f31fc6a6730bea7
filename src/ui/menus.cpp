/*
 * Runs two script menus and a row of hover buttons, one frame per call. The commands parse their
 * arguments and fill the tables in e.ui; MenuFrame then tests the items against the pointer, shows
 * or hides their objects, and turns presses and releases into a choice or a cancel in a script
 * register. Both menus share this code: the twin flag picks the table and leaves the message
 * window's hide and show handling to the other menu. MwbtUpdate leaves its hover bits in
 * RegMwbtHover, which MenuFrame reads before it accepts the left button, so their order within a
 * frame matters.
 */
#include "ui/menus.h"

#include <algorithm>

#include "engine.h"
#include "input/input.h"
#include "input/state.h"
#include "script/args.h"
#include "script/executor.h"
#include "script/registers.h"
#include "script/state.h"
#include "sprite/object_threads.h"
#include "sprite/objects.h"
#include "text/state.h"
#include "display/cells.h"
#include "ui/menu_sound.h"

namespace tavo::ui {

namespace {

constexpr uint32_t kDecideButtons = 0xC010;      // buttons 4, 14, 15
constexpr uint32_t kLeftButtonOnly = 0x10000;    // button 16: the left mouse button alone
constexpr uint32_t kCancelButton = 0x20;         // button 5
constexpr uint32_t kBackwardKeys = 0x40000005;   // buttons 0, 2, 30
constexpr uint32_t kForwardKeys = 0x8000000Au;   // buttons 1, 3, 31

MenuTables& Tables(Engine& e, bool twin) { return twin ? e.ui.SMenu : e.ui.Menu; }

void Show(sprite::Obj& o, int32_t show) {
  o.Show = show;
  o.Dirty = 1;
}

// The right and bottom edges are exclusive: PosX 100, AnchorX 10 and SrcW 50 cover x 90 to 139.
// The 64-bit sums keep extreme positions from overflowing.
bool InRect(const sprite::Obj& o, int32_t px, int32_t py) {
  const int64_t x0 = int64_t{o.PosX} - o.AnchorX, y0 = int64_t{o.PosY} - o.AnchorY;
  return x0 <= px && px < x0 + o.SrcW && y0 <= py && py < y0 + o.SrcH;
}

// The frame bits of a hidden or a newly shown item; the scripts' bits stay.
void MarkHidden(MenuItem& it) { it.Status = (it.Status & ~MsFrameBits) | MsNotShown; }
void MarkShown(MenuItem& it) { it.Status = (it.Status & ~MsNotShown) | MsShownNow; }

bool Choosable(uint32_t status) { return (status & MsDefined) && !(status & MsDisabled); }

// Hides every taking-part item's object after a choice (or with the window).
void HideItems(Engine& e, MenuTables& t, int count) {
  for (int i = 0; i < count; ++i) {
    MenuItem& it = t.Items[i];
    if (!it.Value) continue;
    MarkHidden(it);
    if (sprite::Obj* o = sprite::ObjGet(e, it.Obj)) Show(*o, 0);
  }
}

// Bits 8-15 of HideCurHide do not count as hidden: 0x0100 still leaves the window visible, 0x0001
// does not.
bool WindowVisible(const Engine& e) {
  const int32_t* h = e.text.MsgHideState;
  return (static_cast<uint32_t>(h[text::HideCurHide]) & ~0xFF00u) == 0 && h[text::HideHidden] == 0;
}

// The message window's hide and show requests, carried out for the menu's
// own objects while Menu waits.
void WindowRequests(Engine& e, MenuTables& t, int count, bool visible) {
  // A show request is carried out only while the window is hidden and a hide request only while it
  // is visible, so at most one of them runs per call. Both drop Pressed, so a press made before
  // the switch cannot complete a choice after it.
  int32_t* h = e.text.MsgHideState;
  if (!visible && h[text::HideShowRequest]) {
    for (int k = 0; k < t.ExtraCount && k < kMenuExtras; ++k)
      if (sprite::Obj* o = sprite::ObjGet(e, t.Extra[k]); o && !o->Show) Show(*o, 1);
    for (int i = 0; i < count; ++i) {
      MenuItem& it = t.Items[i];
      sprite::Obj* o = sprite::ObjGet(e, it.Obj);
      if (!it.Value || !o) continue;
      // Only items with a keep bit are settled here; the others wait for the hover pass in
      // MenuFrame.
      if ((it.Status & MsKeepHidden) && o->Show) {
        MarkHidden(it);
        Show(*o, 0);
      } else if ((it.Status & MsKeepShown) && !o->Show) {
        MarkShown(it);
        Show(*o, 1);
      }
    }
    h[text::HideShowRequest] = 0;
    h[text::HideHidden] = 0;
    t.Pressed = -1;
    t.FirstFrame = 0;
    e.text.MsgSmoothSwitch.Current = e.text.MsgSmoothSwitch.Saved;
  } else if (visible && h[text::HideRequest]) {
    for (int k = 0; k < t.ExtraCount && k < kMenuExtras; ++k)
      if (sprite::Obj* o = sprite::ObjGet(e, t.Extra[k]); o && o->Show) Show(*o, 0);
    HideItems(e, t, count);
    h[text::HideRequest] = 0;
    // Kept for the matching show request, which puts it back into Current.
    e.text.MsgSmoothSwitch.Saved = e.text.MsgSmoothSwitch.Current;
    h[text::HideHidden] = 1;
    t.Pressed = -1;
    t.FirstFrame = 0;
  }
}

// Unlike a choice, a cancel leaves the items' objects as they are; only the register and the
// per-run state change.
MenuResult Cancel(Engine& e, MenuTables& t, int reg, bool sound) {
  if (sound) MenuSoundPlay(e, MenuSe::Cancel);
  script::RegSet(e, reg, -1);
  t.FirstFrame = 0;
  t.Pressed = -1;
  return MenuResult::Cancelled;
}

// Walks from `start` one step at a time (dir -1 or +1) to the next choosable
// item; answers start when there is none.
int SearchItem(const MenuTables& t, int count, int start, int dir) {
  // Needs count of at least 1 and start within 0 to count - 1, or the modulo and the loop's end
  // condition fail. Adding count keeps the step back from going negative: with count 4, start 0
  // and dir -1 the first item tried is 3.
  int i = start;
  do {
    i = (i + dir + count) % count;
    if (Choosable(t.Items[i].Status)) return i;
  } while (i != start);
  return start;
}

// Moves the pointer, not a selection: the hover test of a later MenuFrame call finds the item
// under it. When both directions are held, the forward search decides.
void CursorKeys(Engine& e, const MenuTables& t, int count, int hovered) {
  const uint32_t rep = e.input.KeyMasks.Current[input::KmRepeatA];
  int start = -1, target = -1;
  bool backward = false;
  if (rep & kBackwardKeys) {
    start = hovered >= 0 ? hovered : 0;
    target = SearchItem(t, count, start, -1);
    backward = true;
  }
  if (rep & kForwardKeys) {
    // With nothing hovered, forward starts at the last item so that its first step lands on item
    // 0; backward starts at 0 and steps to the last.
    start = hovered >= 0 ? hovered : backward ? 0 : count - 1;
    target = SearchItem(t, count, start, 1);
  }
  if (target < 0 || target == start) return;
  const sprite::Obj* o = sprite::ObjGet(e, t.Items[target].Obj);
  if (!o) return;
  // A quarter of the shorter side: an 80 by 40 object gives 10.
  const int32_t q = std::min(o->SrcW, o->SrcH) / 4;
  input::CursorPosSet(e, WrapAdd(o->PosX, q), WrapAdd(o->PosY, q));
}

}  // namespace

// Chosen leaves the item's index in reg, Cancelled -1 and NoWait -2; Wait leaves reg alone.
// FirstFrame and Pressed carry over from call to call until a choice or cancel resets them, so a
// press and its release may fall in different frames.
MenuResult MenuFrame(Engine& e, bool twin, int count, int reg, int32_t flags) {
  MenuTables& t = Tables(e, twin);
  count = std::clamp(count, 0, kMenuItems);
  const uint32_t f = static_cast<uint32_t>(flags);
  // Stays set across frames that answer Wait; end() clears it when the twin finishes.
  if (twin) e.input.Cursor.Forced = 1;
  auto end = [&](MenuResult r) {
    if (twin) e.input.Cursor.Forced = 0;
    return r;
  };

  if (!t.FirstFrame) {
    for (int k = 0; k < t.ExtraCount && k < kMenuExtras; ++k)
      if (sprite::Obj* o = sprite::ObjGet(e, t.Extra[k])) o->Dirty = 1;
    t.FirstFrame = 1;
  }
  bool visible = true;
  if (!twin) {
    WindowRequests(e, t, count, WindowVisible(e));
    // Read again because a request may just have switched the window, and the items must follow
    // the new state in this same frame.
    visible = WindowVisible(e);
  }

  int32_t px = 0, py = 0;
  input::PointerPos(e, px, py);
  int hovered = -1;
  for (int i = 0; i < count; ++i) {
    MenuItem& it = t.Items[i];
    // MsNotShown goes on for every item here, even one whose object is visible; in this pass only
    // MarkShown takes it off, in the frame the object is switched on.
    it.Status = (it.Status & ~MsFrameBits) | MsNotShown;
    if (!visible || !it.Value) continue;
    sprite::Obj* o = sprite::ObjGet(e, it.Obj);
    if (!o) continue;
    if (InRect(*o, px, py)) {
      it.Status |= MsHover;
      // Where items overlap, the last one in the table wins, though all of them get MsHover.
      hovered = i;
      // A MsKeepHidden item still counts as hovered and can be chosen, but its object is not
      // switched on. The move sound belongs to the switching on, so an item already shown makes
      // none.
      if (!(it.Status & MsKeepHidden) && !o->Show) {
        if (f & MfSeMove) MenuSoundPlay(e, MenuSe::Move);
        Show(*o, 1);
        MarkShown(it);
      }
    } else if (o->Show && !(it.Status & MsKeepShown)) {
      Show(*o, 0);
    } else if (!o->Show && (it.Status & MsKeepShown)) {
      Show(*o, 1);
      MarkShown(it);
    }
  }
  // Comes before the MfNoWait test, so a hidden window makes the script wait even with that flag.
  if (!visible) return MenuResult::Wait;

  const uint32_t* km = e.input.KeyMasks.Current;
  // While a hover button is under the pointer the left button belongs to it.
  const bool mwbtHover = !twin && script::RegGet(e, RegMwbtHover) != 0;
  // While a hover button is lit, bit 16 rejects the whole word: 0x10010 is refused, 0x4000 still
  // decides.
  auto decide = [&](uint32_t word) {
    if (!(word & kDecideButtons)) return false;
    return !(mwbtHover && (word & kLeftButtonOnly));
  };
  // 255 records a press that hit no item, distinct from -1 for no press. Handled before the
  // release, so a click that begins and ends within one frame still chooses.
  if (decide(km[input::KmPressed])) t.Pressed = hovered >= 0 ? hovered : 255;
  if (decide(km[input::KmReleased])) {
    if (hovered >= 0 && hovered == t.Pressed && Choosable(t.Items[hovered].Status)) {
      script::RegSet(e, reg, hovered);
      if (f & MfSeOk) MenuSoundPlay(e, MenuSe::Ok);
      HideItems(e, t, count);
      t.FirstFrame = 0;
      t.Pressed = -1;
      return end(MenuResult::Chosen);
    }
    // Reached when the release chose nothing. The non-twin menu also wants a recorded press, so
    // letting go of a button held since before the menu does not cancel it.
    if ((f & MfCancelRelease) && (twin || t.Pressed >= 0)) return end(Cancel(e, t, reg, f & MfCancelReleaseSe));
  }
  if ((km[input::KmReleased] & kCancelButton) && (f & MfCancelKey)) return end(Cancel(e, t, reg, f & MfCancelKeySe));
  // Tests the pointer's position alone; no button is needed.
  if (f & MfCancelOutside) {
    const int32_t* a = t.Area;
    if (px < a[0] || px >= a[2] || py < a[1] || py >= a[3]) return end(Cancel(e, t, reg, f & MfCancelOutsideSe));
  }
  // SearchItem divides by count, so an empty menu must not get there.
  if (count >= 1) CursorKeys(e, t, count, hovered);
  if (!twin && (f & MfNoWait)) {
    script::RegSet(e, reg, -2);
    return MenuResult::NoWait;
  }
  return MenuResult::Wait;
}

// A button ends up hovered only if the hit value names it, the enable and disable registers allow
// it, and the mask in m for its current state has its bit.
void MwbtUpdate(Engine& e, int n, const uint32_t m[4], uint32_t flags) {
  n = std::clamp(n, 0, kMwbtButtons);
  const uint32_t prev = static_cast<uint32_t>(script::RegGet(e, RegMwbtHover));
  script::RegSet(e, RegMwbtHoverPrev, static_cast<int32_t>(prev));
  script::RegSet(e, RegMwbtHover, 0);

  uint32_t hoveredBit = 0;
  for (int i = 0; i < n; ++i) {
    const int32_t group = e.ui.Mwbt[i].Group;
    // Neighbours with the same group share one hit object, so groups 5, 5, 7 are probed as 5 and
    // 7. Buttons of one group should therefore be set side by side.
    if (i > 0 && group == e.ui.Mwbt[i - 1].Group) continue;
    // Bits 2-7 hold the button number counted from 1: a value of 12 gives 3, which is bit 2 and
    // button 2. Zero is a miss, and the next group is tried.
    const uint32_t g = (sprite::ObjPixelAtMouse(e, group) >> 2) & 63;
    if (!g) continue;
    // A hit colour naming no button of the row hovers none.
    hoveredBit = g <= static_cast<uint32_t>(kMwbtButtons) ? 1u << (g - 1) : 0;
    break;
  }
  const uint32_t mask = static_cast<uint32_t>(script::RegGet(e, RegMwbtEnable)) &
                        ~static_cast<uint32_t>(script::RegGet(e, RegMwbtDisable));
  uint32_t hover = hoveredBit & mask;
  const uint32_t s2 = static_cast<uint32_t>(script::RegGet(e, RegMwbtState2));
  const uint32_t s3 = static_cast<uint32_t>(script::RegGet(e, RegMwbtState3));
  for (int i = 0; i < n; ++i) {
    const MwbtButton& btn = e.ui.Mwbt[i];
    sprite::Obj* o = sprite::ObjGet(e, btn.Obj);
    if (!o) continue;
    const uint32_t b = 1u << i;
    // State 3 outranks 2, and both outrank the enable mask; a disabled button can show them but
    // never its hover cell, as hover was already masked.
    const int state = (s3 & b) ? 3 : (s2 & b) ? 2 : (mask & b) ? 1 : 0;
    if (!(m[state] & b)) hover &= ~b;
    // Each state owns two cells, plain then hovered: state 2 under the pointer shows Base + 5.
    const int32_t frame = 2 * state + ((hover & b) ? 1 : 0);
    if ((hover & b) && !(prev & b) && (flags & 0x40000)) MenuSoundPlay(e, MenuSe::Move);
    // If the cell turns out to have the same source and anchor, the old Dirty value is put back,
    // so calling this every frame does not by itself mark unchanged buttons for redrawing.
    const sprite::Obj before = *o;
    sprite::ObjSetCell(e, btn.Obj, WrapAdd(btn.Base, frame), -1);
    if (o->SrcX == before.SrcX && o->SrcY == before.SrcY && o->SrcW == before.SrcW && o->SrcH == before.SrcH &&
        o->AnchorX == before.AnchorX && o->AnchorY == before.AnchorY)
      o->Dirty = before.Dirty;
  }
  script::RegSet(e, RegMwbtHover, static_cast<int32_t>(hover));
}

// --- commands ------------------------------------------------------------------

namespace {

const char* Num(Engine& e, const char* p, int32_t& v) { return script::Calc(e, p, v); }

// Area, Pressed and FirstFrame are not reset here.
void Init(Engine& e, bool twin) {
  MenuTables& t = Tables(e, twin);
  for (MenuItem& it : t.Items) it = MenuItem{};
  for (int32_t& x : t.Extra) x = 0;
  t.ExtraCount = 0;
}

void CmdMenuInit(Engine& e, const char*) {
  if (script::ReplayGuard(e)) return;
  Init(e, false);
}
void CmdSMenuInit(Engine& e, const char*) {
  if (script::ReplayGuard(e)) return;
  Init(e, true);
}

void SetItem(Engine& e, const char* a, bool twin) {
  int32_t i = 0, obj = 0, value = 0;
  a = Num(e, a, i);
  a = Num(e, a, obj);
  Num(e, a, value);
  if (script::ReplayGuard(e)) return;
  if (i < 0 || i >= kMenuItems) return;
  MenuItem& it = Tables(e, twin).Items[i];
  it.Obj = obj;
  it.Value = value;
  // Added to the existing bits, so status set before the item was defined survives.
  it.Status |= MsDefined;
}
void CmdSetMenu(Engine& e, const char* a) { SetItem(e, a, false); }
void CmdSetSMenu(Engine& e, const char* a) { SetItem(e, a, true); }

void RunMenu(Engine& e, const char* a, bool twin) {
  int32_t count = 0, reg = 0, flags = 0;
  a = Num(e, a, count);
  a = Num(e, a, reg);
  Num(e, a, flags);
  if (script::ReplayGuard(e)) return;
  if (count < 0 || count > kMenuItems || reg < 0 || reg >= script::kNumRegCount) return;
  // The other results let the script go on, with the outcome in the register.
  if (MenuFrame(e, twin, count, reg, flags) == MenuResult::Wait) e.script.CmdStatus |= script::CmdStWait;
}
void CmdMenu(Engine& e, const char* a) { RunMenu(e, a, false); }
void CmdSMenu(Engine& e, const char* a) { RunMenu(e, a, true); }

void ExtraSet(Engine& e, const char* a, bool twin) {
  int32_t obj = 0;
  Num(e, a, obj);
  if (script::ReplayGuard(e)) return;
  MenuTables& t = Tables(e, twin);
  if (t.ExtraCount < 0 || t.ExtraCount >= kMenuExtras) return;
  for (int k = 0; k < t.ExtraCount; ++k)
    if (t.Extra[k] == obj) return;
  t.Extra[t.ExtraCount++] = obj;
}
void CmdMenuCSet(Engine& e, const char* a) { ExtraSet(e, a, false); }
void CmdSMenuCSet(Engine& e, const char* a) { ExtraSet(e, a, true); }

void ExtraReset(Engine& e, const char* a, bool twin) {
  int32_t obj = 0;
  Num(e, a, obj);
  if (script::ReplayGuard(e)) return;
  MenuTables& t = Tables(e, twin);
  const int n = std::clamp(t.ExtraCount, 0, kMenuExtras);
  // Empties the list through the count alone; the old slots are overwritten as new objects are
  // added.
  if (obj == -1) {
    t.ExtraCount = 0;
    return;
  }
  for (int k = 0; k < n; ++k) {
    if (t.Extra[k] != obj) continue;
    // Closes the gap and keeps the order: 4, 7, 9 without 7 becomes 4, 9, 0 with a count of 2.
    for (int j = k; j + 1 < n; ++j) t.Extra[j] = t.Extra[j + 1];
    t.Extra[n - 1] = 0;
    t.ExtraCount = n - 1;
    return;
  }
}
void CmdMenuCReset(Engine& e, const char* a) { ExtraReset(e, a, false); }
void CmdSMenuCReset(Engine& e, const char* a) { ExtraReset(e, a, true); }

void StsGet(Engine& e, const char* a, bool twin) {
  int32_t i = 0, reg = 0;
  a = Num(e, a, i);
  Num(e, a, reg);
  if (script::ReplayGuard(e)) return;
  if (i < 0 || i >= kMenuItems) return;
  script::RegSet(e, reg, static_cast<int32_t>(Tables(e, twin).Items[i].Status));
}
void CmdMenuStsGet(Engine& e, const char* a) { StsGet(e, a, false); }
void CmdSMenuStsGet(Engine& e, const char* a) { StsGet(e, a, true); }

void StsSet(Engine& e, const char* a, bool twin) {
  int32_t i = 0, value = 0, op = 0;
  a = Num(e, a, i);
  a = Num(e, a, value);
  Num(e, a, op);
  if (script::ReplayGuard(e)) return;
  if (i < 0 || i >= kMenuItems) return;
  uint32_t& s = Tables(e, twin).Items[i].Status;
  const uint32_t v = static_cast<uint32_t>(value);
  // 1 adds bits and 2 removes them: status 5 with value 4 and op 2 becomes 1. Any other op
  // replaces the whole word, so a value without MsDefined makes the item unchoosable.
  s = op == 1 ? s | v : op == 2 ? s & ~v : v;
}
void CmdMenuStsSet(Engine& e, const char* a) { StsSet(e, a, false); }
void CmdSMenuStsSet(Engine& e, const char* a) { StsSet(e, a, true); }

void CmdSetMenuRect(Engine& e, const char* a) {
  int32_t x = 0, y = 0, w = 0, h = 0;
  a = Num(e, a, x);
  a = Num(e, a, y);
  a = Num(e, a, w);
  Num(e, a, h);
  if (script::ReplayGuard(e)) return;
  int32_t* r = e.ui.Menu.Area;
  r[0] = x;
  r[1] = y;
  // Stored as exclusive edges: x 10 and w 100 give 110, and the pointer at 110 is already outside.
  r[2] = WrapAdd(x, w);
  r[3] = WrapAdd(y, h);
}

void CmdMWBTSet(Engine& e, const char* a) {
  int32_t i = 0, obj = 0, base = 0, group = 0;
  a = Num(e, a, i);
  a = Num(e, a, obj);
  a = Num(e, a, base);
  Num(e, a, group);
  if (script::ReplayGuard(e)) return;
  if (i < 0 || i >= kMwbtButtons) return;
  e.ui.Mwbt[i] = MwbtButton{obj, base, group};
}

void CmdMWBTUpdate(Engine& e, const char* a) {
  int32_t n = 0, m[4] = {}, flags = 0;
  a = Num(e, a, n);
  // The four masks are read in state order, 0 to 3, the index MwbtUpdate uses.
  for (int32_t& x : m) a = Num(e, a, x);
  Num(e, a, flags);
  if (script::ReplayGuard(e)) return;
  if (n < 0 || n > kMwbtButtons) return;
  const uint32_t um[4] = {static_cast<uint32_t>(m[0]), static_cast<uint32_t>(m[1]), static_cast<uint32_t>(m[2]),
                          static_cast<uint32_t>(m[3])};
  MwbtUpdate(e, n, um, static_cast<uint32_t>(flags));
}

}  // namespace

std::span<const script::CmdEntry> MenuCommands() {
  // Static because the returned span points into it and must outlive the call.
  static const script::CmdEntry kTable[] = {
      {"MenuInit", CmdMenuInit},       {"SetMenu", CmdSetMenu},         {"Menu", CmdMenu},
      {"MenuCSet", CmdMenuCSet},       {"MenuCReset", CmdMenuCReset},   {"MenuStsGet", CmdMenuStsGet},
      {"MenuStsSet", CmdMenuStsSet},   {"SetMenuRect", CmdSetMenuRect}, {"SMenuInit", CmdSMenuInit},
      {"SetSMenu", CmdSetSMenu},       {"SMenu", CmdSMenu},             {"SMenuCSet", CmdSMenuCSet},
      {"SMenuCReset", CmdSMenuCReset}, {"SMenuStsGet", CmdSMenuStsGet}, {"SMenuStsSet", CmdSMenuStsSet},
      {"MWBTSet", CmdMWBTSet},         {"MWBTUpdate", CmdMWBTUpdate},
  };
  return kTable;
}

}  // namespace tavo::ui
