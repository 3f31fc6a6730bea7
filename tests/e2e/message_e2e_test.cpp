// The feature game's message window end to end: its page of Japanese text stands at a
// page wait until a click or Return passes it, and the screenshot shows text
// pixels inside the window and nothing outside it.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include "support/demo_pictures.h"
#include "support/run_engine.h"

namespace tavo::test {
namespace {

// The window object of the demo: at (40, 420), 720 x 150. Other parts of the
// demo draw above y = 400; the strip from there down must show the window only.
constexpr int kWinX = 40, kWinY = 420, kWinW = 720, kWinH = 150;
constexpr int kStripTop = 400;

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  bool ok = false;
};

Picture ReadPng(const std::string& path) {
  Picture p;
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return p;
  img.format = PNG_FORMAT_RGB;
  p.rgb.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, p.rgb.data(), 0, nullptr)) return p;
  p.width = static_cast<int>(img.width);
  p.height = static_cast<int>(img.height);
  p.ok = true;
  return p;
}

std::string RunDemo(const TempDir& dir, const std::string& extra) {
  RunResult r = RunTavo("--headless --frames 120 --screenshot " + ShellQuote(dir.file("shot.png")) +
                            " --dump-registers " + ShellQuote(dir.file("regs")) + " " + extra + " " +
                            ShellQuote(TAVO_FEATURES_DIR),
                        dir.path());
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output;
}

TEST(MessageEndToEnd, ThePageWaitHoldsUntilReturnIsPressed) {
  TempDir waiting;
  RunDemo(waiting, "");
  EXPECT_EQ(ReadRegisterDump(waiting.file("regs")).count(920), 0u);

  // Two presses: should the first come before the whole page is drawn, it
  // only completes the text, and the second passes the wait.
  TempDir pressed;
  pressed.write("input", "40 key Return down\n42 key Return up\n80 key Return down\n82 key Return up\n");
  RunDemo(pressed, "--input " + ShellQuote(pressed.file("input")));
  EXPECT_EQ(ReadRegisterDump(pressed.file("regs"))[920], 1);

  TempDir clicked;
  clicked.write("input", "2 mouse 400 300\n40 button left down\n42 button left up\n80 button left down\n"
                         "82 button left up\n");
  RunDemo(clicked, "--input " + ShellQuote(clicked.file("input")));
  EXPECT_EQ(ReadRegisterDump(clicked.file("regs"))[920], 1);
}

// The feature game's message block, cut from its source script.
std::string DemoMessageBlock() {
  std::ifstream in(TAVO_SOURCE_DIR "/tests/e2e/features/game/system.gks", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string s = ss.str();
  const size_t from = s.find(";; ---- message window");
  const size_t to = s.find(";; ---- Keys and the mouse cursor");
  if (from == std::string::npos || to == std::string::npos || to < from) return {};
  return s.substr(from, to - from);
}

// The block shows the speaker's face: the feature game's pictures go with it.
void CopyDemoPictures(const TempDir& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path demo(TAVO_FEATURES_DIR);
  if (fs::exists(demo / "Tavo_Grp.fpk")) fs::copy_file(demo / "Tavo_Grp.fpk", fs::path(dir.file("Tavo_Grp.fpk")), ec);
  if (fs::exists(demo / "Graph")) fs::copy(demo / "Graph", fs::path(dir.file("Graph")), fs::copy_options::recursive, ec);
}

TEST(MessageEndToEnd, TheWindowShowsTextAndNothingIsDrawnOutsideIt) {
  // The block alone on a black screen, so that nothing else of the demo lights
  // the strip under the window.
  const std::string block = DemoMessageBlock();
  ASSERT_FALSE(block.empty());
  TempDir dir;
  dir.write("system.gks", ":start\r\n" + block + ":idle\r\nWait 1\r\nJump idle\r\n");
  CopyDemoPictures(dir);
  RunResult r = RunTavo("--headless --frames 120 --screenshot " + ShellQuote(dir.file("shot.png")) +
                            " --dump-registers " + ShellQuote(dir.file("regs")) + " " + ShellQuote(dir.path()),
                        dir.path());
  ASSERT_EQ(r.status, 0) << r.output;
  std::map<int, int> regs = ReadRegisterDump(dir.file("regs"));
  ASSERT_EQ(regs[910], 1);
  ASSERT_EQ(regs[911], 900);
  const Picture shot = ReadPng(dir.file("shot.png"));
  ASSERT_TRUE(shot.ok);
  ASSERT_EQ(shot.width, 800);
  ASSERT_EQ(shot.height, 600);
  int inside = 0, outside = 0, bright = 0, keyed = 0;
  for (int y = kStripTop; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const uint8_t* p = &shot.rgb[(static_cast<size_t>(y) * shot.width + x) * 3];
      const bool lit = p[0] | p[1] | p[2];
      const bool in = x >= kWinX && x < kWinX + kWinW && y >= kWinY && y < kWinY + kWinH;
      if (!lit) continue;
      if (!in) {
        ++outside;
        continue;
      }
      ++inside;
      if (p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF) ++bright;  // the white of the text
      if (p[0] == 0 && p[1] == 0xFF && p[2] == 0) ++keyed;
    }
  }
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(keyed, 0);  // the key colour is never shown
  // A page of 24-pixel text: hundreds of white pixels at least.
  EXPECT_GT(bright, 500);
  EXPECT_GT(inside, bright);  // the yellow speaker lines too

  // The speaker's face: cell 0 of "face01.FBX" at (56, 435), its ground at the
  // corner and its skin in the middle.
  auto px = [&](int x, int y) {
    const uint8_t* p = &shot.rgb[(static_cast<size_t>(y) * shot.width + x) * 3];
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  };
  EXPECT_EQ(px(56 + 2, 435 + 2), support::demo::Face(2, 2));
  EXPECT_EQ(px(56 + 48, 435 + 70), support::demo::Face(48, 70));
  EXPECT_EQ(px(56 + 34, 435 + 52), support::demo::Face(34, 52));  // an eye
  // Its name plate beside it (box at window (128, 36)): the name in yellow
  // letters on the plate's line and its reading in yellow above it.
  auto yellow = [&](int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = kWinX + 128; x < kWinX + 128 + 240; ++x) n += px(x, y) == 0xFFFF00;
    return n;
  };
  EXPECT_GT(yellow(kWinY + 36, kWinY + 64), 60);  // 山田
  EXPECT_GT(yellow(kWinY + 10, kWinY + 36), 30);  // やまだ
  EXPECT_EQ(yellow(kWinY, kWinY + 10), 0);
}

}  // namespace
}  // namespace tavo::test
