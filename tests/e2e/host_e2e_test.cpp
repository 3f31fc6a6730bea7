// The engine as a Linux program: the end signals, saves beside a read-only
// game folder, programs started by ShellExit and the messages a player reads.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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
  const pid_t pid = StartTavo({"--headless", "--frames", "30", "--dump-registers", run.file("regs"), "game"},
                              {"XDG_RUNTIME_DIR=" + run.path()}, run.file("log"), 0, top.path());
  EXPECT_EQ(WaitTavo(pid), 0);
  const std::string log = run.read("log");
  EXPECT_EQ(log.find("ExeFile nothing"), std::string::npos) << log;
  EXPECT_EQ(ReadRegisterDump(run.file("regs"))[4001], 1);  // the script went on
  ASSERT_TRUE(AppearsSoon(top.file("game/tool/out")));
  EXPECT_EQ(top.read("game/tool/out"), fs::canonical(top.file("game/tool")).string() + "|one|two|");
}

}  // namespace
}  // namespace tavo::test
