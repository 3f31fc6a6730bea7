// The feature game's palette-mapped sprite, run headless at both depths: the
// screenshot shows the red half of the square in the palette's yellow and
// the green half in its blue, and the register dump holds the parameters
// read back from its effect record.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/demo_game.h"
#include "support/run_engine.h"

namespace tavo::test {
namespace {

std::string DemoBlock(const std::string& from, const std::string& to) {
  const std::string s = ReadFile(TAVO_SOURCE_DIR "/tests/e2e/features/game/system.gks");
  const size_t a = s.find(from), b = s.find(to);
  if (a == std::string::npos || b == std::string::npos) return {};
  return s.substr(a, b + to.size() - a) + "\r\n";
}

TEST(PaletteSpriteEndToEnd, TheDemoSpriteTakesItsColoursFromThePalette) {
  const std::string objects = DemoBlock(";; ==== objects and threads ====", ";; ==== end of objects and threads ====");
  const std::string block = DemoBlock(";; ---- palette-mapped sprite", ";; ---- end of palette-mapped sprite ----");
  ASSERT_FALSE(objects.empty());
  ASSERT_FALSE(block.empty());
  TempDir game;
  game.write("system.gks", ":start\r\nCMakeZ 200, 997, 0, 0, 800, 600, 0, 0, 0\r\nCShow 200, 1\r\n" + objects + block +
                               ":idle\r\nWait 1\r\nJump idle\r\n");
  TempDir out;
  for (const char* depth : {"32", "24"}) {
    const std::string shot = out.file(std::string("shot") + depth + ".png"), regs = out.file("regs");
    ASSERT_EQ(RunGameAtDepth(depth, out.path(), game.path(), 60, shot, regs), 0) << depth;
    auto r = ReadRegisterDump(regs);
    EXPECT_EQ(r[3900], 6) << depth;
    EXPECT_EQ(r[3901], 4) << depth;
    EXPECT_EQ(r[3902], 0xFF0000) << depth;
    EXPECT_EQ(r[3903], 22) << depth;
    uint32_t width = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(ReadRgb(shot, width, rgb)) << depth;
    ASSERT_EQ(width, 800u);
    auto at = [&](int x, int y) {
      const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
      return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    };
    // The square spans (700, 400) to (748, 448); its left half came from red.
    EXPECT_EQ(at(701, 401), 0xFFFF00u) << depth;
    EXPECT_EQ(at(723, 447), 0xFFFF00u) << depth;
    EXPECT_EQ(at(724, 401), 0x0000FFu) << depth;
    EXPECT_EQ(at(747, 447), 0x0000FFu) << depth;
    EXPECT_EQ(at(699, 424), 0x000000u) << depth;
    EXPECT_EQ(at(748, 424), 0x000000u) << depth;
  }
}

}  // namespace
}  // namespace tavo::test
