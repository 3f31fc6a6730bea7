// The feature game's particles, run headless: the emitter fills its object range, the
// engine steps the chips once per logic frame, and the screen shows the blue
// sparks only inside the part of the screen their emitter keeps.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/demo_game.h"
#include "support/run_engine.h"

namespace tavo::test {
namespace {

// The text of the demo script from one marker line up to and including another.
std::string DemoBlock(const std::string& from, const std::string& to) {
  const std::string s = ReadFile(TAVO_SOURCE_DIR "/tests/e2e/features/game/system.gks");
  const size_t a = s.find(from), b = s.find(to);
  if (a == std::string::npos || b == std::string::npos || b < a) return {};
  return s.substr(a, b + to.size() - a) + "\r\n";
}

TEST(ParticlesEndToEnd, TheDemoEmitterFillsItsRangeAndMovesEveryFrame) {
  TempDir out;
  const RunResult r = RunTavo("--headless --frames 120 --dump-registers " + ShellQuote(out.file("regs")) + " " +
                                  ShellQuote(TAVO_FEATURES_DIR),
                              out.path());
  ASSERT_EQ(r.status, 0) << r.output;
  std::map<int, int> regs = ReadRegisterDump(out.file("regs"));
  EXPECT_EQ(regs[3700], 1);    // the first emitter's id
  EXPECT_EQ(regs[3701], 399);  // 60 frames of two spawns filled objects 300-399
  EXPECT_EQ(regs[3702], 399);
  // One logic frame: a fall of 6 and a jitter below 6.
  EXPECT_GE(regs[3705], 6);
  EXPECT_LE(regs[3705], 11);
}

TEST(ParticlesEndToEnd, SparksShowOnlyInsideTheKeptPartOfTheScreen) {
  const std::string objects = DemoBlock(";; ==== objects and threads ====", ";; ==== end of objects and threads ====");
  const std::string particles = DemoBlock(";; ---- particles:", ";; ---- end of particles ----");
  ASSERT_FALSE(objects.empty());
  ASSERT_FALSE(particles.empty());
  constexpr uint32_t kBg = 0x102030;
  TempDir game;
  // Plain pictures in place of the feature game's, so that every pixel that is not a
  // sprite's is the background colour.
  game.write("system.gks", ":start\r\nSMake 0, 800, 600\r\nSFillR 0, 0, 0, -1, -1, 0x102030\r\nSMake 1, 200, 120\r\n"
                           "SFillR 1, 0, 0, -1, -1, 0x102030\r\n" +
                               objects + particles + ":idle\r\nWait 1\r\nJump idle\r\n");
  TempDir out;
  for (const char* depth : {"32", "24"}) {
    const std::string shot = out.file(std::string("shot") + depth + ".png");
    ASSERT_EQ(RunGameAtDepth(depth, out.path(), game.path(), 90, shot), 0) << depth;
    Picture pic;
    ASSERT_TRUE(ReadPng(shot, pic)) << depth;
    ASSERT_EQ(pic.width, 800u);
    ASSERT_EQ(pic.height, 600u);
    struct Box {
      uint32_t x0, y0, x1, y1;
      bool In(uint32_t x, uint32_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    };
    // The objects block's squares: the red one's slide, the green one, the
    // blue one's largest cell.
    const Box squares[] = {{100, 100, 248, 148}, {376, 276, 424, 324}, {576, 108, 624, 156}};
    const Box backdrop = {200, 120, 600, 420};
    int sparks = 0, stray = 0, tinted = 0;
    for (uint32_t y = 0; y < 600; ++y) {
      for (uint32_t x = 0; x < 800; ++x) {
        bool square = false;
        for (const Box& b : squares) square = square || b.In(x, y);
        const uint32_t p = pic.At(x, y);
        if (square || p == kBg) continue;
        if (!backdrop.In(x, y)) {
          ++stray;
          continue;
        }
        ++sparks;
        // Additive blue over the background adds to the blue alone.
        if ((p & 0xFFFF00) != (kBg & 0xFFFF00) || (p & 0xFF) <= (kBg & 0xFF)) ++tinted;
      }
    }
    EXPECT_GT(sparks, 500) << depth;
    EXPECT_EQ(stray, 0) << depth;
    EXPECT_EQ(tinted, 0) << depth;
  }
}

}  // namespace
}  // namespace tavo::test
