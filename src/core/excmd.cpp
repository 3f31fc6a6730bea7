/*
 * Runs a short queue of window commands and the system windows they open and close. Scripts fill a
 * window's rows and queue words through ExCmdCtrl, which goes through ExCmdQueueOp like the code
 * here. Once per logic frame ExCmdFrame works the queue first and then the open windows, so a
 * choice made in a window is queued for the next frame. A queue word holds its code in bits 0-7
 * and its tag, normally a window number, in bits 8-15. Opening a window saves cursor, overlay and
 * message state in its header, and closing puts it back.
 */
#include "core/excmd.h"

#include <cstdint>
#include <cstring>

#include "display/ext_prm.h"
#include "engine.h"
#include "sound/voices.h"
#include "input/cursor.h"
#include "input/input.h"
#include "input/key_commands.h"
#include "movie/movie.h"
#include "saves/global_data.h"
#include "saves/save_files.h"
#include "script/args.h"
#include "script/executor.h"
#include "script/registers.h"
#include "sound/pcm.h"
#include "sprite/objects.h"

namespace tavo::core {

namespace {

// Words in a row; the same number also bounds the row index in ops 1 and 2.
constexpr int kRowWords = 16;
constexpr int kMaxCells = 4;
constexpr int kGblValSysVoiceSel = 43;

// Look-row offsets.
enum : int {
  LkSurf = 0,
  // A negative value means no mask: the picture is then drawn with a colour key.
  LkMask = 1,
  LkObj = 2,
  LkSrcX = 3,
  LkSrcY,
  LkSrcW,
  LkSrcH,
  LkAnchorX,
  LkAnchorY,
  // Position and clamping are taken from the base row only; cells are placed at the base's final
  // position and shifted by their own anchors.
  LkPosX = 9,
  LkPosY = 10,
  LkPriority = 11,
};

// Header words.
enum : int {
  HdFlags = 0,
  HdCount = 1,
  HdRefCell = 2,
  // Zero in a voice word means that no voice is played.
  HdOpenVoice = 3,
  HdCancelResult = 4,
  HdCancelVoice = 5,
  // Cell 0 uses words 6 and 7, cell 3 words 12 and 13, so four cells fill the space exactly up to
  // word 14.
  HdCellResult = 6,  // + 2c; the voice follows it
  HdCurHide = 14,
  HdLastResult = 15,
};

// Does no range check, so callers must have tested w against kExCmdWindows.
uint32_t* Window(Engine& e, int w) { return &e.core.ExCmdTable[w * kExCmdWindowWords]; }
const uint32_t* Row(const uint32_t* win, int row) { return win + row * kRowWords; }
int32_t Word(const uint32_t* row, int i) { return static_cast<int32_t>(row[i]); }

// The object a look row names, or -1 outside the scripts' ids 0-1499: a row
// naming the main context must neither replace nor free the record the
// executor runs on.
int LookObj(const uint32_t* look) {
  const int32_t id = Word(look, LkObj);
  return id >= 0 && id < sprite::kMainContextId ? id : -1;
}

// Cells in use; a count above four is read as four, so no cell row can lie
// outside its window.
int CellCount(const uint32_t* win) {
  const int32_t n = Word(win, HdCount);
  return n < 0 ? 0 : n > kMaxCells ? kMaxCells : n;
}
// The reference cell, or -1 when the header names none of the four cells.
int RefCell(const uint32_t* win) {
  const int32_t r = Word(win, HdRefCell);
  return r >= 0 && r < kMaxCells ? r : -1;
}
// Row 0 is the header and row 1 the base picture; the cells follow in pairs, so cell 0 has rows 2
// and 3 and cell 3 has rows 8 and 9.
const uint32_t* NormalRow(const uint32_t* win, int c) { return Row(win, 2 + 2 * c); }
const uint32_t* HoverRow(const uint32_t* win, int c) { return Row(win, 3 + 2 * c); }

// Row words come from scripts and can hold any 32-bit value; plain signed addition could overflow,
// which C++ leaves undefined.
int32_t Add(int32_t a, int32_t b) { return WrapAdd(a, b); }
int32_t Sub(int32_t a, int32_t b) { return WrapSub(a, b); }

// --- queue ---------------------------------------------------------------

int Matches(const Engine& e, int32_t tag, int* idx) {
  // Positions are stored in queue order and idx needs room for the whole queue, since a negative
  // tag matches every entry. A word 0x0302 has tag 3.
  int k = 0;
  for (int i = 0; i < e.core.ExCmdCount; ++i)
    if (tag < 0 || static_cast<int32_t>((e.core.ExCmdQueue[i] >> 8) & 0xFF) == tag) idx[k++] = i;
  return k;
}

void InsertAt(Engine& e, int pos, uint32_t word) {
  State& c = e.core;
  if (pos >= kExCmdQueueSize) return;  // behind the sixteenth: dropped
  // In a full queue the shift starts at the last slot, so the entry there is overwritten and lost
  // while the new one gets its place.
  const int last = c.ExCmdCount < kExCmdQueueSize ? c.ExCmdCount : kExCmdQueueSize - 1;
  for (int i = last; i > pos; --i) c.ExCmdQueue[i] = c.ExCmdQueue[i - 1];
  c.ExCmdQueue[pos] = word;
  if (c.ExCmdCount < kExCmdQueueSize) ++c.ExCmdCount;
}

// Needs a pos below the count. The order of the remaining entries is kept and the freed slot is
// zeroed.
void RemoveAt(Engine& e, int pos) {
  State& c = e.core;
  for (int i = pos; i + 1 < c.ExCmdCount; ++i) c.ExCmdQueue[i] = c.ExCmdQueue[i + 1];
  --c.ExCmdCount;
  c.ExCmdQueue[c.ExCmdCount] = 0;
}

// The place ops 19-21 act on: the n-th match (the first for n < 0); with no
// such match and n >= the count, right behind the last match; else -1.
// `result` gets what the op answers.
int OpPlace(const Engine& e, int32_t tag, int32_t n, int32_t& result) {
  int idx[kExCmdQueueSize];
  const int k = Matches(e, tag, idx);
  if (n < 0 && k > 0) {
    result = 0;
    return idx[0];
  }
  if (n >= 0 && n < k) {
    result = n;
    return idx[n];
  }
  // No n-th match: the answer is the number of matches, even when the place behind the last one is
  // returned. An n from k up to the queue's count gives -1, which op 19 turns into an append.
  result = k;
  if (n >= e.core.ExCmdCount && k > 0) return idx[k - 1] + 1;
  return -1;
}

// --- windows ---------------------------------------------------------------

// Steps 1-2 of building a picture object from a look row.
void ApplyLook(Engine& e, sprite::Obj& o, int id, const uint32_t* look) {
  o.InvalGroups = o.RedrawGroups = 0xFFFFFFFFu;
  o.SrcSurf = Word(look, LkSurf);
  o.SrcX = Word(look, LkSrcX);
  o.SrcY = Word(look, LkSrcY);
  o.SrcW = Word(look, LkSrcW);
  o.SrcH = Word(look, LkSrcH);
  o.AnchorX = Word(look, LkAnchorX);
  o.AnchorY = Word(look, LkAnchorY);
  const int32_t mask = Word(look, LkMask);
  // The normal row decides the mode for as long as the window is open: HandleWindow updates the
  // mask only in mode 3, so a hover row cannot add one to a cell that opened without it.
  if (mask >= 0) {
    o.ExtMode = 3;
    o.ExtPrmRec = display::ExtPrmAlloc(e, static_cast<uint32_t>(id));
    display::ExtPrmCalc(e, o.ExtPrmRec, 0, mask, 0);
    display::ExtPrmCalc(e, o.ExtPrmRec, 1, 1, 0);
    for (int k = 2; k <= 4; ++k) display::ExtPrmCalc(e, o.ExtPrmRec, k, 0, 0);
  } else {
    o.ExtMode = 0;
    o.ColourKey = 0x00FF00;
  }
}

// The pointer goes to the centre of cell r, measured from the window's last
// cell object (the base object when the window has no cells).
void PointerToCell(Engine& e, const uint32_t* win, int r) {
  // RefCell may hand in -1, which leaves the pointer alone. All cells share one position, so any
  // cell's object can stand for the window. With position 400, anchor 100 and width 60 the pointer
  // goes to 400 - 100 + 30 = 330.
  if (r < 0 || r >= kMaxCells) return;
  const int count = CellCount(win);
  const int id = LookObj(count > 0 ? NormalRow(win, count - 1) : Row(win, 1));
  const sprite::Obj* o = sprite::ObjGet(e, id);
  if (!o) return;
  const uint32_t* look = NormalRow(win, r);
  input::SetMousePos(e, Add(Sub(o->PosX, Word(look, LkAnchorX)), Word(look, LkSrcW) / 2),
                     Add(Sub(o->PosY, Word(look, LkAnchorY)), Word(look, LkSrcH) / 2));
}

// Must not run on a window that is already open, which ExCmdFrame checks: a second opening would
// save the forced cursor, the switched-off overlay and the hide bit as the state to restore.
void OpenWindow(Engine& e, int w) {
  uint32_t* win = Window(e, w);
  const uint32_t* base = Row(win, 1);
  const int baseId = LookObj(base);
  const int32_t anchorX = Word(base, LkAnchorX), anchorY = Word(base, LkAnchorY);
  const int32_t srcW = Word(base, LkSrcW), srcH = Word(base, LkSrcH);
  int32_t x = Word(base, LkPosX), y = Word(base, LkPosY);
  const int ref = RefCell(win);
  if ((win[HdFlags] & ExwNearPointer) && ref >= 0) {
    const uint32_t* r = NormalRow(win, ref);
    int px = 0, py = 0;
    input::PointerPos(e, px, py);
    x = Sub(Sub(Add(px, Word(r, LkAnchorX)), Word(r, LkSrcW) / 2), anchorX);
    y = Sub(Sub(Add(py, Word(r, LkAnchorY)), Word(r, LkSrcH) / 2), anchorY);
  }
  // Keep the base inside the screen; 64-bit sums so far-off values cannot wrap.
  const int64_t ax = anchorX, ay = anchorY;
  // The left and top edges are tested first, the right and bottom last, so the latter win for a
  // base larger than the screen. With anchor 0 and width 300, x = 600 would end at 900 and becomes
  // 500; with width 900 x becomes -100.
  if (int64_t{x} - ax < 0) x = anchorX;
  if (int64_t{y} - ay < 0) y = anchorY;
  if (int64_t{x} - ax + srcW >= 800) x = Add(Sub(anchorX, srcW), 800);
  if (int64_t{y} - ay + srcH >= 600) y = Add(Sub(anchorY, srcH), 600);

  // A look row naming no valid object builds nothing; the rest still opens,
  // so that closing puts back what opening saved.
  if (sprite::Obj* o = sprite::ObjAlloc(e, baseId)) {
    ApplyLook(e, *o, baseId, base);
    o->PosX = x;
    o->PosY = y;
    o->Priority = Word(base, LkPriority);
    o->Show = 1;
    o->Dirty = 1;
  }
  const int count = CellCount(win);
  for (int c = 0; c < count; ++c) {
    const uint32_t* look = NormalRow(win, c);
    const int id = LookObj(look);
    sprite::Obj* o = sprite::ObjAlloc(e, id);
    if (!o) continue;
    ApplyLook(e, *o, id, look);
    o->PosX = x;
    o->PosY = y;
    o->Priority = Word(look, LkPriority);
    o->Show = 1;
    o->Dirty = 1;
  }
  // Each push here is matched by the MoviePop in CloseWindow.
  movie::MoviePush(e);  // movies pause while a system window is open
  win[HdFlags] = (win[HdFlags] & ~ExwForcedWas) | (e.input.Cursor.Forced ? ExwForcedWas : 0u);
  e.input.Cursor.Forced = 1;
  input::CursorUpdate(e, 1);
  int32_t& curHide = e.text.MsgHideState[text::HideCurHide];
  win[HdCurHide] = static_cast<uint32_t>(curHide);
  curHide = static_cast<int32_t>(static_cast<uint32_t>(curHide) | 0x8000u);  // the message text waits
  // Has to follow the building of the cells, because the target is measured from the last cell's
  // object.
  if (win[HdFlags] & ExwPointerToRef) PointerToCell(e, win, ref);
  win[HdFlags] = (win[HdFlags] & ~ExwOverlayWas) | (e.sprite.OverlayOff ? ExwOverlayWas : 0u);
  e.sprite.OverlayOff = 1;
  e.sprite.ForceRedraw = 1;
  if (win[HdOpenVoice]) ExCmdPlaySysVoice(e, Word(win, HdOpenVoice));
  win[HdFlags] |= ExwOpen;
}

// Finds the objects through the rows as they stand now, so the object ids and the cell count must
// not change between opening and closing, or other objects are freed than were built.
void CloseWindow(Engine& e, int w) {
  uint32_t* win = Window(e, w);
  sprite::ObjFree(e, LookObj(Row(win, 1)));
  const int count = CellCount(win);
  for (int c = 0; c < count; ++c) sprite::ObjFree(e, LookObj(NormalRow(win, c)));
  movie::MoviePop(e);
  e.input.Cursor.Forced = (win[HdFlags] & ExwForcedWas) ? 1 : 0;
  input::CursorUpdate(e, 1);
  e.text.MsgHideState[text::HideCurHide] = Word(win, HdCurHide);
  e.sprite.OverlayOff = (win[HdFlags] & ExwOverlayWas) ? 1 : 0;
  e.sprite.ForceRedraw = 1;
  win[HdFlags] &= ~ExwOpen;
}

// Queues the closing of every open window numbered t-15 in front of the
// second entry of tag t (the first is the one being worked).
void CloseFrom(Engine& e, int t) {
  // Counting down puts each new entry behind the one before, so the highest window closes first.
  // With windows 1 to 3 open, t = 1 and nothing else queued, the queue becomes the current entry,
  // then 3, 2, 1. Windows opened in rising order thus restore their saved states in reverse. A tag
  // above the last window closes nothing.
  for (int w = kExCmdWindows - 1; w >= t; --w) {
    if (!(Window(e, w)[HdFlags] & ExwOpen)) continue;
    const uint32_t entry = static_cast<uint32_t>(w) << 8 | ExCmdClose;
    ExCmdQueueOp(e, 19, t, 1, &entry);
  }
}

// Place 0 puts the word in front of entries already waiting for this window, or at the end of the
// queue when there are none. The word carries its own tag, which may name another window.
void Queue(Engine& e, int w, uint32_t word) { ExCmdQueueOp(e, 19, w, 0, &word); }

// Bit 0 of acc means that a lower window keeps the pointer from this one, bit 1 that a lower
// window hides it. Both come from the windows handled earlier in the same frame.
void HandleWindow(Engine& e, int w, uint32_t acc, uint32_t& result) {
  uint32_t* win = Window(e, w);
  const int count = CellCount(win);
  const int baseId = LookObj(Row(win, 1));
  int ids[kMaxCells];
  for (int c = 0; c < kMaxCells; ++c) ids[c] = c < count ? LookObj(NormalRow(win, c)) : -1;

  // Set again every frame, so a window hidden by a lower one reappears once that one closes.
  const int32_t show = (acc & 2) ? 0 : 1;
  if (sprite::Obj* o = sprite::ObjGet(e, baseId)) o->Show = show, o->Dirty = 1;
  for (int c = 0; c < count; ++c)
    if (sprite::Obj* o = sprite::ObjGet(e, ids[c])) o->Show = show, o->Dirty = 1;

  const uint32_t prev = win[HdFlags] & ExwHoverMask;
  win[HdFlags] &= ~ExwHoverMask;
  int px = 0, py = 0;
  input::PointerPos(e, px, py);
  for (int c = 0; c < count; ++c) {
    sprite::Obj* o = sprite::ObjGet(e, ids[c]);
    if (!o) continue;  // freed by a script while the window is open
    const int64_t left = int64_t{o->PosX} - o->AnchorX, top = int64_t{o->PosY} - o->AnchorY;
    // The test uses the rectangle left by the last frame, before the look is swapped below; a
    // hover row of another size counts from the next frame on. The right and bottom edges are
    // outside: position 400, anchor 100 and width 60 cover 300 to 359.
    const bool under = !(acc & 1) && px >= left && px < left + o->SrcW && py >= top && py < top + o->SrcH;
    const uint32_t* look = under ? HoverRow(win, c) : NormalRow(win, c);
    o->SrcSurf = Word(look, LkSurf);
    o->SrcX = Word(look, LkSrcX);
    o->SrcY = Word(look, LkSrcY);
    o->SrcW = Word(look, LkSrcW);
    o->SrcH = Word(look, LkSrcH);
    o->AnchorX = Word(look, LkAnchorX);
    o->AnchorY = Word(look, LkAnchorY);
    if (o->ExtMode == 3) display::ExtPrmCalc(e, o->ExtPrmRec, 0, Word(look, LkMask), 0);
    if (under) win[HdFlags] |= 1u << c;
    o->Dirty = 1;
  }

  const uint32_t hover = win[HdFlags] & ExwHoverMask;
  // Where cells overlap, each one under the pointer gets its hover look, but the lowest-numbered
  // one takes the click.
  int cur = -1;
  for (int c = 0; c < count && cur < 0; ++c)
    if (hover & (1u << c)) cur = c;
  const uint32_t released = e.input.KeyMasks.Current[input::KmReleased];
  const uint32_t repeat = e.input.KeyMasks.Current[input::KmRepeatA];
  if (released & (1u << 4)) {
    if (cur >= 0) {
      if (win[HdFlags] & ExwSoundOk) sound::PcmPlayFile(e, "SEok", 30, -1, -1, 100, 100);
      const int32_t voice = Word(win, HdCellResult + 2 * cur + 1);
      if (voice) ExCmdPlaySysVoice(e, voice);
      // The queue was already worked this frame, so the chosen word takes effect in the next one.
      // The copy in the header lets a script read the choice with op 2.
      const uint32_t word = win[HdCellResult + 2 * cur];
      Queue(e, w, word);
      win[HdLastResult] = word;
    }
  } else if (released & (1u << 5)) {
    if (win[HdFlags] & ExwSoundCancel) sound::PcmPlayFile(e, "SEcancel", 30, -1, -1, 100, 100);
    if (win[HdCancelVoice]) ExCmdPlaySysVoice(e, Word(win, HdCancelVoice));
    const uint32_t word = win[HdCancelResult];
    Queue(e, w, word);
    win[HdLastResult] = word;
  } else if (repeat & 0x40000005u) {  // left, up, wheel up
    // Adding count - 1 steps back without going negative: of three cells, 0 leads to 2. A hovered
    // cell implies a count of at least 1, so the modulo cannot divide by zero. With no cell
    // hovered the pointer goes to the reference cell.
    PointerToCell(e, win, cur >= 0 ? (cur + count - 1) % count : RefCell(win));
  } else if (repeat & 0x8000000Au) {  // right, down, wheel down
    PointerToCell(e, win, cur >= 0 ? (cur + 1) % count : RefCell(win));
  }

  const uint32_t now = win[HdFlags] & ExwHoverMask;
  // Plays on entering a cell or changing cells, not on leaving them all. A move by key is heard
  // one frame later, when the hit test sees the new pointer position.
  if ((win[HdFlags] & ExwSoundMove) && now != prev && now != 0)
    sound::PcmPlayLoaded(e, "SEcmove", 31, -1, -1, 100, 100);
  if (win[HdFlags] & ExwPauseScripts) result |= 1;
}

// --- the script command ------------------------------------------------------

void CmdExCmdCtrl(Engine& e, const char* a) {
  // Each op has its own argument list, so op is read before the rest. An argument that is absent
  // from the list keeps its zero.
  int32_t reg = -1, op = -1;
  a = script::Calc(e, a, reg);
  a = script::Calc(e, a, op);
  int32_t x = 0, y = 0, z = 0;
  uint32_t data[kRowWords] = {};
  switch (op) {
    case 1:
      a = script::Calc(e, a, x);
      a = script::Calc(e, a, y);
      for (uint32_t& v : data) {
        int32_t n = 0;
        a = script::Calc(e, a, n);
        v = static_cast<uint32_t>(n);
      }
      break;
    case 2:
    case 19:
    case 20:
      a = script::Calc(e, a, x);
      a = script::Calc(e, a, y);
      a = script::Calc(e, a, z);
      // The third argument travels in data[0]: for op 2 it is the index of the word to read, for
      // ops 19 and 20 the queue word.
      data[0] = static_cast<uint32_t>(z);
      break;
    case 16:
    case 17:
      a = script::Calc(e, a, x);
      break;
    case 18:
    case 21:
      a = script::Calc(e, a, x);
      a = script::Calc(e, a, y);
      break;
    default:
      break;
  }
  // Comes after all arguments have been evaluated; when it answers true, no queue op runs and no
  // result is stored.
  if (script::ReplayGuard(e)) return;
  int32_t result = 0;
  switch (op) {
    case 0:
    case 255:
      result = ExCmdQueueOp(e, op, 0, 0, nullptr);
      break;
    case 1:
    case 2:
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      result = ExCmdQueueOp(e, op, x, y, data);
      break;
    default:
      break;
  }
  // A register number out of range drops the answer. An unknown op still stores 0.
  if (reg >= 0 && reg < script::kNumRegCount) script::RegSet(e, reg, result);
}

}  // namespace

int32_t ExCmdQueueOp(Engine& e, int32_t op, int32_t a, int32_t b, const uint32_t* data) {
  State& c = e.core;
  switch (op) {
    case 0:
      c.ExCmdCount = 0;
      std::memset(c.ExCmdQueue, 0, sizeof c.ExCmdQueue);
      std::memset(c.ExCmdTable, 0, sizeof c.ExCmdTable);
      return 0;
    case 1:
    case 2: {
      // Window and row outside 0-15, and a word outside the row, are refused.
      if (!data || a < 0 || a >= kExCmdWindows || b < 0 || b >= kRowWords) return 0;
      uint32_t* row = Window(e, a) + b * kRowWords;
      if (op == 1) {
        // Replaces the whole row. For row 0 that includes the open bit and the saved state kept in
        // the header.
        std::memcpy(row, data, sizeof(uint32_t) * kRowWords);
        return 0;
      }
      // As an unsigned number a negative index is huge, so one comparison refuses both ends.
      const uint32_t i = data[0];
      return i < static_cast<uint32_t>(kRowWords) ? static_cast<int32_t>(row[i]) : 0;
    }
    case 16: {
      // Packs the entries of other tags to the front in their old order and zeroes the tail. A
      // negative tag removes everything.
      int keep = 0;
      for (int i = 0; i < c.ExCmdCount; ++i)
        if (!(a < 0 || static_cast<int32_t>((c.ExCmdQueue[i] >> 8) & 0xFF) == a)) c.ExCmdQueue[keep++] = c.ExCmdQueue[i];
      for (int i = keep; i < c.ExCmdCount; ++i) c.ExCmdQueue[i] = 0;
      c.ExCmdCount = keep;
      return 0;
    }
    case 17: {
      int idx[kExCmdQueueSize];
      return Matches(e, a, idx);
    }
    case 18: {
      int idx[kExCmdQueueSize];
      const int k = Matches(e, a, idx);
      // Answers a queue word when there is one to give: the first match for -1, the b-th, or the
      // last for a b at or above the queue's count. Otherwise the answer is the number of matches.
      if (b == -1 && k > 0) return static_cast<int32_t>(c.ExCmdQueue[idx[0]]);
      if (b >= 0 && b < k) return static_cast<int32_t>(c.ExCmdQueue[idx[b]]);
      if (b >= c.ExCmdCount && k > 0) return static_cast<int32_t>(c.ExCmdQueue[idx[k - 1]]);
      return k;
    }
    case 19:
    case 20:
    case 21: {
      int32_t result = 0;
      int pos = OpPlace(e, a, b, result);
      if (op == 19) {
        // Without a place, op 19 appends, while ops 20 and 21 change nothing. Those two also skip
        // a place right behind the last entry.
        if (pos < 0) pos = c.ExCmdCount;
        if (data) InsertAt(e, pos, data[0]);
      } else if (pos >= 0 && pos < c.ExCmdCount) {
        if (op == 20) {
          if (data) c.ExCmdQueue[pos] = data[0];
        } else {
          RemoveAt(e, pos);
        }
      }
      return result;
    }
    // Op 255 from the script command ends up here and changes nothing.
    default:
      return 0;
  }
}

uint32_t ExCmdFrame(Engine& e) {
  State& c = e.core;
  uint32_t result = 0;
  bool goOn = true;
  while (c.ExCmdCount >= 1 && goOn) {
    // The entry stays at the front while it is worked, because CloseFrom counts it as the first
    // match of its tag and inserts behind it.
    const uint32_t entry = c.ExCmdQueue[0];
    const uint32_t code = entry & 0xFF;
    const int t = static_cast<int>((entry >> 8) & 0xFF);
    const bool window = t < kExCmdWindows;
    switch (code) {
      case ExCmdOpen:
        if (window && !(Window(e, t)[HdFlags] & ExwOpen)) OpenWindow(e, t);
        break;
      case ExCmdClose:
        if (window && (Window(e, t)[HdFlags] & ExwOpen)) CloseWindow(e, t);
        break;
      case ExCmdCloseAll:
        CloseFrom(e, t);
        break;
      case ExCmdQuitVoice:
        // The first word of the last window's row 15 holds the exit voice, which EngineExit plays
        // and waits for.
        c.ExitVoiceId = Window(e, kExCmdWindows - 1)[15 * kRowWords];
        script::RegSet(e, script::RegQuitReq, 1);
        CloseFrom(e, t);
        break;
      case ExCmdQuickSave:
        saves::QSavePrepare(e);
        e.script.RequestWord |= saves::kQuickSaveJumpBit;
        CloseFrom(e, t);
        break;
      case ExCmdQuit:
        script::RegSet(e, script::RegQuitReq, 1);
        CloseFrom(e, t);
        break;
      default:
        break;
    }
    // Read after the entry took effect. The entries behind it wait for the next frame, so a
    // flagged window lets through one of its entries per frame.
    if (window && (Window(e, t)[HdFlags] & ExwStopQueue)) goOn = false;
    ExCmdQueueOp(e, 21, t, 0, nullptr);
  }

  uint32_t acc = 0;
  // Window 0 can be opened and closed but gets no pointer handling. Going upwards lets a window
  // shield or hide only those with higher numbers: a shielding window 2 blocks hovering from
  // window 3 on.
  for (int w = 1; w < kExCmdWindows; ++w) {
    const uint32_t flags = Window(e, w)[HdFlags];
    if (!(flags & ExwInteractive) || !(flags & ExwOpen)) continue;
    HandleWindow(e, w, acc, result);
    if (flags & ExwShieldHigher) acc |= 1;
    if (flags & ExwHideHigher) acc |= 2;
  }
  // Bit 0 makes EngineFrame skip the scripts, the control menus and the particles for this logic
  // frame.
  return result;
}

bool ExCmdWindowDefined(const Engine& e, int w) {
  if (w < 0 || w >= kExCmdWindows) return false;
  const uint32_t* win = &e.core.ExCmdTable[w * kExCmdWindowWords];
  // One non-zero word in any row is enough; a window filled with zeros counts as undefined.
  for (int i = 0; i < kExCmdWindowWords; ++i)
    if (win[i]) return true;
  return false;
}

void ExCmdPlaySysVoice(Engine& e, int32_t id) {
  int32_t selection = saves::GblValueGet(e, kGblValSysVoiceSel);
  // With setting 1 the sign of the id picks the selection: 5 plays as 5 with -1, while -5 plays as
  // 5 with -3, and 0 also takes -3. Any other setting is passed on with the id unchanged.
  if (selection == 1) {
    if (id > 0) {
      selection = -1;
    } else {
      selection = -3;
      id = WrapNeg(id);
    }
  }
  sound::SysVoicePlay(e, 7, id, selection);
}

std::span<const script::CmdEntry> ExCmdCommands() {
  static const script::CmdEntry kTable[] = {{"ExCmdCtrl", CmdExCmdCtrl}};
  return kTable;
}

}  // namespace tavo::core
