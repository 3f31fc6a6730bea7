/*
 * Decides where a script goes on: handlers read their arguments from left to right, change the
 * shared script State and answer CmdExec through bits in CmdStatus. Jumps within loaded text end
 * in JumpTo, which sets NextLine and raises CmdStJump; GoToSlot switches the running slot first.
 * Calls save the caller's path and NextLine on the stack that CurStack picks, and Return loads
 * that script again and goes to the saved offset. If2, Else, Switch and Case keep no block state
 * but scan the text ahead for their closing words. Waits and loops count in the context's own
 * record, and WaitR consumes what ReserveJump stored.
 */
#include "script/flow_commands.h"

#include <cstring>

#include "base/sjis.h"
#include "base/trig.h"
#include "core/shell.h"
#include "engine.h"
#include "files/error_box.h"
#include "script/args.h"
#include "script/executor.h"
#include "script/loader.h"
#include "script/registers.h"
#include "sprite/objects.h"

namespace tavo::script {

namespace {

constexpr size_t kArgBuf = 256;
constexpr int kFrameNameRegs = 8;  // a frame's script name as a register text: at most 32 bytes

// Does not leave the handler; the caller has to return after it, hence the "return Stop(e)" form
// used below.
void Stop(Engine& e) { e.script.CmdStatus |= CmdStStop; }

void MessageStop(Engine& e, const char* text) {
  core::WinMsgBox(e, text, core::AppTitle(e), platform::MbOk);
  Stop(e);
}

ScriptSlot* SlotAt(Engine& e, int slot) {
  return slot >= 0 && slot < kScriptSlotCount ? &e.script.ScriptSlots[slot] : nullptr;
}

// A jump within the running script.
void JumpTo(Engine& e, uint32_t target) {
  State& s = e.script;
  s.NextLine = target;
  // Keeps the context's record in step with the running slot, so CurScriptSlot must already be the
  // slot that target belongs to.
  if (sprite::Obj* ctx = s.CurContext) {
    if (ScriptSlot* sl = SlotAt(e, s.CurScriptSlot)) sjis::CopyCut(ctx->ScriptName, sizeof ctx->ScriptName, sl->Name);
    ctx->ScriptSlotNo = s.CurScriptSlot;
  }
  s.CmdStatus |= CmdStJump;
}

// Puts the running context at a position of another slot (it becomes the
// running script).
void GoToSlot(Engine& e, int slot, uint32_t target) {
  State& s = e.script;
  // Must come before JumpTo, which copies CurScriptSlot into the context's record.
  s.CurScriptSlot = slot;
  JumpTo(e, target);
}

// depth is the index of the next free frame, so the newest one is at depth - 1. When the stack is
// full nothing changes and the caller has to handle the false.
bool PushFrame(Engine& e, int stack, const char* file, uint32_t offset) {
  State& s = e.script;
  uint32_t& depth = s.StackDepth[stack];
  if (depth >= static_cast<uint32_t>(kCallDepthMax)) return false;
  CallFrame& f = s.CallFrames[stack][depth];
  std::memset(&f, 0, sizeof f);
  sjis::CopyCut(f.File, sizeof f.File, file);
  f.LineOffset = offset;
  ++depth;
  return true;
}

// A name that fills the field without a NUL counts with the full field size, so the search does
// not run past it.
size_t FrameNameLen(const CallFrame& f) {
  const void* nul = std::memchr(f.File, 0, sizeof f.File);
  return nul ? static_cast<size_t>(static_cast<const char*>(nul) - f.File) : sizeof f.File;
}

// ExtCallTo answers false both for a full stack and for a missing label; callers test this first
// to tell the two apart.
bool StackFull(const Engine& e) { return e.script.StackDepth[CurStack(e)] >= static_cast<uint32_t>(kCallDepthMax); }

// Gives the slot's Path, not its Name, because frames store it and CmdReturn hands it back to
// LoadScript.
const char* RunningPath(Engine& e) {
  ScriptSlot* sl = SlotAt(e, e.script.CurScriptSlot);
  return sl ? sl->Path : "";
}

// The script of a file argument: read with GetStrArg, ':' and '/' made '\'.
const char* FileArg(Engine& e, const char* a, char* buf) {
  buf[0] = 0;
  a = GetStrArg(e, a, buf, kArgBuf);
  FixPath(buf);
  return a;
}

// Lines of the running script from `pos` on, for the block scanners.
uint32_t NextLineStart(const char* t, uint32_t p) {
  while (t[p] && t[p] != '\r' && t[p] != '\n') p += sjis::CharLen(t + p);
  while (t[p] == '\r' || t[p] == '\n') ++p;
  return p;
}
uint32_t SkipBlankAt(const char* t, uint32_t p) {
  while (IsBlank(t[p])) ++p;
  return p;
}

// Goes on behind the first line from NextLine on that begins with `word` (or
// `word2`), blanks skipped on every line but, with firstRaw, the first; false
// at the end of the text.
bool SkipPastLine(Engine& e, const char* word, int n, bool firstRaw, const char* word2 = nullptr, int n2 = 0) {
  // Nesting is not counted: the first line that begins with the word ends the search, even if it
  // belongs to an inner block. On success the script goes on at the first non-blank character
  // behind that line; on false NextLine is unchanged.
  const char* t = CurScriptText(e);
  uint32_t pos = e.script.NextLine;
  if (pos > CurScriptSize(e)) pos = CurScriptSize(e);
  for (bool first = true; t[pos]; first = false) {
    uint32_t at = first && firstRaw ? pos : SkipBlankAt(t, pos);
    uint32_t next = NextLineStart(t, pos);
    if (MatchWordN(t + at, word, n) || (word2 && MatchWordN(t + at, word2, n2))) {
      JumpTo(e, SkipBlankAt(t, next));
      return true;
    }
    pos = next;
  }
  return false;
}

// --- jumps and calls -----------------------------------------------------------

void CmdConnect(Engine& e, const char* a) {
  char file[kArgBuf];
  FileArg(e, a, file);
  State& s = e.script;
  int slot = LoadScript(e, GksName(file).c_str());
  if (slot < 0) return Stop(e);
  sjis::CopyCut(s.CurScriptName, sizeof s.CurScriptName, file);
  // The main context is the running one here, so an ordinary jump to offset 0 will do. Call frames
  // are not dropped.
  if (s.CurContextIndex == sprite::kMainContextId) {
    GoToSlot(e, slot, 0);
    return;
  }
  // From a thread: the main context restarts at the top of that text while
  // the thread goes on.
  if (sprite::Obj* main = sprite::ObjGet(e, sprite::kMainContextId)) {
    // The main context is not running, so its record is edited directly. No CmdStJump is raised,
    // as that would move the calling thread instead.
    main->LinePos = 0;
    sjis::CopyCut(main->ScriptName, sizeof main->ScriptName, s.ScriptSlots[slot].Name);
    main->ScriptSlotNo = slot;
    main->TextMode = 0;
  }
}

void CmdJump(Engine& e, const char* a) {
  uint32_t target = 0;
  if (!FindLabel(e, a, target, true)) return Stop(e);
  JumpTo(e, target);
}

void CmdExtJump(Engine& e, const char* a) {
  char file[kArgBuf], label[kArgBuf];
  a = FileArg(e, a, file);
  GetWordArg(a, label, sizeof label);
  // ExtJumpTo sets NextLine but no status bit, so the jump bit is raised here. On failure the
  // context's record has already been cleared.
  if (!ExtJumpTo(e, e.script.CurContext, file, label)) return Stop(e);
  e.script.CmdStatus |= CmdStJump;
}

// Mode 0 requests the jump stored in entry n, mode 1 fills the entry, and any other mode clears
// it. An omitted or out-of-range n is ignored without an error. Nothing jumps at this point.
void CmdForceJump(Engine& e, const char* a) {
  int32_t mode = 0, n = -1, context = -1, mask = 0;
  int32_t p[9] = {};
  char file[kArgBuf] = {}, label[kArgBuf] = {};
  a = Calc(e, a, mode);
  a = Calc(e, a, n);
  if (mode == 1) {
    a = Calc(e, a, context);  // read and ignored: forced jumps redirect the main context
    a = FileArg(e, a, file);
    a = GetWordArg(a, label, sizeof label);
    a = Calc(e, a, mask);
    CalcArgs(e, a, p);
  }
  if (n < 0 || n >= kForceJumpCount) return;
  ForceJumpEntry& f = e.script.ForceJumpEntries[n];
  if (mode == 0) {
    // Adds the entry's bits, so requests made earlier and not yet served stay set.
    e.script.RequestWord |= f.Mask;
  } else if (mode == 1) {
    std::memset(&f, 0, sizeof f);
    f.Context = sprite::kMainContextId;
    f.Mask = static_cast<uint32_t>(mask);
    std::memcpy(f.Params, p, sizeof p);
    sjis::CopyCut(f.File, sizeof f.File, file);
    sjis::CopyCut(f.Label, sizeof f.Label, label);
  } else {
    std::memset(&f, 0, sizeof f);
  }
}

void CmdCall(Engine& e, const char* a) {
  uint32_t target = 0;
  if (!FindLabel(e, a, target, true)) return Stop(e);
  // The label is looked up first, so a missing one leaves the stack alone. The push must precede
  // JumpTo, which overwrites the NextLine that serves as return offset.
  if (!PushFrame(e, CurStack(e), RunningPath(e), e.script.NextLine)) return MessageStop(e, "Call stack over");
  JumpTo(e, target);
}

void CmdExtCall(Engine& e, const char* a) {
  char file[kArgBuf], label[kArgBuf];
  a = FileArg(e, a, file);
  GetWordArg(a, label, sizeof label);
  // Tested here to show a message of its own; a false from ExtCallTo below then means that the
  // script or label is missing, or that there is no context.
  if (StackFull(e)) return MessageStop(e, "Call stack over");
  if (!ExtCallTo(e, file, label)) Stop(e);
}

// Pops before loading, so the frame is gone even when the script cannot be loaded. The frame's
// contents stay in the array, where CallPop can still look at them.
void CmdReturn(Engine& e, const char* a) {
  State& s = e.script;
  int stack = CurStack(e);
  if (s.StackDepth[stack] == 0) return MessageStop(e, "Call stack under");
  const CallFrame& f = s.CallFrames[stack][--s.StackDepth[stack]];
  char file[kScriptNameSize];
  sjis::CopyCut(file, sizeof file, f.File);
  uint32_t offset = f.LineOffset;
  int slot = LoadScript(e, file);
  if (slot < 0) return Stop(e);
  sjis::CopyCut(s.CurScriptName, sizeof s.CurScriptName, file);
  // The offset is capped at the closing NUL, since the text may differ from the one that was left
  // and CallPush stores any number. An offset of -1 is held as 4294967295 and lands on the end of
  // the text.
  uint32_t size = static_cast<uint32_t>(s.ScriptSlots[slot].Text.size() - 1);
  GoToSlot(e, slot, offset < size ? offset : size);
}

// Empties the stacks of all contexts, not just that of the running one.
void CmdClrRet(Engine& e, const char*) {
  for (uint32_t& d : e.script.StackDepth) d = 0;
}

// A missing label is an answer here, not an error: the position register gets -1, the name
// register keeps its value and the script runs on.
void CmdGetLabel(Engine& e, const char* a) {
  uint32_t target = 0;
  const char* r = FindLabel(e, a, target, false);
  bool found = r != nullptr;
  if (!found) {
    char skip[kArgBuf];
    // FindLabel gave no position behind the label, so the word is read again just to reach the
    // register arguments.
    r = GetWordArg(a, skip, sizeof skip);
  }
  int32_t strReg = -1, posReg = -1;
  r = Calc(e, r, strReg);
  Calc(e, r, posReg);
  if (!found) {
    if (posReg >= 0) RegSet(e, posReg, -1);
    return;
  }
  const char* path = RunningPath(e);
  if (strReg >= 0) RegStrPut(e, strReg, kFrameNameRegs, path, std::strlen(path));
  if (posReg >= 0) RegSet(e, posReg, static_cast<int32_t>(target));
}

void CmdGetExtLabel(Engine& e, const char* a) {
  char file[kArgBuf] = {}, label[kArgBuf] = {};
  int32_t posReg = -1;
  a = GetStrArg(e, a, file, sizeof file);  // the name exactly as written, no ".gks"
  a = GetWordArg(a, label, sizeof label);
  Calc(e, a, posReg);
  uint32_t target = 0;
  bool found = FindExtLabel(e, label, file, target, false) != nullptr;
  // The offset counts within the named file's text, not within the running script.
  if (posReg >= 0) RegSet(e, posReg, found ? static_cast<int32_t>(target) : -1);
}

// The base register and the ten arguments of CallSub and ExtCallSub: each
// argument that is written is stored at once.
void SubArgs(Engine& e, const char* a) {
  int32_t base = RegCallSubArgs;
  a = Calc(e, a, base);
  // An argument that is not written leaves its register alone but still uses up its place: with
  // base 100, values for the first and third go to 100 and 102. Because values are stored at once,
  // a later argument that reads register 100 already sees the first one's new value.
  for (int i = 0; i < 10; ++i) {
    int32_t v = 0;
    bool read = false;
    a = Calc(e, a, v, &read);
    if (read) RegSet(e, WrapAdd(base, i), v);
  }
}

void OverflowStop(Engine& e, const char* format) {
  files::ErrorBox(e, 1, files::ErrScript, format, e.script.CurScriptName);
  Stop(e);
}

void CmdCallSub(Engine& e, const char* a) {
  uint32_t target = 0;
  const char* r = FindLabel(e, a, target, true);
  if (!r) return Stop(e);
  // The registers are written before the push, so they keep the new values even when the stack
  // overflows.
  SubArgs(e, r);
  if (!PushFrame(e, CurStack(e), RunningPath(e), e.script.NextLine))
    return OverflowStop(e, "CallSub stack overflow in [%s].");
  JumpTo(e, target);
}

void CmdExtCallSub(Engine& e, const char* a) {
  char file[kArgBuf], label[kArgBuf];
  a = FileArg(e, a, file);
  a = GetWordArg(a, label, sizeof label);
  // The arguments are stored before the stack and the label are checked; a failed call leaves them
  // changed.
  SubArgs(e, a);
  if (StackFull(e)) return OverflowStop(e, "ExtCallSub stack overflow in [%s].");
  if (!ExtCallTo(e, file, label)) Stop(e);
}

// A positive n drops n frames and reports the oldest one dropped: depth 5 with n = 2 gives depth 3
// and reads frame 3. A negative n drops nothing and looks down from the top: depth 5 with n = -1
// reads frame 4. Zero reports the depth alone.
void CmdCallPop(Engine& e, const char* a) {
  int32_t n = 1, depthReg = -1, fileReg = -1, offsetReg = -1;
  a = Calc(e, a, n);
  a = Calc(e, a, depthReg);
  a = Calc(e, a, fileReg);
  Calc(e, a, offsetReg);
  State& s = e.script;
  int stack = CurStack(e);
  uint32_t& depth = s.StackDepth[stack];
  uint32_t look;
  if (n > 0) {
    // Dropping more frames than there are empties the stack instead of wrapping below zero.
    depth = static_cast<uint32_t>(n) >= depth ? 0 : depth - static_cast<uint32_t>(n);
    look = depth;
  } else if (n == 0) {
    if (depthReg >= 0) RegSet(e, depthReg, static_cast<int32_t>(depth));
    return;
  } else {
    // Done in 64 bits with sign, so looking below the bottom comes out negative and is set to
    // frame 0.
    int64_t i = int64_t{depth} + n;
    look = i < 0 ? 0 : static_cast<uint32_t>(i);
  }
  if (look >= static_cast<uint32_t>(kCallDepthMax)) look = kCallDepthMax - 1;
  const CallFrame& f = s.CallFrames[stack][look];
  if (depthReg >= 0) RegSet(e, depthReg, static_cast<int32_t>(depth));
  if (fileReg >= 0) RegStrPut(e, fileReg, kFrameNameRegs, f.File, FrameNameLen(f));
  if (offsetReg >= 0) RegSet(e, offsetReg, static_cast<int32_t>(f.LineOffset));
}

// Prepares a place for a later Return without jumping; the running script goes on. The script is
// loaded now to get its Path, the same form the call commands store.
void CmdCallPush(Engine& e, const char* a) {
  char file[kArgBuf];
  int32_t offset = 0;
  a = FileArg(e, a, file);
  Calc(e, a, offset);
  int slot = LoadScript(e, GksName(file).c_str());
  if (slot < 0) return Stop(e);
  if (!PushFrame(e, CurStack(e), e.script.ScriptSlots[slot].Path, static_cast<uint32_t>(offset)))
    MessageStop(e, "Call stack over");
}

// Stores a jump (mode 1) or call (mode 2) that the named context takes at its next WaitR. Mode 0
// deletes reservations. Context -1 means the main context; -2 together with mode 0 clears the
// whole table.
void CmdReserveJump(Engine& e, const char* a) {
  int32_t mode = -1, context = -1;
  char file[kArgBuf] = {}, label[kArgBuf] = {};
  a = Calc(e, a, mode);
  a = Calc(e, a, context);
  a = FileArg(e, a, file);
  GetWordArg(a, label, sizeof label);
  State& s = e.script;
  uint32_t ctx = context == -1 ? sprite::kMainContextId : static_cast<uint32_t>(context);
  if (mode == 0) {
    for (ReserveJumpEntry& r : s.ReserveJumpTable)
      if (context == -2 || (r.Mode != 0 && r.Context == ctx)) r = ReserveJumpEntry{};
    return;
  }
  if (mode != 1 && mode != 2) return;
  // A context holds one reservation at a time: an entry it already has is replaced, otherwise the
  // first free one is used. With a full table the request is dropped without an error.
  ReserveJumpEntry* slot = nullptr;
  for (ReserveJumpEntry& r : s.ReserveJumpTable)
    if (r.Mode != 0 && r.Context == ctx) slot = &r;
  for (ReserveJumpEntry& r : s.ReserveJumpTable)
    if (!slot && r.Mode == 0) slot = &r;
  if (!slot) return;
  *slot = ReserveJumpEntry{};
  slot->Mode = static_cast<uint32_t>(mode);
  slot->Context = ctx;
  // Without a file the name of the script current now is stored, because the context may be in
  // another script when it takes the entry.
  sjis::CopyCut(slot->File, sizeof slot->File, file[0] ? file : s.CurScriptName);
  sjis::CopyCut(slot->Label, sizeof slot->Label, label);
}

// --- waits --------------------------------------------------------------------

void WaitFrames(Engine& e, int32_t frames) {
  sprite::Obj* ctx = e.script.CurContext;
  if (!ctx) return;
  if (frames < 0) {
    ctx->WaitCount = 0;
    return;
  }
  // The first call loads the count and later calls count it down. With 3 frames the count goes 3,
  // 2, 1, 0 over four calls; the first three raise CmdStWait and the fourth lets the script go on.
  // While the count is not 0, a new value of frames is ignored.
  if (ctx->WaitCount == 0) {
    ctx->WaitCount = frames;
  } else {
    --ctx->WaitCount;
  }
  if (ctx->WaitCount != 0) e.script.CmdStatus |= CmdStWait;
}

void CmdWait(Engine& e, const char* a) {
  int32_t frames = 0;
  Calc(e, a, frames);
  if (ReplayGuard(e)) return;
  WaitFrames(e, frames);
}

void CmdWaitR(Engine& e, const char* a) {
  int32_t frames = 0;
  Calc(e, a, frames);
  if (ReplayGuard(e)) return;
  State& s = e.script;
  // A reservation for this context takes the place of the wait, even of one already being counted.
  for (ReserveJumpEntry& r : s.ReserveJumpTable) {
    if (r.Mode == 0 || r.Context != static_cast<uint32_t>(s.CurContextIndex)) continue;
    // The entry is copied and freed before use, so it is consumed even if the jump fails.
    ReserveJumpEntry taken = r;
    r = ReserveJumpEntry{};
    if (taken.Mode == 1) {
      if (!ExtJumpTo(e, s.CurContext, taken.File, taken.Label)) return Stop(e);
    } else if (!StackFull(e) && !ExtCallTo(e, taken.File, taken.Label)) {
      return Stop(e);
    }
    s.CmdStatus |= CmdStJump;
    return;
  }
  WaitFrames(e, frames);
}

// --- conditions, switches and loops ----------------------------------------------

void CmdIf(Engine& e, const char* a) {
  int32_t cond = 0;
  a = Calc(e, a, cond);
  // The label is not looked up when the condition is 0, so a missing one shows up only once the
  // jump is due.
  if (cond == 0) return;
  uint32_t target = 0;
  if (!FindLabel(e, a, target, true)) return Stop(e);
  JumpTo(e, target);
}

// k counts from 0: with k = 2 two labels are read past and the third is the target. A negative k
// or too short a list falls through to the next line.
void CmdOn(Engine& e, const char* a) {
  int32_t k = -1;
  a = Calc(e, a, k);
  if (k < 0) return;
  char skip[kArgBuf];
  for (int32_t i = 0; i < k; ++i) {
    a = SkipBlanks(a);
    if (!*a || *a == ')') return;  // fewer labels than k + 1
    const char* next = GetWordArg(a, skip, sizeof skip);
    // A word that does not advance ends the search, so a huge k cannot keep the loop going.
    if (next == a) return;
    a = next;
  }
  a = SkipBlanks(a);
  if (!*a || *a == ')') return;
  uint32_t target = 0;
  if (!FindLabel(e, a, target, true)) return Stop(e);
  JumpTo(e, target);
}

void CmdIf2(Engine& e, const char* a) {
  int32_t cond = 0;
  Calc(e, a, cond);
  // A true condition runs the following lines up to the Else, whose handler skips the other
  // branch.
  if (cond != 0) return;
  // The first line is looked at as it stands: an indented "else" right
  // behind the If2 is not seen.
  if (!SkipPastLine(e, "else", 4, true, "endif", 5)) {
    CmdNop(e, "Nothing Endif");
    Stop(e);
  }
}

void CmdElse(Engine& e, const char*) {
  // Else is run when the true branch reaches it; a false If2 lands behind the else line and never
  // executes it.
  if (!SkipPastLine(e, "endif", 5, false)) {
    CmdNop(e, "Nothing Endif");
    Stop(e);
  }
}

void CmdSwitch(Engine& e, const char* a) {
  int32_t value = 0;
  Calc(e, a, value);
  const char* t = CurScriptText(e);
  uint32_t pos = e.script.NextLine;
  if (pos > CurScriptSize(e)) pos = CurScriptSize(e);
  int32_t caseValue = 0;  // a "case" line without a value keeps the previous one
  while (t[pos]) {
    uint32_t at = SkipBlankAt(t, pos);
    uint32_t next = NextLineStart(t, pos);
    if (MatchWordN(t + at, "endswitch", 9)) {
      // Goes to the endswitch line itself, while a matching case goes behind its line.
      JumpTo(e, at);
      return;
    }
    if (MatchWordN(t + at, "case", 4)) {
      // Case values are evaluated in text order until one matches. With value 2 and the cases 1,
      // 2, 2, the second line is taken and the third is never evaluated.
      Calc(e, t + at + 4, caseValue);
      if (e.script.CmdStatus & CmdStStop) return;  // a case that is a script error
      if (caseValue == value) {
        JumpTo(e, SkipBlankAt(t, next));
        return;
      }
    }
    pos = next;
  }
  CmdNop(e, "Nothing Endswitch");
  Stop(e);
}

void CmdCase(Engine& e, const char*) {
  // A Case line is run when the branch above it is finished, since Switch lands behind the
  // matching one. Leaving here means that branches do not run into each other.
  if (!SkipPastLine(e, "endswitch", 9, false)) {
    CmdNop(e, "Nothing Endswitch");
    Stop(e);
  }
}

// Stands behind the loop body and jumps back to the label. With count 3 the first arrival loads 3
// and makes it 2, the next makes it 1, and the third reaches 0 and goes on, so the body runs three
// times. Counts 0 and 1 do not jump at all.
void CmdLoop(Engine& e, const char* a) {
  int32_t count = 0;
  a = Calc(e, a, count);
  sprite::Obj* ctx = e.script.CurContext;
  if (!ctx) return;
  if (count < 0) {
    ctx->LoopCount = 0;
    return;
  }
  uint32_t target = 0;
  if (!FindLabel(e, a, target, true)) return Stop(e);
  // The loop is known by its label's distance from the Loop line.
  int32_t key = static_cast<int32_t>(target - e.script.CmdLinePos);
  // The context holds one key and one count. Another Loop line run before this one has finished
  // replaces both, and this loop then starts counting afresh.
  if (ctx->LoopPos != key) {
    ctx->LoopPos = key;
    ctx->LoopCount = count;
  }
  if (ctx->LoopCount > 0) --ctx->LoopCount;
  if (ctx->LoopCount < 1) {
    ctx->LoopPos = 0;
    return;
  }
  JumpTo(e, target);
}

}  // namespace

// The stack number is the thread's position in ThreadIds, not its id. The main context and any
// context not listed share kMainStack.
int CurStack(const Engine& e) {
  const State& s = e.script;
  for (uint32_t i = 0; i < s.ThreadCount && i < static_cast<uint32_t>(kMaxThreads); ++i)
    if (static_cast<int>(s.ThreadIds[i]) == s.CurContextIndex) return static_cast<int>(i);
  return kMainStack;
}

// A name that already ends in ".gks" comes back unchanged, so it may pass through here twice.
std::string GksName(const char* file) {
  std::string f(file);
  for (char& c : f)
    if (c == ':' || c == '/') c = '\\';
  size_t dot = std::string::npos;
  // Stepping by characters matters because a Shift-JIS trail byte can equal '\'. A '\' forgets
  // earlier dots, so "a.b/c" becomes "a.b\c.gks" and "x.y.txt" becomes "x.y.gks".
  for (size_t i = 0; i < f.size(); i += sjis::CharLen(f.c_str() + i)) {
    if (f[i] == '\\') dot = std::string::npos;
    if (f[i] == '.') dot = i;
  }
  if (dot != std::string::npos) f.resize(dot);
  return f + ".gks";
}

bool ExtJumpTo(Engine& e, sprite::Obj* ctx, const char* file, const char* label) {
  if (!ctx) return false;
  State& s = e.script;
  std::string name(file), lab(label);  // the arguments may live in the record being cleared
  *ctx = sprite::Obj{};
  sjis::CopyCut(s.CurScriptName, sizeof s.CurScriptName, name.c_str());
  sjis::CopyCut(ctx->ScriptName, sizeof ctx->ScriptName, name.c_str());
  int slot = LoadScript(e, GksName(name.c_str()).c_str());
  if (slot < 0) return false;
  ctx->ScriptSlotNo = slot;
  // FindLabel is given no slot, so the new script has to become the running one before the search.
  s.CurScriptSlot = slot;
  uint32_t target = 0;
  if (!FindLabel(e, lab.c_str(), target, true)) return false;
  // CmdStJump is left to the caller; without it CmdExec would go on behind the command's line.
  s.NextLine = target;
  ctx->LinePos = target;
  return true;
}

bool ExtCallTo(Engine& e, const char* file, const char* label) {
  State& s = e.script;
  sprite::Obj* ctx = s.CurContext;
  int stack = CurStack(e);
  if (!ctx || s.StackDepth[stack] >= static_cast<uint32_t>(kCallDepthMax)) return false;
  // The caller's path and return offset are saved before the lookup, which may load a script.
  std::string from = RunningPath(e);
  uint32_t back = s.NextLine;
  std::string name = GksName(file);
  uint32_t target = 0;
  int slot = -1;
  if (!FindExtLabel(e, label, name.c_str(), target, true, &slot)) return false;
  // Pushed after the lookup so that a missing script or label leaves no frame behind. Room was
  // checked above, so the result is not tested.
  PushFrame(e, stack, from.c_str(), back);
  sjis::CopyCut(s.CurScriptName, sizeof s.CurScriptName, name.c_str());
  GoToSlot(e, slot, target);
  return true;
}

// The table is static because the returned span only points to it. The order of "If" and "If2"
// does not matter, since MatchIdent compares whole identifiers.
std::span<const CmdEntry> FlowCommands() {
  static const CmdEntry kTable[] = {
      {"Connect", CmdConnect},       {"Jump", CmdJump},           {"ExtJump", CmdExtJump},
      {"ForceJump", CmdForceJump},   {"Call", CmdCall},           {"ExtCall", CmdExtCall},
      {"Return", CmdReturn},         {"ClrRet", CmdClrRet},       {"GetLabel", CmdGetLabel},
      {"GetExtLabel", CmdGetExtLabel}, {"CallSub", CmdCallSub},   {"ExtCallSub", CmdExtCallSub},
      {"CallPop", CmdCallPop},       {"CallPush", CmdCallPush},   {"ReserveJump", CmdReserveJump},
      {"Wait", CmdWait},             {"WaitR", CmdWaitR},         {"If", CmdIf},
      {"On", CmdOn},                 {"If2", CmdIf2},             {"Else", CmdElse},
      {"Switch", CmdSwitch},         {"Case", CmdCase},           {"Loop", CmdLoop},
  };
  return kTable;
}

}  // namespace tavo::script
