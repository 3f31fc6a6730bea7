// A Japanese name typed into the feature game's name entry through the --input file:
// compositions and committed text go through the IME layer into the field.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "support/run_engine.h"

namespace tavo {
namespace {

// The register text from register `reg` on, as the dump gives it.
std::string RegText(std::map<int, int>& v, int reg, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    const uint32_t w = static_cast<uint32_t>(v[reg + i]);
    for (int k = 0; k < 4; ++k) s += static_cast<char>((w >> (8 * k)) & 0xFF);
  }
  return s.substr(0, strnlen(s.c_str(), s.size()));
}

TEST(ImeEndToEnd, AJapaneseNameIsTypedIntoTheNameEntry) {
  test::TempDir work;
  const std::string regs = work.file("regs");
  // Pass the message page and the object menu, then compose and commit
  // "田中" and "花子" (an emoji CP932 cannot hold is dropped), move the caret
  // two characters left and delete "中", and end the entry with Return.
  work.write("input",
             "40 key Return down\n42 key Return up\n80 key Return down\n82 key Return up\n"
             "90 mouse 450 300\n92 button left down\n93 button left up\n"
             "110 compose たなか 3\n112 compose 田中 2\n115 text 田中\n"
             "120 compose はな 2\n125 text 花😀子\n"
             "130 key Left down\n131 key Left up\n134 key Left down\n135 key Left up\n"
             "138 key Backspace down\n139 key Backspace up\n"
             "145 key Return down\n147 key Return up\n");
  const std::string demo = TAVO_FEATURES_DIR;
  test::RunResult r = test::RunTavo("--headless --frames 170 --input " + test::ShellQuote(work.file("input")) +
                                        " --dump-registers " + test::ShellQuote(regs) + " " + test::ShellQuote(demo),
                                    work.path());
  ASSERT_EQ(r.status, 0) << r.output;
  std::map<int, int> v = test::ReadRegisterDump(regs);
  EXPECT_EQ(v[3170], 0x10) << r.output;  // ended by Return
  // "田花子" in Shift-JIS; the caret stays behind "田" (2 bytes = 24 pixels).
  EXPECT_EQ(RegText(v, 3180, 8), "\x93\x63\x89\xD4\x8E\x71") << r.output;
  EXPECT_EQ(v[3171], 24) << r.output;
  EXPECT_EQ(v[3172], 0) << r.output;
  EXPECT_EQ(v.count(300), 0u) << r.output;  // the keys page still waits
}

}  // namespace
}  // namespace tavo
