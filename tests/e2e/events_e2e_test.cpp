// The demo game's calendar-and-events block, run by the real engine.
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
                            ShellQuote(dir.file("regs.txt")) + " " + ShellQuote(TAVO_DEMO_DIR),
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

  EXPECT_EQ(regs[3300], 2005);
  EXPECT_EQ(regs[3301], 4);
  EXPECT_EQ(regs[3302], 1);
  EXPECT_EQ(regs[3303], 5);  // a Friday
  EXPECT_EQ(regs[3304], lunar.Rokuyo);
  EXPECT_EQ(regs[3305], Packed(calendar::WeekdayNames[5]));
  EXPECT_EQ(regs[3306], Packed(calendar::RokuyoNames[lunar.Rokuyo]));
  EXPECT_EQ(regs[3307], 0);
  EXPECT_EQ(regs[3308], 2);  // one day on: Saturday the 2nd
  EXPECT_EQ(regs[3309], 6);
  EXPECT_EQ(regs[3310], 1);  // the event queued by chance 100
  EXPECT_EQ(regs[3311], 7);
  EXPECT_EQ(regs[3312], 2);  // weights 0, 0, 5
  EXPECT_EQ(regs[3313], 1);
  EXPECT_EQ(regs[3314], 3);
  EXPECT_EQ(regs[3315], -1);  // ran out after two ticks
  EXPECT_NE(regs[3321], 12345);
  EXPECT_EQ(regs[3330], Packed("demo"));

  // The in-game calendar and the register-held draws do not follow the host's clock.
  TempDir other;
  std::map<int, int> again = RunDemoOn("2010-01-01T00:00:00", other);
  for (int n = 3300; n < 3350; ++n) EXPECT_EQ(again[n], regs[n]) << n;
}

}  // namespace
}  // namespace tavo::test
