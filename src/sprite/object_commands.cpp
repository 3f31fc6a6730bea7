/*
 * Carries out the script commands that create, change, copy, erase and stamp objects. A handler
 * presets its arguments, reads them from the script text, looks the record up by id and writes its
 * fields; the drawing itself is left to other code, which a handler mostly notifies by setting
 * Dirty. Results for the executor travel in e.script.CmdStatus: CmdStWait holds the script at a
 * timed command, CmdStGone says that the running thread has lost its object. ObjectCommands hands
 * the table of names and handlers to the script side.
 */
#include "sprite/object_commands.h"

#include <cstring>

#include "display/cells.h"
#include "display/ext_prm.h"
#include "engine.h"
#include "script/args.h"
#include "script/executor.h"
#include "script/registers.h"
#include "sprite/compositor.h"
#include "sprite/objects.h"

namespace tavo::sprite {

namespace {

constexpr int32_t kKeep = INT32_MIN;  // CSrcC: leave this field as it is
constexpr int kCopyRegs = 24;         // words CCopy and CCopyReg carry

using script::CmdStGone;
using script::CmdStWait;

// Every argument preset to 0: an omitted argument without a default reads 0.
const char* ArgNum(Engine& e, const char* p, int32_t& value) { return script::Calc(e, p, value); }

// Reads n numeric arguments; answers false when the replay guard holds.
template <size_t N>
bool ReadArgs(Engine& e, const char* a, int32_t (&v)[N]) {
  // All N arguments are evaluated before the guard is asked, and an omitted one leaves v[i] alone,
  // so the initialiser in the calling handler is the command's default.
  for (size_t i = 0; i < N; ++i) a = ArgNum(e, a, v[i]);
  return !script::ReplayGuard(e);
}

// Script objects are 0-1499: 1500 is the main context, which runs the very
// command; a command must not free or replace it under the executor.
Obj* ScriptObj(Engine& e, int32_t id) { return id >= 0 && id < kMainContextId ? ObjGet(e, id) : nullptr; }

// True for contexts 0-1499. The main context 1500 and a negative index are no threads, so CErase
// never reports them as gone.
bool RunningIsThread(const Engine& e) {
  return e.script.CurContextIndex >= 0 && e.script.CurContextIndex < kMainContextId;
}

int32_t Wrap(int32_t a, int32_t b) { return WrapAdd(a, b); }

// The words of the record as the save block sees them.
void ObjWords(const Obj& o, int32_t (&w)[56]) { std::memcpy(w, &o, sizeof w); }

// The 24 words a copy carries: words 0-14 (TargetSurf to ZoomY) and 22-30
// (Tone to the fourth work register).
void CopyWordsOut(const Obj& o, int32_t (&out)[kCopyRegs]) {
  // 56 words are the 224 bytes of Obj; a change to the record's size must be followed here and in
  // CmdCCopy.
  int32_t w[56];
  ObjWords(o, w);
  std::memcpy(out, w, 15 * 4);
  // Words 15-21 (Kind, Leader, Show, Dirty, ExtMode, ExtPrmRec, ClipIndex) are skipped, so out[15]
  // is Tone and out[23] the last work register. Leaving out ExtPrmRec keeps two objects from
  // holding the same effect record.
  std::memcpy(out + 15, w + 22, 9 * 4);
}

// Moves the source rectangle and marks the object only when something really changed. A width of 0
// means "keep the size": the height is then ignored too, even when it is not 0.
void SetSrc(Obj& o, int32_t x, int32_t y, int32_t w, int32_t h) {
  bool changed = o.SrcX != x || o.SrcY != y;
  o.SrcX = x;
  o.SrcY = y;
  if (w != 0) {
    changed |= o.SrcW != w || o.SrcH != h;
    o.SrcW = w;
    o.SrcH = h;
  }
  if (changed) o.Dirty = 1;
}

// Sets each of the six fields on its own, in the order SrcX, SrcY, SrcW, SrcH, AnchorX, AnchorY.
// Unlike SetSrc, a width of 0 is stored; only kKeep leaves a field alone.
void SetSrcC(Obj& o, const int32_t (&v)[6]) {
  int32_t* f[6] = {&o.SrcX, &o.SrcY, &o.SrcW, &o.SrcH, &o.AnchorX, &o.AnchorY};
  for (int i = 0; i < 6; ++i) {
    if (v[i] == kKeep || *f[i] == v[i]) continue;
    *f[i] = v[i];
    o.Dirty = 1;
  }
}

// The message windows' smoothing switch (text at normal size in a half-size
// window).
bool MsgSmoothOn(const Engine& e) { return e.text.MsgSmoothSwitch.Current != 0; }

// --- creation, placement and visibility ------------------------------------------

void MakeObj(Engine& e, const int32_t (&v)[9], bool withZ) {
  const int32_t id = v[0];
  if (id < 0 || id >= kMainContextId) return;
  const bool self = id == e.script.CurContextIndex;
  Obj* o = ObjAlloc(e, id);
  if (!o) return;
  o->SrcSurf = v[1];
  o->SrcX = v[2];
  o->SrcY = v[3];
  o->SrcW = v[4];
  o->SrcH = v[5];
  o->PosX = v[6];
  o->PosY = v[7];
  o->Alpha = 256;
  // Without a priority argument the record keeps the priority that ObjAlloc left in it.
  if (withZ) o->Priority = v[8];
  // A thread that made its own object anew has no thread any more.
  if (self) e.script.CmdStatus |= CmdStGone;
}

void CmdCMake(Engine& e, const char* a) {
  int32_t v[9] = {};
  // Only eight arguments are read, so v[8] stays 0 and MakeObj is told not to use it.
  int32_t args[8] = {};
  if (!ReadArgs(e, a, args)) return;
  std::memcpy(v, args, sizeof args);
  MakeObj(e, v, false);
}

void CmdCMakeZ(Engine& e, const char* a) {
  int32_t v[9] = {};
  if (!ReadArgs(e, a, v)) return;
  MakeObj(e, v, true);
}

void CmdChangeZ(Engine& e, const char* a) {
  int32_t v[2] = {};
  if (!ReadArgs(e, a, v)) return;
  if (Obj* o = ObjGet(e, v[0])) o->Priority = v[1];
}

void CmdCUpdate(Engine& e, const char* a) {
  int32_t v[1] = {};
  if (!ReadArgs(e, a, v)) return;
  if (Obj* o = ObjGet(e, v[0])) o->Dirty = 1;
}

void CmdCShow(Engine& e, const char* a) {
  int32_t v[2] = {};
  if (!ReadArgs(e, a, v)) return;
  Obj* o = ObjGet(e, v[0]);
  if (!o || o->Show == v[1]) return;
  o->Show = v[1];
  o->Dirty = 1;
}

void CmdCShowGroup(Engine& e, const char* a) {
  int32_t v[4] = {};
  if (!ReadArgs(e, a, v)) return;
  ObjShowGroupAll(e, v[0], static_cast<uint32_t>(v[1]), v[2], v[3]);
}

void CmdCPos(Engine& e, const char* a) {
  int32_t v[3] = {};
  if (!ReadArgs(e, a, v)) return;
  Obj* o = ObjGet(e, v[0]);
  if (!o || (o->PosX == v[1] && o->PosY == v[2])) return;
  // A hidden object needs no redraw for a move; the new position is stored all the same, and CShow
  // sets Dirty when the object appears.
  if (o->Show) o->Dirty = 1;
  o->PosX = v[1];
  o->PosY = v[2];
}

void CmdCPosZ(Engine& e, const char* a) {
  int32_t v[4] = {};
  if (!ReadArgs(e, a, v)) return;
  Obj* o = ObjGet(e, v[0]);
  if (!o || (o->PosX == v[1] && o->PosY == v[2] && o->Priority == v[3])) return;
  if (o->Show) o->Dirty = 1;
  o->PosX = v[1];
  o->PosY = v[2];
  o->Priority = v[3];
}

void CmdCMove(Engine& e, const char* a) {
  int32_t v[3] = {};
  if (!ReadArgs(e, a, v)) return;
  Obj* o = ObjGet(e, v[0]);
  if (!o || (v[1] == 0 && v[2] == 0)) return;
  if (o->Show) o->Dirty = 1;
  // The step is added with wrapping, since a signed overflow from a script's large numbers would
  // be undefined behaviour.
  o->PosX = Wrap(o->PosX, v[1]);
  o->PosY = Wrap(o->PosY, v[2]);
}

void CmdCDrawSurf(Engine& e, const char* a) {
  int32_t v[2] = {};
  if (!ReadArgs(e, a, v)) return;
  Obj* o = ObjGet(e, v[0]);
  if (!o || o->TargetSurf == v[1]) return;
  o->TargetSurf = v[1];
  o->Dirty = 1;
}

void CmdCSurf(Engine& e, const char* a) {
  int32_t v[2] = {};
  if (!ReadArgs(e, a, v)) return;
  Obj* o = ObjGet(e, v[0]);
  if (!o || o->SrcSurf == v[1]) return;
  o->SrcSurf = v[1];
  o->Dirty = 1;
}

void CmdCGroup(Engine& e, const char* a) {
  int32_t v[3] = {};
  if (!ReadArgs(e, a, v)) return;
  if (Obj* o = ObjGet(e, v[0])) {
    // These two masks are what ObjShowGroupAll tests: InvalGroups for selector 0, RedrawGroups for
    // selector 1.
    o->InvalGroups = static_cast<uint32_t>(v[1]);
    o->RedrawGroups = static_cast<uint32_t>(v[2]);
  }
}

// --- source rectangle, zoom, tone, alpha, key ------------------------------------

void CmdCSrc(Engine& e, const char* a) {
  int32_t v[5] = {};
  if (!ReadArgs(e, a, v)) return;
  if (Obj* o = ObjGet(e, v[0])) SetSrc(*o, v[1], v[2], v[3], v[4]);
}

void CmdCSrcC(Engine& e, const char* a) {
  // An omitted field reads 0 and is set to 0; a script that wants to keep a field must pass the
  // kKeep value itself.
  int32_t v[7] = {};
  if (!ReadArgs(e, a, v)) return;
  Obj* o = ObjGet(e, v[0]);
  if (!o) return;
  const int32_t f[6] = {v[1], v[2], v[3], v[4], v[5], v[6]};
  SetSrcC(*o, f);
}

// The timed commands count in the named object's WaitCount, so that one
// script can step another object's animation.
void CmdCSrcA(Engine& e, const char* a) {
  int32_t v[6] = {};
  if (!ReadArgs(e, a, v)) return;
  Obj* o = ObjGet(e, v[0]);
  if (!o) return;
  const int32_t wait = v[1];
  // A negative wait cancels a running countdown and leaves the rectangle as it is.
  if (wait < 0) {
    o->WaitCount = 0;
    return;
  }
  // While a countdown runs, the rectangle arguments are ignored. With a wait of 3 the first run
  // sets the rectangle and waits, the next two leave 2 and 1 and wait, and the fourth reaches 0
  // and lets the script go on.
  if (o->WaitCount != 0) {
    o->WaitCount = WrapSub(o->WaitCount, 1);
    if (o->WaitCount != 0) e.script.CmdStatus |= CmdStWait;
    return;
  }
  o->WaitCount = wait;
  SetSrc(*o, v[2], v[3], v[4], v[5]);
  e.script.CmdStatus |= CmdStWait;
}

void CmdCSrcAC(Engine& e, const char* a) {
  int32_t v[8] = {};
  if (!ReadArgs(e, a, v)) return;
  Obj* o = ObjGet(e, v[0]);
  if (!o) return;
  const int32_t wait = v[1];
  if (wait < 0) {
    o->WaitCount = 0;
    return;
  }
  if (o->WaitCount != 0) {
    o->WaitCount = WrapSub(o->WaitCount, 1);
    if (o->WaitCount > 0) e.script.CmdStatus |= CmdStWait;
    return;
  }
  const int32_t f[6] = {v[2], v[3], v[4], v[5], v[6], v[7]};
  SetSrcC(*o, f);
  // A wait of 0 applies the fields and goes straight on, where CSrcA raises CmdStWait whatever the
  // value.
  if (wait > 0) {
    o->WaitCount = wait;
    e.script.CmdStatus |= CmdStWait;
  }
}

void CmdCReduct(Engine& e, const char* a) {
  int32_t v[2] = {};
  if (!ReadArgs(e, a, v)) return;
  if (Obj* o = ObjGet(e, v[0])) {
    // Zoom is a 16.16 factor, as ObjPixelAtMouse uses it: 65536 is normal size, and 32768 shows a
    // source 100 pixels wide as 50.
    o->ZoomX = o->ZoomY = v[1];
    o->Dirty = 1;
  }
}

void CmdCReductXY(Engine& e, const char* a) {
  int32_t v[3] = {};
  if (!ReadArgs(e, a, v)) return;
  if (Obj* o = ObjGet(e, v[0])) {
    o->ZoomX = v[1];
    o->ZoomY = v[2];
    o->Dirty = 1;
  }
}

void CmdCTone(Engine& e, const char* a) {
  int32_t v[2] = {};
  if (!ReadArgs(e, a, v)) return;
  Obj* o = ObjGet(e, v[0]);
  if (!o) return;
  // One number covers two ramps: up to 255 it is the tone towards colour 0, above that the tone
  // runs back down towards white. So 256 gives tone 255 with white, 300 gives 211, and 511 gives
  // 0.
  if (v[1] <= 255) {
    o->Tone = v[1];
    o->ToneColour = 0;
  } else {
    o->Tone = WrapSub(511, v[1]);
    o->ToneColour = 0x00FFFFFF;
  }
  o->Dirty = 1;
}

void CmdCToneC(Engine& e, const char* a) {
  int32_t v[3] = {};
  if (!ReadArgs(e, a, v)) return;
  if (Obj* o = ObjGet(e, v[0])) {
    // The script passes the colour first and the tone second.
    o->Tone = v[2];
    o->ToneColour = static_cast<uint32_t>(v[1]);
    o->Dirty = 1;
  }
}

void CmdCAlpha(Engine& e, const char* a) {
  int32_t v[2] = {};
  if (!ReadArgs(e, a, v)) return;
  if (Obj* o = ObjGet(e, v[0])) {
    o->Alpha = v[1];
    o->AlphaMode = 1;
    o->Dirty = 1;
  }
}

void CmdCAlphaM(Engine& e, const char* a) {
  int32_t v[3] = {};
  if (!ReadArgs(e, a, v)) return;
  Obj* o = ObjGet(e, v[0]);
  if (!o) return;
  // A mode outside 1-3 resets the blend to alpha 256 and mode 0, the alpha argument being ignored.
  if (v[2] >= 1 && v[2] <= 3) {
    o->Alpha = v[1];
    o->AlphaMode = v[2];
  } else {
    o->Alpha = 256;
    o->AlphaMode = 0;
  }
  o->Dirty = 1;
}

void CmdCCKey(Engine& e, const char* a) {
  int32_t v[2] = {};
  if (!ReadArgs(e, a, v)) return;
  // ObjPixelAtMouse subtracts this key from the pixel it reads, so a change also alters what
  // MChkChr answers: a pixel equal to the key gives 0.
  if (Obj* o = ObjGet(e, v[0])) o->ColourKey = static_cast<uint32_t>(v[1]);
}

// --- kind, clip, effects, cells ---------------------------------------------------

void CmdCClip(Engine& e, const char* a) {
  int32_t v[5] = {};
  if (!ReadArgs(e, a, v)) return;
  ObjClipRectSet(e, v[0], display::Rect{v[1], v[2], v[3], v[4]});
}

void CmdCOvl(Engine& e, const char* a) {
  int32_t v[3] = {};
  if (!ReadArgs(e, a, v)) return;
  Obj* o = ObjGet(e, v[0]);
  if (!o) return;
  // The script's numbers are not the stored kinds: 0, 1 and 2 become 0, 2 and 3. Only kind 3 takes
  // a leader, and an unknown number changes nothing.
  switch (v[1]) {
    case 0: o->Kind = 0; break;
    case 1: o->Kind = 2; break;
    case 2:
      o->Kind = 3;
      o->Leader = v[2];
      break;
    default: break;
  }
}

// Effect modes run from 0 up; -1 removes the effect. Modes below -32 would
// name slots before the dispatch array and are refused.
constexpr int32_t kExtModeMin = -32;

void CmdCExtDraw(Engine& e, const char* a) {
  int32_t v[2] = {};
  if (!ReadArgs(e, a, v)) return;
  const int32_t mode = v[1];
  if (mode < kExtModeMin) return;
  Obj* o = ObjGet(e, v[0]);
  if (!o) {
    if (mode == -1) ExtPrmPurge(e);
    return;
  }
  if (mode != -1) {
    o->ExtPrmRec = display::ExtPrmAlloc(e, static_cast<uint32_t>(v[0]));
    // The mode is stored one higher, so that 0 in the record can mean "no effect": script mode 0
    // becomes 1, and -32 becomes -31.
    o->ExtMode = Wrap(mode, 1);
  } else {
    display::ExtPrmFree(e, o->ExtPrmRec);
    // The record number is cleared along with the release, otherwise a later CExtPrm would reach a
    // record this object no longer owns.
    o->ExtPrmRec = 0;
    o->ExtMode = 0;
  }
  o->Dirty = 1;
}

void CmdCExtPrm(Engine& e, const char* a) {
  int32_t v[4] = {};
  if (!ReadArgs(e, a, v)) return;
  Obj* o = ObjGet(e, v[0]);
  if (!o) return;
  const int32_t k = v[1], value = v[2], op = v[3];
  // Operation 255 reads instead of writing: the third argument is then the number of the register
  // that receives value k.
  if (op != 255) {
    display::ExtPrmCalc(e, o->ExtPrmRec, k, value, op);
    o->Dirty = 1;
    return;
  }
  const display::ExtPrm* r = display::ExtPrmGet(e, o->ExtPrmRec);
  if (!r || k < 0 || k >= display::kExtPrmValues) return;
  script::RegSet(e, value, r->Value[k]);
}

void CmdCCell(Engine& e, const char* a) {
  // An omitted third argument reads -1, the same value CCellA passes to ObjSetCell.
  int32_t v[3] = {0, 0, -1};
  if (!ReadArgs(e, a, v)) return;
  ObjSetCell(e, v[0], v[1], v[2]);
}

void CmdCCellA(Engine& e, const char* a) {
  int32_t v[3] = {};
  if (!ReadArgs(e, a, v)) return;
  Obj* o = ObjGet(e, v[0]);
  if (!o) return;
  if (o->WaitCount != 0) {
    o->WaitCount = WrapSub(o->WaitCount, 1);
    if (o->WaitCount != 0) e.script.CmdStatus |= CmdStWait;
    return;
  }
  // Here the wait is the third argument, after the cell. A wait of 0 sets the cell and lets the
  // script go on at once.
  o->WaitCount = v[2];
  ObjSetCell(e, v[0], v[1], -1);
  if (o->WaitCount != 0) e.script.CmdStatus |= CmdStWait;
}

// --- copies, erasing, drawing ----------------------------------------------------

// No replay guard: a replayed page must rebuild the same objects.
void CmdCCopy(Engine& e, const char* a) {
  int32_t dst = 0, src = 0;
  a = ArgNum(e, a, dst);
  ArgNum(e, a, src);
  Obj* d = ObjGet(e, dst);
  Obj* s = ObjGet(e, src);
  if (!d || !s || d == s) return;
  int32_t words[kCopyRegs];
  CopyWordsOut(*s, words);
  int32_t w[56];
  // The destination's whole record is taken out, patched and put back, so its visibility, effect,
  // clip and running script survive the copy.
  ObjWords(*d, w);
  std::memcpy(w, words, 15 * 4);
  std::memcpy(w + 22, words + 15, 9 * 4);
  std::memcpy(d, w, sizeof w);
}

void CmdCCopyReg(Engine& e, const char* a) {
  int32_t reg = 0, obj = 0;
  a = ArgNum(e, a, reg);
  ArgNum(e, a, obj);
  Obj* o = ObjGet(e, obj);
  // The copy fills 24 registers in a row, so the last allowed start is kNumRegCount - 24; a higher
  // one is refused whole rather than written in part.
  if (!o || reg < 0 || reg > script::kNumRegCount - kCopyRegs) return;
  int32_t words[kCopyRegs];
  CopyWordsOut(*o, words);
  for (int i = 0; i < kCopyRegs; ++i) script::RegSet(e, reg + i, words[i]);
}

void CmdCErase(Engine& e, const char* a) {
  int32_t v[1] = {};
  if (!ReadArgs(e, a, v)) return;
  const int32_t obj = v[0];
  const int self = e.script.CurContextIndex;
  if (obj >= 0) {
    // The main context is never erased by a command: it is the record the
    // executor runs on.
    if (obj >= kMainContextId) return;
    ObjFree(e, obj);
  } else {
    // Any negative number erases every script object, 0-1499, the running thread's own included.
    for (int id = 0; id < kMainContextId; ++id) ObjFree(e, id);
  }
  if (RunningIsThread(e) && (obj < 0 || obj == self)) e.script.CmdStatus |= CmdStGone;
}

void CmdCRedraw(Engine& e, const char* a) {
  int32_t v[1] = {};
  ReadArgs(e, a, v);
}

void CmdCAdjMsg(Engine& e, const char* a) {
  int32_t v[3] = {};
  if (!ReadArgs(e, a, v)) return;
  Obj* o = ObjGet(e, v[0]);
  if (!o) return;
  const int32_t f = MsgSmoothOn(e) ? 1 : 2;
  // Scales the distance from the given origin, not the coordinate itself: with origin 100 and
  // smoothing off, SrcX 110 becomes 120. With smoothing on the factor is 1 and the position stays,
  // while width and height double in both cases.
  o->SrcX = Wrap(WrapMul(WrapSub(o->SrcX, v[1]), f), v[1]);
  o->SrcY = Wrap(WrapMul(WrapSub(o->SrcY, v[2]), f), v[2]);
  o->SrcW = WrapMul(o->SrcW, 2);
  o->SrcH = WrapMul(o->SrcH, 2);
}

void CmdWrite(Engine& e, const char* a) {
  int32_t v[2] = {};
  if (!ReadArgs(e, a, v)) return;
  // The stamp goes into the surface named, 1002 included: the cursor frame
  // 1003 is composed anew every frame and would lose it.
  if (!ScriptObj(e, v[1])) return;
  ObjDraw(e, v[0], v[1], nullptr);
}

}  // namespace

int ObjShowGroupAll(Engine& e, int32_t which, uint32_t mask, int32_t show, int32_t push) {
  for (int id = 0; id < kLayerMax; ++id) {
    Obj* o = ObjGet(e, id);
    if (!o) continue;
    if (which == 0 && !(o->InvalGroups & mask)) continue;
    if (which == 1 && !(o->RedrawGroups & mask)) continue;
    int32_t now;
    if (show > 0) {
      now = 1;
    } else if (show == 0) {
      now = 0;
    } else if (o->ShowDepth > 0) {
      --o->ShowDepth;
      // The depth is part of the saved record and may exceed the three places, so the index is
      // held at 2.
      now = o->ShowStack[o->ShowDepth < 3 ? o->ShowDepth : 2];
    } else {
      now = o->Show;
    }
    // The push comes after the pop, so a pop with push swaps: with 1 saved and Show 0, the object
    // is shown and 0 takes the freed place. A fourth nested push is dropped without notice.
    if (push != 0 && o->ShowDepth >= 0 && o->ShowDepth < 3) {
      o->ShowStack[o->ShowDepth] = o->Show;
      ++o->ShowDepth;
    }
    if (o->Show != now) {
      o->Show = now;
      o->Dirty = 1;
    }
  }
  return 1;
}

int ObjClipRectSet(Engine& e, int obj, const display::Rect& rect) {
  Obj* o = ObjGet(e, obj);
  if (!o) return -1;
  State& s = e.sprite;
  int index = -1;
  // An equal rectangle is reused, so several objects can share one index; an entry must therefore
  // not be edited in place for the sake of one object.
  for (int i = 0; i < s.ObjClipCount && i < kClipRectCount; ++i) {
    const display::Rect& r = s.ObjClipRects[i];
    if (r.left == rect.left && r.top == rect.top && r.right == rect.right && r.bottom == rect.bottom) {
      index = i;
      break;
    }
  }
  if (index < 0) {
    if (s.ObjClipCount >= kClipRectCount) return -1;
    index = s.ObjClipCount++;
    s.ObjClipRects[index] = rect;
  }
  o->ClipIndex = index;
  return index;
}

std::span<const script::CmdEntry> ObjectCommands() {
  // The table is static because the returned span only points at it and must stay valid after the
  // call.
  static const script::CmdEntry kTable[] = {
      {"CMake", CmdCMake},       {"CMakeZ", CmdCMakeZ},     {"ChangeZ", CmdChangeZ},   {"CUpdate", CmdCUpdate},
      {"CShow", CmdCShow},       {"CShowGroup", CmdCShowGroup}, {"CPos", CmdCPos},     {"CPosZ", CmdCPosZ},
      {"CDrawSurf", CmdCDrawSurf}, {"CGroup", CmdCGroup},   {"CSurf", CmdCSurf},       {"CSrc", CmdCSrc},
      {"CReduct", CmdCReduct},   {"CTone", CmdCTone},       {"CMove", CmdCMove},       {"CAlpha", CmdCAlpha},
      {"CCKey", CmdCCKey},       {"CRedraw", CmdCRedraw},   {"CErase", CmdCErase},     {"CReductXY", CmdCReductXY},
      {"CSrcA", CmdCSrcA},       {"CToneC", CmdCToneC},     {"CAlphaM", CmdCAlphaM},   {"CSrcC", CmdCSrcC},
      {"CSrcAC", CmdCSrcAC},     {"CClip", CmdCClip},       {"CExtDraw", CmdCExtDraw}, {"CExtPrm", CmdCExtPrm},
      {"COvl", CmdCOvl},         {"CCell", CmdCCell},       {"CCellA", CmdCCellA},     {"CCopy", CmdCCopy},
      {"CCopyReg", CmdCCopyReg}, {"CAdjMsg", CmdCAdjMsg},   {"Write", CmdWrite},
  };
  return kTable;
}

}  // namespace tavo::sprite
