/*
 * Runs script-defined menus of controls. CmdMenuCtrl reads a sub-command's parameters into a
 * shared block, and MenuCtrlSet writes them into the word arrays of a menu or control.
 * MenuCtrlUpdate goes through the menus: header requests first, then for each control in number
 * order the hit test, hover, key bindings and animation. Bindings end in RunControlAction, which
 * scripts can also reach through MenuCtrlSet. A focus action only moves the mouse pointer, so
 * hover follows from a later hit test. A control may borrow hit, flags and state from a lender.
 */
#include "ui/menu_ctrl.h"

#include <cstring>

#include "base/sjis.h"
#include "display/cells.h"
#include "display/surface.h"
#include "engine.h"
#include "ime/ime.h"
#include "input/key_commands.h"
#include "script/args.h"
#include "script/executor.h"
#include "script/registers.h"
#include "script/state.h"
#include "sprite/object_threads.h"
#include "sprite/objects.h"
#include "ui/menu_sound.h"

namespace tavo::ui {

namespace {

using U = uint32_t;

bool ValidMenu(int32_t m) { return m >= 0 && m < kCtrlMenus; }
bool ValidItem(int32_t c) { return c >= 0 && c < kCtrlItems; }

bool Active(U flags) { return (flags & CfActive) && !(flags & CfInactive); }

// Copies text into a fixed char field of `size` bytes held in words, cut so
// that it never ends on half a Shift-JIS character.
void PutText(int32_t* words, size_t size, const char* text) {
  char buf[64] = {};
  size_t n = 0;
  while (text[n]) {
    const size_t len = static_cast<size_t>(sjis::CharLen(text + n));
    // The + 1 keeps room for the terminator: in a 32-byte field holding 30 bytes, a double-byte
    // character would need 33 and is left out.
    if (n + len + 1 > size) break;
    n += len;
  }
  std::memcpy(buf, text, n);
  std::memcpy(words, buf, size);
}

bool TextEmpty(const int32_t* words) { return (static_cast<U>(words[0]) & 0xFF) == 0; }

// Reads a fixed char field of `size` bytes out of words, NUL-terminated.
void GetText(const int32_t* words, size_t size, char* out) {
  std::memcpy(out, words, size);
  out[size - 1] = 0;
}

// A RegOp on one word; false (the word unchanged) for a code that stores
// nothing or a division by 0.
bool ApplyOp(int32_t& word, int32_t v, int32_t op) {
  const int32_t d = word;
  int32_t r;
  switch (op) {
    case script::RegOpSet: r = v; break;
    case script::RegOpOr: r = d | v; break;
    case script::RegOpAndNot: r = d & ~v; break;
    case script::RegOpAnd: r = d & v; break;
    case script::RegOpXor: r = d ^ v; break;
    case script::RegOpAdd: r = WrapAdd(d, v); break;
    case script::RegOpSub: r = WrapSub(d, v); break;
    case script::RegOpMul:
    case script::RegOpMulU: r = WrapMul(d, v); break;
    case script::RegOpDiv:
      if (v == 0) return false;
      r = SafeDiv(d, v);
      break;
    case script::RegOpMod:
      if (v == 0) return false;
      r = SafeMod(d, v);
      break;
    case script::RegOpDivU:
      if (v == 0) return false;
      r = static_cast<int32_t>(static_cast<U>(d) / static_cast<U>(v));
      break;
    default: return false;
  }
  word = r;
  return true;
}

// Goes one step only: a lender that borrows in turn is not followed. An invalid number makes the
// control its own lender, so callers need no null check.
MenuCtrlItem* Lender(MenuCtrlMenu& m, MenuCtrlItem& c) {
  if (!(static_cast<U>(c.w[MiFlags]) & CfLender)) return &c;
  const int32_t l = c.w[MiLender];
  return ValidItem(l) ? &m.Items[l] : &c;
}

int32_t* ValueA(MenuCtrlItem& c, int n) { return &c.w[MiValuesA + n - 1]; }  // n 1-4 (4 = the hit value)
int32_t* ValueB(MenuCtrlItem& c, int n) { return &c.w[MiValuesB + n - 1]; }

// --- focus move ------------------------------------------------------------------

int32_t FocusKey(const MenuCtrlItem& c, int d) {
  const int32_t g = c.w[MiGroup], x = c.w[MiX], y = c.w[MiY], z = c.w[MiZ];
  switch (d) {
    case 1: return x;
    case 2: return y;
    case 3: return z;
    case 4: return WrapAdd(WrapMul(x, 65536), y);
    case 5: return WrapAdd(WrapMul(y, 65536), x);
    case 6: return WrapAdd(WrapMul(g, 65536), x);
    case 7: return WrapAdd(WrapMul(g, 65536), y);
    default: return WrapAdd(WrapMul(WrapAdd(WrapMul(WrapAdd(WrapMul(g, 256), z), 256), y), 256), x);
  }
}

bool FocusCandidate(Engine& e, const MenuCtrlItem& c) {
  const U f = static_cast<U>(c.w[MiFlags]);
  return (f & CfDefined) && (f & CfFocusable) && !(f & CfDisabled) && Active(f) && c.w[MiKind] != 99 &&
         c.w[MiObject] >= 0 && sprite::ObjGet(e, c.w[MiObject]) != nullptr;
}

// The target of one direction code from control `from`, -1 when none.
int FocusTarget(Engine& e, MenuCtrlMenu& m, int from, int code) {
  // The low four bits choose the order, 0x10 reverses it and 0x20 lets the search start over at
  // the other end.
  const int d = code & 0xF;
  if (d > 8) return -1;
  const bool reverse = code & 0x10, wrap = code & 0x20;
  // Orders 0, 6 and 7 search all groups, 8 only other groups, and the rest the control's own
  // group.
  const bool anyGroup = d == 0 || d == 6 || d == 7;
  auto key = [&](const MenuCtrlItem& c) {
    const int32_t k = FocusKey(c, d);
    // Negated keys let the same search for the nearest larger key run backwards.
    return reverse ? WrapNeg(k) : k;
  };
  const MenuCtrlItem& self = m.Items[from];
  const int32_t own = key(self);
  // Per group only its smallest key (code 8).
  auto smallestOfGroup = [&](int j) {
    const int32_t kj = key(m.Items[j]);
    for (int k = 0; k < kCtrlItems; ++k) {
      if (k == from || k == j || m.Items[k].w[MiGroup] != m.Items[j].w[MiGroup]) continue;
      if (!FocusCandidate(e, m.Items[k])) continue;
      const int32_t kk = key(m.Items[k]);
      if (kk < kj || (kk == kj && k < j)) return false;
    }
    return true;
  };
  int best = -1;
  int64_t bestKey = 0;
  for (int j = 0; j < kCtrlItems; ++j) {
    const MenuCtrlItem& c = m.Items[j];
    if (j == from || !FocusCandidate(e, c)) continue;
    const bool same = c.w[MiGroup] == self.w[MiGroup];
    if (d == 8 ? same : (!anyGroup && !same)) continue;
    if (d == 8 && !smallestOfGroup(j)) continue;
    int64_t k = key(c);
    // A key equal to the control's own counts as behind it. From key 70 with others at 20 and 50,
    // wrap lifts both by 0x40000000 and 20 wins; without wrap there is no target. The lift keeps
    // them after controls still ahead as long as keys stay below it.
    if (k <= own) {
      if (!wrap) continue;
      k += 0x40000000;
    }
    // Equal keys: the lower control number wins.
    if (best < 0 || k < bestKey) {
      best = j;
      bestKey = k;
    }
  }
  return best;
}

void PointerToControl(Engine& e, MenuCtrlItem& c) {
  const sprite::Obj* o = sprite::ObjGet(e, c.w[MiObject]);
  if (!o) return;
  int64_t ax = o->AnchorX, ay = o->AnchorY, w = o->SrcW, h = o->SrcH;
  if (c.w[MiHitMap] >= 1) {
    const display::SurfRec* r = display::SurfGet(e, c.w[MiHitMap]);
    const int32_t n = c.w[MiHitCell];
    if (r && r->CellTable && n >= 0 && n < r->CellCount) {
      const display::Cell& cell = r->CellTable[n];
      ax = cell.ax;
      ay = cell.ay;
      w = cell.w;
      h = cell.h;
    }
  }
  input::SetMousePos(e, static_cast<int>(o->PosX - ax + w / 2), static_cast<int>(o->PosY - ay + h / 2));
}

void FocusMove(Engine& e, MenuCtrlMenu& m, int from, U codes) {
  int target = -1;
  // All four codes start from the same control, and a later byte that finds a target replaces an
  // earlier one. Plain order 0 cannot be given, since a zero byte means empty; it needs the
  // reverse or wrap bit.
  for (int i = 0; i < 4; ++i) {
    const int code = static_cast<int>((codes >> (8 * i)) & 0xFF);
    if (!code) continue;  // an empty byte holds no code
    if (int t = FocusTarget(e, m, from, code); t >= 0) target = t;
  }
  if (target >= 0) PointerToControl(e, m.Items[target]);
}

// --- the per-frame run ------------------------------------------------------------

enum KindUse : U { UseHit = 1, UseHover = 2, UseAnim = 4 };

// A kind that is not listed is neither hit-tested nor animated, but MenuFrameRun still runs its
// bindings.
U KindUses(int32_t kind) {
  switch (kind) {
    case 2: case 3: case 99: case 101: case 102: case 103: case 104: case 201: case 202: case 203: case 501: case 502:
      return UseHit | UseHover | UseAnim;
    case 204: case 301: case 302: return UseHit;
    case 401: return UseHit | UseHover;
    default: return 0;
  }
}

sprite::Obj* OwnedObj(Engine& e, int32_t id) { return id >= 1 ? sprite::ObjGet(e, id) : nullptr; }

void TakeOver(Engine& e, MenuCtrlMenu& m) {
  auto take = [&](int32_t id, int32_t& state) {
    sprite::Obj* o = OwnedObj(e, id);
    if (!o) return;
    if (o->ShowDepth >= 0 && o->ShowDepth < 3) o->ShowStack[o->ShowDepth++] = o->Show;
    o->Show = -1;
    o->Dirty = 1;
    state = static_cast<int32_t>(static_cast<U>(state) | CmsTakenOver);
  };
  take(m.h[MhObject], m.h[MhState]);
  for (MenuCtrlItem& c : m.Items) take(c.w[MiObject], c.w[MiState]);
}

// Calls fn(object, owner state) for every object whose owner is taken over.
template <typename Fn>
void ForTaken(Engine& e, MenuCtrlMenu& m, Fn fn) {
  if (static_cast<U>(m.h[MhState]) & CmsTakenOver)
    if (sprite::Obj* o = OwnedObj(e, m.h[MhObject])) fn(*o, m.h[MhState]);
  for (MenuCtrlItem& c : m.Items)
    if (static_cast<U>(c.w[MiState]) & CsTakenOver)
      if (sprite::Obj* o = OwnedObj(e, c.w[MiObject])) fn(*o, c.w[MiState]);
}

uint32_t HitTest(Engine& e, MenuCtrlItem& c) {
  const int32_t id = c.w[MiObject];
  sprite::Obj* o = sprite::ObjGet(e, id);
  if (!o) return 0;
  if (c.w[MiHitMap] < 1) return sprite::ObjPixelAtMouse(e, id) & 0xFFFFFF;
  // The object is switched to the hit map for one reading and then put back whole; without the
  // copy the map and its cell would stay on it.
  const sprite::Obj saved = *o;
  int32_t cell = c.w[MiHitCell];
  const int32_t kind = c.w[MiKind];
  // Kind 501, and 502 with its first B value at 1, read the cell after the given one.
  if (kind == 501 || (kind == 502 && c.w[MiValuesB] == 1)) cell = WrapAdd(cell, 1);
  o->SrcSurf = c.w[MiHitMap];
  sprite::ObjSetCell(e, id, cell, c.w[MiHitMap]);
  o->ColourKey = 0;
  const uint32_t v = sprite::ObjPixelAtMouse(e, id) & 0xFFFFFF;
  *o = saved;
  return v;
}


bool MouseButtonDown(const Engine& e) {
  const uint8_t* s = e.input.Slots.Current;
  return s[input::SlotMouseLeft] || s[input::SlotMouseRight] || s[input::SlotMouseMiddle] || s[input::SlotMouseX1] ||
         s[input::SlotMouseX2];
}

// Binding b answers to bit b of the key masks. Its first word holds the conditions in the upper
// half and two action codes in the lower bytes; the three words after it are their arguments.
// menuActed is shared by the controls of a menu, so lower-numbered controls get a key first and
// can hold back later bindings that carry the exclusion bits.
void Bindings(Engine& e, int menu, int ci, U& menuActed) {
  MenuCtrlItem& c = e.ui.MenuCtrlMenus[menu].Items[ci];
  const uint32_t* km = e.input.KeyMasks.Current;
  const uint32_t words[5] = {km[input::KmPressed], km[input::KmHeld], km[input::KmRepeatA], km[input::KmRepeatB],
                             km[input::KmReleased]};
  U ctrlActed = 0;
  // While the input method is open, bindings fire only with a mouse button down, so typing into it
  // does not work the menu.
  const bool imeOk = !ime::ImeGetOpen(e) || MouseButtonDown(e);
  for (int b = 0; b < kCtrlBindings; ++b) {
    const int32_t* bind = &c.w[MiBindings + 4 * b];
    const U cw = static_cast<U>(bind[0]);
    U fired = 0;
    // Bits 24 to 28 choose the key events, in the order of words: 0x11000000 fires on press and on
    // release.
    for (int k = 0; k < 5; ++k)
      if (cw & (1u << (24 + k))) fired |= words[k];
    const U bit = 1u << b;
    if (!(fired & bit)) continue;
    if ((cw & 0x10000) && !(static_cast<U>(c.w[MiState]) & CsHovered)) continue;
    // Exclusion bits: the first two look at what acted in the whole menu, the last two at this
    // control alone. 0x100000 and 0x400000 mind just the same key bit, the other two mind any.
    if ((cw & 0x100000) && (menuActed & bit)) continue;
    if ((cw & 0x200000) && menuActed) continue;
    if ((cw & 0x400000) && (ctrlActed & bit)) continue;
    if ((cw & 0x800000) && ctrlActed) continue;
    if (!imeOk) continue;
    int used = 0;
    // used tells how many argument words the first action took; after 0xF1, which takes two, the
    // second action gets the last one.
    if (RunControlAction(e, menu, ci, static_cast<int32_t>(cw & 0xFF), bind + 1, 3, used)) {
      menuActed |= bit;
      ctrlActed |= bit;
    }
    const int32_t second = static_cast<int32_t>((cw >> 8) & 0xFF);
    if (second && used < 3) {
      int more = 0;
      if (RunControlAction(e, menu, ci, second, bind + 1 + used, 3 - used, more)) {
        menuActed |= bit;
        ctrlActed |= bit;
      }
    } else if (second) {
      int more = 0;
      const int32_t none[1] = {0};
      if (RunControlAction(e, menu, ci, second, none, 0, more)) {
        menuActed |= bit;
        ctrlActed |= bit;
      }
    }
  }
}

void Animate(Engine& e, MenuCtrlMenu& m, MenuCtrlItem& c) {
  sprite::Obj* o = sprite::ObjGet(e, c.w[MiObject]);
  if (!o) return;
  MenuCtrlItem& l = *Lender(m, c);
  const U ls = static_cast<U>(l.w[MiState]);
  const int s = static_cast<int>((ls >> 24) & 3);
  const int h = (ls & CsHovered) ? 1 : 0;
  auto frameOf = [](int32_t f) { return f >= 0 && f < 8 ? f : 0; };
  // The table has eight rows of eight entries of four words. The row is hover plus twice the
  // state: hovered in state 2, frame 3 is entry 5 * 8 + 3 = 43, at word offset 172.
  auto entry = [&](int f) { return &c.w[MiAnim + 4 * ((h + 2 * s) * 8 + f)]; };
  int32_t cell;
  if (static_cast<U>(c.w[MiFlags]) & CfLenderFrame) {
    cell = entry(frameOf(l.w[MiFrame]))[0];
  } else {
    const int f = frameOf(c.w[MiFrame]);
    const int32_t* en = entry(f);
    cell = en[0];
    if (en[2] == 0) {
      // A closing entry shows once, then the cycle starts again.
      c.w[MiFrame] = 0;
      c.w[MiCounter] = 0;
    } else {
      c.w[MiFrame] = f;
      // en[2] is the number of runs an entry lasts: with 5 the counter reaches 5 on the fifth run
      // and the frame changes.
      c.w[MiCounter] = WrapAdd(c.w[MiCounter], 1);
      if (c.w[MiCounter] >= en[2]) {
        c.w[MiCounter] = 0;
        // en[3] is added to the normal step to the next entry: from frame 3, a value of -4 leads
        // back to 0. A result outside the row also becomes 0.
        c.w[MiFrame] = frameOf(WrapAdd(f + 1, en[3]));
      }
    }
  }
  const int32_t pic = c.w[MiPicture];
  const int32_t before = o->Show;
  if (pic < 1 || cell < 0 || (ls & CsTakenOver)) {
    o->Show = 0;
  } else {
    o->SrcSurf = pic;
    sprite::ObjSetCell(e, c.w[MiObject], cell, pic);
    o->Show = 1;
  }
  if (o->Show != before) o->Dirty = 1;
}

void MenuFrameRun(Engine& e, int mi) {
  MenuCtrlMenu& m = e.ui.MenuCtrlMenus[mi];
  U& mstate = reinterpret_cast<U&>(m.h[MhState]);
  U& mflags = reinterpret_cast<U&>(m.h[MhFlags]);
  mstate &= ~(0x100u | 0x200u | 0x10000000u);
  const bool defined = mflags & CmDefined;
  if (defined) {
    if (mflags & CmLabelReq) {
      const U slot = (mflags >> 16) & 0xF;
      // For a valid slot the request is cleared even if its name or label is empty, so a request
      // starts at most one thread.
      if (slot < static_cast<U>(kCtrlLabelSlots)) {
        const int32_t* name = &m.h[MhSlotNames + 8 * slot];
        const int32_t* label = &m.h[MhSlotLabels + 16 * slot];
        if (!TextEmpty(name) && !TextEmpty(label)) {
          char n[32], l[64];
          GetText(name, sizeof n, n);
          GetText(label, sizeof l, l);
          sprite::ObjThreadStartFile(e, m.h[MhObject], n, l, false);
        }
        mstate &= ~0xF0000u;
        mflags &= ~CmLabelReq;
      }
    }
    // Not while already taken over: a second push would put the placeholder -1 on the stack above
    // the real value.
    if ((mflags & CmTakeOverReq) && !(mstate & CmsTakenOver)) {
      TakeOver(e, m);
      mflags &= ~CmTakeOverReq;
    }
    if (mstate & CmsTakenOver) {
      // A Show that changed during the takeover becomes the saved value and -1 is set again, so a
      // restore brings back the latest state.
      ForTaken(e, m, [](sprite::Obj& o, int32_t&) {
        if (o.Show == -1) return;
        if (o.ShowDepth > 0 && o.ShowDepth <= 3) o.ShowStack[o.ShowDepth - 1] = o.Show;
        o.Show = -1;
        o.Dirty = 1;
      });
    }
    // Comes after the step above, so that a change made since the last run is saved before the
    // stack is popped.
    if (mflags & CmRestoreReq) {
      ForTaken(e, m, [](sprite::Obj& o, int32_t& state) {
        if (o.ShowDepth > 0 && o.ShowDepth <= 3) o.Show = o.ShowStack[--o.ShowDepth];
        o.Dirty = 1;
        state = static_cast<int32_t>(static_cast<U>(state) & ~CsTakenOver);
      });
      mstate &= ~CmsTakenOver;
      // ForTaken passes over owners whose object is gone; their marks are cleared here.
      for (MenuCtrlItem& c : m.Items) c.w[MiState] = static_cast<int32_t>(static_cast<U>(c.w[MiState]) & ~CsTakenOver);
      mflags &= ~CmRestoreReq;
    }
  }
  const bool menuActive = Active(mflags);
  U menuActed = 0;
  for (int ci = 0; ci < kCtrlItems; ++ci) {
    MenuCtrlItem& c = m.Items[ci];
    U& st = reinterpret_cast<U&>(c.w[MiState]);
    // Read before the reset below, as the move sound belongs to the moment hover begins.
    const bool wasHovered = st & CsHovered;
    st &= ~CsFrameReset;
    // Done before the defined check, so an undefined control also shows no hit to those that
    // borrow from it.
    for (int k = 0; k < 4; ++k) c.w[MiPrev + k] = c.w[MiValuesA + k];
    for (int k = 0; k < 3; ++k) c.w[MiValuesA + k] = -1;
    c.w[MiHit] = 0;
    const U cf = static_cast<U>(c.w[MiFlags]);
    if (!defined || !(cf & CfDefined)) continue;
    MenuCtrlItem& l = *Lender(m, c);
    const U lf = static_cast<U>(l.w[MiFlags]);
    const U uses = KindUses(c.w[MiKind]);
    const bool exists = sprite::ObjGet(e, c.w[MiObject]) != nullptr;
    const bool active = menuActive && Active(cf);
    if (active && exists && (uses & UseHit)) {
      const uint32_t hit = HitTest(e, c);
      c.w[MiHit] = static_cast<int32_t>(hit);
      if (hit) {
        // A hit pixel carries up to three values: 0x102030 gives 48, 32 and 16 for blue, green and
        // red. A channel without its flag stays at -1.
        if (cf & CfBlue) c.w[MiValuesA] = static_cast<int32_t>(hit & 0xFF);
        if (cf & CfGreen) c.w[MiValuesA + 1] = static_cast<int32_t>((hit >> 8) & 0xFF);
        if (cf & CfRed) c.w[MiValuesA + 2] = static_cast<int32_t>((hit >> 16) & 0xFF);
      }
    }
    if (uses & UseHover) {
      // The lender's hit decides. A lender with a higher number has not had its turn yet, so its
      // hit is still the one from the previous run.
      if (l.w[MiHit] > 0) {
        st |= CsHovered;
        if (!wasHovered && (lf & CfSeMove)) MenuSoundPlay(e, MenuSe::Move);
        if (c.w[MiKind] == 99) {
          // Kind 99 takes on the eight words from MiGroup and the A values of a hovered control.
          // Only lower numbers are searched, since their hover is settled; if several are hovered,
          // the last one wins.
          for (int j = 0; j < ci; ++j) {
            const MenuCtrlItem& o = m.Items[j];
            if (o.w[MiKind] == 99 || (static_cast<U>(o.w[MiFlags]) & CfLender) ||
                !(static_cast<U>(o.w[MiState]) & CsHovered))
              continue;
            std::memcpy(&c.w[MiGroup], &o.w[MiGroup], 8 * sizeof(int32_t));
            std::memcpy(&c.w[MiValuesA], &o.w[MiValuesA], 4 * sizeof(int32_t));
          }
        }
      }
      int s = 0;
      // State 0 applies when states are off or the control cannot take focus, 3 goes before 2 when
      // both flags are set, and 1 is the rest. Animate reads it back from bits 24 and 25.
      if ((mflags & CmStates) && !(mflags & CmStatesOff) && (lf & CfFocusable) && !(lf & CfDisabled))
        s = (lf & CfState3) ? 3 : (lf & CfState2) ? 2 : 1;
      st |= static_cast<U>(s) << 24;
    }
    if (active && exists) Bindings(e, mi, ci, menuActed);
    if ((uses & UseAnim) && exists) Animate(e, m, c);
  }
}

}  // namespace

// Returns 1 for a known action even when a value already stands at its bound, 0 for an unknown
// one. consumed is added to, so the caller must start it at 0.
int RunControlAction(Engine& e, int menu, int control, int32_t action, const int32_t* args, int nargs, int& consumed) {
  if (!ValidMenu(menu) || !ValidItem(control)) return 0;
  MenuCtrlMenu& m = e.ui.MenuCtrlMenus[menu];
  MenuCtrlItem& c = m.Items[control];
  const U lf = static_cast<U>(Lender(m, c)->w[MiFlags]);
  U& st = reinterpret_cast<U&>(c.w[MiState]);
  auto arg = [&](int i) { return i < nargs ? args[i] : 0; };
  const int n = (action >> 4) & 0xF;
  const int low = action & 0xF;
  if (action == 0x01) {
    st |= CsConfirmed;
    if (lf & CfSeOk) MenuSoundPlay(e, MenuSe::Ok);
    return 1;
  }
  if (action == 0x02) {
    st |= CsCancelled;
    if (lf & CfSeCancel) MenuSoundPlay(e, MenuSe::Cancel);
    return 1;
  }
  // Does nothing but counts as acted, so it can block other bindings through their exclusion bits.
  if (action == 0x0F) return 1;
  // The high digit picks the value; low digits 1 and 2 step an A value down and up, 3 and 4 a B
  // value. 0x23 with argument 0 lowers the second B value by one per call until it is 0.
  if (n >= 1 && n <= 4 && low >= 1 && low <= 4) {
    const int32_t bound = arg(0);
    consumed += 1;
    int32_t* v = low <= 2 ? ValueA(c, n) : ValueB(c, n);
    const U bit = low <= 2 ? CsValueA : CsValueB;
    if ((low & 1) && *v > bound) {
      *v = WrapSub(*v, 1);
      st |= bit;
    } else if (!(low & 1) && *v < bound) {
      *v = WrapAdd(*v, 1);
      st |= bit;
    }
    return 1;
  }
  if (action == 0xF1 || action == 0xF2 || action == 0xF3) {
    const int32_t reg = arg(0), bound = arg(1);
    consumed += 2;
    const int32_t v = script::RegGet(e, reg);
    if (action == 0xF1 && v > bound) script::RegSet(e, reg, WrapSub(v, 1));
    if (action == 0xF2 && v < bound) script::RegSet(e, reg, WrapAdd(v, 1));
    if (action == 0xF3) script::RegSet(e, reg, bound);
    return 1;
  }
  if (action == 0xFF) {
    consumed += 1;
    FocusMove(e, m, control, static_cast<U>(arg(0)));
    return 1;
  }
  return 0;
}

// Parameters come from MenuCtrlParams, which must be filled first. 0x10 and 0x1010 return the word
// after the operation, 0x1100 the action's result; definitions and refused indexes give 0, and an
// unknown sub-command returns its own number.
int32_t MenuCtrlSet(Engine& e, int32_t menu, int32_t sub) {
  if (!ValidMenu(menu)) return 0;
  MenuCtrlMenu& m = e.ui.MenuCtrlMenus[menu];
  const int32_t* p = e.ui.MenuCtrlParams.n;
  const char* s0 = e.ui.MenuCtrlParams.s[0];
  switch (sub) {
    case 0:
      m.h[MhNumber] = menu;
      m.h[MhValue] = p[0];
      m.h[MhFlags] = static_cast<int32_t>(static_cast<U>(p[1]) | CmDefined);
      m.h[MhObject] = p[2];
      for (int k = 0; k < 4; ++k) m.h[MhValues + k] = p[3 + k];
      m.h[MhState] = 0;
      return 0;
    case 1: PutText(&m.h[MhStringA], 32, s0); return 0;
    case 2: PutText(&m.h[MhStringB], 32, s0); return 0;
    case 3: {
      const int32_t slot = p[0];
      if (slot < 0 || slot >= kCtrlLabelSlots) return 0;
      const script::State& s = e.script;
      // The label is stored with the current script's name, because the thread start in
      // MenuFrameRun needs both.
      const char* name = s.CurScriptSlot >= 0 && s.CurScriptSlot < script::kScriptSlotCount
                             ? s.ScriptSlots[s.CurScriptSlot].Name
                             : "";
      PutText(&m.h[MhSlotNames + 8 * slot], 32, name);
      PutText(&m.h[MhSlotLabels + 16 * slot], 64, s0);
      return 0;
    }
    case 0x10: {
      const int32_t w = p[0];
      if (w < 0 || w >= kCtrlHeaderWords) return 0;
      // A code that stores nothing leaves the word alone, so this sub-command also serves to read
      // it.
      ApplyOp(m.h[w], p[1], p[2]);
      return m.h[w];
    }
    case 0x11: {
      const int32_t w = p[0], count = p[1];
      if (w < 0 || count < 0 || count > 14) return 0;
      for (int k = 0; k < count && w + k < kCtrlHeaderWords; ++k) m.h[w + k] = p[2 + k];
      return 0;
    }
    case 0x1000: {
      if (!ValidItem(p[0])) return 0;
      MenuCtrlItem& c = m.Items[p[0]];
      c.w[MiNumber] = p[0];
      c.w[MiKind] = p[1];
      c.w[MiFlags] = static_cast<int32_t>(static_cast<U>(p[2]) | CfDefined);
      c.w[MiObject] = p[3];
      for (int k = 0; k < 4; ++k) c.w[MiValuesB + k] = p[4 + k];
      c.w[MiState] = 0;
      return 0;
    }
    case 0x1001:
    case 0x1002:
      if (!ValidItem(p[0])) return 0;
      PutText(&m.Items[p[0]].w[sub == 0x1001 ? MiStringA : MiStringB], 32, s0);
      return 0;
    case 0x1010: {
      const int32_t w = p[1];
      if (!ValidItem(p[0]) || w < 0 || w >= kCtrlItemWords) return 0;
      int32_t& word = m.Items[p[0]].w[w];
      ApplyOp(word, p[2], p[3]);
      return word;
    }
    case 0x1011: {
      const int32_t w = p[1], count = p[2];
      if (!ValidItem(p[0]) || w < 0 || count < 0 || count > 13) return 0;
      for (int k = 0; k < count && w + k < kCtrlItemWords; ++k) m.Items[p[0]].w[w + k] = p[3 + k];
      return 0;
    }
    case 0x1100: {
      int used = 0;
      return RunControlAction(e, menu, p[0], p[1], p + 2, 14, used);
    }
    case 0xFFFF:
      // Clears all menus, not just the one given, though that number must still be valid.
      for (MenuCtrlMenu& x : e.ui.MenuCtrlMenus) std::memset(&x, 0, sizeof x);
      return 0xFFFF;
    default: return sub;
  }
}

void MenuCtrlUpdate(Engine& e) {
  for (int mi = 0; mi < kCtrlMenus; ++mi) MenuFrameRun(e, mi);
}

namespace {

// The parameters a sub-command reads: N a number, S a text.
const char* ParamKinds(int32_t sub) {
  switch (sub) {
    case 0: return "NNNNNNN";
    case 1: case 2: return "S";
    case 3: return "NS";
    case 0x10: return "NNN";
    case 0x11: return "NNNNNNNNNNNNNNNN";
    case 0x1000: return "NNNNNNNN";
    case 0x1001: case 0x1002: return "NS";
    case 0x1010: return "NNNN";
    case 0x1011: return "NNNNNNNNNNNNNNNN";
    case 0x1100: return "NNNNNNNNNNNNNNNN";
    default: return "";
  }
}

void CmdMenuCtrl(Engine& e, const char* a) {
  int32_t reg = -1, menu = 0, sub = 0;
  a = script::Calc(e, a, reg);
  a = script::Calc(e, a, menu);
  a = script::Calc(e, a, sub);
  MenuCtrlParamBlock& pb = e.ui.MenuCtrlParams;
  std::memset(&pb, 0, sizeof pb);
  int ni = 0, si = 0;
  // The letters drive the reading, so their order must match the script's arguments and the p[]
  // indexes in MenuCtrlSet. Numbers and texts are counted apart: in "NS" both land at index 0.
  for (const char* k = ParamKinds(sub); *k; ++k) {
    if (*k == 'N') {
      a = script::Calc(e, a, pb.n[ni++]);
    } else {
      a = script::GetStrArg(e, a, pb.s[si++], sizeof pb.s[0]);
    }
  }
  // Placed after the reading, so the arguments are evaluated even when the guard stops the
  // command.
  if (script::ReplayGuard(e)) return;
  const int32_t result = MenuCtrlSet(e, menu, sub);
  if (reg >= 0) script::RegSet(e, reg, result);
}

}  // namespace

std::span<const script::CmdEntry> MenuCtrlCommands() {
  static const script::CmdEntry kTable[] = {{"MenuCtrl", CmdMenuCtrl}};
  return kTable;
}

}  // namespace tavo::ui
