// The feature game's thumbnail block end to end: the save thumbnail of the
// background is drawn into a surface, turned sepia and shown by an object in
// the top left corner; the screenshot shows, pixel for pixel, the 2 x 2
// averages of the background's formula through the sepia curves.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/demo_pictures.h"
#include "support/run_engine.h"

namespace tavo::test {
namespace {

namespace demo = support::demo;

// The sample positions of one axis: `count` samples over `size` pixels in
// steps of size / count, the remainder spread by an accumulator from count / 2.
std::vector<int> Samples(int size, int count) {
  std::vector<int> at;
  int pos = 0, acc = count / 2;
  for (int i = 0; i < count; ++i) {
    at.push_back(pos);
    pos += size / count;
    acc += size % count;
    if (acc >= count) {
      ++pos;
      acc -= count;
    }
  }
  return at;
}

int Curve(int k, int y0, int yk, int y255, int v) {
  if (k >= 1 && v <= k) return y0 + (yk - y0) * v / k;
  return yk + (y255 - yk) * (v - k) / (255 - k);
}

TEST(ThumbnailEndToEnd, TheSepiaThumbnailOfTheBackgroundIsShown) {
  TempDir dir;
  RunResult r = RunTavo("--headless --frames 60 --screenshot " + ShellQuote(dir.file("shot.png")) +
                            " --dump-registers " + ShellQuote(dir.file("regs")) + " " + ShellQuote(TAVO_FEATURES_DIR),
                        dir.path());
  ASSERT_EQ(r.status, 0) << r.output;
  std::map<int, int> regs = ReadRegisterDump(dir.file("regs"));
  EXPECT_EQ(regs[3120], 1);
  EXPECT_EQ(regs[3121], 1);

  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&img, dir.file("shot.png").c_str()));
  img.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(img));
  ASSERT_TRUE(png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr));
  ASSERT_EQ(img.width, 800u);

  const std::vector<int> xs = Samples(800, 224), ys = Samples(600, 168);
  int wrong = 0;
  for (int ty = 0; ty < 84; ++ty) {
    for (int tx = 0; tx < 112; ++tx) {
      int sum[3] = {};
      for (int sy = 0; sy < 2; ++sy) {
        for (int sx = 0; sx < 2; ++sx) {
          const uint32_t p = demo::Background(xs[tx * 2 + sx], ys[ty * 2 + sy]);
          for (int c = 0; c < 3; ++c) sum[c] += static_cast<int>((p >> (8 * c)) & 0xFF);  // blue, green, red
        }
      }
      const int b = sum[0] / 4, g = sum[1] / 4, rr = sum[2] / 4;
      const int grey = (b + g + rr) / 3;
      const int wantR = Curve(255, 0, 255, 255, grey), wantG = Curve(128, 0, 105, 255, grey),
                wantB = Curve(128, 0, 90, 255, grey);
      const uint8_t* s = &rgb[((8 + ty) * 800 + 8 + tx) * 3];
      if (s[0] != wantR || s[1] != wantG || s[2] != wantB) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace tavo::test
