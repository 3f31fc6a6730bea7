// The feature game's rotated sprite, run headless at both depths: the screenshot
// shows the square turned by an eighth of a turn about its centre, and the
// register dump holds the angle read back from its effect record.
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

TEST(RotationEndToEnd, TheDemoSpriteIsDrawnTurnedAnEighthOfATurnAboutItsCentre) {
  // The sheet comes from the objects block; a black background object lies under everything.
  const std::string objects = DemoBlock(";; ==== objects and threads ====", ";; ==== end of objects and threads ====");
  const std::string rotated = DemoBlock(";; ==== rotated sprite ====", ";; ==== end of rotated sprite ====");
  ASSERT_FALSE(objects.empty());
  ASSERT_FALSE(rotated.empty());
  TempDir game;
  game.write("system.gks", ":start\r\nCMakeZ 200, 997, 0, 0, 800, 600, 0, 0, 0\r\nCShow 200, 1\r\n" + objects + rotated +
                               ":idle\r\nWait 1\r\nJump idle\r\n");
  TempDir out;
  for (const char* depth : {"32", "24"}) {
    const std::string shot = out.file(std::string("shot") + depth + ".png"), regs = out.file("regs");
    ASSERT_EQ(RunGameAtDepth(depth, out.path(), game.path(), 60, shot, regs), 0) << depth;
    EXPECT_EQ(ReadRegisterDump(regs)[3050], 8192) << depth;
    uint32_t width = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(ReadRgb(shot, width, rgb)) << depth;
    ASSERT_EQ(width, 800u);
    auto at = [&](int x, int y) {
      const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
      return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    };
    // The square's centre is (624, 424); turned by 45 degrees its corners
    // lie about 34 pixels from the centre along the axes.
    struct Probe {
      int dx, dy;
      uint32_t rgb;
    } const probes[] = {
        {-10, -10, 0xFF0000}, {10, 10, 0x00FF00},   // either side of the turned boundary
        {0, -28, 0xFF0000},   {-28, 0, 0xFF0000},   // the top and left corners: red
        {0, 28, 0x00FF00},    {28, 0, 0x00FF00},    // the bottom and right corners: green
        {-22, -22, 0x000000}, {22, 22, 0x000000},   // the unturned square's corners are left empty
        {-22, 22, 0x000000},  {22, -22, 0x000000},
        {0, -40, 0x000000},   {40, 0, 0x000000},    // beyond the turned corners
    };
    for (const Probe& p : probes)
      EXPECT_EQ(at(624 + p.dx, 424 + p.dy), p.rgb) << depth << " bits at " << p.dx << "," << p.dy;
  }
}

}  // namespace
}  // namespace tavo::test
