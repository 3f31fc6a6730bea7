#include "sprite/object_threads.h"

#include <cstring>
#include <string>

#include "base/sjis.h"
#include "display/cells.h"
#include "display/surface.h"
#include "engine.h"
#include "script/args.h"
#include "script/executor.h"
#include "script/flow_commands.h"
#include "script/loader.h"
#include "script/registers.h"
#include "sprite/objects.h"

namespace tavo::sprite {

namespace {

constexpr size_t kArgBuf = 256;
// The most cells one definition collects (1.5 MB of cells).
constexpr size_t kCellDefMax = 65536;

// Copies a name into a fixed field, cut so that it always ends with a NUL and
// never on half a Shift-JIS character.
void CopyName(char* dst, size_t size, const char* src) {
  const size_t n = sjis::CopyCut(dst, size, src);
  std::memset(dst + n, 0, size - n);  // the record's field is zero-filled behind the name
}

const char* ArgNum(Engine& e, const char* p, int32_t& value) { return script::Calc(e, p, value); }

bool RunningIsThread(const Engine& e) {
  return e.script.CurContextIndex >= 0 && e.script.CurContextIndex < kMainContextId;
}

// Runs another command's handler on the given argument text.
void RunCommand(Engine& e, const char* name, const char* args) {
  if (const script::CmdEntry* c = script::CommandAt(e, script::FindCommand(e, name))) c->Handler(e, args);
}

// Removes entry i of ThreadIds: the later entries move down one place with
// their call stacks and depths.
void RemoveThreadEntry(Engine& e, uint32_t i) {
  script::State& s = e.script;
  const uint32_t count = s.ThreadCount < static_cast<uint32_t>(script::kMaxThreads) ? s.ThreadCount : script::kMaxThreads;
  if (i >= count) return;
  for (uint32_t j = i; j + 1 < count; ++j) {
    s.ThreadIds[j] = s.ThreadIds[j + 1];
    std::memcpy(s.CallFrames[j], s.CallFrames[j + 1], sizeof s.CallFrames[j]);
    s.StackDepth[j] = s.StackDepth[j + 1];
  }
  s.ThreadIds[count - 1] = 0;
  std::memset(s.CallFrames[count - 1], 0, sizeof s.CallFrames[count - 1]);
  s.StackDepth[count - 1] = 0;
  s.ThreadCount = count - 1;

  // Keep the scheduler on the right thread: an entry removed before the
  // running one moves it down; removing the running one (or, once it is
  // gone, the one that took its place) leaves the place on the next thread.
  State& sp = e.sprite;
  if (sp.ThreadRunPos >= 0) {
    if (static_cast<int32_t>(i) < sp.ThreadRunPos) {
      --sp.ThreadRunPos;
    } else if (static_cast<int32_t>(i) == sp.ThreadRunPos) {
      sp.ThreadRunGone = 1;
    }
  }
}

void StopOne(Engine& e, int id) {
  // The main context is no thread: its position is never cleared here.
  if (id < 0 || id >= kMainContextId) return;
  Obj* o = ObjGet(e, id);
  if (!o) return;
  std::memset(o->ScriptName, 0, sizeof o->ScriptName);
  o->ScriptSlotNo = 0;
  o->LinePos = 0;
  int i = ThreadIndexOf(e, id);
  if (i >= 0) RemoveThreadEntry(e, static_cast<uint32_t>(i));
}

}  // namespace

int ThreadIndexOf(const Engine& e, int obj) {
  const script::State& s = e.script;
  for (uint32_t i = 0; i < s.ThreadCount && i < static_cast<uint32_t>(script::kMaxThreads); ++i)
    if (static_cast<int64_t>(s.ThreadIds[i]) == obj) return static_cast<int>(i);
  return -1;
}

bool ObjThreadStart(Engine& e, int obj, const char* scriptName, uint32_t linePos) {
  // The main context runs first in every frame by itself; it never becomes a thread.
  if (obj < 0 || obj >= kMainContextId) return false;
  Obj* o = ObjGet(e, obj);
  if (!o) return false;
  script::State& s = e.script;
  int i = ThreadIndexOf(e, obj);
  if (i < 0) {
    if (s.ThreadCount >= static_cast<uint32_t>(script::kMaxThreads)) return false;
    i = static_cast<int>(s.ThreadCount++);
  }
  CopyName(o->ScriptName, sizeof o->ScriptName, scriptName);
  o->ScriptSlotNo = s.CurScriptSlot;
  o->LinePos = linePos;
  std::memset(s.CallFrames[i], 0, sizeof s.CallFrames[i]);
  s.StackDepth[i] = 0;
  s.ThreadIds[i] = static_cast<uint32_t>(obj);
  return true;
}

uint32_t ObjThreadStartFile(Engine& e, int obj, const char* file, const char* label, bool mustExist) {
  const std::string name = script::GksName(file);
  // The name travels in the object's 32-byte ScriptName: a longer one could
  // not name the script again after a load.
  if (name.size() >= sizeof(Obj::ScriptName)) return 0;
  uint32_t target = 0;
  int slot = -1;
  if (!script::FindExtLabel(e, label, name.c_str(), target, mustExist, &slot) || slot < 0) return 0;
  script::State& s = e.script;
  const int saved = s.CurScriptSlot;
  s.CurScriptSlot = slot;
  const bool started = ObjThreadStart(e, obj, name.c_str(), target);
  s.CurScriptSlot = saved;
  return started ? target : 0;
}

void ObjThreadStop(Engine& e, int obj) {
  if (obj == -1) {
    for (int id = 0; id < kMainContextId; ++id) StopOne(e, id);
    return;
  }
  StopOne(e, obj);
}

uint32_t ObjPixelAtMouse(Engine& e, int obj) {
  Obj* o = ObjGet(e, obj);
  if (!o) return 0;
  display::SurfRec* src = display::SurfGet(e, o->SrcSurf);
  if (!src) return 0;
  const int64_t x = e.input.PointerPos.x, y = e.input.PointerPos.y;
  if (x < 0 || x > 799 || y < 0 || y > 599) return 0;

  // Extents as the compositor places the object; products in 64 bits and
  // division truncating toward zero.
  // The differences wrap in 32 bits, so that no product leaves 64 bits.
  const int64_t left = o->PosX - (int64_t{o->AnchorX} * o->ZoomX) / 65536;
  const int64_t right = o->PosX - (int64_t{WrapSub(o->AnchorX, o->SrcW)} * o->ZoomX) / 65536;
  const int64_t top = o->PosY - (int64_t{o->AnchorY} * o->ZoomY) / 65536;
  const int64_t bottom = o->PosY - (int64_t{WrapSub(o->AnchorY, o->SrcH)} * o->ZoomY) / 65536;
  if (x < left || x >= right || y < top || y >= bottom) return 0;
  // An empty extent never gets here, so the zooms are not 0.
  const int64_t sx = ((x - left) * 65536) / o->ZoomX + o->SrcX;
  const int64_t sy = ((y - top) * 65536) / o->ZoomY + o->SrcY;
  // A source rectangle larger than its surface covers no pixel out there.
  if (sx < 0 || sx >= src->Width || sy < 0 || sy >= src->Height) return 0;

  const uint8_t* px = display::DXGLlock(e, o->SrcSurf, 1);
  if (!px) return 0;
  const uint8_t* p = px + sy * src->Pitch + sx * src->BytesPerPixel;
  uint32_t v;
  switch (src->BytesPerPixel) {
    case 2: v = uint32_t{p[0]} | uint32_t{p[1]} << 8; break;
    case 3: v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16; break;
    case 4: v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; break;
    default: return 0;
  }
  return v - o->ColourKey;
}

// --- commands -------------------------------------------------------------------

namespace {

void CmdCellTSet(Engine& e, const char* a) {
  int32_t surface = 0;
  a = ArgNum(e, a, surface);
  if (script::ReplayGuard(e)) return;
  e.sprite.CellDefSurf = surface;
  e.sprite.CellDefList.clear();
  // The block of cell lines is called like a subroutine: its last CellI returns.
  RunCommand(e, "Call", a);
}

void CmdCellTReset(Engine& e, const char* a) {
  int32_t surface = 0;
  ArgNum(e, a, surface);
  if (script::ReplayGuard(e)) return;
  display::DXGLresetCells(e, surface);
}

void CmdCellI(Engine& e, const char* a) {
  display::Cell c{};
  a = ArgNum(e, a, c.x);
  a = ArgNum(e, a, c.y);
  a = ArgNum(e, a, c.w);
  a = ArgNum(e, a, c.h);
  a = ArgNum(e, a, c.ax);
  ArgNum(e, a, c.ay);
  if (script::ReplayGuard(e)) return;
  State& sp = e.sprite;
  if (c.w != 0 && c.h != 0) {
    // A definition that never ends (a loop of CellI lines) stops growing at
    // the largest table a surface takes; the cells past it are dropped.
    if (sp.CellDefList.size() < kCellDefMax) sp.CellDefList.push_back(c);
    return;
  }
  sp.CellDefList.push_back(display::Cell{c.x, c.y, 0, 0, c.ax, c.ay});
  display::DXGLsetCells(e, sp.CellDefSurf, sp.CellDefList.data(), static_cast<int>(sp.CellDefList.size()), 1);
  sp.CellDefList.clear();
  sp.CellDefList.shrink_to_fit();
  sp.CellDefSurf = -1;
  RunCommand(e, "Return", "");
}

void CmdCInit(Engine& e, const char*) {
  if (script::ReplayGuard(e)) return;
  const bool thread = RunningIsThread(e);
  for (int id = 0; id < kMainContextId; ++id) ObjFree(e, id);
  e.script.ThreadCount = 0;
  if (thread) e.script.CmdStatus |= script::CmdStGone;
}

void CmdCChk(Engine& e, const char* a) {
  int32_t reg = -1, obj = 0;
  a = ArgNum(e, a, reg);
  ArgNum(e, a, obj);
  if (script::ReplayGuard(e)) return;
  if (reg < 0) return;
  int32_t v;
  if (obj >= 0) {
    v = ObjGet(e, obj) ? obj : -1;
  } else {
    v = e.script.CurContextIndex;
  }
  script::RegSet(e, reg, v);
}

void CmdCAChk(Engine& e, const char* a) {
  int32_t reg = -1, obj = 0;
  a = ArgNum(e, a, reg);
  ArgNum(e, a, obj);
  if (script::ReplayGuard(e)) return;
  if (reg < 0) return;
  script::RegSet(e, reg, ObjGet(e, obj) && ThreadIndexOf(e, obj) >= 0 ? 1 : 0);
}

// A thread restarted from inside itself: the executor would otherwise go on
// behind the command in the text it was running and store that position over
// the new one.
void ContinueRestarted(Engine& e, int obj, int slot, uint32_t pos) {
  script::State& s = e.script;
  if (obj != s.CurContextIndex || ThreadIndexOf(e, obj) < 0) return;
  s.CurScriptSlot = slot;
  s.NextLine = pos;
  s.CmdStatus |= script::CmdStJump;
}

void CmdCAnime(Engine& e, const char* a) {
  int32_t obj = -1;
  a = ArgNum(e, a, obj);
  if (script::ReplayGuard(e)) return;
  uint32_t target = 0;
  if (!script::FindLabel(e, a, target, true)) return;
  const int slot = e.script.CurScriptSlot;
  if (slot < 0 || slot >= script::kScriptSlotCount) return;
  if (ObjThreadStart(e, obj, e.script.ScriptSlots[slot].Name, target)) ContinueRestarted(e, obj, slot, target);
}

void CmdCExtAnime(Engine& e, const char* a) {
  int32_t obj = -1;
  char file[kArgBuf] = {}, label[kArgBuf] = {};
  a = ArgNum(e, a, obj);
  a = script::GetStrArg(e, a, file, sizeof file);
  script::GetWordArg(a, label, sizeof label);
  if (script::ReplayGuard(e)) return;
  uint32_t pos = ObjThreadStartFile(e, obj, file, label, false);
  if (pos) ContinueRestarted(e, obj, ObjGet(e, obj)->ScriptSlotNo, pos);
}

void CmdCAStop(Engine& e, const char* a) {
  int32_t obj = -1, flag = -1;
  a = ArgNum(e, a, obj);
  ArgNum(e, a, flag);
  if (script::ReplayGuard(e)) return;
  ObjThreadStop(e, obj < 0 ? -1 : obj);
  if (flag == 1 && RunningIsThread(e) && (obj < 0 || obj == e.script.CurContextIndex))
    e.script.CmdStatus |= script::CmdStGone;
}

// The register operations of CWrk and CLWrk. A zero divisor leaves the
// register as it was; INT_MIN / -1 wraps.
void WorkOp(Engine& e, int32_t& w, int32_t value, int32_t op) {
  const uint32_t a = static_cast<uint32_t>(w), b = static_cast<uint32_t>(value);
  switch (op) {
    case 0: w = value; break;
    case 1: w = static_cast<int32_t>(a | b); break;
    case 2: w = static_cast<int32_t>(a & ~b); break;
    case 3: w = static_cast<int32_t>(a & b); break;
    case 4: w = static_cast<int32_t>(a ^ b); break;
    case 16: w = static_cast<int32_t>(a + b); break;
    case 17: w = static_cast<int32_t>(a - b); break;
    case 18:
    case 34: w = static_cast<int32_t>(a * b); break;
    case 19:
      if (value != 0) w = SafeDiv(w, value);
      break;
    case 20:
      if (value != 0) w = SafeMod(w, value);
      break;
    case 35:
      if (value != 0) w = static_cast<int32_t>(a / b);
      break;
    default:
      if (value >= 0) script::RegSet(e, value, w);
      break;
  }
}

void CmdCWrk(Engine& e, const char* a) {
  int32_t obj = 0, n = 0, value = 0, op = 0;
  a = ArgNum(e, a, obj);
  a = ArgNum(e, a, n);
  a = ArgNum(e, a, value);
  ArgNum(e, a, op);
  if (script::ReplayGuard(e)) return;
  if (obj < 0) obj = e.script.CurContextIndex;
  Obj* o = ObjGet(e, obj);
  if (!o || n < 0 || n >= 4) return;
  WorkOp(e, o->Work[n], value, op);
}

void CmdCLWrk(Engine& e, const char* a) {
  int32_t ctx = 0, n = 0, value = 0, op = 0;
  a = ArgNum(e, a, ctx);
  a = ArgNum(e, a, n);
  a = ArgNum(e, a, value);
  ArgNum(e, a, op);
  if (script::ReplayGuard(e)) return;
  if (ctx < 0) ctx = e.script.CurContextIndex;
  if (ctx < 0 || ctx >= script::kContextCount || n < 0 || n >= script::kLocalRegCount) return;
  WorkOp(e, e.script.LocalReg[ctx][n], value, op);
}

void CmdMChkChr(Engine& e, const char* a) {
  int32_t reg = -1, obj = -1;
  a = ArgNum(e, a, reg);
  ArgNum(e, a, obj);
  if (script::ReplayGuard(e)) return;
  script::RegSet(e, reg, static_cast<int32_t>(ObjPixelAtMouse(e, obj)));
}

}  // namespace

std::span<const script::CmdEntry> ObjThreadCommands() {
  static const script::CmdEntry kTable[] = {
      {"CellTSet", CmdCellTSet}, {"CellTReset", CmdCellTReset}, {"CellI", CmdCellI},   {"CInit", CmdCInit},
      {"CChk", CmdCChk},         {"CAChk", CmdCAChk},           {"CAnime", CmdCAnime}, {"CExtAnime", CmdCExtAnime},
      {"CAStop", CmdCAStop},     {"CWrk", CmdCWrk},             {"CLWrk", CmdCLWrk},   {"MChkChr", CmdMChkChr},
  };
  return kTable;
}

}  // namespace tavo::sprite
