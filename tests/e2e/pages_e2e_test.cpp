// The feature game's page block end to end: the catalogue's entries are counted and
// read back, the page index is rebuilt from the running script, and one page
// passed twice shows a read mark letting skip mode run where an unread page
// stopped it.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/run_engine.h"

namespace tavo::test {
namespace {

TEST(PagesEndToEnd, TheCatalogueAndTwoPassesOverOnePage) {
  TempDir dir;
  RunResult r = RunTavo("--headless --frames 60 --dump-registers " + ShellQuote(dir.file("regs")) + " " +
                            ShellQuote(TAVO_FEATURES_DIR),
                        dir.path());
  ASSERT_EQ(r.status, 0) << r.output;
  std::map<int, int> regs = ReadRegisterDump(dir.file("regs"));
  EXPECT_EQ(regs[3400], 2);  // both entries
  EXPECT_EQ(regs[3401], 1);  // a non-zero first value: the script's entry
  EXPECT_EQ(regs[3402], 0);  // the picture's values
  EXPECT_EQ(regs[3403], 640);
  EXPECT_EQ(regs[3404], 480);
  EXPECT_EQ(regs[3410], 0x6B636162);  // "background", four bytes to a register
  EXPECT_EQ(regs[3411], 0x756F7267);
  EXPECT_EQ(regs[3412], 0x0000646E);
  EXPECT_EQ(regs[3420], 2);
  // First pass: the unread page ended skipping; auto mode ran on.
  EXPECT_EQ(static_cast<unsigned>(regs[3421]), 0x3020200u);
  // Second pass: the page was read, so skipping went on through it.
  EXPECT_EQ(static_cast<unsigned>(regs[3422]), 0x3030300u);
  EXPECT_EQ(static_cast<unsigned>(regs[3423]), 0x3000000u);
}

}  // namespace
}  // namespace tavo::test
