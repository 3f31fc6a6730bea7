// Runs arbitrary bytes as a script for a few frames: expressions, assignment
// lines, register and control-flow commands must end in an error or a stop,
// never in a crash or an access outside the tables.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/driver.h"
#include "engine.h"
#include "platform/system.h"
#include "script/loader.h"
#include "sprite/objects.h"

namespace {

// A script may loop forever without yielding (that holds the tick, as it
// should); inputs with a command that can jump backwards are passed over so
// that every run ends, and so are those that run the particles ahead by a
// count the script gives.
bool MayLoop(const uint8_t* data, size_t size) {
  std::string t(reinterpret_cast<const char*>(data), size);
  for (char& c : t) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  for (const char* w : {"jump", "call", "loop", "return", "connect", "on(", "on ", "on\t", "chipupdate"})
    if (t.find(w) != std::string::npos) return true;
  for (size_t i = t.find("if"); i != std::string::npos; i = t.find("if", i + 1))
    if (i + 2 >= t.size() || t[i + 2] != '2') return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavo;
  if (MayLoop(data, size)) return 0;
  std::string error;
  static auto sys = platform::CreateHeadlessSystem({}, error);
  auto e = MakeEngine(*sys);
  e->core.DriverActive = 1;
  e->core.ErrQuiet = 1;
  e->core.ExeDir = "/nonexistent-tavo-fuzz";
  script::SlotSetText(*e, 0, "fuzz.gks", reinterpret_cast<const char*>(data), size);
  sprite::Obj* main = sprite::ObjAlloc(*e, sprite::kMainContextId);
  main->ScriptSlotNo = 0;
  for (int f = 0; f < 8; ++f)
    if (core::ScriptRun(*e)) break;
  return 0;
}
