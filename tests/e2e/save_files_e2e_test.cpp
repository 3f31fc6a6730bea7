// The feature game's save block end to end, in a copy of the game of its own (other
// tests run the shared demo folder at the same time): a first run writes slot
// 5 and checks it; a second run finds that save in slot 6, loads it and
// restarts its page with the registers it holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/run_engine.h"

namespace tavo::test {
namespace {

namespace fs = std::filesystem;

std::map<int, int> RunDemo(const TempDir& game, const TempDir& out, const std::string& date, const char* dump) {
  RunResult r = RunTavo("--headless --frames 80 --date " + date + " --dump-registers " + ShellQuote(out.file(dump)) +
                            " " + ShellQuote(game.path()),
                        out.path());
  EXPECT_EQ(r.status, 0) << r.output;
  return ReadRegisterDump(out.file(dump));
}

TEST(SaveFilesEndToEnd, ASaveWrittenInOneRunIsLoadedInTheNext) {
  TempDir game, out;
  fs::copy(TAVO_FEATURES_DIR, game.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  fs::remove_all(game.file("Save"));

  std::map<int, int> regs = RunDemo(game, out, "2026-02-03T04:05:06", "regs1");
  ASSERT_EQ(fs::file_size(game.file("Save/Tavo_s05.dat")), 196656u);
  EXPECT_EQ(regs[3130], 2026);  // IFileChk: the date of the save
  EXPECT_EQ(regs[3131], 2);
  EXPECT_EQ(regs[3132], 3);
  EXPECT_EQ(regs[3133], 4);
  EXPECT_EQ(regs[3136], 3138);  // ILoadReg: a register read from the file
  EXPECT_EQ(regs[3140], 0);     // nothing was loaded
  EXPECT_EQ(regs[3142], 0);     // no save in slot 6

  fs::copy_file(game.file("Save/Tavo_s05.dat"), game.file("Save/Tavo_s06.dat"));
  regs = RunDemo(game, out, "2026-03-04T04:05:06", "regs2");
  EXPECT_EQ(regs[3140], 1);  // the load called its label
  // The registers are the save's: its slot-6 check saw no save.
  EXPECT_EQ(regs[3142], 0);
  EXPECT_EQ(regs[3137], 1);   // the page ran once after the load
  EXPECT_EQ(regs[3131], 3);   // slot 5 written again in this run
  EXPECT_EQ(regs[3132], 4);
  EXPECT_EQ(regs[3136], 3138);
}

}  // namespace
}  // namespace tavo::test
