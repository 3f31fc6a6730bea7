// The feature game's music block: the tune its recipe writes streams from
// "Tavo_Bgm.fpk" and its position moves on with the (virtual) clock; without
// the music archive the game goes on without music.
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
      "--headless --frames 120 --dump-registers " + test::ShellQuote(regs) + " " + test::ShellQuote(dir), work.path());
  status = r.status;
  output = r.output;
  return test::ReadRegisterDump(regs);
}

TEST(MusicEndToEnd, TheDemoTuneStreamsAndItsPositionMoves) {
  test::TempDir work;
  int status = -1;
  std::string out;
  std::map<int, int> v = RunDemo(TAVO_FEATURES_DIR, work, status, out);
  ASSERT_EQ(status, 0) << out;
  // The decoder runs up to eight 64 KB segments ahead of what plays.
  EXPECT_GE(v[3760], 8 * 16384) << out;
  EXPECT_GE(v[3761], v[3760]) << out;
  EXPECT_GT(v[3762], v[3761]) << out;
  EXPECT_LT(v[3762], 8 * 44100) << out;  // still within the tune's eight seconds
}

TEST(MusicEndToEnd, WithoutTheMusicArchiveTheGameGoesOn) {
  test::TempDir work, game;
  namespace fs = std::filesystem;
  fs::copy(TAVO_FEATURES_DIR, game.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  fs::remove(game.file("Tavo_Bgm.fpk"));
  int status = -1;
  std::string out;
  std::map<int, int> v = RunDemo(game.path(), work, status, out);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(v[3760], -1) << out;  // no music is current
  EXPECT_EQ(v[3762], -1) << out;
  EXPECT_EQ(out.find("[message box]"), std::string::npos) << out;
}

}  // namespace
}  // namespace tavo
