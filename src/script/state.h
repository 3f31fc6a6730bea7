// State of the script side: registers, the scheduler's tables, the executor's
// words, the script cache, the call stacks and jump tables, and the random
// generators' state.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/random.h"
#include "sprite/object.h"

namespace tavo::script {

constexpr int kNumRegCount = 4050;
constexpr int kLocalRegCount = 32;
constexpr int kContextCount = 1501;  // contexts 0-1500, the last is MainContext
constexpr int kMaxThreads = 50;
constexpr int kScriptSlotCount = 52;
constexpr int kLineBufSize = 8192;
constexpr int kScriptNameSize = 32;
constexpr int kNumberedNameMax = 8192;
constexpr int kDefineMax = 8192;
constexpr int kDefineNameSize = 64;
constexpr int kIncDefMax = 20;
constexpr int kCallStackCount = 51;  // 0-49 for the threads, 50 for MainContext
constexpr int kMainStack = 50;
constexpr int kCallDepthMax = 32;
constexpr int kForceJumpCount = 8;
constexpr int kReserveCount = 51;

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
  RegVolBgm = 1,
  RegVolSe = 2,
  RegVolPcm = 3,
  RegCursorCfg = 4,
  RegFontStyle = 8,
  RegMsgSmooth = 9,
  RegQuitReq = 10,
  RegStartZero = 11,
  RegMsgCfg = 15,  // 15-22
  RegSysCfg = 23,
  RegPageHookOff = 73,
  RegHistLines = 154,
  RegHistTop = 155,
  RegHistBandFirst = 156,
  RegHistBandLast = 157,
  RegHistVoiceSlot = 170,
  RegHistVoiceChr = 171,
  RegForceArgs = 180,  // 180-187
  RegForceHit = 196,
  RegScreenSwitched = 197,
  RegForceArg0 = 198,
  RegFaceFile = 200,
  RegFaceCell = 201,
  RegMwbtEnable = 220,
  RegMwbtHover = 224,
  RegMwbtHoverPrev = 225,
  RegMwbtDisable = 226,
  RegMwbtState2 = 227,
  RegMwbtState3 = 228,
  RegKeyBreakOff = 280,
  RegExitThumb = 285,
  RegExitThumbKeep = 1502,
  // The remembered looping SE: its name as a register text of at most 16
  // bytes (1850-1853), then channel, loop, fourth value, L and R.
  RegLoopSeName = 1850,
  RegLoopSeChannel = 1854,
  RegLoopSeLoop = 1855,
  RegLoopSeFourth = 1856,
  RegLoopSeLeft = 1857,
  RegLoopSeRight = 1858,
  RegCallSubArgs = 2020,  // 2020-2029
};

// The operation codes shared by the register-updating commands.
enum : uint32_t {
  RegOpSet = 0,
  RegOpOr = 1,
  RegOpAndNot = 2,
  RegOpAnd = 3,
  RegOpXor = 4,
  RegOpAdd = 16,
  RegOpSub = 17,
  RegOpMul = 18,
  RegOpDiv = 19,
  RegOpMod = 20,
  RegOpMulU = 34,
  RegOpDivU = 35,
  RegOpSign = 128,
};

// One cached script. Positions into the text are byte offsets, so nothing
// dangles when a slot is reloaded. A slot is empty while its name is empty.
struct ScriptSlot {
  char Name[kScriptNameSize] = {};  // the cache key: file name without folder and extension
  char Path[kScriptNameSize] = {};  // the name the caller passed
  std::vector<char> Text;           // always ends with at least one NUL; size() counts it
  std::vector<uint32_t> Labels;     // offsets just behind the ':' of each label line, in text order
  // '#NAME=n' lines: offsets just behind each '#', and their values.
  int32_t NameCount = 0;
  uint32_t NameOffsets[kNumberedNameMax] = {};
  int32_t NameValues[kNumberedNameMax] = {};
  bool Used = false;
};

struct Define {
  char Name[kDefineNameSize];
  int32_t Value;
};

struct IncDefRec {
  char Name[kScriptNameSize] = {};
  std::vector<char> Text;
};

// One return address: a script name and an offset, so that a frame survives
// the script leaving the cache. Part of the save block.
struct CallFrame {
  char File[kScriptNameSize];
  uint32_t LineOffset;
};
static_assert(sizeof(CallFrame) == 36);

struct ForceJumpEntry {
  uint32_t Context;
  uint32_t Mask;
  int32_t Params[9];
  char File[260];
  char Label[256];
};
static_assert(sizeof(ForceJumpEntry) == 560);

struct ReserveJumpEntry {
  uint32_t Mode;  // 0 free, 1 jump, 2 call
  uint32_t Context;
  char File[kScriptNameSize];
  char Label[256];
};
static_assert(sizeof(ReserveJumpEntry) == 296);

struct CmdEntry;

struct State {
  int32_t NumReg[kNumRegCount] = {};
  int32_t LocalReg[kContextCount][kLocalRegCount] = {};

  // Executor.
  uint32_t CmdStatus = 0;
  // Malformed '@' and '$' lines already reported (hashes of their text), so
  // that one running every frame says so once. Not saved.
  uint32_t BadLineSeen[16] = {};
  uint32_t BadLineNext = 0;
  uint32_t NextLine = 0;    // offset where execution continues
  uint32_t CmdLinePos = 0;  // offset of the line being run (CmdStRedo goes back to it)
  uint32_t ArgComma = 0;
  // Expressions being read, one inside another (register indices, function
  // arguments); capped by kCalcDepthMax.
  int32_t CalcDepth = 0;
  // Statements the executor may still run before it stops the script, or -1
  // for no limit. A script may loop without yielding, which holds its tick as
  // it should; fuzzing bounds each input's run with a budget instead.
  int64_t StepBudget = -1;

  // Scheduler.
  sprite::Obj* CurContext = nullptr;
  int CurContextIndex = sprite::kMainContextId;
  int CurScriptSlot = 0;
  uint32_t ThreadIds[kMaxThreads] = {};
  uint32_t ThreadCount = 0;
  uint32_t RequestWord = 0;

  // Script cache.
  ScriptSlot ScriptSlots[kScriptSlotCount];
  uint32_t ScriptMru[kScriptSlotCount] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                          13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                          26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38,
                                          39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51};
  Define GlobalDefine[kDefineMax] = {};
  int32_t DefineCount = 0;
  IncDefRec IncDefList[kIncDefMax];
  int32_t IncDefCount = 0;

  // Control flow.
  CallFrame CallFrames[kCallStackCount][kCallDepthMax] = {};
  uint32_t StackDepth[kCallStackCount] = {};
  char CurScriptName[260] = {};
  ForceJumpEntry ForceJumpEntries[kForceJumpCount] = {};
  ReserveJumpEntry ReserveJumpTable[kReserveCount] = {};

  // Random numbers.
  uint32_t RandomState = 0;
  base::Mt19937 Mt;

  // The command list the executor looks names up in (set when the engine is
  // made), and the commands a host adds behind it (tests use them to watch the
  // executor; empty in the program).
  std::span<const CmdEntry> Commands;
  std::span<const CmdEntry> ExtraCommands;
};

}  // namespace tavo::script
