/*
 * Gives scripts the trail of read pages, replays one of them and runs the on-screen backlog
 * controls. IHistGet picks the trail entry, after which IMsgDisp keeps the registers, pushes a
 * call frame and jumps to the page's IPageStart line; the replay's page end pops that frame and
 * puts the registers back. HistoryCtrl is meant to be polled: it checks pointer and keys against
 * HistoryCtrlTable and the RegHist registers, moves RegHistTop itself and reports close and voice
 * as bits in the caller's register. Its sub-command 0 resets the records and lays the bars, so it
 * belongs before the polling.
 */
#include "saves/history.h"

#include <cstring>
#include <string>

#include "base/sjis.h"
#include "core/shell.h"
#include "display/cells.h"
#include "display/surface.h"
#include "engine.h"
#include "saves/catalogue.h"
#include "saves/global_data.h"
#include "saves/pages.h"
#include "script/args.h"
#include "script/executor.h"
#include "script/flow_commands.h"
#include "script/loader.h"
#include "script/registers.h"
#include "sound/dsl.h"
#include "sprite/objects.h"

namespace tavo::saves {

using script::CmdStJump;
using script::CmdStStop;

namespace {

uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }

// The objects of the control records, in record order; records 0-10 take part.
constexpr int32_t kCtrlObj[kHistCtrlRecords] = {125, 126, 134, 133, 127, 130, 128, 131, 129, 132, 123, 122, 124, 120, 121};
constexpr int kActiveRecords = 11;
enum : int { RecThumb = 0, RecBand = 1, RecClose = 2, RecVoice = 3, RecUp = 4, RecDown = 5 };
constexpr int32_t kBarSurface = 121;

enum : uint32_t { ActNone = 0, ActSetTop, ActUp, ActDown, ActClose, ActVoice };

void MessageStop(Engine& e, const char* text) {
  core::WinMsgBox(e, text, core::AppTitle(e), platform::MbOk);
  e.script.CmdStatus |= CmdStStop;
}

const char* RunningPath(const Engine& e) {
  const int slot = e.script.CurScriptSlot;
  return slot >= 0 && slot < script::kScriptSlotCount ? e.script.ScriptSlots[slot].Path : "";
}

bool ReplayHere(const Engine& e) {
  return (e.core.SysState & core::SysReplay) && e.saves.ReplayContext == e.script.CurContext;
}

// --- commands on the trail ----------------------------------------------------------

void CmdIHistReset(Engine& e, const char*) {
  if (script::ReplayGuard(e)) return;
  e.saves.PageTrailCount = 0;
}

void CmdIHistCntGet(Engine& e, const char* a) {
  int32_t reg = 0;
  script::Calc(e, a, reg);
  if (script::ReplayGuard(e)) return;
  script::RegSet(e, reg, static_cast<int32_t>(e.saves.PageTrailCount));
}

// Choosing the entry also prepares a replay: ReplayEntry and ReplayStep are set here and not in
// IMsgDisp, and ReplayPageEnd uses them to find continuation pages.
void CmdIHistGet(Engine& e, const char* a) {
  int32_t index = 0, regPage = 0, regFlags = 0;
  a = script::Calc(e, a, index);
  a = script::Calc(e, a, regPage);
  script::Calc(e, a, regFlags);
  if (script::ReplayGuard(e)) return;
  State& s = e.saves;
  // An index outside the trail array answers no page rather than reading
  // past it; inside the array but past the count it reads what is there.
  if (index < 0 || index >= kTrailSize) {
    script::RegSet(e, regPage, -1);
    script::RegSet(e, regFlags, 0);
    return;
  }
  s.ReplayEntry = index;
  s.ReplayStep = 0;
  const uint32_t entry = s.PageTrail[index];
  const uint32_t page = entry & kPageIdMask;
  script::RegSet(e, regPage, static_cast<int32_t>(page));
  // The top four bits of the trail entry replace bits 12-15 of the page flags. An entry of
  // 0x20000123 gives page 0x123 and puts 0x2000 into the flags.
  script::RegSet(e, regFlags, static_cast<int32_t>((PageFlagsOf(e, page) & ~0xF000u) | (entry >> 28) << 12));
}

void CmdIMsgDisp(Engine& e, const char* a) {
  int32_t page = 0, window = 0, target = -1, flags = -1;
  a = script::Calc(e, a, page);
  a = script::Calc(e, a, window);
  a = script::Calc(e, a, target);
  script::Calc(e, a, flags);
  if (script::ReplayGuard(e)) return;
  State& s = e.saves;
  script::State& sc = e.script;
  const int stack = script::CurStack(e);
  if (sc.StackDepth[stack] >= static_cast<uint32_t>(script::kCallDepthMax)) return MessageStop(e, "Call stack over");
  // A page outside the index or of no catalogued script has nothing to
  // replay: the script goes on, with no frame left behind.
  const uint32_t id = U(page);
  if (id >= static_cast<uint32_t>(kPageCount)) return;
  const char* name = CatalogueName(e, s.PageScript[id]);
  if (!name) return;
  char from[script::kScriptNameSize] = {};
  // Taken before CurScriptSlot changes, since the frame has to name the script to return to.
  sjis::CopyCut(from, sizeof from, RunningPath(e));
  const uint32_t back = sc.NextLine;
  const std::string load = name;
  const int slot = script::LoadScript(e, load.c_str());
  if (slot < 0) return;
  sc.CurScriptSlot = slot;
  uint32_t offset = 0, pf = 0;
  if (!PageLookup(e, id, offset, &pf)) return;
  const uint32_t size = static_cast<uint32_t>(sc.ScriptSlots[slot].Text.size() - 1);
  if (offset > size) offset = size;
  script::CallFrame& f = sc.CallFrames[stack][sc.StackDepth[stack]];
  std::memset(&f, 0, sizeof f);
  sjis::CopyCut(f.File, sizeof f.File, from);
  f.LineOffset = back;
  ++sc.StackDepth[stack];
  // A caller can pass the flags IHistGet returned, whose bits 12-15 hold the kind stored in the
  // trail; -1 falls back to the page index.
  if (flags == -1) flags = static_cast<int32_t>(pf);
  sc.NextLine = offset;
  if (sprite::Obj* ctx = sc.CurContext) {
    sjis::CopyCut(ctx->ScriptName, sizeof ctx->ScriptName, sc.ScriptSlots[slot].Name);
    ctx->ScriptSlotNo = slot;
  }
  sc.CmdStatus |= CmdStJump;
  ReplayRegsKeep(e);
  e.core.SysState |= core::SysReplay;
  e.text.ReplayPageKind = static_cast<int32_t>((U(flags) >> 12) & 15);
  s.ReplayContext = sc.CurContext;
  e.text.ReplayWindow = window;
  s.ReplayTarget = target;
  // Palette 5 goes to the target step and 3 to the others. IsReplayPage compares ReplayStep with
  // ReplayTarget, so the target has to be set first; a target of -1 gives 3.
  e.text.ActivePalette = IsReplayPage(e) ? 5 : 3;
  e.input.MsgKeyFlags &= ~0xCCu;
}

// Searches from the newest entry and cuts the trail at the match, the matching entry included.
// With pages 5, 8, 9 in the trail, rewinding to 8 leaves only 5. The page must belong to the
// running script, or nothing is cut.
void CmdIHistRewind(Engine& e, const char* a) {
  int32_t page = 0;
  script::Calc(e, a, page);
  if (script::ReplayGuard(e)) return;
  State& s = e.saves;
  s.CurPage = U(page);
  s.PageStartOffset = e.script.CmdLinePos;
  const uint32_t key = CatalogueKeyByPrefix(e, RunningPath(e));
  if (key == 0) return;
  const uint32_t id = U(page) & kPageIdMask;
  if (id >= static_cast<uint32_t>(kPageCount) || s.PageScript[id] != key) return;
  for (uint32_t i = s.PageTrailCount; i-- > 0;) {
    if ((s.PageTrail[i] & kPageIdMask) != id) continue;
    s.CurPage = s.PageTrail[i];
    s.PageTrailCount = i;
    return;
  }
}

void CmdIHistChk(Engine& e, const char* a) {
  int32_t reg = 0;
  script::Calc(e, a, reg);
  script::RegSet(e, reg, ReplayHere(e) ? 1 : 0);
}

// --- the backlog controls -----------------------------------------------------------

struct Track {
  int32_t x = 0, y = 0, w = 0, h = 0;
};

bool TrackOf(Engine& e, int n, Track& t) {
  const display::SurfRec* sr = display::SurfGet(e, kBarSurface);
  if (!sr || !sr->CellTable || n >= sr->CellCount) return false;
  const display::Cell& c = sr->CellTable[n];
  t = {c.x, c.y, c.w, c.h};
  return true;
}

int32_t Div(int64_t a, int32_t b) { return static_cast<int32_t>(a / b); }

// Lays a bar over its track: lines first..last of total.
void LayBar(Engine& e, int rec, int cell, int32_t first, int32_t last, int32_t total) {
  Track t;
  sprite::Obj* o = sprite::ObjGet(e, kCtrlObj[rec]);
  if (!o || total == 0 || !TrackOf(e, cell, t)) return;
  o->PosX = t.x;
  o->PosY = static_cast<int32_t>(U(Div(int64_t{first} * t.h, total)) + U(t.y));
  o->SrcW = t.w;
  // The height is the distance to the end of line `last`, not a rounded size of its own, so
  // neighbouring bars meet. A track 100 high with 3 lines gives heights 33, 33 and 34.
  o->SrcH = static_cast<int32_t>(U(Div((int64_t{last} + 1) * t.h, total)) + U(t.y) - U(o->PosY));
  o->AnchorX = 0;
  o->AnchorY = 0;
  o->Dirty = 1;
}

void LayThumb(Engine& e) {
  State& s = e.saves;
  const int32_t l = script::RegGet(e, script::RegHistLines), t = script::RegGet(e, script::RegHistTop);
  // The laid values are remembered so that Interact lays the thumb again just when a register
  // differs.
  s.HistThumbLaid[0] = l;
  s.HistThumbLaid[1] = t;
  LayBar(e, RecThumb, 0, t, t, l);
}

void LayBand(Engine& e) {
  State& s = e.saves;
  const int32_t f = script::RegGet(e, script::RegHistBandFirst), b = script::RegGet(e, script::RegHistBandLast);
  const int32_t l = script::RegGet(e, script::RegHistLines);
  s.HistBandLaid[0] = f;
  s.HistBandLaid[1] = b;
  s.HistBandLaid[2] = l;
  LayBar(e, RecBand, 1, f, b, l);
}

// The right and bottom edges are outside, so an empty rectangle contains nothing; 64-bit sums
// cannot overflow here.
bool Inside(int32_t px, int32_t py, int64_t x, int64_t y, int64_t w, int64_t h) {
  return px >= x && px < x + w && py >= y && py < y + h;
}

bool UnderPointer(Engine& e, int rec) {
  const sprite::Obj* o = sprite::ObjGet(e, kCtrlObj[rec]);
  if (!o) return false;
  const int64_t x = int64_t{o->PosX} - o->AnchorX, y = int64_t{o->PosY} - o->AnchorY;
  return Inside(e.input.PointerPos.x, e.input.PointerPos.y, x, y, o->SrcW, o->SrcH);
}

// The hover rule, then shows the state's cell when it changed.
bool Hover(Engine& e, int rec, int base) {
  HistCtrlRec& r = e.saves.HistoryCtrlTable[rec];
  const bool over = UnderPointer(e, rec);
  // State 0 is off, 1 and 2 are idle and hovered, 3 and 4 the same pair while the voice plays.
  // With the pointer over it 3 turns to 4, and 2 falls back to 1 when the pointer leaves.
  if (r.St != 0) r.St = over ? (r.St > 2 ? 4 : 2) : (r.St > 2 ? 3 : 1);
  if (r.St != r.Shown) {
    r.Shown = r.St;
    if (sprite::Obj* o = sprite::ObjGet(e, kCtrlObj[rec])) {
      sprite::ObjSetCell(e, kCtrlObj[rec], base + r.St, -1);
      o->Dirty = 1;
    }
  }
  return over;
}

// Switching on leaves a state other than 0 alone, so polling does not lose the hover.
void Enable(HistCtrlRec& r, bool on) {
  if (!on) r.St = 0;
  else if (r.St == 0) r.St = 1;
}

bool VoicePlaying(Engine& e, int32_t slot) {
  if (slot < 0 || slot >= text::kVoiceSlots) return false;
  uint32_t st = 0;
  if (!sound::DSLgetStatus(e, e.text.SEKWait.Channels[slot], st)) return false;
  return st & 1;
}

// Yields at most one action a call, in the order close, up, down, track, voice. `line` is written
// just for ActSetTop. Hover states are updated even when an earlier control has won.
uint32_t Interact(Engine& e, int32_t& line) {
  State& s = e.saves;
  HistCtrlRec* r = s.HistoryCtrlTable;
  const uint32_t* km = e.input.KeyMasks.Current;
  const uint32_t pressed = km[input::KmPressed], repeat = km[input::KmRepeatA], held = km[input::KmHeld];
  const int32_t l = script::RegGet(e, script::RegHistLines), t = script::RegGet(e, script::RegHistTop);
  uint32_t act = ActNone;

  Enable(r[RecClose], true);
  const bool overClose = Hover(e, RecClose, 20);
  if ((r[RecClose].St == 2 && (pressed & 0x10)) || (pressed & 0x20)) act = ActClose;

  Enable(r[RecUp], t >= 1);
  const bool overUp = Hover(e, RecUp, 30);
  if (act == ActNone && ((r[RecUp].St == 2 && (repeat & 0x10)) || (r[RecUp].St != 0 && (repeat & 0x40000004))))
    act = ActUp;

  Enable(r[RecDown], int64_t{t} < int64_t{l} - 1);
  const bool overDown = Hover(e, RecDown, 35);
  if (act == ActNone && ((r[RecDown].St == 2 && (repeat & 0x10)) || (r[RecDown].St != 0 && (repeat & 0x80000008))))
    act = ActDown;

  if (l != s.HistThumbLaid[0] || t != s.HistThumbLaid[1]) LayThumb(e);
  Track tr;
  const bool haveTrack = TrackOf(e, 0, tr);
  const int32_t px = e.input.PointerPos.x, py = e.input.PointerPos.y;
  const bool overTrack = haveTrack && Inside(px, py, tr.x, tr.y, tr.w, tr.h);
  // A held button drags the thumb. The tests also protect the divisions: l is above 0, and a
  // pointer inside the track means tr.h is too.
  if (act == ActNone && overTrack && (held & 0x10) && l > 0) {
    // The lines before the pointer's share of the track cannot match, so the
    // search starts just before it instead of walking a huge line count.
    int32_t at = l;
    const int64_t from = (int64_t{py} - tr.y) * l / tr.h - 1;
    for (int32_t i = static_cast<int32_t>(from > 0 ? from : 0); i < l; ++i) {
      if (py < int64_t{Div((int64_t{i} + 1) * tr.h, l)} + tr.y) {
        at = i;
        break;
      }
    }
    if (at != t) {
      act = ActSetTop;
      line = at;
    }
  }

  const int32_t f = script::RegGet(e, script::RegHistBandFirst), b = script::RegGet(e, script::RegHistBandLast);
  if (f != s.HistBandLaid[0] || b != s.HistBandLaid[1] || l != s.HistBandLaid[2]) LayBand(e);

  const int32_t slot = script::RegGet(e, script::RegHistVoiceSlot);
  const int32_t chr = script::RegGet(e, script::RegHistVoiceChr);
  const bool allowed = slot >= 0 && chr >= 0 && chr < text::kCharCount && GblFlagTest(e, e.text.CharVoiceFlag[chr]);
  HistCtrlRec& v = r[RecVoice];
  if (!allowed) {
    v.St = 0;
  } else if (!VoicePlaying(e, slot)) {
    // A state already in the right pair stays, so its hover part survives until Hover runs.
    if (v.St != 1 && v.St != 2) v.St = 1;
  } else if (v.St != 3 && v.St != 4) {
    v.St = 3;
  }
  Hover(e, RecVoice, 25);
  // A click counts for the voice anywhere outside the other controls, not just on the voice
  // button.
  if (!overClose && !overUp && !overDown && !overTrack && act == ActNone && (pressed & 0x10) && v.St != 0)
    act = ActVoice;
  return act;
}

// `reg` is both input and output. Its low 16 bits carry over between calls, with bit 1 telling
// whether the controls are shown, and the upper half tells what this call did. A poll with
// 0x80000003 in which up was taken returns 0x40000003.
void CmdHistoryCtrl(Engine& e, const char* a) {
  int32_t sub = 0, reg = 0;
  a = script::Calc(e, a, sub);
  a = script::Calc(e, a, reg);
  State& s = e.saves;
  const uint32_t r = U(script::RegGet(e, reg));
  uint32_t out = r & 0xFFFF;
  switch (sub) {
    case 0:
      for (int i = 0; i < kActiveRecords; ++i) {
        if (!sprite::ObjGet(e, kCtrlObj[i])) continue;
        s.HistoryCtrlTable[i] = {};
        // 10 + 5 * i matches the base Interact hands to Hover: record 2 gives 20, record 5 gives
        // 35.
        sprite::ObjSetCell(e, kCtrlObj[i], 10 + 5 * i, -1);
        sprite::ObjGet(e, kCtrlObj[i])->Dirty = 1;
      }
      LayThumb(e);
      LayBand(e);
      out = 0x80000001u;
      break;
    case 16:
    case 32:
      for (int i = 0; i < kActiveRecords; ++i) {
        if (sprite::Obj* o = sprite::ObjGet(e, kCtrlObj[i])) {
          o->Show = sub == 16 ? 1 : 0;
          o->Dirty = 1;
        }
      }
      out = sub == 16 ? (r & 0xFFFF) | 0x80000002u : (r & 0xFFFD) | 0x80000000u;
      break;
    case 48:
      out = (r & 0xFFFE) | 0x80000000u;
      break;
    case 64: {
      int32_t line = 0;
      const int32_t t = script::RegGet(e, script::RegHistTop);
      switch (Interact(e, line)) {
        case ActSetTop:
          script::RegSet(e, script::RegHistTop, line);
          out |= 0x40000000u;
          break;
        case ActUp:
          script::RegSet(e, script::RegHistTop, WrapSub(t, 1));
          out |= 0x40000000u;
          break;
        case ActDown:
          script::RegSet(e, script::RegHistTop, WrapAdd(t, 1));
          out |= 0x40000000u;
          break;
        case ActClose:
          out |= 0x10000u;
          break;
        case ActVoice:
          out |= 0x20000u;
          break;
        default:
          break;
      }
      break;
    }
    case 128: {
      int32_t x = 0, y = 0, unused = 0;
      a = script::Calc(e, a, x);
      a = script::Calc(e, a, y);
      script::Calc(e, a, unused);
      e.text.ReplayTextOffset = {x, y};
      break;
    }
    default:
      break;
  }
  script::RegSet(e, reg, static_cast<int32_t>(out));
}

constexpr script::CmdEntry kCommands[] = {
    {"IHistReset", CmdIHistReset},   {"IHistCntGet", CmdIHistCntGet}, {"IHistGet", CmdIHistGet},
    {"IMsgDisp", CmdIMsgDisp},       {"IHistRewind", CmdIHistRewind}, {"IHistChk", CmdIHistChk},
    {"HistoryCtrl", CmdHistoryCtrl},
};

}  // namespace

// One buffer holds the copy, so a second keep before the put-back would overwrite the first. A
// context index out of range stores -1, and then the locals are left out.
void ReplayRegsKeep(Engine& e) {
  State& s = e.saves;
  std::memcpy(s.ReplayRegs, e.script.NumReg, sizeof s.ReplayRegs);
  const int c = e.script.CurContextIndex;
  s.ReplayLocalsOf = c >= 0 && c < script::kContextCount ? c : -1;
  if (s.ReplayLocalsOf >= 0) std::memcpy(s.ReplayLocals, e.script.LocalReg[c], sizeof s.ReplayLocals);
}

// Changes the replayed lines made to these registers are lost. The locals go to the context they
// were taken from, whichever is current now, and -1 keeps them from being written twice.
void ReplayRegsPutBack(Engine& e) {
  State& s = e.saves;
  std::memcpy(e.script.NumReg, s.ReplayRegs, sizeof s.ReplayRegs);
  if (s.ReplayLocalsOf >= 0) std::memcpy(e.script.LocalReg[s.ReplayLocalsOf], s.ReplayLocals, sizeof s.ReplayLocals);
  s.ReplayLocalsOf = -1;
}

std::span<const script::CmdEntry> HistoryCommands() { return kCommands; }

}  // namespace tavo::saves
