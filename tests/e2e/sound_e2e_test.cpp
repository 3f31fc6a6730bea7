// The feature game's sound block: the effect its recipe writes plays and moves on
// with the (virtual) clock; without the sound archive the game runs silent.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/run_engine.h"

namespace tavo {
namespace {

std::map<int, int> RunDemo(const std::string& dir, const test::TempDir& work, int& status, std::string& output) {
  const std::string regs = work.file("regs");
  test::RunResult r = test::RunTavo(
      "--headless --frames 40 --dump-registers " + test::ShellQuote(regs) + " " + test::ShellQuote(dir), work.path());
  status = r.status;
  output = r.output;
  return test::ReadRegisterDump(regs);
}

TEST(SoundEndToEnd, TheDemoEffectPlaysAndTheCursorSoundEnds) {
  test::TempDir work;
  int status = -1;
  std::string out;
  std::map<int, int> v = RunDemo(TAVO_FEATURES_DIR, work, status, out);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(v[3300], 0) << out;  // playing, at its first sample
  // 30 frames later it is still playing (one second at 22050 Hz) and has moved on.
  EXPECT_GT(v[3301], 0) << out;
  EXPECT_LT(v[3301], 22050) << out;
  EXPECT_EQ(v[3302], -1) << out;  // the 40 ms cursor sound has ended
  EXPECT_EQ(v[3303], 4) << out;
  EXPECT_EQ(v[3304], 4) << out;
  EXPECT_EQ(v[3305], 4) << out;
}

TEST(SoundEndToEnd, WithoutTheSoundsTheGameRunsSilent) {
  test::TempDir work, game;
  namespace fs = std::filesystem;
  fs::copy(TAVO_FEATURES_DIR, game.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  fs::remove(game.file("Tavo_Snd.fpk"));
  int status = -1;
  std::string out;
  std::map<int, int> v = RunDemo(game.path(), work, status, out);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(v[3300], -1) << out;
  EXPECT_EQ(v[3301], -1) << out;
  EXPECT_EQ(v[3303], 4) << out;  // the rest of the block still ran
  EXPECT_EQ(out.find("[message box]"), std::string::npos) << out;
}

}  // namespace
}  // namespace tavo
