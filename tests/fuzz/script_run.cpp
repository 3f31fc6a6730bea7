// Runs arbitrary bytes as a script for a few frames: expressions, assignment
// lines, register and control-flow commands must end in an error or a stop,
// never in a crash or an access outside the tables. A step budget ends the
// scripts that loop without yielding, so jumps, calls and loops are explored
// too. Every subsystem is renewed between inputs, since a script reaches them
// all.
#include <cstddef>
#include <cstdint>

#include "core/driver.h"
#include "fuzz/fuzz_engine.h"
#include "script/loader.h"
#include "sprite/objects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavo;
  Engine& e = fuzz::TheEngine();
  fuzz::RenewAll(e);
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
