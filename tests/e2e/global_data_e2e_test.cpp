// The feature game's global data block end to end: in a private copy of the game
// whose global file switches the run counter on, two runs count 1 and 2; a
// copy without that file is never written. The shared demo folder is only
// read, so that the tests running it side by side stay independent.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "core/state.h"
#include "engine.h"
#include "platform/system.h"
#include "saves/global_data.h"
#include "saves/global_file.h"
#include "support/run_engine.h"

namespace tavo::test {
namespace {

// A copy of the demo game in a folder of its own.
void CopyDemo(const TempDir& game) {
  std::filesystem::copy(TAVO_FEATURES_DIR, game.path(), std::filesystem::copy_options::recursive);
  std::filesystem::remove(game.file(saves::kGlobalFileName));
}

// A global file with the start-up defaults (but font style 1, to see the
// settings taken over at start-up) and the counter's switch, flag 900.
void SeedGlobalFile(const TempDir& game) {
  std::string error;
  auto sys = platform::CreateHeadlessSystem({}, error);
  auto e = MakeEngine(*sys);
  e->files.ExeDir = game.path();
  saves::GblFlagSet(*e, core::GblFlgFullScreen);
  saves::GblFlagSet(*e, core::GblFlgAnimCursor);
  saves::GblValueSet(*e, core::GblValFontStyle, 1);
  saves::GblValueSet(*e, core::GblValMsgSmooth, 1);
  saves::GblFlagSet(*e, 900);
  e->saves.GlobalDataLoaded = 1;
  ASSERT_EQ(saves::WriteGlobal(*e), 1);
}

std::map<int, int> RunGame(const TempDir& game, const TempDir& dir, const std::string& regs) {
  RunResult r = RunTavo("--headless --frames 60 --dump-registers " + ShellQuote(dir.file(regs)) + " " +
                            ShellQuote(game.path()),
                        dir.path());
  EXPECT_EQ(r.status, 0) << r.output;
  return ReadRegisterDump(dir.file(regs));
}

TEST(GlobalDataEndToEnd, TheRunCounterCountsAcrossRuns) {
  TempDir game, dir;
  CopyDemo(game);
  SeedGlobalFile(game);
  std::map<int, int> first = RunGame(game, dir, "regs1");
  EXPECT_EQ(first[4001], 1);  // the switch, read from the file at start-up
  EXPECT_EQ(first[8], 1);     // the font style taken over from it
  EXPECT_EQ(first[4000], 1);
  EXPECT_EQ(first[4004], 1);
  EXPECT_EQ(first[4002], 0x50009);  // the choice mask, set and read back
  EXPECT_EQ(first[4003], 0);        // forgotten again
  std::map<int, int> second = RunGame(game, dir, "regs2");
  EXPECT_EQ(second[4000], 2);
  EXPECT_EQ(second[4004], 2);
  EXPECT_EQ(std::filesystem::file_size(game.file(saves::kGlobalFileName)), saves::kGlobalFileSize);
}

TEST(GlobalDataEndToEnd, WithoutAGlobalFileNothingIsWritten) {
  TempDir game, dir;
  CopyDemo(game);
  std::map<int, int> regs = RunGame(game, dir, "regs");
  EXPECT_EQ(regs[4001], 0);
  EXPECT_EQ(regs[8], 2);  // the default font style
  EXPECT_EQ(regs[4000], 0);
  EXPECT_EQ(regs[4002], 0x50009);
  EXPECT_FALSE(std::filesystem::exists(game.file(saves::kGlobalFileName)));
  EXPECT_FALSE(std::filesystem::exists(std::string(TAVO_FEATURES_DIR) + "/" + saves::kGlobalFileName));
}

// Name set 0 names the global file and its magic: a game that renames it
// writes and reads its own file, and a file of another magic is refused.
TEST(GlobalDataEndToEnd, NameSetZeroNamesTheGlobalFile) {
  TempDir game, run;
  auto script = [&](const char* magic, const char* body) {
    game.write("system.gks", std::string(":start\r\nIFNameSet 0, \"\", \"Mine_gbl\", \"sav\", \"") + magic +
                                 "\"\r\nILoadGbl\r\n" + body + "GameEnd\r\n");
  };
  auto runRegs = [&] {
    RunResult r = RunTavo("--headless --frames 5 --dump-registers " + ShellQuote(run.file("regs")) + " " +
                              ShellQuote(game.path()),
                          run.path());
    EXPECT_EQ(r.status, 0) << r.output;
    return ReadRegisterDump(run.file("regs"));
  };
  script("MineG200", "IGblFlgSet 900, 1\r\n");
  runRegs();
  EXPECT_EQ(std::filesystem::file_size(game.file("Mine_gbl.sav")), saves::kGlobalFileSize);
  EXPECT_FALSE(std::filesystem::exists(game.file(saves::kGlobalFileName)));
  script("MineG200", "IGblFlgGet 100, 900\r\n");
  EXPECT_EQ(runRegs()[100], 1);
  script("MineG300", "IGblFlgGet 100, 900\r\n");
  EXPECT_EQ(runRegs()[100], 0);
}

}  // namespace
}  // namespace tavo::test
