#include "display/picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/bmp.h"
#include "display/convert.h"
#include "display/display.h"
#include "display/saved_surfaces.h"
#include "display/surface.h"
#include "files/catalogue.h"
#include "files/files_fixture.h"
#include "support/bmp_writer.h"
#include "support/fbx_writer.h"

namespace tavo::display {
namespace {

using support::BmpFile;

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A test pattern with every byte different per pixel (byte 3 as well).
uint32_t Pattern(int x, int y) { return 0x11000000u * (x + 1) ^ 0x00300000u * y ^ 0x00000F00u * (x ^ y) ^ (x * 7 + y * 13); }

class PictureTest : public test::FilesTest {
 protected:
  void Up(int bits) {
    ASSERT_EQ(DXGLinit(e(), 800, 600, bits, 0x300), 1);
    ASSERT_EQ(SurfaceBits(e()), bits);
  }
  void Put(const std::string& name, const std::vector<uint8_t>& file) { game_.write(name, Bytes(file)); }
  // The whole pixel: 3 bytes at 24 bits, 4 at 32.
  uint32_t Px(int id, int x, int y) {
    SurfRec* r = SurfGet(e(), id);
    const uint8_t* p = DXGLlock(e(), id, 1) + static_cast<size_t>(y) * r->Pitch + static_cast<size_t>(x) * r->BytesPerPixel;
    uint32_t v = 0;
    for (int b = 0; b < r->BytesPerPixel; ++b) v |= uint32_t{p[b]} << (8 * b);
    return v;
  }
  void FillSurf(int id, uint32_t v) {
    SurfRec* r = SurfGet(e(), id);
    uint8_t* base = DXGLlock(e(), id, 1);
    for (int y = 0; y < r->Height; ++y)
      for (int x = 0; x < r->Width; ++x)
        for (int b = 0; b < r->BytesPerPixel; ++b) base[y * r->Pitch + x * r->BytesPerPixel + b] = uint8_t(v >> (8 * b));
  }
  // Records surface id in registry slot `slot` (as ISurfSet would).
  void Record(int id, int slot = 0) { e().display.SavedSurfaces[slot] = SavedSurface{static_cast<uint32_t>(id) + 1, 0, {}}; }
  void Catalogue(int entry, const char* name, uint32_t key) {
    std::strcpy(e().files.Catalogue.Name[entry], name);
    e().files.Catalogue.Key[entry] = key;
  }
  const SavedSurface& Slot(int slot) { return e().display.SavedSurfaces[slot]; }
  // Runs f with the error report captured: what it printed and whether it closed the program.
  template <class F>
  std::pair<std::string, bool> Reported(F f) {
    testing::internal::CaptureStderr();
    f();
    std::string shown = testing::internal::GetCapturedStderr();
    platform::Event ev;
    bool closed = false;
    while (e().sys.PollEvent(ev)) closed = closed || ev.type == platform::EventType::Close;
    return {shown, closed};
  }
};

TEST(BmpStride, RowsArePaddedToFourBytesExceptAtThirtyTwoBits) {
  struct Case {
    int bits, width;
    uint32_t stride;
  } cases[] = {{24, 3, 12}, {24, 4, 12}, {24, 5, 16}, {8, 1, 4},  {8, 5, 8},    {16, 1, 4},
               {16, 3, 8},  {32, 3, 12}, {32, 1, 4},  {4, 8, 0},  {1, 32, 0}};
  for (const Case& c : cases) EXPECT_EQ(BmpStride(c.bits, c.width), c.stride) << c.bits << " " << c.width;
}

// The file's value of a pattern pixel at a depth, and what the surface then shows.
struct DepthCase {
  int bits;
  uint32_t (*file)(uint32_t pattern);
  uint32_t (*shown)(uint32_t fileValue, const std::vector<uint32_t>& pal, int surfaceBytes);
};

std::vector<uint32_t> TestPalette() {
  std::vector<uint32_t> pal(256);
  for (int i = 0; i < 256; ++i) pal[i] = 0x01000000u * (255 - i) | 0x00010203u * i;
  return pal;
}

TEST_F(PictureTest, EveryDepthAndOddWidthLoadsExactlyAtTwentyFourAndThirtyTwoBits) {
  const DepthCase depths[] = {
      {8, [](uint32_t p) { return p & 0xFF; },
       [](uint32_t v, const std::vector<uint32_t>& pal, int b) { return b == 4 ? pal[v] : pal[v] & 0xFFFFFF; }},
      {16, [](uint32_t p) { return p & 0xFFFF; },
       [](uint32_t v, const std::vector<uint32_t>&, int) { return From555(v); }},
      {24, [](uint32_t p) { return p & 0xFFFFFF; }, [](uint32_t v, const std::vector<uint32_t>&, int) { return v; }},
      {32, [](uint32_t p) { return p; },
       [](uint32_t v, const std::vector<uint32_t>&, int b) { return b == 4 ? v : v & 0xFFFFFF; }},
  };
  const std::vector<uint32_t> pal = TestPalette();
  for (int surfaceBits : {24, 32}) {
    SCOPED_TRACE(surfaceBits);
    engine_ = MakeEngine(*sys_);
    e().files.ExeDir = game_.path();
    e().display.SessionBits = 0;
    Up(surfaceBits);
    for (const DepthCase& d : depths) {
      for (int width : {1, 3, 4, 5, 7}) {
        const int height = 3;
        std::vector<uint32_t> px;
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x) px.push_back(d.file(Pattern(x, y)));
        const std::string name = "p" + std::to_string(d.bits) + "w" + std::to_string(width) + ".BMP";
        Put(name, BmpFile(width, height, d.bits, px, pal));
        ASSERT_EQ(DXGLloadSurf(e(), 3, name.c_str(), 0), 1) << name;
        SurfRec* r = SurfGet(e(), 3);
        ASSERT_EQ(r->Width, width);
        ASSERT_EQ(r->Height, height);
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x)
            ASSERT_EQ(Px(3, x, y), d.shown(px[y * width + x], pal, surfaceBits / 8))
                << name << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(PictureTest, APictureIsFoundByCategoryAndInsideAnFbxContainer) {
  Up(32);
  const std::vector<uint32_t> px = {0x123456, 0xABCDEF};
  game_.write("Graph/bg.BMP", Bytes(BmpFile(2, 1, 24, px)));
  ASSERT_EQ(DXGLloadSurf(e(), 4, "bg", 0), 1);
  EXPECT_EQ(Px(4, 1, 0), 0xABCDEFu);
  Put("face.FBX", support::FbxCompress(BmpFile(2, 1, 24, {0x010203, 0x040506})));
  ASSERT_EQ(DXGLloadSurf(e(), 5, "face.FBX", 0), 1);
  EXPECT_EQ(Px(5, 0, 0), 0x010203u);
}

TEST(Converters, FifteenBitRulesAndCopies) {
  // From 15 bits: the low bits of a channel fill with 7 unless it is 0.
  EXPECT_EQ(From555(0x7FFF), 0x00FFFFFFu);
  EXPECT_EQ(From555(0x0000), 0u);
  EXPECT_EQ(From555(0x0400), 0x000F0000u);
  // To 15 bits.
  const uint8_t bgr[3] = {64, 128, 255};
  uint8_t out[2] = {};
  Conv24To555(bgr, 1, 1, out, 3, 2);
  EXPECT_EQ(out[0] | out[1] << 8, 0x7E08);
  // 15 to 15 copies every pixel, whatever the width.
  for (int width : {1, 3}) {
    std::vector<uint8_t> src(2 * width * 2), dst(src.size(), 0);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(0x80 + i);
    Conv555To555(src.data(), width, 2, dst.data(), 2 * width, 2 * width);
    EXPECT_EQ(src, dst);
  }
}

TEST(Converters, KeyRulesPerResult) {
  struct Case {
    const char* what;
    int srcBytes, dstBytes;
    std::vector<uint8_t> src;  // one pixel
    uint32_t palette0, key;
    bool kept;  // the destination left alone
  } cases[] = {
      // 24-bit results compare 0x00RRGGBB with the whole key.
      {"24 to 24 equal", 3, 3, {0x33, 0x22, 0x11}, 0, 0x00112233, true},
      {"24 to 24 with key byte 3", 3, 3, {0x33, 0x22, 0x11}, 0, 0xFF112233, false},
      // 32-bit results compare the written word: byte 3 is 0 from 24 bits.
      {"24 to 32", 3, 4, {0x33, 0x22, 0x11}, 0, 0x00112233, true},
      {"32 to 32 whole word", 4, 4, {0x33, 0x22, 0x11, 0x80}, 0, 0x80112233, true},
      {"32 to 32 byte 3 differs", 4, 4, {0x33, 0x22, 0x11, 0x80}, 0, 0x00112233, false},
      {"32 to 24 ignores byte 3", 4, 3, {0x33, 0x22, 0x11, 0x80}, 0, 0x00112233, true},
      // the palette entry is the written word, fourth byte included
      {"palette to 32", 1, 4, {0}, 0x7F112233, 0x7F112233, true},
      {"palette to 32 byte 3", 1, 4, {0}, 0x7F112233, 0x00112233, false},
      {"palette to 24", 1, 3, {0}, 0x7F112233, 0x00112233, true},
      // 15-bit results against the key's low 16 bits...
      {"24 to 555 low half", 3, 2, {64, 128, 255}, 0, 0xABCD7E08, true},
      {"555 to 555 low half", 2, 2, {0x08, 0x7E}, 0, 0xFFFF7E08, true},
      {"palette to 555 low half", 1, 2, {0}, 0x00FF8040, 0x12347E08, true},
      // ...but from 32-bit sources against the whole key.
      {"32 to 555 whole key", 4, 2, {64, 128, 255, 0}, 0, 0xABCD7E08, false},
      {"32 to 555 equal", 4, 2, {64, 128, 255, 0}, 0, 0x00007E08, true},
      // from 15 bits the expanded value is compared
      {"555 to 32", 2, 4, {0xFF, 0x7F}, 0, 0x00FFFFFF, true},
  };
  for (const Case& c : cases) {
    uint32_t pal[256] = {c.palette0};
    uint8_t dst[4] = {0xA5, 0xA5, 0xA5, 0xA5};
    ASSERT_EQ(ConvertPixels(c.srcBytes, c.src.data(), 1, 1, 4, c.dstBytes, dst, 4, c.key, pal), 1) << c.what;
    const bool kept = dst[0] == 0xA5 && dst[1] == 0xA5 && (c.dstBytes < 3 || dst[2] == 0xA5);
    EXPECT_EQ(kept, c.kept) << c.what;
  }
}

TEST_F(PictureTest, AdjustClipsAtEveryEdge) {
  Up(32);
  std::vector<uint32_t> px;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 30; ++x) px.push_back(uint32_t(y << 8 | x));
  Put("strip.BMP", BmpFile(30, 4, 24, px));
  ASSERT_EQ(DXGLcreateSurf(e(), 6, 40, 6, 0), 1);
  struct Case {
    int x, y, result;
    int probeX, probeY;  // a surface pixel and the picture pixel it shows (-1: untouched)
    int picX, picY;
  } cases[] = {
      {-10, 0, 1, 0, 0, 10, 0},    // columns 10-29 at column 0
      {-10, 0, 1, 19, 3, 29, 3},
      {-10, 0, 1, 20, 0, -1, -1},  // nothing beyond the 20 columns
      {25, 4, 1, 39, 5, 14, 1},    // cut at the right and the bottom
      {0, -3, 1, 5, 0, 5, 3},      // top rows skipped
      {0, -3, 1, 5, 1, -1, -1},
      {-30, 0, 0, 0, 0, -1, -1},   // nothing left
      {40, 0, 0, 0, 0, -1, -1},
      {0, 6, 0, 0, 0, -1, -1},
  };
  for (const Case& c : cases) {
    FillSurf(6, 0xDEADBEEF);
    EXPECT_EQ(DXGLloadSurfAdjust(e(), 6, c.x, c.y, "strip", 0, 0xFFFFFFFF), c.result) << c.x << "," << c.y;
    const uint32_t want = c.picX < 0 ? 0xDEADBEEF : uint32_t(c.picY << 8 | c.picX);
    EXPECT_EQ(Px(6, c.probeX, c.probeY), want) << c.x << "," << c.y;
  }
  // A key leaves its pixels alone.
  FillSurf(6, 0xDEADBEEF);
  ASSERT_EQ(DXGLloadSurfAdjust(e(), 6, 0, 0, "strip", 0, 0x00000102), 1);
  EXPECT_EQ(Px(6, 2, 1), 0xDEADBEEFu);
  EXPECT_EQ(Px(6, 3, 1), 0x00000103u);
  EXPECT_EQ(DXGLloadSurfAdjust(e(), 7, 0, 0, "strip", 0, 0xFFFFFFFF), 0);  // no surface
}

// Files whose header does not fit their bytes: refused by every loader with
// the load error, the surfaces left as they were.
TEST_F(PictureTest, AHeaderThatDoesNotFitItsFileIsRefusedByEveryLoader) {
  Up(32);
  const std::vector<uint8_t> good = BmpFile(5, 4, 24, std::vector<uint32_t>(20, 0x445566));
  auto with32 = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> f = good;
    for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
    return f;
  };
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> bad = {
      {"empty", {}},
      {"tiny", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 54)},
      {"one row short", std::vector<uint8_t>(good.begin(), good.end() - 16)},
      {"offset past the end", with32(10, 0xFFFFFF00)},
      {"offset a byte late", with32(10, 55)},
      {"tall", with32(22, 5)},
      {"wide", with32(18, 6)},
      {"huge", with32(18, 0x7FFFFFFF)},
      {"negative height", with32(22, 0xFFFFFFFC)},
      {"zero width", with32(18, 0)},
      {"depth grows the rows", [&] {
         std::vector<uint8_t> f = good;
         f[28] = 32;
         return f;
       }()},
  };
  ASSERT_EQ(DXGLcreateSurf(e(), 8, 10, 10, 0), 1);
  ASSERT_EQ(DXGLcreateSurf(e(), 9, 10, 10, 0), 1);
  ASSERT_EQ(DXGLcreateSurf(e(), 10, 10, 10, 0), 1);
  FillSurf(8, 0x010101);
  FillSurf(9, 0x020202);
  FillSurf(10, 0x030303);
  Put("good.BMP", good);
  for (const auto& [name, bytes] : bad) {
    const auto& what = name;  // a plain name the lambdas below can capture
    Put("bad.BMP", bytes);
    // A found file that does not parse fails quietly: the reason goes to the
    // debug output, no box is shown and the game goes on.
    auto [shown, closed] = Reported([&] { EXPECT_EQ(DXGLloadSurf(e(), 8, "bad.BMP", 0), 0) << what; });
    EXPECT_NE(shown.find("DXGLloadSurf:Picture Unreadable:[bad.BMP]"), std::string::npos) << what << ": " << shown;
    EXPECT_EQ(shown.find("Load Error"), std::string::npos) << what;
    EXPECT_FALSE(closed) << what;
    std::tie(shown, closed) = Reported([&] { EXPECT_EQ(DXGLloadSurfAdjust(e(), 8, 0, 0, "bad.BMP", 0, 0xFFFFFFFF), 0) << what; });
    EXPECT_NE(shown.find("DXGLloadSurfAdjust:Picture Unreadable:[bad.BMP]"), std::string::npos) << what;
    EXPECT_FALSE(closed) << what;
    Reported([&] {
      EXPECT_EQ(DXGLloadSurfAlpha(e(), 9, 10, 0, 0, "bad.BMP", "good.BMP", 0), 0) << what;
      EXPECT_EQ(DXGLloadSurfAlpha(e(), 9, 10, 0, 0, "good.BMP", "bad.BMP", 0), 0) << what;
    });
    EXPECT_EQ(SurfGet(e(), 8)->Width, 10) << what;
    EXPECT_EQ(Px(8, 0, 0), 0x010101u) << what;
    EXPECT_EQ(Px(9, 0, 0), 0x020202u) << what;
    EXPECT_EQ(Px(10, 0, 0), 0x030303u) << what;
  }
  // The temporaries' ids hold the screen's records again.
  EXPECT_EQ(SurfGet(e(), PrimarySurf)->Width, 800);
  EXPECT_EQ(SurfGet(e(), FlipBackSurf), nullptr);
}

TEST_F(PictureTest, ADepthThatDoesNotConvertStillSizesTheSurface) {
  Up(32);
  std::vector<uint8_t> f = BmpFile(3, 2, 24, std::vector<uint32_t>(6, 0xFFFFFF));
  f[28] = 4;
  Put("nib.BMP", f);
  ASSERT_EQ(DXGLloadSurf(e(), 2, "nib.BMP", 0), 1);
  EXPECT_EQ(SurfGet(e(), 2)->Width, 3);
  EXPECT_EQ(Px(2, 0, 0), 0u);
}

TEST_F(PictureTest, AnEightBitFileWithAShortPaletteReadsTheMissingEntriesAsZero) {
  Up(32);
  // One row of index 255 right behind the header and the block's end.
  std::vector<uint8_t> f = BmpFile(1, 1, 24, {0});
  f.resize(58);
  f[10] = 54;
  f[28] = 8;
  f[54] = 255;
  Put("short.BMP", f);
  ASSERT_EQ(DXGLloadSurf(e(), 2, "short.BMP", 0), 1);
  EXPECT_EQ(Px(2, 0, 0), 0u);  // entry 255 lies outside the file
}

TEST_F(PictureTest, TheMergeOfOpaqueAndClearLayers) {
  Up(32);
  Put("col.BMP", BmpFile(2, 1, 24, {0x102030, 0x405060}));
  Put("opaque.BMP", BmpFile(2, 1, 24, {0xFFFFFF, 0xFFFFFF}));
  Put("clear.BMP", BmpFile(2, 1, 24, {0, 0}));
  Put("half.BMP", BmpFile(2, 1, 24, {0x808080, 0x808080}));
  ASSERT_EQ(DXGLcreateSurf(e(), 20, 4, 2, 0), 1);
  ASSERT_EQ(DXGLcreateSurf(e(), 21, 4, 2, 0), 1);
  FillSurf(20, 0x0A0B0C);
  FillSurf(21, 0);
  // a1 = 0 over a0 = 0 changes nothing.
  ASSERT_EQ(DXGLloadSurfAlpha(e(), 20, 21, 0, 0, "col", "clear", 0), 1);
  EXPECT_EQ(Px(20, 0, 0), 0x0A0B0Cu);
  EXPECT_EQ(Px(21, 0, 0), 0u);
  // a1 = 255 copies the colour picture and makes the pixel opaque.
  ASSERT_EQ(DXGLloadSurfAlpha(e(), 20, 21, 1, 1, "col", "opaque", 0), 1);
  EXPECT_EQ(Px(20, 1, 1), 0x102030u);
  EXPECT_EQ(Px(20, 2, 1), 0x405060u);
  EXPECT_EQ(Px(21, 1, 1) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(Px(20, 0, 1), 0x0A0B0Cu);
  // Half over opaque stays opaque: w0 = 127 * 255 / 255, w1 = 128.
  ASSERT_EQ(DXGLloadSurfAlpha(e(), 20, 21, 1, 1, "half", "half", 0), 1);
  const uint32_t want = ((0x10 * 127 + 0x80 * 128) / 255) << 16 | ((0x20 * 127 + 0x80 * 128) / 255) << 8 |
                        ((0x30 * 127 + 0x80 * 128) / 255);
  EXPECT_EQ(Px(20, 1, 1), want);
  EXPECT_EQ(Px(21, 1, 1) & 0xFFFFFF, 0xFFFFFFu);
  // The screen's records come back.
  EXPECT_EQ(SurfGet(e(), PrimarySurf)->Width, 800);
}

// The merge stays inside both destination surfaces and both pictures.
TEST_F(PictureTest, TheMergeStaysInsideTheAlphaSurfaceAndTheAlphaPicture) {
  Up(32);
  Put("big.BMP", BmpFile(8, 8, 24, std::vector<uint32_t>(64, 0x112233)));
  Put("small.BMP", BmpFile(2, 2, 24, std::vector<uint32_t>(4, 0xFFFFFF)));
  ASSERT_EQ(DXGLcreateSurf(e(), 30, 16, 16, 0), 1);  // colour
  ASSERT_EQ(DXGLcreateSurf(e(), 31, 4, 4, 0), 1);    // alpha, smaller
  FillSurf(30, 0x000000);
  ASSERT_EQ(DXGLloadSurfAlpha(e(), 30, 31, 0, 0, "big", "big", 0), 1);
  EXPECT_EQ(Px(30, 3, 3), 0x112233u);
  EXPECT_EQ(Px(30, 4, 0), 0u);  // outside the alpha surface
  EXPECT_EQ(Px(30, 0, 4), 0u);
  FillSurf(30, 0);
  FillSurf(31, 0);
  ASSERT_EQ(DXGLloadSurfAlpha(e(), 30, 31, 0, 0, "big", "small", 0), 1);
  EXPECT_EQ(Px(30, 1, 1), 0x112233u);
  EXPECT_EQ(Px(30, 2, 0), 0u);  // beyond the alpha picture
  EXPECT_EQ(DXGLloadSurfAlpha(e(), PrimarySurf, 31, 0, 0, "big", "small", 0), 0);
}

TEST_F(PictureTest, RecordedStepWords) {
  Up(32);
  Put("pic.BMP", BmpFile(30, 20, 24, std::vector<uint32_t>(600, 0x10)));
  Put("alf.BMP", BmpFile(30, 20, 24, std::vector<uint32_t>(600, 0x80)));
  Put("nocat.BMP", BmpFile(4, 4, 24, std::vector<uint32_t>(16, 0x10)));
  Catalogue(0, "other.BMP", 3);
  Catalogue(1, "PIC.bmp", 7);
  Catalogue(2, "alf.BMP", 9);
  Record(12, 0);
  Record(13, 1);

  ASSERT_EQ(DXGLcreateSurf(e(), 12 | kSurfIdSystemFlag, 64, 48, 0x10), 1);
  ASSERT_EQ(Slot(0).StepCount, 1);
  const SurfaceOp create{0, {64, 48, 0x810, -1, 0, 0}};
  EXPECT_EQ(std::memcmp(&Slot(0).Steps[0], &create, sizeof create), 0);

  // A load starts the list again.
  ASSERT_EQ(DXGLloadSurf(e(), 12 | kSurfIdVideoFlag, "pic", 0x20), 1);
  ASSERT_EQ(Slot(0).StepCount, 1);
  const SurfaceOp load{7, {30, 20, 0x4020, -1, 0, 0}};
  EXPECT_EQ(std::memcmp(&Slot(0).Steps[0], &load, sizeof load), 0);

  ASSERT_EQ(DXGLloadSurfAdjust(e(), 12, -10, -5, "pic", 0x40, 0x123456), 1);
  ASSERT_EQ(Slot(0).StepCount, 2);
  // 20 columns and 15 rows land; the requested position is kept.
  const SurfaceOp placed{7, {int32_t(20u << 16 | 0xFFF6u), int32_t(15u << 16 | 0xFFFBu), 0x40, 0x123456, 0, 0}};
  EXPECT_EQ(std::memcmp(&Slot(0).Steps[1], &placed, sizeof placed), 0);

  ASSERT_EQ(DXGLcreateSurf(e(), 13, 30, 20, 0), 1);
  ASSERT_EQ(DXGLloadSurfAlpha(e(), 12, 13, 3, -2, "pic", "alf", 0x8), 1);
  ASSERT_EQ(Slot(0).StepCount, 3);
  const SurfaceOp pair{7, {int32_t(30u << 16 | 3u), int32_t(20u << 16 | 0xFFFEu), 0x8, -1, 1, 9}};
  EXPECT_EQ(std::memcmp(&Slot(0).Steps[2], &pair, sizeof pair), 0);
  EXPECT_EQ(Slot(1).StepCount, 1);  // the alpha surface keeps its own create step only

  // A picture outside the catalogue clears the next slot without counting it.
  e().display.SavedSurfaces[0].Steps[3] = SurfaceOp{5, {5, 5, 5, 5, 5, 5}};
  ASSERT_EQ(DXGLloadSurfAdjust(e(), 12, 0, 0, "nocat", 0, 0xFFFFFFFF), 1);
  EXPECT_EQ(Slot(0).StepCount, 3);
  const SurfaceOp cleared{0, {0, 0, 0, -1, 0, 0}};
  EXPECT_EQ(std::memcmp(&Slot(0).Steps[3], &cleared, sizeof cleared), 0);

  // Releasing a recorded surface empties its list.
  ASSERT_EQ(DXGLreleaseSurf(e(), 12), 1);
  EXPECT_EQ(Slot(0).StepCount, 0);
  // Nothing is recorded while the display is switched.
  e().display.DisplaySwitching = 1;
  ASSERT_EQ(DXGLloadSurf(e(), 12, "pic", 0), 1);
  EXPECT_EQ(Slot(0).StepCount, 0);
}

// A full list takes no fifth step, and clearing "the next slot" of a full list
// must not reach into the registry slot behind it.
TEST_F(PictureTest, AFullStepListIsLeftAloneByEveryLoader) {
  Up(32);
  Put("pic.BMP", BmpFile(4, 4, 24, std::vector<uint32_t>(16, 0x10)));
  Put("nocat.BMP", BmpFile(4, 4, 24, std::vector<uint32_t>(16, 0x10)));
  Catalogue(0, "pic.BMP", 7);
  Record(12, 0);
  Record(13, 1);
  ASSERT_EQ(DXGLcreateSurf(e(), 13, 4, 4, 0), 1);
  ASSERT_EQ(DXGLloadSurf(e(), 12, "pic", 0), 1);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(DXGLloadSurfAdjust(e(), 12, i, 0, "pic", 0, 0xFFFFFFFF), 1);
  ASSERT_EQ(Slot(0).StepCount, 4);
  const SavedSurface before0 = Slot(0), before1 = Slot(1);
  ASSERT_EQ(DXGLloadSurfAdjust(e(), 12, 1, 0, "pic", 0, 0xFFFFFFFF), 1);    // a fifth step
  ASSERT_EQ(DXGLloadSurfAdjust(e(), 12, 0, 0, "nocat", 0, 0xFFFFFFFF), 1);  // a clear
  ASSERT_EQ(DXGLloadSurfAlpha(e(), 12, 13, 0, 0, "nocat", "pic", 0), 1);    // a clear
  EXPECT_EQ(std::memcmp(&Slot(0), &before0, sizeof before0), 0);
  EXPECT_EQ(std::memcmp(&Slot(1), &before1, sizeof before1), 0);
}

TEST_F(PictureTest, CatalogueLookupMatchesTheNameUpToItsExtension) {
  Catalogue(0, "bg01.FBX", 0);  // a free entry is never found
  Catalogue(1, "BG01.fbx", 4);
  Catalogue(2, "bg01.BMP", 5);
  Catalogue(3, "noext", 6);
  EXPECT_EQ(files::CatalogueKeyFor(e(), "bg01.BMP"), 4u);  // up to the dot: the first entry wins
  EXPECT_EQ(files::CatalogueKeyFor(e(), "bg01.x"), 4u);
  EXPECT_EQ(files::CatalogueKeyFor(e(), "bg0.BMP"), 0u);
  EXPECT_EQ(files::CatalogueKeyFor(e(), "noext"), 6u);
  EXPECT_EQ(files::CatalogueKeyFor(e(), "noex"), 0u);
  EXPECT_EQ(files::CatalogueKeyFor(e(), "Graph\\bg01.BMP"), 4u);  // found under a subdirectory: its file part
}

}  // namespace
}  // namespace tavo::display
