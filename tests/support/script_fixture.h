// An engine with a script in memory, run through the scheduler frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/driver.h"
#include "script/args.h"
#include "script/registers.h"
#include "support/engine_fixture.h"

namespace tavo::test {

class ScriptTest : public EngineTest {
 protected:
  // Puts the script in slot 0 as "test.gks" and runs frames until the
  // script stops (answers the number of frames that ran, the last included)
  // or maxFrames have run (answers maxFrames + 1).
  int RunScript(const std::string& text, int maxFrames = 100) {
    UseScript(text);
    return RunFrames(maxFrames);
  }
  int RunFrames(int maxFrames) {
    for (int f = 1; f <= maxFrames; ++f)
      if (core::ScriptRun(e())) return f;
    return maxFrames + 1;
  }
  int32_t Reg(int n) { return script::RegGet(e(), n); }
  // Evaluates one expression with Calc (preset -1), from a copy of exactly
  // the text and its NUL, so that the sanitizer build sees a read past it.
  int32_t Eval(const std::string& text) {
    std::vector<char> exact(text.size() + 1);
    std::memcpy(exact.data(), text.data(), text.size());
    int32_t v = -1;
    script::Calc(e(), exact.data(), v);
    return v;
  }
};

}  // namespace tavo::test
