// Runs arbitrary bytes as a script for a few frames: expressions, assignment
// lines, register and control-flow commands must end in an error or a stop,
// never in a crash or an access outside the tables. A step budget ends the
// scripts that loop without yielding, so jumps, calls and loops are explored
// too. Every subsystem is renewed between inputs, since a script reaches them
// all, with two tables of many megabytes left as they are where that is safe:
// - the quick-save ring: an entry is read only below QSaveEnd, which a fresh
//   state sets to 0 and which only a push (writing the entry) raises, so no
//   input reads an entry an earlier input wrote;
// - the control menus: only the MenuCtrl command writes them (each frame's
//   menu step leaves an undefined menu as it is), so they are renewed when
//   the text names that command.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "core/driver.h"
#include "fuzz/fuzz_engine.h"
#include "script/loader.h"
#include "sprite/objects.h"

namespace {

// The script state as a fresh engine has it, member by member: renewing it
// whole rewrites its 52 script slots, 3.4 MB, for every input. A slot nothing
// has loaded into is left as it is (its name table is read only below its
// count), and so are the defines past the count and the command list, which
// the engine sets once when it is made. A member added to the state fails the
// size check below until it is named here.
void RenewScript(tavo::script::State& s) {
  using namespace tavo;
  using script::State;
  static_assert(sizeof(State) == 4264984, "name the new member of script::State in RenewScript");
  static const std::unique_ptr<State> fresh = std::make_unique<State>();
  const State& f = *fresh;
  auto put = [](auto& to, const auto& from) {
    static_assert(std::is_trivially_copyable_v<std::remove_reference_t<decltype(to)>>);
    std::memcpy(&to, &from, sizeof to);
  };
  put(s.NumReg, f.NumReg);
  put(s.LocalReg, f.LocalReg);
  put(s.CmdStatus, f.CmdStatus);
  put(s.BadLineSeen, f.BadLineSeen);
  put(s.BadLineNext, f.BadLineNext);
  put(s.NextLine, f.NextLine);
  put(s.CmdLinePos, f.CmdLinePos);
  put(s.ArgComma, f.ArgComma);
  put(s.CalcDepth, f.CalcDepth);
  put(s.StepBudget, f.StepBudget);
  put(s.CurContext, f.CurContext);
  put(s.CurContextIndex, f.CurContextIndex);
  put(s.CurScriptSlot, f.CurScriptSlot);
  put(s.ThreadIds, f.ThreadIds);
  put(s.ThreadCount, f.ThreadCount);
  put(s.RequestWord, f.RequestWord);
  for (script::ScriptSlot& sl : s.ScriptSlots)
    if (sl.Used || sl.Name[0] || sl.Path[0] || !sl.Text.empty() || !sl.Labels.empty() || sl.NameCount)
      fuzz::Renew(sl);
  put(s.ScriptMru, f.ScriptMru);
  // A define is written only below the count, which only grows.
  const int defines = std::clamp(s.DefineCount, 0, script::kDefineMax);
  std::memcpy(s.GlobalDefine, f.GlobalDefine, sizeof(script::Define) * static_cast<size_t>(defines));
  put(s.DefineCount, f.DefineCount);
  for (script::IncDefRec& r : s.IncDefList) fuzz::Renew(r);
  put(s.IncDefCount, f.IncDefCount);
  put(s.CallFrames, f.CallFrames);
  put(s.StackDepth, f.StackDepth);
  put(s.CurScriptName, f.CurScriptName);
  put(s.ForceJumpEntries, f.ForceJumpEntries);
  put(s.ReserveJumpTable, f.ReserveJumpTable);
  put(s.RandomState, f.RandomState);
  put(s.Mt, f.Mt);
  put(s.ExtraCommands, f.ExtraCommands);
}

bool NamesMenuCtrl(const uint8_t* data, size_t size) {
  std::string t(reinterpret_cast<const char*>(data), size);
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t.find("menuctrl") != std::string::npos;
}

// Back to the state of a fresh engine after an input that may have named
// MenuCtrl (`menus`). Done at the end of each input rather than at the start
// of the next, so that what an input allocates is freed within it: libFuzzer
// runs an input again, under a leak check, whenever it ends with more blocks
// than it started with.
void RenewAfter(tavo::Engine& e, bool menus) {
  using namespace tavo;
  fuzz::Renew(e.core);
  RenewScript(e.script);
  fuzz::Renew(e.files);
  fuzz::Renew(e.display);
  fuzz::Renew(e.sprite);
  fuzz::Renew(e.text);
  fuzz::Renew(e.input);
  fuzz::Renew(e.ime);
  fuzz::Renew(e.sound);
  fuzz::Renew(e.movie);
  fuzz::Renew(e.calendar);
  fuzz::RenewBut(e.saves, e.saves.QSaveRing, e.saves.QSaveTimes);
  if (menus) {
    fuzz::Renew(e.ui);
  } else {
    fuzz::RenewBut(e.ui, e.ui.MenuCtrlMenus, e.ui.MenuCtrlMenus);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavo;
  // Fresh when made; each input leaves it so.
  Engine& e = fuzz::TheEngine();
  e.core.DriverActive = 1;
  e.files.ErrQuiet = 1;
  e.files.ExeDir = "/nonexistent-tavo-fuzz";
  e.script.StepBudget = 4096;
  script::SlotSetText(e, 0, "fuzz.gks", reinterpret_cast<const char*>(data), size);
  sprite::Obj* main = sprite::ObjAlloc(e, sprite::kMainContextId);
  main->ScriptSlotNo = 0;
  for (int f = 0; f < 8; ++f)
    if (core::ScriptRun(e)) break;
  RenewAfter(e, NamesMenuCtrl(data, size));
  return 0;
}
