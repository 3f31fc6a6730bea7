#include "sprite/thumbnails.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/driver.h"
#include "display/display.h"
#include "display/saved_surfaces.h"
#include "display/surface.h"
#include "engine.h"
#include "support/engine_fixture.h"

namespace tavo::sprite {
namespace {

class ThumbTest : public test::EngineTest {
 protected:
  void Up(int bits = 32) { ASSERT_EQ(display::DXGLinit(e(), 800, 600, bits, 0x300), 1); }
  void Make(int id, int w, int h) { ASSERT_EQ(display::DXGLcreateSurf(e(), static_cast<uint32_t>(id), w, h, 0), 1); }
  uint8_t* At(int id, int x, int y) {
    display::SurfRec* r = display::SurfGet(e(), id);
    return display::DXGLlock(e(), id, 1) + y * r->Pitch + x * r->BytesPerPixel;
  }
  void Fill(int id, uint32_t rgb) {
    display::SurfRec* r = display::SurfGet(e(), id);
    for (int y = 0; y < r->Height; ++y)
      for (int x = 0; x < r->Width; ++x)
        for (int b = 0; b < 3; ++b) At(id, x, y)[b] = static_cast<uint8_t>(rgb >> (8 * b));
    display::DXGLlock(e(), id, 0);
  }
  uint32_t Rgb(int id, int x, int y) {
    const uint8_t* p = At(id, x, y);
    const uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
    display::DXGLlock(e(), id, 0);
    return v;
  }
  void Run(const std::string& lines) {
    UseScript(lines);
    for (int f = 0; f < 20 && !core::ScriptRun(e()); ++f) {
    }
  }
};

TEST_F(ThumbTest, ThumbMakeAveragesTheSamplesOfEachPixel) {
  Up();
  Make(5, 800, 600);
  Fill(5, 0x336699);
  std::vector<uint8_t> t(112 * 84 * 3, 0);
  ASSERT_EQ(ThumbMake(e(), t.data(), 5, 112, 84, 2, 2), 1);
  for (size_t i = 0; i < t.size(); i += 3) {
    ASSERT_EQ(t[i], 0x99);
    ASSERT_EQ(t[i + 1], 0x66);
    ASSERT_EQ(t[i + 2], 0x33);
  }
  // Pixel 0 averages columns 0 and 4 of rows 0 and 4 (steps of 3 with the
  // remainder spread from the middle of the accumulator).
  Fill(5, 0);
  At(5, 0, 0)[0] = 40;
  At(5, 4, 0)[0] = 80;
  At(5, 0, 4)[0] = 120;
  At(5, 4, 4)[0] = 161;
  At(5, 3, 0)[0] = 255;  // skipped
  display::DXGLlock(e(), 5, 0);
  ASSERT_EQ(ThumbMake(e(), t.data(), 5, 112, 84, 2, 2), 1);
  EXPECT_EQ(t[0], (40 + 80 + 120 + 161) / 4);

  // Refusals write nothing.
  std::vector<uint8_t> before = t;
  Make(6, 320, 240);
  EXPECT_EQ(ThumbMake(e(), nullptr, 5, 112, 84, 2, 2), 0);
  EXPECT_EQ(ThumbMake(e(), t.data(), 5, 800, 84, 2, 2), 0);
  EXPECT_EQ(ThumbMake(e(), t.data(), 5, 112, 0, 2, 2), 0);
  EXPECT_EQ(ThumbMake(e(), t.data(), 5, 112, 84, 0, 2), 0);
  EXPECT_EQ(ThumbMake(e(), t.data(), 5, 112, 84, 2, 0), 0);
  EXPECT_EQ(ThumbMake(e(), t.data(), -1, 112, 84, 2, 2), 0);
  EXPECT_EQ(ThumbMake(e(), t.data(), 40, 112, 84, 2, 2), 0);  // missing
  EXPECT_EQ(ThumbMake(e(), t.data(), 6, 112, 84, 2, 2), 0);   // smaller than the sampled area
  EXPECT_EQ(t, before);
}

TEST_F(ThumbTest, ScrSnapTakesAndDrawsThumbnailsClippedToTheSurface) {
  Up();
  Make(5, 800, 600);
  Fill(5, 0x336699);
  Make(7, 800, 600);
  Fill(7, 0x010203);
  // Byte 3 of the target is kept.
  At(7, 750, 10)[3] = 0x5A;
  display::DXGLlock(e(), 7, 0);
  Run("ScrSnap 0, 5, 0, 0\r\nScrSnap 16, 5, 0, 0\r\nScrSnap 32, 7, 700, -10\r\n");
  EXPECT_EQ(e().sprite.ThumbSrcSurf, 5);
  EXPECT_EQ(e().saves.Block.Thumbnail[0], 0x99);  // into the save block as well
  EXPECT_EQ(Rgb(7, 699, 0), 0x010203u);
  EXPECT_EQ(Rgb(7, 700, 0), 0x336699u);
  EXPECT_EQ(Rgb(7, 799, 73), 0x336699u);  // thumbnail row 83, column 99
  EXPECT_EQ(Rgb(7, 700, 74), 0x010203u);
  EXPECT_EQ(At(7, 750, 10)[3], 0x5A);
  display::DXGLlock(e(), 7, 0);

  Fill(5, 0x102030);
  Run("ScrSnap 17, 5, 0, 0\r\nScrSnap 33, 7, 0, 0\r\nScrSnap 99, 7, 0, 0\r\n");
  EXPECT_EQ(Rgb(7, 0, 0), 0x102030u);
  EXPECT_EQ(e().sprite.Thumbnail[0], 0x99);  // the current one untouched
}

TEST_F(ThumbTest, ColFilterCurvesAndPresets) {
  Up();
  Make(5, 4, 1);
  Make(6, 4, 1);
  auto set = [&](int x, uint32_t rgb) {
    for (int b = 0; b < 3; ++b) At(5, x, 0)[b] = static_cast<uint8_t>(rgb >> (8 * b));
    display::DXGLlock(e(), 5, 0);
  };
  set(0, 0xFFFFFF);
  set(1, 0x808080);
  set(2, 0x123456);
  set(3, 0xFF0010);
  // Sepia at full opacity: white stays white, mid grey turns warm.
  Run("ColFilter 6, 5, 255, 17, 0,0,0,0, 0,0,0,0, 0,0,0,0\r\n");
  EXPECT_EQ(Rgb(6, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(Rgb(6, 1, 0), 0x80695Au);  // red 128, green 105, blue 90
  // Plain grey.
  Run("ColFilter 6, 5, 255, 1, 0,0,0,0, 0,0,0,0, 0,0,0,0\r\n");
  EXPECT_EQ(Rgb(6, 2, 0), 0x343434u);  // (0x56 + 0x34 + 0x12) / 3
  // Opacity 0 copies; the upper segment alone {0, 0, 0, 255} is the identity.
  Run("ColFilter 6, 5, 0, 0, 9,9,9,9, 9,9,9,9, 9,9,9,9\r\n");
  EXPECT_EQ(Rgb(6, 2, 0), 0x123456u);
  Run("ColFilter 6, 5, 255, 0, 0,0,0,255, 0,0,0,255, 0,0,0,255\r\n");
  EXPECT_EQ(Rgb(6, 3, 0), 0xFF0010u);
  // Inverting blue only (group 0 = byte 0 in mode 0), half opacity.
  Run("ColFilter 6, 5, 255, 0, 0,255,255,0, 0,0,0,255, 0,0,0,255\r\n");
  EXPECT_EQ(Rgb(6, 3, 0), 0xFF00EFu);
  Run("ColFilter 6, 5, 128, 0, 0,255,255,0, 0,0,0,255, 0,0,0,255\r\n");
  EXPECT_EQ(Rgb(6, 3, 0) & 0xFF, static_cast<uint32_t>((127 * 0x10 + 0xEF * 128) / 255));
  // Other modes change nothing; a curve from the script cannot divide by zero.
  Fill(6, 0x777777);
  Run("ColFilter 6, 5, 255, 7, 0,0,0,0, 0,0,0,0, 0,0,0,0\r\n");
  EXPECT_EQ(Rgb(6, 0, 0), 0x777777u);
  Run("ColFilter 6, 5, 255, 0, -2147483648,5,5,5, 2147483647,1,1,1, 255,1,1,1\r\n");
  Run("ColFilter 6, 40, 255, 0, 0,0,0,255, 0,0,0,255, 0,0,0,255\r\n");  // a missing source
}

TEST_F(ThumbTest, AFilterInPlaceIsRecordedAsABuildingStep) {
  Up();
  e().display.SavedSurfaces[0] = display::SavedSurface{6, 0, {}};
  Make(5, 4, 4);  // recorded: its create step
  const int32_t curve[12] = {1, 2, 3, 4, 0x105, 6, 7, 8, 9, 10, 11, 12};
  ASSERT_EQ(ColFilterApply(e(), 5, 5, 200, 1, curve), 1);
  ASSERT_EQ(display::SavedStepCount(e(), 5), 2);
  const display::SurfaceOp want{-1, {0, 0, (1 << 8) + 200, 0x04030201, 0x08070605, 0x0C0B0A09}};
  EXPECT_EQ(std::memcmp(&e().display.SavedSurfaces[0].Steps[1], &want, sizeof want), 0);
  Make(6, 4, 4);
  ASSERT_EQ(ColFilterApply(e(), 5, 6, 200, 1, curve), 1);  // not in place
  e().display.DisplaySwitching = 1;
  ASSERT_EQ(ColFilterApply(e(), 5, 5, 200, 1, curve), 1);  // during a display switch
  EXPECT_EQ(display::SavedStepCount(e(), 5), 2);
}

}  // namespace
}  // namespace tavo::sprite
