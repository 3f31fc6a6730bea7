// The feature game's line box and line list, run headless at both depths: the
// screenshot shows a yellow line four pixels thick between its end points,
// the box's margin rows and the rows beyond it left as they were, and the
// line table's row turned a quarter about its object.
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

TEST(LineBoxEndToEnd, TheDemoLinesAreDrawnWhereTheirParametersPutThem) {
  // The sheet comes from the objects block; a black background object lies under everything.
  const std::string objects = DemoBlock(";; ==== objects and threads ====", ";; ==== end of objects and threads ====");
  const std::string line = DemoBlock(";; ==== line box ====", ";; ==== end of line box ====");
  ASSERT_FALSE(objects.empty());
  ASSERT_FALSE(line.empty());
  TempDir game;
  game.write("system.gks", ":start\r\nCMakeZ 200, 997, 0, 0, 800, 600, 0, 0, 0\r\nCShow 200, 1\r\n" + objects + line +
                               ":idle\r\nWait 1\r\nJump idle\r\n");
  TempDir out;
  for (const char* depth : {"32", "24"}) {
    const std::string shot = out.file(std::string("shot") + depth + ".png"), regs = out.file("regs");
    ASSERT_EQ(RunGameAtDepth(depth, out.path(), game.path(), 30, shot, regs), 0) << depth;
    uint32_t width = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(ReadRgb(shot, width, rgb)) << depth;
    ASSERT_EQ(width, 800u);
    auto at = [&](int x, int y) {
      const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
      return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    };
    // Width 4 about y = 50: rows 49-52 fully covered; the box's margin rows
    // 47-48 and everything from row 53 on unchanged; the object's own
    // picture is not drawn.
    for (int x : {31, 90, 149}) {
      for (int y = 49; y <= 52; ++y) EXPECT_EQ(at(x, y), 0xFFFF00u) << depth << " at " << x << "," << y;
      for (int y : {40, 47, 48, 53, 60}) EXPECT_EQ(at(x, y), 0x000000u) << depth << " at " << x << "," << y;
    }
    EXPECT_EQ(at(28, 50), 0x000000u) << depth;  // before the box
    EXPECT_EQ(at(29, 50), 0x000000u) << depth;  // the box's first column: coverage 0
    // The line list's row, turned a quarter: a cyan line down x = 204 from
    // y = 24 to 54, two pixels wide (204 and one neighbour), nothing beyond.
    for (int y : {26, 40, 52}) {
      EXPECT_EQ(at(204, y), 0x00FFFFu) << depth << " at 204," << y;
      EXPECT_EQ(at(201, y), 0x000000u) << depth << " at 201," << y;
      EXPECT_EQ(at(207, y), 0x000000u) << depth << " at 207," << y;
    }
    EXPECT_EQ(at(204, 20), 0x000000u) << depth;
    EXPECT_EQ(at(204, 60), 0x000000u) << depth;
  }
}

}  // namespace
}  // namespace tavo::test
