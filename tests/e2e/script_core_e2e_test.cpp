// The feature game's script-core block, run by the real engine.
#include <gtest/gtest.h>

#include <map>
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

TEST(ScriptCoreE2E, AGameWithOneMalformedAssignmentPlaysOn) {
  TempDir game, out;
  game.write("system.gks",
             ":start\r\n@[3800]=1;\r\n@[3801] 5;\r\n$[3810] no quotes;\r\n@[3802]=2;\r\n"
             ":idle\r\nWait 1\r\nJump idle\r\n");
  const RunResult r = RunTavo("--headless --frames 5 --dump-registers " + ShellQuote(out.file("regs")) + " " +
                                  ShellQuote(game.path()),
                              out.path());
  ASSERT_EQ(r.status, 0) << r.output;
  std::map<int, int> regs = ReadRegisterDump(out.file("regs"));
  EXPECT_EQ(regs[3800], 1);
  EXPECT_EQ(regs.count(3801), 0u);
  EXPECT_EQ(regs[3802], 2);
  EXPECT_NE(r.output.find("Assignment without '=' : @[3801] 5;"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("String assignment without its quotes"), std::string::npos) << r.output;
}

// Hostile script texts end the script with a message, never the engine with
// a crash: a case line nested far past any stack, and a file that ends
// inside an escape of an open message block (the sanitizer build's engine
// sees any read behind the text).
TEST(ScriptCoreE2E, HostileScriptTextsEndTheScriptWithAMessage) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "@[";
  deep += "0" + std::string(100000, ']');
  struct Game {
    std::string script;
    const char* message;
  };
  const Game games[] = {
      {":start\r\n@[3830]=1;\r\nSwitch 1\r\ncase " + deep + "\r\n@[3831]=1;\r\nEndSwitch\r\n",
       "Expression nested too deeply"},
      {":start\r\n@[3830]=1;\r\n{0\r\nText\\M", nullptr},
      {":start\r\n@[3830]=1;\r\n{0\r\nText\\", nullptr},
  };
  for (const Game& g : games) {
    SCOPED_TRACE(g.script.substr(0, 40));
    TempDir game, out;
    game.write("system.gks", g.script);
    const RunResult r = RunTavo("--headless --frames 5 --dump-registers " + ShellQuote(out.file("regs")) + " " +
                                    ShellQuote(game.path()),
                                out.path());
    EXPECT_EQ(r.status, 0) << r.output.substr(0, 400);
    if (g.message) {
      EXPECT_NE(r.output.find(g.message), std::string::npos) << r.output.substr(0, 400);
    }
    std::map<int, int> regs = ReadRegisterDump(out.file("regs"));
    EXPECT_EQ(regs[3830], 1);
    EXPECT_EQ(regs.count(3831), 0u);
  }
}

TEST(ScriptCoreE2E, AnIncludeRightBehindAMessageBlockLeavesTheBlockWhole) {
  TempDir game, out;
  game.write("system.gks", ":start\r\n@[3820]=1;\r\n{0\r\nHello\r\n}\r\n#include \"i.gks\"\r\n@[3822]=3;\r\n"
                           ":idle\r\nWait 1\r\nJump idle\r\n");
  game.write("i.gks", "@[3821]=2;\r\n");
  const RunResult r = RunTavo("--headless --frames 10 --dump-registers " + ShellQuote(out.file("regs")) + " " +
                                  ShellQuote(game.path()),
                              out.path());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("without '}'"), std::string::npos) << r.output;
  std::map<int, int> regs = ReadRegisterDump(out.file("regs"));
  EXPECT_EQ(regs[3820], 1);
  EXPECT_EQ(regs[3821], 2);
  EXPECT_EQ(regs[3822], 3);
}

}  // namespace
}  // namespace tavo::test
