/*
 * Keeps the page index and the trail of pages read, and runs a page from its start to its end.
 * BuildPageInfo fills the three index tables, from the PageInfo file or by scanning the scripts,
 * and page lookups, the trail and replays rest on them. IPageStart sets CurPage, adds it to the
 * trail, captures the save block and may call the page hook; IPageEnd then waits, run after run,
 * until skip, auto or a key ends the page. In a replay IPageStart just sets up the text state, and
 * IPageEnd runs on into a continuation page or returns through the frame IMsgDisp pushed.
 */
#include "saves/pages.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "core/frame_pacer.h"
#include "core/shell.h"
#include "engine.h"
#include "files/file_access.h"
#include "saves/catalogue.h"
#include "saves/save_block.h"
#include "saves/global_file.h"
#include "saves/history.h"
#include "script/args.h"
#include "script/data_files.h"
#include "script/executor.h"
#include "script/flow_commands.h"
#include "script/loader.h"
#include "script/registers.h"
#include "base/sjis.h"
#include "sound/voices.h"
#include "sprite/objects.h"
#include "text/message.h"
#include "text/text_draw.h"

namespace tavo::saves {

using script::CmdStJump;
using script::CmdStStop;
using script::CmdStWait;
using script::CmdStYield;

namespace {

constexpr size_t kTableBytes = kPageCount * 4;

// Negative ids become large unsigned values and fail this test too.
bool InIndex(uint32_t page) { return page < static_cast<uint32_t>(kPageCount); }

uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }

const char* RunningPath(const Engine& e) {
  const int slot = e.script.CurScriptSlot;
  return slot >= 0 && slot < script::kScriptSlotCount ? e.script.ScriptSlots[slot].Path : "";
}

// Makes `slot` the running script of the current context at `target`.
void GoTo(Engine& e, int slot, uint32_t target) {
  script::State& s = e.script;
  s.CurScriptSlot = slot;
  s.NextLine = target;
  if (sprite::Obj* ctx = s.CurContext) {
    sjis::CopyCut(ctx->ScriptName, sizeof ctx->ScriptName, s.ScriptSlots[slot].Name);
    ctx->ScriptSlotNo = slot;
  }
  s.CmdStatus |= CmdStJump;
}

void MessageStop(Engine& e, const char* text) {
  core::WinMsgBox(e, text, core::AppTitle(e), platform::MbOk);
  e.script.CmdStatus |= CmdStStop;
}

// --- the page index -------------------------------------------------------------

bool StartsWithNoCase(const char* text, const char* word) {
  for (; *word; ++text, ++word)
    if (sjis::FoldUpper(*text) != sjis::FoldUpper(*word))
      return false;
  return true;
}

// Bytes from 0x80 up can be part of a Shift-JIS character and do not count as blank. The zero byte
// is not blank either, so loops that skip blanks stop at the end of the text.
bool IsBlankByte(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u < 0x80 && std::isspace(u);
}

// Records the IPageStart lines of one loaded script text under its key.
void ScanScript(Engine& e, const char* text, uint32_t size, uint32_t key) {
  State& s = e.saves;
  bool inBlock = false;
  uint32_t p = 0;
  // Moves by whole characters, because the second byte of a Shift-JIS character can equal a brace.
  auto step = [&]() { p += static_cast<uint32_t>(sjis::CharLen(text + p)); };
  while (p < size && text[p]) {
    while (IsBlankByte(text[p])) ++p;
    while (text[p] == ';' || (text[p] == '/' && text[p + 1] == '/')) {
      while (text[p] && text[p] != '\r' && text[p] != '\n') step();
      while (IsBlankByte(text[p])) ++p;
    }
    if (!text[p]) break;
    // Blocks do not nest: the first '}' ends one, and IPageStart lines inside it are not recorded.
    if (inBlock) {
      if (text[p] == '}') {
        inBlock = false;
        ++p;
      } else {
        step();
      }
      // The ';' is taken here, since the next pass would read it as a comment and skip the rest of
      // the line, with any closing brace on it.
      if (text[p] == ';') ++p;
      continue;
    }
    if (text[p] == '{') {
      inBlock = true;
      ++p;
    } else if (StartsWithNoCase(text + p, "#fileend")) {
      return;
    } else if (StartsWithNoCase(text + p, "IPageStart")) {
      // The offset is that of the command word itself, so a replay jumping there runs IPageStart
      // again. An id met twice keeps the later place.
      const uint32_t at = p;
      int32_t page = 0, flags = 0;
      const char* q = script::Calc(e, text + p + 10, page);
      q = script::Calc(e, q, flags);
      // Ids outside the index have no entry to hold them.
      if (InIndex(U(page))) {
        s.PageScript[page] = key;
        s.PageOffset[page] = at;
        s.PageFlags[page] = U(flags);
      }
      p = static_cast<uint32_t>(q - text);
    } else {
      step();
    }
  }
}

bool IsGksName(const char* name) {
  const char* ext = files::GetExtPtr(name);
  return ext > name && ext[-1] == '.' && StartsWithNoCase(ext, "gks") && ext[3] == 0;
}

void RebuildPageInfo(Engine& e) {
  const FileCatalogue& c = e.files.Catalogue;
  for (int i = 0; i < kCatalogueSize; ++i) {
    if (c.Key[i] == 0 || !IsGksName(c.Name[i])) continue;
    char name[kCatalogueNameSize + 1] = {};
    std::memcpy(name, c.Name[i], kCatalogueNameSize);
    char found[260] = {};
    if (!files::PathResolve(e, found, sizeof found, nullptr, name, "Script", files::PathModeScript)) continue;
    // A script already in the cache may be running: it stays there.
    const bool cached = script::FindScriptSlot(e, name) >= 0;
    const int slot = script::LoadScript(e, name);
    if (slot < 0) continue;
    const script::ScriptSlot& sl = e.script.ScriptSlots[slot];
    ScanScript(e, sl.Text.data(), static_cast<uint32_t>(sl.Text.size() - 1), c.Key[i]);
    if (!cached) script::ReleaseScriptSlot(e, slot);
  }
}

// Reads kPageCount entries without a length, so the caller checks the size first. The bytes are
// little-endian: 34 12 00 00 gives 0x1234.
void LoadTable(uint32_t* table, const uint8_t* p) {
  for (int i = 0; i < kPageCount; ++i, p += 4)
    table[i] = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// --- the page trail ---------------------------------------------------------------

void TrailErase(State& s, uint32_t from, uint32_t to) {
  // Takes out the entries from `from` up to but not including `to`, and moves the marks along with
  // them. With 5 entries, erasing 1 to 3 moves entries 3 and 4 to places 1 and 2.
  if (to <= from || to > s.PageTrailCount) return;
  const uint32_t n = s.PageTrailCount - to;
  std::memmove(s.PageTrail + from, s.PageTrail + to, n * sizeof s.PageTrail[0]);
  std::memmove(s.PageTrailMarks + from, s.PageTrailMarks + to, n);
  s.PageTrailCount -= to - from;
}

uint32_t EntryFlags(const Engine& e, uint32_t i) { return PageFlagsOf(e, e.saves.PageTrail[i] & kPageIdMask); }

// Stores s.CurPage with its kind bits, so IPageStart must set it first. A trail of 5, 8, 9 that
// meets 8 again becomes 5, 8 when neither dropped page has PageEndsTrailCut; if 8 itself has it,
// just that entry goes and the result is 5, 9, 8.
void TrailPush(Engine& e, uint32_t page) {
  State& s = e.saves;
  const uint32_t key = CatalogueKeyByPrefix(e, RunningPath(e));
  if (key == 0) return;
  // A page seen again drops its earlier entry and what followed it up to the
  // end of the trail cut.
  if (InIndex(page) && s.PageScript[page] == key) {
    for (uint32_t i = s.PageTrailCount; i-- > 0;) {
      if ((s.PageTrail[i] & kPageIdMask) != page) continue;
      uint32_t end = s.PageTrailCount;
      for (uint32_t j = i; j < s.PageTrailCount; ++j) {
        if (EntryFlags(e, j) & PageEndsTrailCut) {
          end = j + 1;
          break;
        }
      }
      TrailErase(s, i, end);
      break;
    }
  }
  // Full: the oldest page goes with the continuation pages behind it, so the
  // trail never starts inside a page.
  if (s.PageTrailCount >= static_cast<uint32_t>(kTrailSize)) {
    // Starting at 1 drops the oldest page whatever its own flags are. If entry 1 continues it and
    // entry 2 does not, entries 0 and 1 go.
    uint32_t k = 1;
    while (k < s.PageTrailCount && (EntryFlags(e, k) & PageContinues)) ++k;
    TrailErase(s, 0, std::min(k, s.PageTrailCount));
  }
  if (s.PageTrailCount >= static_cast<uint32_t>(kTrailSize)) return;
  s.PageTrail[s.PageTrailCount] = s.CurPage;
  s.PageTrailMarks[s.PageTrailCount] = 255;
  ++s.PageTrailCount;
  s.ReplayEntry = static_cast<int32_t>(s.PageTrailCount);
  s.ReplayStep = 0;
}

// --- the page hook -----------------------------------------------------------------

void CallPageHook(Engine& e) {
  State& s = e.saves;
  script::State& sc = e.script;
  // No hook has been set: there is nothing to call.
  if (s.PageHookScript[0] == 0) return;
  const int stack = script::CurStack(e);
  if (sc.StackDepth[stack] >= static_cast<uint32_t>(script::kCallDepthMax))
    return MessageStop(e, "Call stack over");
  // The path and the return line are taken first, since GoTo replaces both the script slot and
  // NextLine.
  const std::string from = RunningPath(e);
  const uint32_t back = sc.NextLine;
  uint32_t target = 0;
  int slot = -1;
  // A hook that cannot be loaded or has no such label was reported; the page
  // goes on without it and no frame is left behind.
  if (!script::FindExtLabel(e, s.PageHookLabel, s.PageHookScript, target, true, &slot) || slot < 0) return;
  script::CallFrame& f = sc.CallFrames[stack][sc.StackDepth[stack]];
  std::memset(&f, 0, sizeof f);
  sjis::CopyCut(f.File, sizeof f.File, from.c_str());
  f.LineOffset = back;
  ++sc.StackDepth[stack];
  GoTo(e, slot, target);
}

// --- the page end -------------------------------------------------------------------

// A voice of the page's voice slots still playing holds the auto mode back
// (when the reader's voice-wait setting for this page state asks for it).
bool VoiceBusy(Engine& e) { return sound::VoicePlaying(e, -1) != 0; }

}  // namespace

bool IsReplayPage(const Engine& e) {
  const State& s = e.saves;
  return script::ReplayGuard(e) && s.ReplayTarget >= 0 && s.ReplayStep == s.ReplayTarget;
}

namespace {

struct PageEnd {
  Engine& e;
  text::MsgWin& w;
  sprite::Obj* obj;
  int scale;

  // The kind comes from bits 8-11 of the current page's flags, 3 for 0x0300, so this has to run
  // before Finish clears CurPage.
  void SetWaitMark() {
    w.WaitMarkX = static_cast<int32_t>(U(obj ? obj->PosX : 0) + U(w.CursorX / scale));
    w.WaitMarkY = static_cast<int32_t>(U(obj ? obj->PosY : 0) + U(w.CursorY / scale));
    w.WaitMarkKind = static_cast<int32_t>((CurPageFlags(e) >> 8) & 0xF);
  }
  void Finish() {
    w.Hold = 0;
    w.Waiting = 0;
    e.saves.CurPage = kNoPage;
    e.script.CmdStatus |= CmdStYield;
  }
  void Wait() { e.script.CmdStatus |= CmdStWait; }
  // A left click over a hover button is the button's, not the page's.
  bool HoverClick() const {
    return script::RegGet(e, script::RegMwbtHover) != 0 && (e.input.KeyMasks.Current[input::KmRepeatB] & 0x10);
  }
  bool Advance() const {
    const input::State& in = e.input;
    return (in.MsgKeyFlags & input::MkfPageAdvance) &&
           (in.KeyMasks.Current[input::KmRepeatB] & in.MsgKeyMasks[input::MkPageAdvance]) && !HoverClick();
  }
};

// The replay's page end: runs on into a continuation page or returns to where
// the backlog was opened.
void ReplayPageEnd(Engine& e) {
  State& s = e.saves;
  script::State& sc = e.script;
  // Looks at the trail entry after the one being replayed. With entry 4, step 0 and 6 entries in
  // the trail, that is entry 5; if it continues the page, the script runs on and no frame is
  // popped.
  const int64_t at = int64_t{s.ReplayEntry} + s.ReplayStep;
  if (at >= 0 && at < int64_t{s.PageTrailCount} - 1 && (EntryFlags(e, static_cast<uint32_t>(at + 1)) & PageContinues)) {
    ++s.ReplayStep;
    e.text.ActivePalette = IsReplayPage(e) ? 5 : 3;
    return;
  }
  ReplayRegsPutBack(e);
  const int stack = script::CurStack(e);
  if (sc.StackDepth[stack] == 0) return MessageStop(e, "Call stack under");
  const script::CallFrame& f = sc.CallFrames[stack][--sc.StackDepth[stack]];
  char file[script::kScriptNameSize + 1] = {};
  std::memcpy(file, f.File, script::kScriptNameSize);
  const uint32_t offset = f.LineOffset;
  const int slot = script::LoadScript(e, file);
  if (slot < 0) return;
  sjis::CopyCut(sc.CurScriptName, sizeof sc.CurScriptName, file);
  s.ReplayContext = nullptr;
  e.text.ActivePalette = 0;
  const uint32_t size = static_cast<uint32_t>(sc.ScriptSlots[slot].Text.size() - 1);
  GoTo(e, slot, std::min(offset, size));
  e.core.SysState &= ~static_cast<uint32_t>(core::SysReplay);
  e.input.MsgKeyFlags |= 0xCC;
}

// --- commands ----------------------------------------------------------------------

void CmdIPageInit(Engine& e, const char*) {
  if (script::ReplayGuard(e)) return;
  BuildPageInfo(e);
}

void CmdIPageReset(Engine& e, const char*) {
  if (script::ReplayGuard(e)) return;
  State& s = e.saves;
  e.text.PageTextState = 1;
  e.text.NamePlateOffset = {0, 0};
  s.PageVoiceKept = 0;
  s.PageRead = 0;
  s.PrevPageRead = 1;
  // The requested bits go with the active ones; otherwise the next SetModeFlags could switch the
  // modes on again.
  e.core.SysState &= ~static_cast<uint32_t>(core::SysSkipActive | core::SysAutoActive | core::SysSkipRequested | core::SysAutoRequested);
}

void CmdIPageStart(Engine& e, const char* a) {
  int32_t id = 0, flagsArg = 0;
  a = script::Calc(e, a, id);
  script::Calc(e, a, flagsArg);  // the flags come from the page index
  State& s = e.saves;
  const uint32_t page = U(id);
  const uint32_t pf = PageFlagsOf(e, page);
  // The text engine's page state, also while a replay passes over the line.
  if (pf & PageContinues) {
    e.text.PageTextState = (e.text.PageTextState & ~0xE0u) | 0x10;
  } else {
    e.text.PageTextState = 1;
    e.text.NamePlateOffset = {0, 0};
  }
  // Cleared ahead of the guard because IPageEnd also reads it in a replay.
  s.PageVoiceKept = 0;
  if (script::ReplayGuard(e)) return;

  s.PageStartOffset = e.script.CmdLinePos;
  // The kind sits in the top four bits: kind 2 and page 0x123 give 0x20000123. TrailPush stores
  // this value.
  s.CurPage = (U(e.text.PageKind) << 28) | page;
  // The global mode counts for the trail and the capture; the save lock and the hook go by the
  // page's own flags.
  const uint32_t f = pf | s.GlobalPageMode;
  if (!(f & PageNotInTrail)) TrailPush(e, page);
  PageCapture(e, f);
  // A lock of -1 becomes 1 at this page and lasts through continuation pages; the next page that
  // is not one lifts it.
  if (s.QSaveLock == -1) {
    s.QSaveLock = 1;
  } else if (!(pf & PageContinues)) {
    s.QSaveLock = 0;
  }
  PendingStops(e);
  s.PrevPageRead = s.PageRead;
  s.PageRead = ReadMarkTest(e, page) ? 1 : 0;
  // An unread page ends skipping unless SysSkipUnread is on and the page before was unread too, so
  // skipping stops at the step from a read to an unread page even then.
  if (!s.PageRead && (!(e.core.SysState & core::SysSkipUnread) || s.PrevPageRead == 1))
    e.core.SysState &= ~static_cast<uint32_t>(core::SysSkipRequested | core::SysSkipActive);
  s.AutoTimer = 0;
  const uint32_t classes = pf >> 24;
  // The hook runs when one of the page's class bits is on in RegSysCfg and none is set in
  // RegPageHookOff. Flags of 0x03000000 give classes 3: a setting of 1 calls it, and an off value
  // of 2 prevents that.
  if ((U(script::RegGet(e, script::RegSysCfg)) & 0xFF & classes) &&
      !(U(script::RegGet(e, script::RegPageHookOff)) & 0xFF & classes))
    CallPageHook(e);
}

// Made to run again while it waits: Waiting, Hold and AutoTimer carry the state from run to run.
// Hiding is handled ahead of skip, auto and keys, so a hidden window holds all three back unless
// its top flag bit exempts it.
void CmdIPageEnd(Engine& e, const char* a) {
  int32_t id = 0, wait = 1;
  a = script::Calc(e, a, id);
  script::Calc(e, a, wait);
  State& s = e.saves;
  text::State& t = e.text;
  const bool replay = script::ReplayGuard(e);
  if (replay) id = t.ReplayWindow;
  // An id that no window has falls back to window 0.
  int index = 0;
  for (int i = 0; i < text::kMsgWinCount; ++i) {
    if (t.MsgWins[i].ObjId == id) {
      index = i;
      break;
    }
  }
  text::MsgWin& w = t.MsgWins[index];
  sprite::Obj* obj = sprite::ObjGet(e, w.ObjId);
  const int scale = obj ? text::TextScale(e, *obj) : 1;
  if (replay && s.ReplayStep >= 0 && s.ReplayStep < text::kReplaySteps) {
    std::memcpy(t.ReplayTextRects[s.ReplayStep][0], t.TextDirtyRect[1].Box, sizeof t.TextDirtyRect[1].Box);
    std::memcpy(t.ReplayTextRects[s.ReplayStep][1], t.TextDirtyRect[1].Span, sizeof t.TextDirtyRect[1].Span);
    std::memcpy(t.ReplayVoices[s.ReplayStep], t.PageVoice, sizeof t.PageVoice);
    if (!s.PageVoiceKept) t.ReplayVoices[s.ReplayStep][0] = -1;
  }
  const int32_t cx = w.CursorX / scale, cy = w.CursorY / scale;
  // Shrinks the box to the cursor, which is why the replay's copy above has to come first.
  t.TextDirtyRect[1] = text::TextBox{{cx, cy, cx, cy}, {cx, cy, cx, cy}};
  if (replay) return ReplayPageEnd(e);

  PendingStops(e);
  const uint32_t page = s.CurPage & kPageIdMask;
  if (s.CurPage != kNoPage && !ReadMarkTest(e, page)) ReadMarkSet(e, page);
  if (e.core.SysState & core::SysSkipActive) e.core.FrameBreak = 1;
  if (sprite::Obj* ctx = e.script.CurContext) ctx->MsgWinId = index;
  t.CurMsgObj = w.ObjId;
  t.CurMsgWin = &w;
  PageEnd pe{e, w, obj, scale};
  if (wait == 0) {
    w.Hold = 0;
    w.Waiting = 0;
    s.CurPage = kNoPage;
    return;
  }
  int32_t* h = t.MsgHideState;
  const bool obeyHide = !(U(w.Flags) & 0x80000000u);
  if (h[text::HideCellCount] > 0 && obeyHide) {
    if (h[text::HideHidden] && h[text::HideShowRequest]) {
      text::MsgShowCells(e);
      w.Hold = 0;
      return pe.Wait();
    }
    if (!h[text::HideHidden] && h[text::HideRequest]) {
      text::MsgHideCells(e);
      w.Hold = 1;
      return pe.Wait();
    }
  }
  if ((h[text::HideHidden] || (U(h[text::HideCurHide]) >> 8 & 0xFF)) && obeyHide) {
    w.Hold = 1;
    return pe.Wait();
  }
  if (e.core.SysState & core::SysSkipActive) return pe.Finish();
  const input::State& in = e.input;
  if (e.core.SysState & core::SysAutoActive) {
    if (w.Waiting == 0) {
      w.Waiting = 1;
      pe.SetWaitMark();
    }
    // Ends auto mode and clears Waiting, so the next run starts over on the manual path below,
    // where an advance key still down is held back.
    if ((in.MsgKeyFlags & input::MkfAutoStop) && script::RegGet(e, script::RegKeyBreakOff) == 0 &&
        (in.KeyMasks.Current[input::KmHeld] & in.MsgKeyMasks[input::MkAutoStop]) && !pe.HoverClick()) {
      e.core.SysState &= ~static_cast<uint32_t>(core::SysAutoRequested | core::SysAutoActive);
      w.Waiting = 0;
      return pe.Wait();
    }
    // Grows by one frame interval a run from the 0 set in IPageStart. The page ends once the timer
    // reaches the wait for read (1) or unread (0) pages and no voice is playing.
    s.AutoTimer = static_cast<int32_t>(U(s.AutoTimer) + U(core::kFrameInterval));
    if (t.AutoWait[s.PageRead ? 1 : 0] <= s.AutoTimer && !VoiceBusy(e)) return pe.Finish();
    return pe.Wait();
  }
  const bool advance = pe.Advance();
  if (w.Waiting == 0 && w.Hold == 0) {
    // A key already down at the page end must be let go and pressed again.
    if (advance) w.Hold = 1;
    w.Waiting = 1;
    pe.SetWaitMark();
  }
  if (w.Hold == 0) {
    if (advance) return pe.Finish();
    return pe.Wait();
  }
  // A key down at the page end gives Hold 1, letting go gives 0 here, and the next press passes
  // the test above and finishes. A click on a hover button counts as still down.
  const bool stillDown = advance || pe.HoverClick();
  if ((in.MsgKeyFlags & input::MkfPageAdvance) && !stillDown) w.Hold = 0;
  pe.Wait();
}

void CmdISkipGet(Engine& e, const char* a) {
  int32_t reg = -1;
  script::Calc(e, a, reg);
  if (script::ReplayGuard(e)) return;
  script::RegSet(e, reg, static_cast<int32_t>(e.core.SysState));
}

void CmdISkipSet(Engine& e, const char* a) {
  int32_t mask = 0, op = 0;
  a = script::Calc(e, a, mask);
  script::Calc(e, a, op);
  if (script::ReplayGuard(e)) return;
  SetModeFlags(e, U(mask), op);
}

void CmdIGblPageMode(Engine& e, const char* a) {
  int32_t flags = 0;
  script::Calc(e, a, flags);
  if (script::ReplayGuard(e)) return;
  e.saves.GlobalPageMode = U(flags);
}

}  // namespace

// Op 1 adds, 2 removes, and other values replace the whole word, so bits absent from mask go off.
// The active bits are then worked out from the requested ones; setting an active bit alone has no
// effect.
void SetModeFlags(Engine& e, uint32_t mask, int op) {
  uint32_t& s = e.core.SysState;
  if (op == 1) {
    s |= mask;
  } else if (op == 2) {
    s &= ~mask;
  } else {
    s = mask;
  }
  uint32_t active = 0;
  if (s & core::SysSkipRequested) active |= core::SysSkipActive;
  if (s & core::SysAutoRequested) active |= core::SysAutoActive;
  s = (s & ~static_cast<uint32_t>(core::SysSkipActive | core::SysAutoActive)) | active;
}

// The stop keys are also wiped from the current key masks, or the same press could turn the page
// in the same IPageEnd run.
void PendingStops(Engine& e) {
  uint32_t& st = e.core.SysState;
  uint32_t* km = e.input.KeyMasks.Current;
  if (st & core::SysAutoStopPending) {
    st &= ~static_cast<uint32_t>(core::SysAutoStopPending | core::SysAutoRequested | core::SysAutoActive);
    for (int i = 0; i < input::KmWords; ++i) km[i] &= ~e.input.MsgKeyMasks[input::MkAutoStop];
  }
  if (st & core::SysSkipStopPending) {
    st &= ~static_cast<uint32_t>(core::SysSkipStopPending | core::SysSkipRequested | core::SysSkipActive);
    for (int i = 0; i < input::KmWords; ++i) km[i] &= ~e.input.MsgKeyMasks[input::MkSkipStop];
  }
}

// One bit a page: page 70 is bit 6 of word 2. A page outside the index reads as unread.
bool ReadMarkTest(const Engine& e, uint32_t page) {
  return InIndex(page) && (e.saves.ReadMarks[page >> 5] >> (page & 31) & 1);
}

// Writes the global file for a newly read page; the early return spares that write on later
// visits. A failed write leaves the mark set in memory.
void ReadMarkSet(Engine& e, uint32_t page) {
  if (!InIndex(page) || ReadMarkTest(e, page)) return;
  e.saves.ReadMarks[page >> 5] |= 1u << (page & 31);
  WriteGlobal(e);
}

uint32_t PageFlagsOf(const Engine& e, uint32_t page) { return InIndex(page) ? e.saves.PageFlags[page] : 0; }

uint32_t CurPageFlags(const Engine& e) {
  const uint32_t cur = e.saves.CurPage;
  return cur == kNoPage ? 0 : PageFlagsOf(e, cur & kPageIdMask);
}

// Leaves offset and flags untouched when it returns false; `flags` may be null.
bool PageLookup(const Engine& e, uint32_t page, uint32_t& offset, uint32_t* flags) {
  // Only a page found in a catalogued script has an entry (key 0 is none).
  if (!InIndex(page) || e.saves.PageScript[page] == 0) return false;
  offset = e.saves.PageOffset[page];
  if (flags) *flags = e.saves.PageFlags[page];
  return true;
}

int BuildPageInfo(Engine& e) {
  State& s = e.saves;
  std::vector<uint8_t> data;
  std::string path;
  // The file counts only at its exact size, which LoadTable depends on; its first 8 bytes are
  // passed over.
  if (script::ReadCategoryFile(e, "PageInfo", "Dat", data, path) && data.size() == kPageInfoSize) {
    LoadTable(s.PageScript, data.data() + 8);
    LoadTable(s.PageOffset, data.data() + 8 + kTableBytes);
    LoadTable(s.PageFlags, data.data() + 8 + 2 * kTableBytes);
    return 1;
  }
  // The scan writes just the pages it finds, so entries from an earlier index have to go first.
  std::memset(s.PageScript, 0, sizeof s.PageScript);
  std::memset(s.PageOffset, 0, sizeof s.PageOffset);
  std::memset(s.PageFlags, 0, sizeof s.PageFlags);
  RebuildPageInfo(e);
  return 1;
}

void PageCapture(Engine& e, uint32_t f) { CaptureSaveBlock(e, f); }

std::span<const script::CmdEntry> PageCommands() {
  static const script::CmdEntry kTable[] = {
      {"IPageInit", CmdIPageInit},   {"IPageReset", CmdIPageReset}, {"IPageStart", CmdIPageStart},
      {"IPageEnd", CmdIPageEnd},     {"ISkipGet", CmdISkipGet},     {"ISkipSet", CmdISkipSet},
      {"IGblPageMode", CmdIGblPageMode},
  };
  return kTable;
}

}  // namespace tavo::saves
