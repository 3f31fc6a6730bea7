// The demo answers real input: scripted clicks and Return pass its key pages,
// and the cursor file its recipe builds is one the engine reads.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "input/cursor_file.h"
#include "platform/system.h"
#include "support/run_engine.h"

namespace tavo {
namespace {

TEST(InputEndToEnd, ClicksAndReturnAdvanceTheDemoPages) {
  test::TempDir work;
  const std::string regs = work.file("regs");
  // The message page before the key pages takes two presses (the first one
  // completes its text, the second passes its page wait); the object menu
  // after it takes a click on one of its items, the name entry a Return.
  work.write("input",
             "40 key Return down\n42 key Return up\n80 key Return down\n82 key Return up\n"
             "90 mouse 450 300\n92 button left down\n93 button left up\n"
             "100 key Return down\n102 key Return up\n"  // ends the name entry
             "123 mouse 200 150\n"
             "125 button left down\n"
             "126 button left up\n"
             "132 key Return down\n"
             "133 key Return up\n");
  const std::string demo = TAVO_FEATURES_DIR;
  const std::string common = " --dump-registers " + test::ShellQuote(regs) + " " + test::ShellQuote(demo);
  test::RunResult r =
      test::RunTavo("--headless --frames 160 --input " + test::ShellQuote(work.file("input")) + common, work.path());
  ASSERT_EQ(r.status, 0) << r.output;
  std::map<int, int> values = test::ReadRegisterDump(regs);
  EXPECT_EQ(values[920], 1) << r.output;           // the message page was passed
  EXPECT_EQ(values[300], 2) << r.output;           // both key pages passed
  EXPECT_EQ(values[301], 0x10110) << r.output;     // a click: buttons 4, 8 and 16
  EXPECT_EQ(values[302], 0x08000110) << r.output;  // Return: buttons 4, 8 and 27

  // A click outside the frame does not count; without input the demo waits.
  work.write("input", "3 mouse 900 150\n5 button left down\n6 button left up\n");
  r = test::RunTavo("--headless --frames 20 --input " + test::ShellQuote(work.file("input")) + common, work.path());
  ASSERT_EQ(r.status, 0) << r.output;
  values = test::ReadRegisterDump(regs);
  EXPECT_EQ(values.count(300), 0u) << r.output;
}

TEST(InputEndToEnd, TheDemoCursorIsATwoFrameAnimation) {
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(platform::ReadHostFile(std::string(TAVO_FEATURES_DIR) + "/Cursor/demo.ANI", bytes));
  input::CursorAnimation a;
  const char* why = "";
  ASSERT_TRUE(input::ParseCursorFile(bytes.data(), bytes.size(), a, &why)) << why;
  ASSERT_EQ(a.Frames.size(), 2u);
  EXPECT_EQ(a.Frames[0].width, 32);
  EXPECT_EQ(a.Frames[0].hotX, 0);
  EXPECT_EQ(a.Frames[0].hotY, 0);
  EXPECT_EQ(a.Seq.size(), 2u);
}

}  // namespace
}  // namespace tavo
