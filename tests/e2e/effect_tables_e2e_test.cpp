// The feature game's effect tables, run headless: what the set commands and the
// generators left in the slots, read back into registers.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/run_engine.h"

namespace tavo::test {
namespace {

TEST(EffectTablesEndToEnd, TheDemoFillsTablesAndReadsThemBack) {
  TempDir out;
  const RunResult r = RunTavo("--headless --frames 200 --dump-registers " + ShellQuote(out.file("regs")) + " " +
                                  ShellQuote(TAVO_FEATURES_DIR),
                              out.path());
  ASSERT_EQ(r.status, 0) << r.output;
  std::map<int, int> regs = ReadRegisterDump(out.file("regs"));
  EXPECT_EQ(regs[3600], 0);
  EXPECT_EQ(regs[3601], 0x875038);  // 0x102030 blended half-way toward 0xFF8040
  EXPECT_EQ(regs[3602], 0);         // entry 47 is outside the group 48-63
  EXPECT_EQ(regs[3603], 0xFF);
  EXPECT_EQ(regs[3604], 5);         // a zero vector lengthened by 5
  EXPECT_EQ(regs[3605], 0);
  EXPECT_EQ(regs[3606], 0);         // the wave, a quarter turn per node
  EXPECT_EQ(regs[3607], 10);
  EXPECT_EQ(regs[3608], -10);
  EXPECT_EQ(regs[3609], 0);
  EXPECT_EQ(regs[3610], 6);         // the ramp 0, 2, 4, 6 on shift x
  EXPECT_EQ(regs[3611], 0);
  EXPECT_EQ(regs[3614], -2);        // kept by RstExAlloc with fresh = 0
  EXPECT_EQ(regs[3615], -2);
  EXPECT_EQ(regs[3616], -2);
}

TEST(EffectTablesEndToEnd, PaletteAndLineTableFilesLoadFromTheGameFolder) {
  TempDir game;
  const char pal[8] = {0x30, 0x20, 0x10, 0x00, 0x01, 0x02, 0x03, 0x04};
  game.write("Graph/demo.pal", std::string(pal, sizeof pal));
  game.write("Dat/beams.txt", "// colour x1 y1 x2 y2 width\r\n0xFF0000, 0, 0, 799, 599, 3\r\n*, 799, 0, 0\r\n");
  game.write("system.gks",
             ":start\r\nPalLoad 7, \"demo.pal\", 3100\r\nPalGet 7, 0, 2, 3101\r\n"
             "LTblLoad 8, \"beams\", 3103\r\nLTblLoad 9, \"nothing\", 3104\r\n"
             ":idle\r\nWait 1\r\nJump idle\r\n");
  TempDir out;
  const RunResult r = RunTavo("--headless --frames 5 --dump-registers " + ShellQuote(out.file("regs")) + " " +
                                  ShellQuote(game.path()),
                              out.path());
  ASSERT_EQ(r.status, 0) << r.output;
  std::map<int, int> regs = ReadRegisterDump(out.file("regs"));
  EXPECT_EQ(regs[3100], 2);
  EXPECT_EQ(regs[3101], 0x102030);
  EXPECT_EQ(regs[3102], 0x04030201);
  EXPECT_EQ(regs[3103], 2);
  EXPECT_EQ(regs[3104], 0);  // a missing line table: no rows
}

TEST(EffectTablesEndToEnd, GeneratorsWithTrailingArgumentsLeftOutAndRangesPastTheTable) {
  TempDir game, out;
  // A ramp from 0 to 16 over lines 0-15 on an 8-line table, its last five
  // arguments left out: line 3 gets 3, as over the whole range; then a bump
  // count far beyond the table's lines still ends the command at once.
  game.write("system.gks",
             ":start\r\nRstExAlloc 0, 8\r\nRstExAuto 0, 16, 0, 16, 0, 16\r\nRstExGet 0, 3, 3700, 3701, 3702\r\n"
             "RstExGet 0, 7, 3703, -1, -1\r\nRstExAuto 0, 0x310000, 0, 8, 0, 0, 1, 2, 0x7FFFFFFF\r\n@[3704]=1;\r\n"
             ":idle\r\nWait 1\r\nJump idle\r\n");
  const RunResult r = RunTavo("--headless --frames 3 --dump-registers " + ShellQuote(out.file("regs")) + " " +
                                  ShellQuote(game.path()),
                              out.path());
  ASSERT_EQ(r.status, 0) << r.output;
  std::map<int, int> regs = ReadRegisterDump(out.file("regs"));
  EXPECT_EQ(regs[3700], 3);
  EXPECT_EQ(regs[3701], 0);
  EXPECT_EQ(regs[3703], 7);
  EXPECT_EQ(regs[3704], 1);
}

}  // namespace
}  // namespace tavo::test
