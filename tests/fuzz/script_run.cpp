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
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/driver.h"
#include "fuzz/fuzz_engine.h"
#include "script/loader.h"
#include "sprite/objects.h"

namespace {

bool NamesMenuCtrl(const uint8_t* data, size_t size) {
  std::string t(reinterpret_cast<const char*>(data), size);
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t.find("menuctrl") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavo;
  Engine& e = fuzz::TheEngine();
  fuzz::Renew(e.core);
  fuzz::Renew(e.script);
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
  if (NamesMenuCtrl(data, size)) {
    fuzz::Renew(e.ui);
  } else {
    fuzz::RenewBut(e.ui, e.ui.MenuCtrlMenus, e.ui.MenuCtrlMenus);
  }
  e.core.DriverActive = 1;
  e.core.ErrQuiet = 1;
  e.core.ExeDir = "/nonexistent-tavo-fuzz";
  e.script.StepBudget = 4096;
  script::SlotSetText(e, 0, "fuzz.gks", reinterpret_cast<const char*>(data), size);
  sprite::Obj* main = sprite::ObjAlloc(e, sprite::kMainContextId);
  main->ScriptSlotNo = 0;
  for (int f = 0; f < 8; ++f)
    if (core::ScriptRun(e)) break;
  return 0;
}
