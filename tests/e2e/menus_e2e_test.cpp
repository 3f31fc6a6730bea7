// The feature game's object menu answers a click and the keys: its choice lands in
// register 3500.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/run_engine.h"

namespace tavo {
namespace {

// Two presses of Return pass the message page before the menu.
constexpr const char* kPassMessage = "40 key Return down\n42 key Return up\n80 key Return down\n82 key Return up\n";

std::map<int, int> RunDemo(test::TempDir& work, const std::string& input, int frames, test::RunResult& r) {
  const std::string regs = work.file("regs");
  work.write("input", std::string(kPassMessage) + input);
  r = test::RunTavo("--headless --frames " + std::to_string(frames) + " --input " +
                        test::ShellQuote(work.file("input")) + " --dump-registers " + test::ShellQuote(regs) + " " +
                        test::ShellQuote(TAVO_FEATURES_DIR),
                    work.path());
  return test::ReadRegisterDump(regs);
}

TEST(MenusEndToEnd, AClickOnTheSecondItemChoosesIt) {
  test::TempDir work;
  test::RunResult r;
  std::map<int, int> v = RunDemo(work, "90 mouse 450 300\n92 button left down\n93 button left up\n", 100, r);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(v[3500], 1) << r.output;
  EXPECT_EQ(v[3501], 1) << r.output;
  // A click beside the items chooses nothing: the menu still waits.
  v = RunDemo(work, "90 mouse 400 300\n92 button left down\n93 button left up\n", 100, r);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(v.count(3501), 0u) << r.output;
}

TEST(MenusEndToEnd, CursorKeysMoveToAnItemAndReturnChoosesIt) {
  // The pointer starts between the items; the first Right goes to item 0
  // (the search starts from the last item), the second to item 1.
  test::TempDir work;
  test::RunResult r;
  std::map<int, int> v = RunDemo(work,
                                 "90 key Right down\n91 key Right up\n95 key Right down\n96 key Right up\n"
                                 "100 key Return down\n102 key Return up\n",
                                 110, r);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(v[3500], 1) << r.output;
  EXPECT_EQ(v[3501], 1) << r.output;
}

}  // namespace
}  // namespace tavo
