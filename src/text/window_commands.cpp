/*
 * Handles the script commands for message windows: defining a window, hiding cells with it,
 * smoothing, reader settings and access to text records. The handlers evaluate their arguments
 * first and, apart from CmdMsgHideReset, stop at ReplayGuard before they change any state.
 * CmdMsgHideSet files a request and CmdMsgHideUpd carries it out. The box, speaker and voice
 * commands share MsgRegOp, where the operation code decides between writing the record and reading
 * it into registers.
 */
#include "text/window_commands.h"

#include <cstring>

#include "engine.h"
#include "saves/global_data.h"
#include "saves/pages.h"
#include "script/args.h"
#include "script/executor.h"
#include "script/registers.h"
#include "sprite/objects.h"
#include "text/message.h"

namespace tavo::text {

namespace {

constexpr int kGblValMsgSmooth = 9;

// One value under a shared operation code; false for a code that reads.
bool ApplyOp(int32_t& v, int32_t a, int32_t op) {
  using namespace script;
  const uint32_t d = static_cast<uint32_t>(v), s = static_cast<uint32_t>(a);
  switch (static_cast<uint32_t>(op)) {
    case RegOpSet: v = a; return true;
    case RegOpOr: v = static_cast<int32_t>(d | s); return true;
    case RegOpAndNot: v = static_cast<int32_t>(d & ~s); return true;
    case RegOpAnd: v = static_cast<int32_t>(d & s); return true;
    case RegOpXor: v = static_cast<int32_t>(d ^ s); return true;
    case RegOpAdd: v = WrapAdd(v, a); return true;
    case RegOpSub: v = WrapSub(v, a); return true;
    case RegOpMul:
    case RegOpMulU: v = WrapMul(v, a); return true;
    case RegOpDiv:
      // A zero divisor still returns true: the code is a store, and callers must not fall through
      // to reading.
      if (a != 0) v = SafeDiv(v, a);
      return true;
    case RegOpMod:
      if (a != 0) v = SafeMod(v, a);
      return true;
    case RegOpDivU:
      if (a != 0) v = static_cast<int32_t>(d / s);
      return true;
    default: return false;
  }
}

}  // namespace

void MsgRegOp(Engine& e, int32_t* values, int count, int32_t op, const int32_t* args) {
  int32_t probe = 0;
  // A trial run on a scratch value tells stores from reads before values is touched.
  if (ApplyOp(probe, 0, op)) {
    for (int i = 0; i < count; ++i) ApplyOp(values[i], args[i], op);
    return;
  }
  for (int i = 0; i < count; ++i)
    if (args[i] >= 0) script::RegSet(e, args[i], values[i]);
}

void MsgConfigAccess(Engine& e, int32_t mode, const int32_t regs[8]) {
  if (mode != 0 && mode != 1) return;
  State& t = e.text;
  for (int k = 0; k < 8; ++k) {
    if (regs[k] < 0) continue;
    // Example: k = 6 is page 1, case 2, the voice-wait bit (2) of read pages.
    const int page = k / 4;  // 0 unread, 1 read
    const uint32_t sekBit = page == 0 ? 1u : 2u;
    const uint32_t sysBit = page == 0 ? core::SysSkipUnread : core::SysReadStopsAtChoice;
    if (mode == 0) {
      int32_t v = 0;
      switch (k % 4) {
        case 0: v = t.TextSpeed[page]; break;
        case 1: v = t.AutoWait[page]; break;
        case 2: v = (t.SEKWait.Bits & sekBit) ? 1 : 0; break;
        default: v = (e.core.SysState & sysBit) ? 1 : 0; break;
      }
      script::RegSet(e, regs[k], v);
    } else {
      const int32_t v = script::RegGet(e, regs[k]);
      switch (k % 4) {
        case 0: t.TextSpeed[page] = v; break;
        case 1: t.AutoWait[page] = v; break;
        case 2:
          if (v) {
            t.SEKWait.Bits |= sekBit;
          } else {
            t.SEKWait.Bits &= ~sekBit;
          }
          break;
        default: saves::SetModeFlags(e, sysBit, v ? 1 : 2); break;
      }
    }
  }
}

void CmdTSet(Engine& e, const char* args) {
  int32_t a[8] = {};
  script::CalcArgs(e, args, a);
  if (script::ReplayGuard(e)) return;
  const int32_t id = a[0], colour = a[5];
  MsgWin* w = nullptr;
  // Looking for the id before a free record makes a second TSet reuse its window instead of taking
  // another record.
  for (MsgWin& m : e.text.MsgWins) {
    if (m.ObjId == id) {
      w = &m;
      break;
    }
  }
  if (!w) {
    for (MsgWin& m : e.text.MsgWins) {
      if (m.ObjId == 0) {
        w = &m;
        break;
      }
    }
  }
  if (!w) return;  // 32 windows of other ids
  w->ObjId = id;
  w->DefFont[0] = a[1];
  w->Spare11[0] = a[2];
  w->Spare11[1] = a[3];
  w->Spare11[2] = a[4];
  const int32_t set[kColourSlots] = {colour, -1, 0, -1, -1, 0, 0};
  std::memcpy(w->DefColours, set, sizeof set);
  w->Wait = a[6];
  w->Flags = a[7];
  // Of the font parts only DefFont[0] comes from the command; the other four are used as the
  // record already holds them.
  w->Font = MsgFontResolve(e, w->DefFont[0], w->DefFont[1], w->DefFont[2], w->DefFont[3], w->DefFont[4]);
  std::memcpy(w->Colours, set, sizeof set);
}

void CmdMsgCSet(Engine& e, const char* args) {
  int32_t cell = 0, mode = -1;
  args = script::Calc(e, args, cell);
  script::Calc(e, args, mode);
  if (script::ReplayGuard(e)) return;
  int32_t& n = e.text.MsgHideState[HideCellCount];
  // A full list drops the new cell, and in the loop below a cell already listed keeps its first
  // mode.
  if (n < 0 || n >= kMsgCellCount) return;
  for (int i = 0; i < n; ++i)
    if (e.text.MsgCells[i].Cell == cell) return;
  e.text.MsgCells[n] = {cell, mode};
  ++n;
}

void CmdMsgCReset(Engine& e, const char* args) {
  int32_t cell = 0;
  script::Calc(e, args, cell);
  if (script::ReplayGuard(e)) return;
  int32_t& n = e.text.MsgHideState[HideCellCount];
  if (cell == -1) {
    n = 0;
    return;
  }
  // A count out of range is treated as an empty list, so the loop stays inside MsgCells.
  if (n < 0 || n > kMsgCellCount) n = 0;
  for (int i = 0; i < n; ++i) {
    if (e.text.MsgCells[i].Cell != cell) continue;
    // Moves the rest down by one, which keeps their order. CmdMsgCSet lists a cell once, so the
    // search can stop here.
    for (int j = i; j + 1 < n; ++j) e.text.MsgCells[j] = e.text.MsgCells[j + 1];
    --n;
    return;
  }
}

void CmdMsgHideGet(Engine& e, const char* args) {
  int32_t reg = -1;
  script::Calc(e, args, reg);
  if (script::ReplayGuard(e)) return;
  script::RegSet(e, reg, e.text.MsgHideState[HideHidden]);
}

void CmdMsgHideSet(Engine& e, const char* args) {
  int32_t v = 0;
  script::Calc(e, args, v);
  if (script::ReplayGuard(e)) return;
  int32_t* h = e.text.MsgHideState;
  // Only a request is stored: 0 and 128 ask for showing with 1 or 2, 129 for hiding with 2, and
  // every other value for hiding with 1.
  switch (v) {
    case 0: h[HideShowRequest] = 1; break;
    case 128: h[HideShowRequest] = 2; break;
    case 129: h[HideRequest] = 2; break;
    default: h[HideRequest] = 1; break;
  }
}

void CmdMsgHideUpd(Engine& e, const char*) {
  if (script::ReplayGuard(e)) return;
  const int32_t* h = e.text.MsgHideState;
  if (h[HideCellCount] <= 0) return;
  // A request acts only if it changes the state: showing needs hidden cells, hiding needs visible
  // ones.
  if (h[HideHidden] && h[HideShowRequest]) {
    MsgShowCells(e);
    e.sprite.ForceRedraw = 1;
  } else if (!h[HideHidden] && h[HideRequest]) {
    MsgHideCells(e);
    e.sprite.ForceRedraw = 1;
  }
}

// Clears the cell count and the HideCurHide word along with the requests; the entries in MsgCells
// remain but no longer count.
void CmdMsgHideReset(Engine& e, const char*) { std::memset(e.text.MsgHideState, 0, sizeof e.text.MsgHideState); }

void CmdCurHideGet(Engine& e, const char* args) {
  int32_t reg = -1;
  script::Calc(e, args, reg);
  if (script::ReplayGuard(e)) return;
  script::RegSet(e, reg, e.text.MsgHideState[HideCurHide]);
}

void CmdCurHideSet(Engine& e, const char* args) {
  int32_t v = 0;
  script::Calc(e, args, v);
  if (script::ReplayGuard(e)) return;
  e.text.MsgHideState[HideCurHide] = v;
}

void CmdMsgSmooth(Engine& e, const char* args) {
  int32_t v = -1;
  script::Calc(e, args, v);
  if (script::ReplayGuard(e)) return;
  MsgSmoothState& m = e.text.MsgSmoothSwitch;
  switch (v) {
    case 0:
    case 1:
      script::RegSet(e, script::RegMsgSmooth, v);
      saves::GblValueSet(e, kGblValMsgSmooth, v);
      // Configured holds the inverse of v. Current, which TextScale reads, is not assigned here
      // for 0 or 1; 129 sets it from the value that 128 saved.
      m.Configured = v == 0 ? 1 : 0;
      break;
    case 128: m.Saved = m.Current; break;
    case 129: m.Current = m.Saved; break;
    default: break;
  }
}

void CmdMsgConfig(Engine& e, const char* args) {
  // The preset -1 leaves a missing mode without effect and makes missing registers skip their
  // setting.
  int32_t a[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  script::CalcArgs(e, args, a);
  if (script::ReplayGuard(e)) return;
  MsgConfigAccess(e, a[0], a + 1);
}

void CmdMsgRect(Engine& e, const char* args) {
  int32_t a[6] = {0, 0, -1, -1, -1, -1};
  script::CalcArgs(e, args, a);
  if (script::ReplayGuard(e)) return;
  const uint32_t id = static_cast<uint32_t>(a[0]);
  // Bits 0-15 are the step, 16-19 the rectangle, 20-23 choose history or live box. 0x110002 is the
  // span of history step 2, 0x10000 the span of live box A.
  const uint32_t rect = (id >> 16) & 15, step = id & 0xFFFF;
  // Only rectangles 0 (bounding box) and 1 (span) exist, and only the
  // history's steps: other numbers address nothing.
  if (rect > 1) return;
  int32_t* target;
  if ((id & 0xF00000) == 0x100000) {
    if (step >= static_cast<uint32_t>(kReplaySteps)) return;
    target = e.text.ReplayTextRects[step][rect];
  } else {
    TextBox& b = e.text.TextDirtyRect[TextBoxA];
    target = rect == 0 ? b.Box : b.Span;
  }
  MsgRegOp(e, target, 4, a[1], a + 2);
}

void CmdMsgFace(Engine& e, const char* args) {
  int32_t a[4] = {0, 0, -1, -1};
  script::CalcArgs(e, args, a);
  if (script::ReplayGuard(e)) return;
  MsgRegOp(e, e.text.MsgSpeaker, 2, a[1], a + 2);
}

void CmdMsgVoice(Engine& e, const char* args) {
  int32_t a[6] = {0, 0, -1, -1, -1, -1};
  script::CalcArgs(e, args, a);
  if (script::ReplayGuard(e)) return;
  const uint32_t id = static_cast<uint32_t>(a[0]);
  int32_t* target = e.text.PageVoice;
  // The id is laid out as in CmdMsgRect but without a rectangle number; other ids address the
  // current page's voice.
  if ((id & 0xF00000) == 0x100000) {
    const uint32_t step = id & 0xFFFF;
    if (step >= static_cast<uint32_t>(kReplaySteps)) return;
    target = e.text.ReplayVoices[step];
  }
  MsgRegOp(e, target, 4, a[1], a + 2);
}

void CmdSEKWaitSet(Engine& e, const char* args) {
  int32_t a[6] = {0, -1, -1, -1, -1, -1};
  script::CalcArgs(e, args, a);
  if (script::ReplayGuard(e)) return;
  SekWaitState& s = e.text.SEKWait;
  int32_t bits = static_cast<int32_t>(s.Bits);
  // a[1] has two roles: operand when a[0] is a store code, register number when it is not.
  if (ApplyOp(bits, a[1], a[0])) {
    s.Bits = static_cast<uint32_t>(bits);
  } else if (a[1] >= 0) {
    script::RegSet(e, a[1], static_cast<int32_t>(s.Bits));
  }
  // Written in both cases, so a command that reads the bits also sets the channels it does not
  // name to -1.
  for (int i = 0; i < 4; ++i) s.Channels[i] = a[2 + i];
}

std::span<const script::CmdEntry> MsgCommands() {
  // Static, since the returned span points into the table.
  static const script::CmdEntry kTable[] = {
      {"TSet", CmdTSet},           {"MsgCSet", CmdMsgCSet},         {"MsgCReset", CmdMsgCReset},
      {"MsgHideGet", CmdMsgHideGet}, {"MsgHideSet", CmdMsgHideSet}, {"MsgHideUpd", CmdMsgHideUpd},
      {"MsgHideReset", CmdMsgHideReset}, {"CurHideGet", CmdCurHideGet}, {"CurHideSet", CmdCurHideSet},
      {"MsgSmooth", CmdMsgSmooth}, {"MsgConfig", CmdMsgConfig},     {"MsgRect", CmdMsgRect},
      {"MsgFace", CmdMsgFace},     {"MsgVoice", CmdMsgVoice},       {"SEKWaitSet", CmdSEKWaitSet},
  };
  return kTable;
}

}  // namespace tavo::text
