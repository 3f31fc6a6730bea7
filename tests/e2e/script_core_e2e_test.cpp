// The demo game's script-core block, run by the real engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

namespace {

std::map<int, long long> ReadDump(const std::string& path) {
  std::map<int, long long> regs;
  std::ifstream in(path);
  int n;
  long long v;
  while (in >> n >> v) regs[n] = v;
  return regs;
}

TEST(ScriptCoreE2E, TheDemoLeavesItsRegistersSet) {
  tavo::test::TempDir dir;
  std::string dump = dir.path() + "/regs.txt";
  std::string cmd = std::string("\"") + TAVO_BIN + "\" --headless --frames 200 --dump-registers \"" + dump + "\" \"" +
                    TAVO_DEMO_DIR + "\" 2>\"" + dir.path() + "/stderr.txt\"";
  std::system(cmd.c_str());
  std::map<int, long long> regs = ReadDump(dump);
  EXPECT_EQ(regs[3000], 42);        // @[DEMO_REG]=6*7
  EXPECT_EQ(regs[3001], -6);        // (1+2)*3 - BitSHR(-1, 28)
  EXPECT_EQ(regs[3002], 1);         // the If2 branch
  EXPECT_EQ(regs[3003], 4);         // the loop body ran four times
  EXPECT_EQ(regs[3004], 6);         // length of "42-007"
  EXPECT_EQ(regs[3005], 100);       // set by the called subroutine
  EXPECT_EQ(regs[3010], 0x302D3234);  // "42-0"
  EXPECT_EQ(regs[3011], 0x3730);      // "07"
  std::ifstream err(dir.path() + "/stderr.txt");
  std::stringstream ss;
  ss << err.rdbuf();
  EXPECT_EQ(ss.str().find("[message box]"), std::string::npos) << ss.str();
}

}  // namespace
