// The feature game's script-core block, run by the real engine.
#include <gtest/gtest.h>

#include <string>

#include "support/run_engine.h"

namespace tavo::test {
namespace {

TEST(ScriptCoreE2E, TheDemoLeavesItsRegistersSet) {
  TempDir dir;
  RunResult r = RunTavo("--headless --frames 200 --dump-registers " + ShellQuote(dir.file("regs.txt")) + " " +
                            ShellQuote(TAVO_FEATURES_DIR),
                        dir.path());
  EXPECT_EQ(r.status, 0) << r.output;
  std::map<int, int> regs = ReadRegisterDump(dir.file("regs.txt"));
  EXPECT_EQ(regs[3100], 42);          // @[DEMO_REG]=6*7
  EXPECT_EQ(regs[3101], -6);          // (1+2)*3 - BitSHR(-1, 28)
  EXPECT_EQ(regs[3102], 1);           // the If2 branch
  EXPECT_EQ(regs[3103], 4);           // the loop body ran four times
  EXPECT_EQ(regs[3104], 6);           // length of "42-007"
  EXPECT_EQ(regs[3105], 100);         // set by the called subroutine
  EXPECT_EQ(regs[3110], 0x302D3234);  // "42-0"
  EXPECT_EQ(regs[3111], 0x3730);      // "07"
  EXPECT_EQ(r.output.find("[message box]"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace tavo::test
