#include "platform/process.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "support/run_engine.h"

namespace tavo::platform {
namespace {

// Polls for the file the started program writes.
std::string ReadSoon(const test::TempDir& dir, const std::string& name) {
  for (int i = 0; i < 1000 && !std::filesystem::exists(dir.file(name + ".done")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return dir.read(name);
}

TEST(SpawnProgram, StartsARelativePathWithItsArgumentsInItsFolderAndLeavesNoChild) {
  test::TempDir dir;
  dir.write("bin/tool", "#!/bin/sh\nprintf '%s|' \"$PWD\" \"$@\" > out.tmp && mv out.tmp out && touch out.done\n");
  chmod(dir.file("bin/tool").c_str(), 0755);
  // The program is named relative to the current folder and runs in its own.
  const std::string cwd = std::filesystem::current_path().string();
  std::filesystem::current_path(dir.path());
  const bool started = SpawnProgram({"bin/tool", "one", "two words"}, "bin");
  std::filesystem::current_path(cwd);
  ASSERT_TRUE(started);
  // The caller has no child left to reap, running or ended.
  int status = 0;
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  const std::string real = std::filesystem::canonical(dir.file("bin")).string();
  EXPECT_EQ(ReadSoon(dir, "bin/out"), real + "|one|two words|");
}

TEST(SpawnProgram, AProgramThatCannotStartIsReported) {
  test::TempDir dir;
  dir.write("plain", "not a program\n");  // not executable
  EXPECT_FALSE(SpawnProgram({dir.file("missing")}, ""));
  EXPECT_FALSE(SpawnProgram({dir.file("plain")}, ""));
  EXPECT_FALSE(SpawnProgram({"/bin/true"}, dir.file("no-such-folder")));
  EXPECT_FALSE(SpawnProgram({}, ""));
  int status = 0;
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
}

}  // namespace
}  // namespace tavo::platform
