#include "script/registers.h"

#include "engine.h"

namespace tavo::script {

// The assignment lines are carried out by the register module once the
// expression evaluator exists; until then they are passed over.
void AssignLine(Engine&, const char*) {}
void StrAssignLine(Engine&, const char*) {}

int32_t RegGet(const Engine& e, int32_t n) {
  return n >= 0 && n < kNumRegCount ? e.script.NumReg[n] : 0;
}

void RegSet(Engine& e, int32_t n, int32_t value) {
  if (n >= 0 && n < kNumRegCount) e.script.NumReg[n] = value;
}

}  // namespace tavo::script
