// The engine as a program: start, run headless, end in order, exit codes.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/run_engine.h"

namespace tavo::test {
namespace {

// `extra` goes in as it is, so a caller quotes any path inside it; only the game folder is quoted
// here.
std::string Args(const std::string& extra, const std::string& gameDir) {
  return "--headless " + extra + " " + ShellQuote(gameDir);
}

TEST(ShellEndToEnd, DemoRunsHeadlessAndEndsInOrder) {
  TempDir run;
  RunResult r = RunTavo(Args("--frames 120 --screenshot " + ShellQuote(run.file("shot.png")), TAVO_FEATURES_DIR),
                        run.path());
  EXPECT_EQ(r.status, 0) << r.output;
  // A PNG file starts with the byte 0x89 and then the letters "PNG", so the check skips byte 0.
  EXPECT_EQ(run.read("shot.png").substr(1, 3), "PNG");
}

TEST(ShellEndToEnd, AMissingStartScriptEndsStartUpWithItsCode) {
  TempDir game, run;
  RunResult r = RunTavo(Args("--frames 5", game.path()), run.path());
  // An exit status keeps only the low eight bits: 0xE813 arrives as 0x13.
  EXPECT_EQ(r.status, 0x13);  // the engine start failed (0xE813)
  EXPECT_NE(r.output.find("Script Load Error:[system.gks]"), std::string::npos) << r.output;
}

TEST(ShellEndToEnd, AStartScriptWithoutALabelFailsToStart) {
  TempDir game, run;
  // The script can be read here but has no label to start at; it ends with the same code as a
  // missing one.
  game.write("system.gks", "DebugS \"no label\"\r\n");
  RunResult r = RunTavo(Args("--frames 5", game.path()), run.path());
  EXPECT_EQ(r.status, 0x13);
}

TEST(ShellEndToEnd, ASecondInstanceExitsWithOne) {
  TempDir game, run;
  game.write("system.gks", ":start\r\nDebugS \"x\"\r\n");
  // Hold the single-instance lock as a running first instance would.
  std::string lock = run.file("VERNAKO_GAMES_CLASS-" + std::to_string(getuid()) + ".lock");
  // flock() belongs to one opening of the file, so the engine's own opening of the same path meets
  // this lock as a conflict.
  int fd = open(lock.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  RunResult second = RunTavo(Args("--frames 5", game.path()), run.path());
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.output, "");  // it shows nothing
  // Closing drops the lock but leaves the lock file in place: the next run must start although the
  // file exists.
  close(fd);
  RunResult alone = RunTavo(Args("--frames 5", game.path()), run.path());
  EXPECT_EQ(alone.status, 0) << alone.output;
}

TEST(ShellEndToEnd, BadCommandLinesAreRefused) {
  TempDir run;
  // Status 2 keeps a refused command line apart from a second instance (1) and a failed start
  // (0x13).
  EXPECT_EQ(RunTavo("--headless --frames x", run.path()).status, 2);
  EXPECT_EQ(RunTavo("--headless --date 2026-13-01T00:00:00", run.path()).status, 2);
  EXPECT_EQ(RunTavo("--headless --no-such-option", run.path()).status, 2);
  // The mix is written by headless runs only, and to a file that can be made.
  EXPECT_EQ(RunTavo("--audio-out " + ShellQuote(run.file("out.wav")), run.path()).status, 2);
  EXPECT_EQ(RunTavo("--headless --audio-out " + ShellQuote(run.file("no/such/folder/out.wav")), run.path()).status, 2);
  TempDir game;
  game.write("system.gks", ":start\r\n");
  // The bad key name stands on the first line, hence "input.txt:1" in the message below.
  game.write("input.txt", "3 key NoSuchKey down\n");
  RunResult r = RunTavo(Args("--input " + ShellQuote(game.file("input.txt")), game.path()), run.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("input.txt:1"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace tavo::test
