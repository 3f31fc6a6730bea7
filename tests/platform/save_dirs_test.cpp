/*
 * Checks how the folder for user data is chosen from the environment and how a folder's own name
 * is taken from its path. Environment variables belong to the whole process, so the first test
 * changes them through a scoped guard that puts the former state back.
 */
#include "platform/save_dirs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tavo::platform {
namespace {

// Sets an environment variable for one scope (nullptr unsets it).
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    // The old value is copied before the change, because setenv may invalidate the pointer getenv
    // returned. had_ keeps a variable that was set but empty apart from one that was unset.
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~EnvVar() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(UserDataHome, TakesOnlyAnAbsoluteXdgDataHomeAndFallsBackToTheHomeFolder) {
  EnvVar home("HOME", "/home/player");
  struct Case {
    const char* xdg;
    const char* want;
  };
  const Case kCases[] = {
      {"/data/player", "/data/player"},
      {nullptr, "/home/player/.local/share"},
      {"", "/home/player/.local/share"},
      {"relative/data", "/home/player/.local/share"},  // a relative one is ignored
  };
  for (const Case& c : kCases) {
    EnvVar xdg("XDG_DATA_HOME", c.xdg);
    EXPECT_EQ(UserDataHome(), c.want) << (c.xdg ? c.xdg : "(unset)");
  }
}

TEST(HostDirName, IsTheLastPartOfTheFullPath) {
  EXPECT_EQ(HostDirName("/usr/share/games/"), "games");
  EXPECT_EQ(HostDirName("/"), "");
  EXPECT_FALSE(HostDirName(".").empty());  // a relative folder names the real one
  EXPECT_NE(HostDirName("."), ".");
}

}  // namespace
}  // namespace tavo::platform
