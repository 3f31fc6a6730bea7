// The feature game's history block end to end: the backlog reads the page trail and
// replays the feature game's page, which records its (absent) voice for step 0 and
// returns to the line after the replay, leaving the trail as it was.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/run_engine.h"

namespace tavo::test {
namespace {

TEST(HistoryEndToEnd, TheBacklogReplaysTheTrailsPageAndComesBack) {
  TempDir dir;
  RunResult r = RunTavo("--headless --frames 60 --dump-registers " + ShellQuote(dir.file("regs")) + " " +
                            ShellQuote(TAVO_FEATURES_DIR),
                        dir.path());
  ASSERT_EQ(r.status, 0) << r.output;
  std::map<int, int> regs = ReadRegisterDump(dir.file("regs"));
  EXPECT_EQ(regs[3220], 2);      // the page passed twice is in the trail once, beside the save block's page
  EXPECT_EQ(regs[3221], 3300);   // its page id
  EXPECT_EQ(regs[3222], 0x100);  // and its flags
  EXPECT_EQ(regs[3223], 0);      // the replay is over
  EXPECT_EQ(regs[3224], 1);      // back at the line after IMsgDisp
  EXPECT_EQ(regs[3225], -1);     // step 0 recorded: the page had no voice
  EXPECT_EQ(regs[3226], 2);      // the trail is unchanged
}

}  // namespace
}  // namespace tavo::test
