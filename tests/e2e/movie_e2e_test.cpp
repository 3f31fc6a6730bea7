// The feature game's movie block: a thread plays the one-second movie the recipe
// makes; halfway through it stands over the game picture, and once it has
// ended the slot is closed and the game picture is back.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/run_engine.h"

namespace tavo::test {
namespace {

struct Shot {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(uint32_t x, uint32_t y) const { return &rgb[(size_t{y} * width + x) * 3]; }
};

bool ReadShot(const std::string& path, Shot& pic) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_RGB;
  pic.width = img.width;
  pic.height = img.height;
  pic.rgb.resize(PNG_IMAGE_SIZE(img));
  return png_image_finish_read(&img, nullptr, pic.rgb.data(), 0, nullptr) != 0;
}

RunResult RunDemo(const std::string& game, const TempDir& out, int frames, const std::string& tag) {
  return RunTavo("--headless --frames " + std::to_string(frames) + " --dump-registers " +
                     ShellQuote(out.file(tag + ".regs")) + " --screenshot " + ShellQuote(out.file(tag + ".png")) +
                     " " + ShellQuote(game),
                 out.path());
}

bool Grey(const uint8_t* p) { return std::abs(p[0] - p[1]) <= 4 && std::abs(p[1] - p[2]) <= 4; }

TEST(MovieEndToEnd, TheDemoMoviePlaysOverTheGameAndEnds) {
  TempDir out;
  // The thread starts the movie at tick 287; tick 317 is half a second in.
  RunResult r = RunDemo(TAVO_FEATURES_DIR, out, 317, "mid");
  ASSERT_EQ(r.status, 0) << r.output;
  std::map<int, int> mid = ReadRegisterDump(out.file("mid.regs"));
  EXPECT_EQ(mid[3970], 1);  // playing right after the start
  EXPECT_EQ(mid[3971], 0);  // not over yet
  EXPECT_EQ(mid[3973], 1);
  r = RunDemo(TAVO_FEATURES_DIR, out, 400, "end");
  ASSERT_EQ(r.status, 0) << r.output;
  std::map<int, int> end = ReadRegisterDump(out.file("end.regs"));
  EXPECT_EQ(end[3971], 1);  // the slot closed itself at the end
  EXPECT_EQ(end[3973], 0);
  EXPECT_GE(end[3972], 55);  // about one second of frames
  EXPECT_LE(end[3972], 66);

  Shot a, b;
  ASSERT_TRUE(ReadShot(out.file("mid.png"), a));
  ASSERT_TRUE(ReadShot(out.file("end.png"), b));
  ASSERT_EQ(a.width, 800u);
  // Halfway: a mid grey frame of the movie in its 160 x 120 window at (320, 240).
  const uint8_t* m = a.At(400, 300);
  EXPECT_TRUE(Grey(m));
  EXPECT_GT(m[0], 70);
  EXPECT_LT(m[0], 170);
  EXPECT_TRUE(Grey(a.At(321, 241)));
  EXPECT_TRUE(Grey(a.At(478, 358)));
  // Around the window and after the end: the game picture (coloured squares).
  // (Away from the drifting particles of the demo.)
  EXPECT_EQ(std::memcmp(a.At(250, 370), b.At(250, 370), 3), 0);
  EXPECT_FALSE(Grey(b.At(400, 300)));
}

TEST(MovieEndToEnd, AMissingMovieShowsNothingAndTheGameGoesOn) {
  TempDir out, game;
  namespace fs = std::filesystem;
  fs::copy(TAVO_FEATURES_DIR, game.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  fs::remove_all(game.file("Movie"));
  const RunResult r = RunDemo(game.path(), out, 320, "gone");
  ASSERT_EQ(r.status, 0) << r.output;
  std::map<int, int> v = ReadRegisterDump(out.file("gone.regs"));
  EXPECT_EQ(v[3970], 0);
  EXPECT_EQ(v[3971], 1);
  Shot s;
  ASSERT_TRUE(ReadShot(out.file("gone.png"), s));
  EXPECT_FALSE(Grey(s.At(400, 300)));
}

}  // namespace
}  // namespace tavo::test
