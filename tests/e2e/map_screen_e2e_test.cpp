// The feature game's map-screen block end to end: one queued event (and a second at
// the same place) gives one marker over the map picture, the phases move on,
// the panel picture comes from the feature game's "mppos" pictures, and the screen
// is gone again afterwards.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/demo_pictures.h"
#include "support/run_engine.h"

namespace tavo::test {
namespace {

TEST(MapScreenE2E, TheQueuedEventShowsOneMarkerOnTheMap) {
  TempDir dir;
  RunResult r = RunTavo("--headless --frames 5 --dump-registers " + ShellQuote(dir.file("regs")) + " " +
                            ShellQuote(TAVO_FEATURES_DIR),
                        dir.path());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("[message box]"), std::string::npos) << r.output;
  std::map<int, int> regs = ReadRegisterDump(dir.file("regs"));
  EXPECT_EQ(regs[3157], 0x1010000);  // the fade-in ended at once
  EXPECT_EQ(regs[3158], 0x2010000);  // so did the rise
  EXPECT_EQ(regs[3150], 0x2010000);  // the choosing phase keeps its word
  EXPECT_EQ(regs[3159], 4);
  EXPECT_EQ(regs[3151], 0x100);
  for (int n = 3152; n <= 3156; ++n) EXPECT_EQ(regs[n], -1) << n;  // no click
  EXPECT_EQ(regs[3160], 502);
  EXPECT_EQ(regs[3161], 520);
  EXPECT_EQ(regs[3162], -1);  // one marker per place
  EXPECT_EQ(regs[3163], 515);
  EXPECT_EQ(regs[3164], 1);
  EXPECT_EQ(regs[3165], support::demo::kMapPanelW);
  EXPECT_EQ(regs[3166], support::demo::kMapPanelH);
  EXPECT_EQ(regs[3167], -1);  // the screen was taken down again
}

}  // namespace
}  // namespace tavo::test
