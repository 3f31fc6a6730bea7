/*
 * Implements the script commands that test, read and overwrite the virtual-button words, and those
 * that steer the pointer, its cursor and clip, and the skip and auto hot keys. A handler parses
 * its arguments in order, asks ReplayGuard, and only then changes state or jumps; CmdMouseReset
 * alone skips the guard. InputUpdate rebuilds both groups of KeyMasks on each call, so what a
 * command writes there lasts until the next one, while the MsgKey settings stay until changed
 * again. KeyCommands hands out the table that ties command names to handlers.
 */
#include "input/key_commands.h"

#include <cstring>

#include "base/sjis.h"
#include "engine.h"
#include "input/cursor.h"
#include "input/input.h"
#include "script/args.h"
#include "script/executor.h"
#include "script/loader.h"
#include "script/registers.h"

namespace tavo::input {

namespace {

// One numeric argument: an expression; an omitted one keeps its preset.
const char* ArgNum(Engine& e, const char* p, int32_t& value) { return script::Calc(e, p, value); }

// The current word a kind names: 1 repeat A, 2 pressed, 3 released, 4 repeat
// B, any other held.
int CurrentWord(int32_t kind) {
  switch (kind) {
    case 1: return KmRepeatA;
    case 2: return KmPressed;
    case 3: return KmReleased;
    case 4: return KmRepeatB;
    default: return KmHeld;
  }
}

// With word 0x30 and value 0x10, op 1 gives 0x30, op 2 gives 0x20 and any other op gives 0x10.
// Callers preset op to 0, so leaving it out replaces the word.
void ApplyOp(uint32_t& word, uint32_t value, int32_t op) {
  if (op == 1) {
    word |= value;
  } else if (op == 2) {
    word &= ~value;
  } else {
    word = value;
  }
}

// The running context goes on at `target` of the running script.
void JumpInScript(Engine& e, uint32_t target) {
  script::State& s = e.script;
  s.NextLine = target;
  if (sprite::Obj* ctx = s.CurContext) {
    if (s.CurScriptSlot >= 0 && s.CurScriptSlot < script::kScriptSlotCount) {
      const char* name = s.ScriptSlots[s.CurScriptSlot].Name;
      size_t n = 0;
      while (name[n]) {
        const size_t len = static_cast<size_t>(sjis::CharLen(name + n));
        // Whole characters only, with a byte kept for the terminator: if two bytes are left, a
        // two-byte character is dropped rather than split.
        if (n + len + 1 > sizeof ctx->ScriptName) break;
        n += len;
      }
      // The zero fill supplies the terminator, since the copy below brings none.
      std::memset(ctx->ScriptName, 0, sizeof ctx->ScriptName);
      std::memcpy(ctx->ScriptName, name, n);
    }
    ctx->ScriptSlotNo = s.CurScriptSlot;
  }
  s.CmdStatus |= script::CmdStJump;
}

constexpr size_t kNameBuf = 260;

}  // namespace

int SetMousePos(Engine& e, int x, int y) {
  CursorPosSet(e, x, y);
  return 1;
}

void CmdKeyJump(Engine& e, const char* args) {
  int32_t mask = 0, kind = 0;
  args = ArgNum(e, args, mask);
  args = ArgNum(e, args, kind);
  if (script::ReplayGuard(e)) return;
  const uint32_t* km = e.input.KeyMasks.Current;
  // Kind is a plain switch here, not CurrentWord's numbering: 1 means held, not repeat A. One
  // shared bit is enough to jump, and a mask of 0 never does.
  const uint32_t word = kind != 0 ? km[KmHeld] : km[KmPressed];
  if (!(word & static_cast<uint32_t>(mask))) return;
  // The label is the rest of the line; one that is missing is reported and
  // the script goes on with the next line.
  uint32_t target = 0;
  if (!script::FindLabel(e, args, target, true)) return;
  JumpInScript(e, target);
}

void CmdKeyStsGet(Engine& e, const char* args) {
  int32_t kind = 0, reg = -1;
  args = ArgNum(e, args, kind);
  ArgNum(e, args, reg);
  if (script::ReplayGuard(e)) return;
  const KeyMaskGroups& km = e.input.KeyMasks;
  uint32_t word;
  // Kinds 128 to 132 read the words as they were before PriorityMask. With buttons 4 and 5 both
  // held, kind 128 yields 0x30 but kind 0 yields 0x10, because button 4 hides 5.
  switch (kind) {
    case 128: word = km.Raw[KmHeld]; break;
    case 129: word = km.Raw[KmRepeatA]; break;
    case 130: word = km.Raw[KmPressed]; break;
    case 131: word = km.Raw[KmReleased]; break;
    case 132: word = km.Raw[KmRepeatB]; break;
    default: word = km.Current[CurrentWord(kind)]; break;
  }
  script::RegSet(e, reg, static_cast<int32_t>(word));
}

void CmdKeyStsSet(Engine& e, const char* args) {
  int32_t kind = 0, value = 0, op = 0;
  args = ArgNum(e, args, kind);
  args = ArgNum(e, args, value);
  ArgNum(e, args, op);
  if (script::ReplayGuard(e)) return;
  // Only the current group changes; kinds 128 and up have no raw meaning here and fall to the held
  // word.
  ApplyOp(e.input.KeyMasks.Current[CurrentWord(kind)], static_cast<uint32_t>(value), op);
}

void CmdKeyMouse(Engine& e, const char* args) {
  int32_t v = 0;
  script::CalcOperand(e, script::SkipBlanks(args), v);
  if (script::ReplayGuard(e)) return;
  e.input.KeyMouseFlag = static_cast<uint32_t>(v);
}

void CmdKeyReset(Engine& e, const char*) {
  if (script::ReplayGuard(e)) return;
  // The slots are left alone, so a key still down shows up as held again at the next InputUpdate.
  InputStateClear(e, 1, 1);
}

void CmdMouse(Engine& e, const char* args) {
  int32_t mode = 0;
  char file[kNameBuf] = {};
  args = ArgNum(e, args, mode);
  const bool hasFile = *script::SkipBlanks(args) != 0;
  if (hasFile) script::GetStrArg(e, args, file, sizeof file);
  if (script::ReplayGuard(e)) return;
  CursorState& c = e.input.Cursor;
  // 255 and -255 switch Forced and leave Mode as it was; an omitted mode counts as 0 and is
  // stored.
  if (mode == 255) {
    c.Forced = 1;
  } else if (mode == -255) {
    c.Forced = 0;
  } else {
    c.Mode = mode;
  }
  if (hasFile) CursorLoad(e, file);
  CursorUpdate(e, 0);
}

void CmdMPos(Engine& e, const char* args) {
  int32_t x = 0, y = 0;
  args = ArgNum(e, args, x);
  ArgNum(e, args, y);
  if (script::ReplayGuard(e)) return;
  SetMousePos(e, x, y);
}

void CmdMClip(Engine& e, const char* args) {
  int32_t x = 0, y = 0, w = 0, h = 0;
  args = ArgNum(e, args, x);
  args = ArgNum(e, args, y);
  args = ArgNum(e, args, w);
  ArgNum(e, args, h);
  if (script::ReplayGuard(e)) return;
  // In a window the command does nothing, not even store the rectangle.
  if (!e.core.FullScreen) return;
  ClipRect r{x, y, w, h};
  MouseClipSet(e, &r, 1);
  // Puts the pointer at half the width, 8 below the top edge: x 100, y 50, w 200 gives (200, 58).
  // The unsigned sums wrap instead of overflowing.
  CursorPosSet(e, static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(w / 2)),
               static_cast<int32_t>(static_cast<uint32_t>(y) + 8u));
}

// Also while a history page is replayed.
void CmdMouseReset(Engine& e, const char*) {
  CursorReset(e);
}

void CmdMsgKeySet(Engine& e, const char* args) {
  int32_t m[6];
  for (int i = 0; i < 6; ++i) {
    // Presetting from the live mask lets an omitted argument keep its old value; the masks are
    // written only after the guard.
    m[i] = static_cast<int32_t>(e.input.MsgKeyMasks[i]);
    args = ArgNum(e, args, m[i]);
  }
  if (script::ReplayGuard(e)) return;
  for (int i = 0; i < 6; ++i) e.input.MsgKeyMasks[i] = static_cast<uint32_t>(m[i]);
}

void CmdMsgKeySts(Engine& e, const char* args) {
  int32_t bits = 0, op = 0;
  args = ArgNum(e, args, bits);
  ArgNum(e, args, op);
  if (script::ReplayGuard(e)) return;
  ApplyOp(e.input.MsgKeyFlags, static_cast<uint32_t>(bits), op);
}

std::span<const script::CmdEntry> KeyCommands() {
  // Static, so the returned span stays valid after the call.
  static const script::CmdEntry kTable[] = {
      {"KeyJump", CmdKeyJump},     {"KeyStsGet", CmdKeyStsGet},   {"KeyStsSet", CmdKeyStsSet},
      {"KeyMouse", CmdKeyMouse},   {"KeyReset", CmdKeyReset},     {"Mouse", CmdMouse},
      {"MPos", CmdMPos},           {"MClip", CmdMClip},           {"MouseReset", CmdMouseReset},
      {"MsgKeySet", CmdMsgKeySet}, {"MsgKeySts", CmdMsgKeySts},
  };
  return kTable;
}

}  // namespace tavo::input
