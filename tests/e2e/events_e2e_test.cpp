// The feature game's calendar-and-events block, run by the real engine.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "calendar/dates.h"
#include "calendar/kyureki.h"
#include "support/run_engine.h"

namespace tavo::test {
namespace {

std::map<int, int> RunDemoOn(const char* date, TempDir& dir) {
  RunResult r = RunTavo(std::string("--headless --frames 200 --date ") + date + " --dump-registers " +
                            ShellQuote(dir.file("regs.txt")) + " " + ShellQuote(TAVO_FEATURES_DIR),
                        dir.path());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("[message box]"), std::string::npos) << r.output;
  return ReadRegisterDump(dir.file("regs.txt"));
}

// A register text of up to four bytes as the register holds it.
int Packed(const char* text) {
  uint32_t v = 0;
  for (int i = 0; i < 4 && text[i]; ++i) v |= uint32_t{static_cast<uint8_t>(text[i])} << (8 * i);
  return static_cast<int>(v);
}

TEST(EventsE2E, TheDemoSetsTheDateAndQueuesAnEvent) {
  TempDir dir;
  std::map<int, int> regs = RunDemoOn("2031-07-09T08:00:00", dir);
  calendar::KyurekiDate lunar{};
  calendar::SystemTime day{2005, 4, 0, 1, 0, 0, 0, 0};
  calendar::Kyureki(calendar::DateToJd(day), lunar);

  EXPECT_EQ(regs[3800], 2005);
  EXPECT_EQ(regs[3801], 4);
  EXPECT_EQ(regs[3802], 1);
  EXPECT_EQ(regs[3803], 5);  // a Friday
  EXPECT_EQ(regs[3804], lunar.Rokuyo);
  EXPECT_EQ(regs[3805], Packed(calendar::WeekdayNames[5]));
  EXPECT_EQ(regs[3806], Packed(calendar::RokuyoNames[lunar.Rokuyo]));
  EXPECT_EQ(regs[3807], 0);
  EXPECT_EQ(regs[3808], 2);  // one day on: Saturday the 2nd
  EXPECT_EQ(regs[3809], 6);
  EXPECT_EQ(regs[3810], 1);  // the event queued by chance 100
  EXPECT_EQ(regs[3811], 7);
  EXPECT_EQ(regs[3812], 2);  // weights 0, 0, 5
  EXPECT_EQ(regs[3813], 1);
  EXPECT_EQ(regs[3814], 3);
  EXPECT_EQ(regs[3815], -1);  // ran out after two ticks
  EXPECT_NE(regs[3821], 12345);
  EXPECT_EQ(regs[3830], Packed("demo"));

  // The in-game calendar and the register-held draws do not follow the host's clock.
  TempDir other;
  std::map<int, int> again = RunDemoOn("2010-01-01T00:00:00", other);
  for (int n = 3800; n < 3850; ++n) EXPECT_EQ(again[n], regs[n]) << n;
}

}  // namespace
}  // namespace tavo::test
