// The feature game's sprites, run headless: threads slide, fade and grow them, and the
// registers and the last presented frame show where each ended.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/demo_game.h"
#include "support/run_engine.h"

namespace tavo::test {
namespace {

// The demo script's block of objects and threads, markers included.
std::string DemoObjectBlock() {
  const std::string s = ReadFile(TAVO_SOURCE_DIR "/tests/e2e/features/game/system.gks");
  const size_t from = s.find(";; ==== objects and threads ====");
  const std::string endMark = ";; ==== end of objects and threads ====";
  const size_t to = s.find(endMark);
  if (from == std::string::npos || to == std::string::npos) return {};
  return s.substr(from, to + endMark.size() - from) + "\r\n";
}

TEST(ObjectsEndToEnd, TheDemoThreadsMoveFadeAndGrowTheirSprites) {
  TempDir out;
  const RunResult r = RunTavo("--headless --frames 200 --dump-registers " + ShellQuote(out.file("regs")) + " " +
                                  ShellQuote(TAVO_FEATURES_DIR),
                              out.path());
  ASSERT_EQ(r.status, 0) << r.output;
  std::map<int, int> regs = ReadRegisterDump(out.file("regs"));
  EXPECT_EQ(regs[3000], 0);       // the slide thread stopped itself
  EXPECT_EQ(regs[3001], 1);       // the grow thread still runs
  EXPECT_EQ(regs[3002], 1002);    // CCopyReg: TargetSurf ...
  EXPECT_EQ(regs[3005], 60);      // ... SrcSurf
  EXPECT_EQ(regs[3006], 200);     // PosX after 25 steps of 4
  EXPECT_EQ(regs[3015], 0x10000); // ZoomX
  EXPECT_EQ(regs[3018], 256);     // Alpha of a fresh object
  EXPECT_EQ(regs[3021], -1);      // ColourKey
  EXPECT_EQ(regs[3022], 25);      // the first work register, counted by the thread
  EXPECT_EQ(regs[3030], 25);
  EXPECT_EQ(regs[3031], 250);     // the fade's last alpha, kept in a work register
  EXPECT_EQ(regs[3032], 1);       // the grow thread went through its cells
  EXPECT_EQ(regs[3033], 0x00FF01);  // the pointer (centre) is over the green square: its pixel minus no key
  EXPECT_EQ(regs[3034], 0);       // not over the red one
  EXPECT_EQ(regs[3035], 203);
}

TEST(ObjectsEndToEnd, TheLastFrameShowsEachSpriteWhereItsThreadLeftIt) {
  const std::string block = DemoObjectBlock();
  ASSERT_FALSE(block.empty());
  TempDir game;
  // A black background object under the sprites, so that every redraw covers
  // the places they left.
  game.write("system.gks", ":start\r\nCMakeZ 200, 997, 0, 0, 800, 600, 0, 0, 0\r\nCShow 200, 1\r\n" + block +
                               ":idle\r\nWait 1\r\nJump idle\r\n");
  TempDir out;
  for (const char* depth : {"32", "24"}) {
    const std::string shot = out.file(std::string("shot") + depth + ".png");
    // TAVO_DEPTH picks the session depth of the headless backend.
    ASSERT_EQ(RunGameAtDepth(depth, out.path(), game.path(), 40, shot), 0) << depth;
    Picture pic;
    ASSERT_TRUE(ReadPng(shot, pic)) << depth;
    ASSERT_EQ(pic.width, 800u);
    struct Probe {
      uint32_t x, y, rgb;
    } probes[] = {
        {200, 100, 0xFF0000}, {247, 147, 0xFF0000}, {248, 120, 0x000000},  // the red square slid to x 200
        {120, 120, 0x000000},                                              // the background covered its trail
        {376, 276, 0x00FF00}, {423, 323, 0x00FF00}, {375, 300, 0x000000},  // the green one, fully faded in
        {576, 108, 0x0000FF}, {623, 155, 0x0000FF}, {575, 132, 0x000000},  // the blue one at its 48 x 48 cell
        {624, 132, 0x000000},
    };
    for (const Probe& p : probes) EXPECT_EQ(pic.At(p.x, p.y), p.rgb) << depth << " bits at " << p.x << "," << p.y;
  }
}

}  // namespace
}  // namespace tavo::test
