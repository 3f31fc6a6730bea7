// The engine as a Linux program: the end signals, saves beside a read-only
// game folder, programs started by ShellExit and the messages a player reads.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/run_engine.h"

namespace tavo::test {
namespace {

namespace fs = std::filesystem;

// Counts its runs in global value 100, saves slot 5 on its first page, and at
// shutdown pushes that page and writes the quick-save file "Save\Tavo_q00.dat".
const char kSavingGame[] =
    ":start\r\n"
    "IFNameSet 2, \"Save\", \"Tavo_q\", \"dat\", \"TavoQ100\"\r\n"
    "@[23]=0x80010000;\r\n"
    "ILoadGbl\r\n"
    "IGblValGet 4000, 100, 1\r\n"
    "@[4000]=@[4000]+1;\r\n"
    "IGblValSet 100, 4000, 1\r\n"
    "IPageStart 100, 0\r\n"
    "ISave 5\r\n"
    ":idle\r\n"
    "Wait 1\r\n"
    "Jump idle\r\n";

// Polls for a file the engine writes (a started engine needs a moment).
bool AppearsSoon(const std::string& path) {
  for (int i = 0; i < 1000; ++i) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(HostEndToEnd, EndSignalsEndTheGameInOrderWithItsShutdownSaves) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    TempDir game, run;
    game.write("system.gks", kSavingGame);
    // No --frames: only the signal ends this run.
    const pid_t pid = StartTavo({"--headless", game.path()}, {"XDG_RUNTIME_DIR=" + run.path()}, run.file("log"));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(AppearsSoon(game.file("Save/Tavo_s05.dat"))) << run.read("log");
    kill(pid, sig);
    EXPECT_EQ(WaitTavo(pid), 0) << run.read("log");
    EXPECT_TRUE(fs::exists(game.file("Save/Tavo_q00.dat")));  // the shutdown quick save
    EXPECT_TRUE(fs::exists(game.file("Tavo_gbl.dat")));
  }
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A game folder the engine cannot write: made read-only, and with the engine
// run as another user when the test runs as root (who may write anywhere).
class ReadOnlyGame {
 public:
  ReadOnlyGame() {
    game_ = top_.file("My Game");
    fs::create_directories(game_);
    std::ofstream(game_ + "/system.gks", std::ios::binary) << kSavingGame;
    if (geteuid() == 0) {
      how_.asUser = 65534;
      // A copy of the engine that user can reach, folders it can use.
      how_.program = bin_.file("tavo");
      fs::copy_file(TAVO_BIN, how_.program);
      for (const TempDir* d : {&top_, &bin_}) chmod(d->path().c_str(), 0755);
      for (const TempDir* d : {&data_, &run_}) chmod(d->path().c_str(), 0777);
    }
    chmod(game_.c_str(), 0555);
  }
  ~ReadOnlyGame() { chmod(game_.c_str(), 0755); }
  RunResult Run(int frames) {
    RunResult r;
    const pid_t pid = StartTavo({"--headless", "--frames", std::to_string(frames), "--dump-registers",
                                 run_.file("regs"), game_},
                                {"XDG_RUNTIME_DIR=" + run_.path(), "XDG_DATA_HOME=" + data_.path()},
                                run_.file("log"), how_);
    r.status = WaitTavo(pid);
    r.output = run_.read("log");
    return r;
  }
  const std::string& game() const { return game_; }
  std::string saves() const { return data_.file("tavo/My Game"); }
  int Reg(int n) { return ReadRegisterDump(run_.file("regs"))[n]; }

 private:
  TempDir top_, bin_, data_, run_;
  std::string game_;
  StartOptions how_;
};

TEST(HostEndToEnd, AReadOnlyGameFolderKeepsItsSavesInThePlayersDataFolder) {
  ReadOnlyGame g;
  RunResult r = g.Run(60);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(Count(r.output, "saves go to " + g.saves() + "\n"), 1u) << r.output;
  for (const char* name : {"Tavo_gbl.dat", "Save/Tavo_s05.dat", "Save/Tavo_q00.dat"})
    EXPECT_TRUE(fs::exists(g.saves() + "/" + name)) << name;
  EXPECT_FALSE(fs::exists(g.game() + "/Save"));
  EXPECT_FALSE(fs::exists(g.game() + "/Tavo_gbl.dat"));
  EXPECT_EQ(g.Reg(4000), 1);
  // The next run reads them back from there: the run counter goes on.
  r = g.Run(60);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(g.Reg(4000), 2);
}

TEST(HostEndToEnd, ASaveFolderThatCannotBeMadeMovesOnlyTheFilesMeantForIt) {
  TempDir game, data, run;
  game.write("system.gks", kSavingGame);
  game.write("Save", "a file where the save folder would be");
  const pid_t pid = StartTavo({"--headless", "--frames", "60", game.path()},
                              {"XDG_RUNTIME_DIR=" + run.path(), "XDG_DATA_HOME=" + data.path()}, run.file("log"));
  ASSERT_EQ(WaitTavo(pid), 0) << run.read("log");
  const std::string saves = data.file("tavo/" + fs::path(game.path()).filename().string());
  EXPECT_TRUE(fs::exists(saves + "/Save/Tavo_s05.dat")) << run.read("log");
  EXPECT_TRUE(fs::exists(saves + "/Save/Tavo_q00.dat"));
  // The game folder itself can be written: the global file stays there.
  EXPECT_TRUE(fs::exists(game.file("Tavo_gbl.dat")));
  EXPECT_FALSE(fs::exists(saves + "/Tavo_gbl.dat"));
}

TEST(HostEndToEnd, AMissingStartScriptSaysWhereItWasLookedFor) {
  TempDir top, run;
  top.write("empty/readme.txt", "no scripts here");
  struct Case {
    std::string dir, reason;
  };
  const Case kCases[] = {
      {top.file("missing"), "tavo: the game folder " + top.file("missing") + " does not exist or is no folder\n"},
      {top.file("empty"), "tavo: system.gks was not found in the game folder " + top.file("empty") +
                              " or in the game's archives\n"},
  };
  for (const Case& c : kCases) {
    RunResult r = RunTavo("--headless --frames 5 " + ShellQuote(c.dir), run.path());
    EXPECT_EQ(r.status, 0x13);
    const size_t box = r.output.find("Script Load Error:[system.gks]");
    ASSERT_NE(box, std::string::npos) << r.output;
    EXPECT_NE(r.output.find(c.reason, box), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("saves go to"), std::string::npos) << r.output;
  }
}

TEST(HostEndToEnd, ABrokenArchiveIsNamedWithWhatIsWrongWithIt) {
  TempDir game, run;
  game.write("system.gks", ":start\r\n");
  game.write("Tavo_Grp.fpk", "PK\x03\x04 a zip file, not an archive of ours");
  RunResult r = RunTavo("--headless --frames 5 " + ShellQuote(game.path()), run.path());
  EXPECT_EQ(r.status, 0) << r.output;  // the game goes on without it
  EXPECT_NE(r.output.find("tavo: the archive " + game.file("Tavo_Grp.fpk") +
                          " cannot be used: it is no FPK archive of version 0100 (its first bytes are wrong)\n"),
            std::string::npos)
      << r.output;
}

TEST(HostEndToEnd, ShellExitStartsAProgramOfARelativeGameFolderWithItsArguments) {
  TempDir top, run;
  top.write("game/system.gks",
            ":start\r\n"
            "ShellExit \"Tool/Run.sh one two\"\r\n"
            "@[4001]=1;\r\n"
            ":idle\r\n"
            "Wait 1\r\n"
            "Jump idle\r\n");
  // The script names the program in other letter cases and with '/'.
  top.write("game/tool/run.sh", "#!/bin/sh\nprintf '%s|' \"$PWD\" \"$@\" > out.tmp && mv out.tmp out\n");
  chmod(top.file("game/tool/run.sh").c_str(), 0755);
  StartOptions how;
  how.cwd = top.path();
  const pid_t pid = StartTavo({"--headless", "--frames", "30", "--dump-registers", run.file("regs"), "game"},
                              {"XDG_RUNTIME_DIR=" + run.path()}, run.file("log"), how);
  EXPECT_EQ(WaitTavo(pid), 0);
  const std::string log = run.read("log");
  EXPECT_EQ(log.find("ExeFile nothing"), std::string::npos) << log;
  EXPECT_EQ(ReadRegisterDump(run.file("regs"))[4001], 1);  // the script went on
  ASSERT_TRUE(AppearsSoon(top.file("game/tool/out")));
  EXPECT_EQ(top.read("game/tool/out"), fs::canonical(top.file("game/tool")).string() + "|one|two|");
}

}  // namespace
}  // namespace tavo::test
