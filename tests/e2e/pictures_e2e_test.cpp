// Pictures end to end: the engine run headless loads the feature game's pictures (an
// FBX-packed 24-bit background, an 8-bit tile sheet, an odd-width 15-bit mark)
// into the back buffer with fills, tiles and keyed copies, and the screenshot
// shows exactly the pixels the pictures' formulas give.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bmp_writer.h"
#include "support/demo_pictures.h"
#include "support/run_engine.h"

namespace {

namespace demo = tavo::support::demo;
using tavo::test::RunTavo;
using tavo::test::TempDir;

// The screenshot as 0x00RRGGBB words.
std::vector<uint32_t> ReadShot(const std::string& path, int& w, int& h) {
  // On failure this returns an empty vector and leaves w and h as the caller set them. The caller
  // starts them at 0 and asserts 800 x 600 before it indexes the pixels, so a screenshot that
  // can't be read stops the test there.
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  std::vector<uint32_t> out;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return out;
  img.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr)) return out;
  w = static_cast<int>(img.width);
  h = static_cast<int>(img.height);
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) out.push_back(uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
  return out;
}

// A 15-bit pixel as the screen shows it.
uint32_t Shown555(uint32_t p) {
  // Zero stays black, and any other 5-bit value gets its low three bits set: 1 becomes 15, 16
  // becomes 135 and 31 becomes 255.
  auto ch = [](uint32_t c) { return c == 0 ? 0u : (c << 3) | 7u; };
  return ch((p >> 10) & 31) << 16 | ch((p >> 5) & 31) << 8 | ch(p & 31);
}

const char kScript[] =
    ":start\r\n"
    "LoadPic 0, \"bg\"\r\n"
    "SCopy 1002, 0\r\n"
    "LoadPic 2, \"tile\"\r\n"
    "PartsBuilt 1002, 16, 24, 2, 0, 0, 8, 8, 0xB0BB, 3, 2\r\n"
    "LoadPicAdd 1002, 100, 100, \"mark\", 0xFF00FF\r\n"
    "LoadPicAdd 1002, -10, 590, \"mark\", -1\r\n"
    "RedrawAll\r\n"
    "RedrawWait\r\n";

// Paints the layers in the order kScript draws them, because later ones overwrite earlier ones.
// The background comes first and sets every pixel.
std::vector<uint32_t> ExpectedScreen() {
  std::vector<uint32_t> s(800 * 600);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) s[y * 800 + x] = demo::Background(x, y);
  // The frame: 5 x 4 tiles at (16, 24); corner, edge and middle kinds.
  for (int gy = 0; gy < 4; ++gy) {
    for (int gx = 0; gx < 5; ++gx) {
      // Picks one of nine tiles, three to a row of the sheet: the first and last rows and columns
      // take the outer kinds, everything between takes the middle one. The top right corner (gx 4,
      // gy 0) gives 0 * 3 + 2 = 2, and the bottom edge (gx 2, gy 3) gives 2 * 3 + 1 = 7.
      const int tile = (gy == 0 ? 0 : gy == 3 ? 2 : 1) * 3 + (gx == 0 ? 0 : gx == 4 ? 2 : 1);
      for (int py = 0; py < 8; ++py)
        for (int px = 0; px < 8; ++px)
          s[(24 + 8 * gy + py) * 800 + 16 + 8 * gx + px] = demo::PaletteEntry(demo::TileIndex(tile, px, py)) & 0xFFFFFF;
    }
  }
  for (int y = 0; y < demo::kMarkHeight; ++y) {
    for (int x = 0; x < demo::kMarkWidth; ++x) {
      const uint32_t m = demo::Mark(x, y);
      // The key is compared with the 15-bit value, before Shown555 widens it.
      if (m != demo::kMarkKey15) s[(100 + y) * 800 + 100 + x] = Shown555(m);  // keyed
      // The second copy has no key, so key-coloured pixels are drawn too. It starts at (-10, 590):
      // mark pixel (10, 0) lands on (0, 590). Without the two bounds, x below 10 would wrap into
      // the row above and y from 10 on would run past the 600 rows.
      if (x >= 10 && y < 10) s[(590 + y) * 800 + x - 10] = Shown555(m);   // clipped at the corner
    }
  }
  return s;
}

TEST(PicturesEndToEnd, TheScreenshotShowsTheLoadedPicturesPixelForPixel) {
  TempDir game, run;
  // The pictures come out of the feature game's archive only.
  std::filesystem::copy(std::string(TAVO_FEATURES_DIR) + "/Tavo_Grp.fpk", game.file("Tavo_Grp.fpk"));
  game.write("system.gks", kScript);
  const std::vector<uint32_t> want = ExpectedScreen();
  for (const char* depth : {"32", "24"}) {
    SCOPED_TRACE(depth);
    const std::string shot = run.file(std::string("shot") + depth + ".png");
    // RunTavo's engine takes the depth from the environment, so this must be set before the call.
    // Both depths are held to the same expected pixels.
    setenv("TAVO_DEPTH", depth, 1);  // the whole session at that depth
    const tavo::test::RunResult r = RunTavo(
        "--headless --frames 5 --screenshot " + tavo::test::ShellQuote(shot) + " " + tavo::test::ShellQuote(game.path()),
        run.path());
    // Cleared before the assertions, since a failing ASSERT returns from the test and would leave
    // the depth set for later tests.
    unsetenv("TAVO_DEPTH");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("Load Error"), std::string::npos) << r.output;
    int w = 0, h = 0;
    const std::vector<uint32_t> got = ReadShot(shot, w, h);
    ASSERT_EQ(w, 800);
    ASSERT_EQ(h, 600);
    int wrong = 0;
    // Stops after five wrong pixels, so a broken picture doesn't flood the log with up to 480000
    // failures.
    for (int i = 0; i < 800 * 600 && wrong < 5; ++i) {
      if (got[i] != want[i]) {
        ++wrong;
        ADD_FAILURE() << "pixel " << i % 800 << "," << i / 800 << ": " << std::hex << got[i] << " want " << want[i];
      }
    }
  }
}

TEST(PicturesEndToEnd, TheDemoSceneBuildsItsSurfaces) {
  TempDir run;
  const std::string regs = run.file("regs");
  const tavo::test::RunResult r =
      RunTavo("--headless --frames 10 --dump-registers " + tavo::test::ShellQuote(regs) + " \"" TAVO_FEATURES_DIR "\"",
              run.path());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("Load Error"), std::string::npos) << r.output;
  auto values = tavo::test::ReadRegisterDump(regs);
  EXPECT_EQ(values[3200], 800);
  EXPECT_EQ(values[3201], 600);
  EXPECT_EQ(values[3202], 200);
  EXPECT_EQ(values[3203], 120);
  EXPECT_EQ(values[3204], 0);  // the tile sheet was erased
}

TEST(PicturesEndToEnd, AFoundPictureThatDoesNotParseFailsQuietlyAndTheGameGoesOn) {
  TempDir game, run;
  std::vector<uint8_t> topDown = tavo::support::BmpFile(4, 4, 24, std::vector<uint32_t>(16, 0x123456));
  // Bytes 22 to 25 of a BMP hold the height, low byte first, so FC FF FF FF reads as -4. A
  // negative height means the rows are stored from the top down.
  topDown[22] = 0xFC, topDown[23] = topDown[24] = topDown[25] = 0xFF;  // height -4
  const std::vector<uint8_t> whole = tavo::support::BmpFile(4, 4, 24, std::vector<uint32_t>(16, 0x123456));
  // The header still promises 4 rows of 12 bytes, 48 in all, but the last 20 bytes are gone.
  const std::vector<uint8_t> cut(whole.begin(), whole.end() - 20);
  game.write("Graph/topdown.BMP", std::string(topDown.begin(), topDown.end()));
  game.write("Graph/cut.BMP", std::string(cut.begin(), cut.end()));
  // Each register is set only after its LoadPic has returned, so the values 1 and 2 show that the
  // script went on past both failures.
  game.write("system.gks",
             ":start\r\nLoadPic 5, \"topdown\"\r\n@[3300]=1;\r\nLoadPic 6, \"cut\"\r\n@[3301]=2;\r\n"
             ":idle\r\nWait 1\r\nJump idle\r\n");
  const std::string regs = run.file("regs");
  const tavo::test::RunResult r = RunTavo(
      "--headless --frames 5 --dump-registers " + tavo::test::ShellQuote(regs) + " " + tavo::test::ShellQuote(game.path()),
      run.path());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("Load Error"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Picture Unreadable:[topdown] a top-down picture"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Picture Unreadable:[cut] the pixels run past the end"), std::string::npos) << r.output;
  auto values = tavo::test::ReadRegisterDump(regs);
  EXPECT_EQ(values[3300], 1);
  EXPECT_EQ(values[3301], 2);
}

}  // namespace
