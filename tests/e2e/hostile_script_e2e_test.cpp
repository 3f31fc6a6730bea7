// Scripts a broken or hostile download might hold, run by the real engine:
// each game must run its frames to the end and leave its registers behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/demo_game.h"
#include "support/run_engine.h"

namespace tavo::test {
namespace {

// Counts of two billion, a mosaic over a source rectangle of two billion
// pixels each way and alphas at the bottom of the 32-bit range: the frames
// still come, and the mosaic fills what is seen.
TEST(HostileScriptEndToEnd, HugeCountsRectanglesAndAlphasNeitherStallNorBreakAFrame) {
  TempDir game;
  game.write("system.gks",
             ":start\r\n"
             "SMake 10, 64, 64\r\n"
             "SFillR 10, 0, 0, -1, -1, 0x336699\r\n"
             // The mosaic: cells 4 x 4, one sample each, grid points off the picture drawn.
             "CMakeZ 200, 10, 0, 0, 2000000000, 2000000000, 0, 0, 1\r\n"
             "CExtDraw 200, 20\r\n"
             "CExtPrm 200, 0, 10, 0\r\n"
             "CExtPrm 200, 3, 4, 0\r\nCExtPrm 200, 4, 4, 0\r\nCExtPrm 200, 5, 1, 0\r\n"
             "CExtPrm 200, 9, 1, 0\r\nCExtPrm 200, 10, 1, 0\r\nCExtPrm 200, 11, 1, 0\r\nCExtPrm 200, 12, 1, 0\r\n"
             "CShow 200, 1\r\n"
             // A blended picture at the lowest alpha, and a line whose
             // destination weight (255 - alpha) is INT_MIN.
             "CMakeZ 201, 10, 0, 0, 64, 64, 700, 500, 2\r\n"
             "CAlpha 201, -2147483648\r\n"
             "CShow 201, 1\r\n"
             "CMakeZ 202, 10, 0, 0, 64, 64, 0, 0, 3\r\n"
             "CExtDraw 202, 6\r\n"
             "CExtPrm 202, 1, 0xFFFFFF, 0\r\nCExtPrm 202, 2, 600, 0\r\nCExtPrm 202, 3, 100, 0\r\n"
             "CExtPrm 202, 4, 700, 0\r\nCExtPrm 202, 5, 150, 0\r\nCExtPrm 202, 6, 3, 0\r\n"
             "CAlpha 202, -2147483393\r\n"
             "CShow 202, 1\r\n"
             "RegFill -2147483647, 2147483647, 1\r\n"
             "RegCopy -2147483647, 0, 2147483647\r\n"
             "RegCopy 0, -2147483647, 2147483647\r\n"
             "ChipUpdate 2147483647\r\n"
             "@[3000]=7;\r\n"
             ":idle\r\nWait 1\r\nJump idle\r\n");
  TempDir out;
  const std::string shot = out.file("shot.png"), regs = out.file("regs");
  ASSERT_EQ(RunGameAtDepth("32", out.path(), game.path(), 5, shot, regs), 0);
  EXPECT_EQ(ReadRegisterDump(regs)[3000], 7);
  uint32_t width = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(ReadRgb(shot, width, rgb));
  ASSERT_EQ(width, 800u);
  auto at = [&](int x, int y) {
    const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  };
  EXPECT_EQ(at(10, 10), 0x336699u);
  EXPECT_EQ(at(400, 400), 0x336699u);
  EXPECT_EQ(at(799, 599), 0x336699u);
}

// A system-window row naming object 1500 (the main context) would replace
// the running script's record on opening: the script would restart from its
// top every frame. The row's object is refused; the script runs on.
TEST(HostileScriptEndToEnd, ASystemWindowRowNamingTheMainContextLeavesTheScriptRunning) {
  TempDir game;
  game.write("system.gks",
             ":start\r\n"
             "@[3000]=@[3000]+1;\r\n"
             "SMake 970, 40, 40\r\n"
             "SFillR 970, 0, 0, -1, -1, 0x404080\r\n"
             "ExCmdCtrl -1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0\r\n"
             "ExCmdCtrl -1, 1, 2, 1, 970, -1, 1500, 0, 0, 40, 40, 0, 0, 100, 100, 500, 0, 0, 0, 0\r\n"
             "ExCmdCtrl -1, 19, 2, 0, 0x201\r\n"
             ":idle\r\n@[3001]=@[3001]+1;\r\nWait 1\r\nJump idle\r\n");
  TempDir out;
  const std::string regs = out.file("regs");
  ASSERT_EQ(RunGameAtDepth("32", out.path(), game.path(), 10, out.file("shot.png"), regs), 0);
  auto values = ReadRegisterDump(regs);
  EXPECT_EQ(values[3000], 1);  // the top ran once
  EXPECT_GE(values[3001], 5);  // and the idle loop kept going
}

}  // namespace
}  // namespace tavo::test
