// State of the script side: registers, the scheduler's tables, the executor's
// words and the script cache.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sprite/object.h"

namespace tavo::script {

constexpr int kNumRegCount = 4050;
constexpr int kLocalRegCount = 32;
constexpr int kContextCount = 1501;  // contexts 0-1500, the last is MainContext
constexpr int kMaxThreads = 50;
constexpr int kScriptSlotCount = 52;
constexpr int kLineBufSize = 8192;
constexpr int kScriptNameSize = 32;

// Status bits a command handler leaves in CmdStatus.
enum : uint32_t {
  CmdStYield = 0x01,
  CmdStText = 0x02,
  CmdStGone = 0x40,
  CmdStStop = 0x80,
  CmdStJump = 0x100,
  CmdStRedo = 0x200,
  CmdStWait = 0x201,
};

// Fixed register numbers the engine itself reads or writes.
enum : int {
  RegFontStyle = 8,
  RegMsgSmooth = 9,
  RegQuitReq = 10,
  RegStartZero = 11,
  RegSysCfg = 23,
  RegForceArgs = 180,  // 180-187
  RegForceHit = 196,
  RegScreenSwitched = 197,
  RegForceArg0 = 198,
};

// One cached script: its name and its NUL-terminated text. Positions into the
// text are byte offsets, so nothing dangles when a slot is reloaded.
struct ScriptSlot {
  char Name[kScriptNameSize] = {};
  std::vector<char> Text;         // always ends with at least one NUL
  std::vector<uint32_t> Labels;   // offsets just behind the ':' of each label line, in text order
  bool Used = false;
};

struct CmdEntry;

struct State {
  int32_t NumReg[kNumRegCount] = {};
  int32_t LocalReg[kContextCount][kLocalRegCount] = {};

  // Executor.
  uint32_t CmdStatus = 0;
  uint32_t NextLine = 0;    // offset where execution continues
  uint32_t CmdLinePos = 0;  // offset of the line being run (CmdStRedo goes back to it)
  uint32_t ArgComma = 0;

  // Scheduler.
  sprite::Obj* CurContext = nullptr;
  int CurContextIndex = sprite::kMainContextId;
  int CurScriptSlot = 0;
  uint32_t ThreadIds[kMaxThreads] = {};
  uint32_t ThreadCount = 0;
  uint32_t RequestWord = 0;

  ScriptSlot ScriptSlots[kScriptSlotCount];

  // Commands a host adds behind the command table (tests use it to watch the
  // executor); empty in the program.
  std::span<const CmdEntry> ExtraCommands;
};

}  // namespace tavo::script
