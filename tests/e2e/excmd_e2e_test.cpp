// The feature game's system window 1 end to end: the window's Close command opens the
// "really quit?" window, a second Close command or its "yes" cell quits, and
// its "no" cell closes it again.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/run_engine.h"

namespace tavo::test {
namespace {

// The demo defines the window after its first sprites have moved (about tick
// 50); the Close commands come later. The frame is at (250, 60), 300 x 120;
// "yes" covers (270-389, 130-169), "no" (410-529, 130-169).
constexpr uint32_t kFrame = 0x404080, kYesHover = 0x40C040, kNo = 0x602020;
constexpr int kOpen = 1 << 30;

struct DemoRun {
  RunResult r;
  std::map<int, int> regs;
  std::vector<uint8_t> rgb;
  int width = 0;
  uint32_t At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return i + 2 < rgb.size() ? uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2] : 0xFFFFFFFFu;
  }
};

DemoRun RunDemo(const std::string& input) {
  TempDir dir;
  dir.write("input", input);
  DemoRun out;
  out.r = RunTavo("--headless --frames 140 --input " + ShellQuote(dir.file("input")) + " --screenshot " +
                      ShellQuote(dir.file("shot.png")) + " --dump-registers " + ShellQuote(dir.file("regs")) + " " +
                      ShellQuote(TAVO_FEATURES_DIR),
                  dir.path());
  out.regs = ReadRegisterDump(dir.file("regs"));
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&img, dir.file("shot.png").c_str())) {
    img.format = PNG_FORMAT_RGB;
    out.rgb.resize(PNG_IMAGE_SIZE(img));
    if (png_image_finish_read(&img, nullptr, out.rgb.data(), 0, nullptr)) out.width = static_cast<int>(img.width);
  }
  return out;
}

TEST(ExCmdEndToEnd, TheCloseCommandOpensTheQuitWindow) {
  DemoRun run = RunDemo("80 close\n90 mouse 300 150\n");
  ASSERT_EQ(run.r.status, 0) << run.r.output;
  EXPECT_EQ(run.regs[3750], 1);
  EXPECT_TRUE(run.regs[3751] & kOpen);
  EXPECT_EQ(run.regs.count(10), 0u);  // no quit asked
  ASSERT_GT(run.width, 0);
  EXPECT_EQ(run.At(255, 65), kFrame);
  EXPECT_EQ(run.At(300, 150), kYesHover);  // under the pointer
  EXPECT_EQ(run.At(450, 150), kNo);
}

TEST(ExCmdEndToEnd, ASecondCloseCommandQuits) {
  DemoRun run = RunDemo("80 close\n100 close\n");
  ASSERT_EQ(run.r.status, 0) << run.r.output;
  EXPECT_EQ(run.regs[3750], 1);
  EXPECT_EQ(run.regs[10], 1);  // quit through the queue's quit code
  EXPECT_FALSE(run.regs[3751] & kOpen);
}

TEST(ExCmdEndToEnd, YesQuitsAndNoClosesTheWindow) {
  DemoRun yes = RunDemo("80 close\n90 mouse 300 150\n95 button left down\n97 button left up\n");
  ASSERT_EQ(yes.r.status, 0) << yes.r.output;
  EXPECT_EQ(yes.regs[3750], 1);
  EXPECT_EQ(yes.regs[10], 1);

  DemoRun no = RunDemo("80 close\n90 mouse 450 150\n95 button left down\n97 button left up\n");
  ASSERT_EQ(no.r.status, 0) << no.r.output;
  EXPECT_EQ(no.regs[3750], 1);
  EXPECT_EQ(no.regs.count(10), 0u);
  EXPECT_FALSE(no.regs[3751] & kOpen);
  EXPECT_EQ(no.regs[3752], -1);  // its objects are gone (the feature game's background is no object, so
                                 // the screen keeps their last pixels: nothing to check there)
}

}  // namespace
}  // namespace tavo::test
