// The feature game's voices block: a system voice drawn by weight plays on channel 7
// from the voice archive, a missing one plays nothing and shows no box, and
// the id's last variant is repeated.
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
      "--headless --frames 10 --dump-registers " + test::ShellQuote(regs) + " " + test::ShellQuote(dir), work.path());
  status = r.status;
  output = r.output;
  return test::ReadRegisterDump(regs);
}

TEST(VoicesEndToEnd, ASystemVoiceIsDrawnAndPlays) {
  test::TempDir work;
  int status = -1;
  std::string out;
  std::map<int, int> v = RunDemo(TAVO_FEATURES_DIR, work, status, out);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(v[3953], 0) << out;  // the missing file
  EXPECT_TRUE(v[3950] == 1 || v[3950] == 2) << v[3950] << out;
  EXPECT_EQ(v[3951], 1) << out;
  EXPECT_EQ(v[3952], v[3950]) << out;
  EXPECT_EQ(v[3954], 1) << out;
  EXPECT_EQ(out.find("[message box]"), std::string::npos) << out;
}

TEST(VoicesEndToEnd, WithoutTheVoiceArchiveNothingPlays) {
  test::TempDir work, game;
  namespace fs = std::filesystem;
  fs::copy(TAVO_FEATURES_DIR, game.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  fs::remove(game.file("Tavo_Voc.fpk"));
  int status = -1;
  std::string out;
  std::map<int, int> v = RunDemo(game.path(), work, status, out);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(v[3950], 0) << out;
  EXPECT_EQ(v[3951], 0) << out;
  EXPECT_EQ(v[3952], 0) << out;
  EXPECT_EQ(out.find("[message box]"), std::string::npos) << out;
}

}  // namespace
}  // namespace tavo
