/*
 * Calls the surface commands' handlers through the command table and checks what they leave in
 * pixels, registers, name rows and engine flags. A test sets up surfaces directly, passes a
 * command its raw argument text through Run, then reads the result back with Px, Reg, SurfGet or
 * PicName. Commands within one test share a single engine, so later checks often rely on state
 * that earlier lines left behind. The name-row test needs no display and builds its own engine to
 * call SurfPicNamePut directly.
 */
#include "sprite/surface_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/saved_surfaces.h"
#include "display/surface.h"
#include "files/files_fixture.h"
#include "script/registers.h"
#include "sprite/objects.h"
#include "support/bmp_writer.h"

namespace tavo::sprite {
namespace {

using display::DXGLcreateSurf;
using display::SurfGet;
using display::SurfRec;

class SurfaceCommandsTest : public test::FilesTest {
 protected:
  // A constructor cannot use ASSERT macros, since they return a value, so a failed display setup
  // is recorded and the test still runs.
  SurfaceCommandsTest() {
    EXPECT_EQ(display::DXGLinit(e(), 800, 600, 32, 0x300), 1);
    main_ = UseScript("\r\n");
  }
  // CmdStatus is cleared first, so a status read afterwards comes from this call alone. The ASSERT
  // leaves Run but not the calling test.
  void Run(const char* cmd, const char* args) {
    const uint32_t index = script::FindCommand(e(), cmd);
    ASSERT_NE(index, script::kNoCommand) << cmd;
    e().script.CmdStatus = 0;
    script::CommandAt(e(), index)->Handler(e(), args);
  }
  // Assumes four bytes per pixel, stored blue, green, red: bytes 33 22 11 give 0x112233. The
  // fourth byte is ignored, and the value is put together before the surface is unlocked.
  uint32_t Px(int id, int x, int y) {
    SurfRec* r = SurfGet(e(), id);
    const uint8_t* p = display::DXGLlock(e(), id, 1) + static_cast<size_t>(y) * r->Pitch + static_cast<size_t>(x) * 4;
    const uint32_t v = p[0] | p[1] << 8 | p[2] << 16;
    display::DXGLlock(e(), id, 0);
    return v;
  }
  // Draws without going through the commands under test. The rectangle's right and bottom edges
  // are exclusive.
  void Fill(int id, int x, int y, int w, int h, uint32_t colour) {
    const display::Rect r{x, y, x + w, y + h};
    ASSERT_EQ(display::DXGLfill(e(), id, &r, colour), 1);
  }
  int32_t Reg(int n) { return script::RegGet(e(), n); }
  void PutPicture(const std::string& name, int w, int h, uint32_t colour) {
    const std::vector<uint8_t> f = support::BmpFile(w, h, 24, std::vector<uint32_t>(size_t(w) * h, colour));
    game_.write(name, std::string(f.begin(), f.end()));
  }
  // A name slot is 16 bytes wide, so slot 1 starts at byte 16 of the row.
  const char* PicName(int id, int slot = 0) { return e().sprite.SurfPicNames[id] + 16 * slot; }
  Obj* main_;
};

TEST_F(SurfaceCommandsTest, SFillRFillsTheFramePresentedLast) {
  // Id 1002 follows this index: 1 leads to the cursor frame and 0 to the back buffer, which is why
  // the same fill is repeated with 0 below.
  e().sprite.BackBufIndex = 1;  // the last composition drew the software cursor
  Run("SFillR", "1002, 10, 10, 5, 5, 0x112233");
  EXPECT_EQ(Px(display::CursorFrameSurf, 12, 12), 0x112233u);
  EXPECT_EQ(Px(display::BackSurf, 12, 12), 0u);
  // SCopy and SCopyR read from it too.
  ASSERT_EQ(DXGLcreateSurf(e(), 5, 20, 20, 0), 1);
  Run("SCopy", "5, 1002");
  EXPECT_EQ(Px(5, 12, 12), 0x112233u);
  // Takes the source from (10, 10), so pixel (1, 1) comes from (11, 11) inside the filled square.
  // The plain copy before it had left (1, 1) black.
  Run("SCopyR", "5, 0, 0, 1002, 10, 10, 2, 2");
  EXPECT_EQ(Px(5, 1, 1), 0x112233u);
  e().sprite.BackBufIndex = 0;
  Run("SFillR", "1002, 10, 10, 5, 5, 0x445566");
  EXPECT_EQ(Px(display::BackSurf, 12, 12), 0x445566u);
}

TEST_F(SurfaceCommandsTest, SFillRNegativeSizesReachTheEdges) {
  Run("SFillR", "1002, 100, 50, -1, -1, 0xABCDEF");
  EXPECT_EQ(Px(display::BackSurf, 100, 50), 0xABCDEFu);
  EXPECT_EQ(Px(display::BackSurf, 799, 599), 0xABCDEFu);
  EXPECT_EQ(Px(display::BackSurf, 99, 599), 0u);
  EXPECT_EQ(Px(display::BackSurf, 799, 49), 0u);
  // Without its colour the command does nothing.
  Run("SFillR", "1002, 0, 0, 10, 10");
  EXPECT_EQ(Px(display::BackSurf, 0, 0), 0u);
}

TEST_F(SurfaceCommandsTest, SCopyCutsToTheDestination) {
  ASSERT_EQ(DXGLcreateSurf(e(), 7, 1024, 768, 0), 1);
  Fill(7, 0, 0, 1024, 768, 0x0000FF);
  // The last pixel that fits an 800 x 600 destination gets its own colour, which tells a cut copy
  // from a scaled one.
  Fill(7, 799, 599, 1, 1, 0x00FF00);
  ASSERT_EQ(DXGLcreateSurf(e(), 8, 800, 600, 0), 1);
  Run("SCopy", "8, 7");
  EXPECT_EQ(Px(8, 0, 0), 0x0000FFu);
  EXPECT_EQ(Px(8, 799, 599), 0x00FF00u);
}

TEST_F(SurfaceCommandsTest, SMakeModesAndNameRows) {
  struct Case {
    const char* args;
    uint32_t flags;
  } cases[] = {{"9, 16, 8", 0}, {"9, 16, 8, 1", 0x800}, {"9, 16, 8, 2", 0x800}, {"9, 16, 8, 5", 5}};
  for (const Case& c : cases) {
    // A stale name is planted in every round, because making a surface must clear its name row
    // even when it replaces an existing surface.
    std::strcpy(e().sprite.SurfPicNames[9], "old");
    Run("SMake", c.args);
    ASSERT_NE(SurfGet(e(), 9), nullptr) << c.args;
    EXPECT_EQ(SurfGet(e(), 9)->CreateFlags, c.flags) << c.args;
    EXPECT_EQ(SurfGet(e(), 9)->Width, 16);
    EXPECT_STREQ(PicName(9), "") << c.args;
  }
  Run("SMake", "-2147483639, 16, 8");  // id 9 with flag bits: refused, not taken apart
  // Flags 5 are those of the last case above, so the refused call left surface 9 untouched.
  EXPECT_EQ(SurfGet(e(), 9)->CreateFlags, 5u);
  Run("SMake", "1008, 16, 8");
  EXPECT_EQ(SurfGet(e(), 1008), nullptr);
}

TEST_F(SurfaceCommandsTest, SizeCheckModeAndErase) {
  ASSERT_EQ(DXGLcreateSurf(e(), 3, 40, 30, 0), 1);
  Run("SSize", "3, 100, 101");
  EXPECT_EQ(Reg(100), 40);
  EXPECT_EQ(Reg(101), 30);
  // Surface 4 does not exist, so its width reads as 0.
  Run("SSize", "4, 100, -1");
  EXPECT_EQ(Reg(100), 0);
  EXPECT_EQ(Reg(101), 30);  // a negative register is skipped

  Run("SChk", "102, 3");
  EXPECT_EQ(Reg(102), 1);
  Run("SChk", "102, 3, \"x\"");  // a name never matches
  EXPECT_EQ(Reg(102), 0);
  Run("SChk", "102, 1008");
  EXPECT_EQ(Reg(102), 0);

  // The final 2 fits mode 1 adding bits, 0 clearing them and 2 toggling them: 5, then 5 without 4
  // is 1, then 1 xor 3 is 2. Mode -1 stores the bits in the register named by the second argument.
  Run("SMode", "3, 5, 1");
  Run("SMode", "3, 4, 0");
  Run("SMode", "3, 3, 2");
  Run("SMode", "3, 103, -1");
  EXPECT_EQ(Reg(103), 2);

  // Ids 993 and 994 lie on either side of SInit's limit. SErase with -1 goes past that limit but
  // spares the back buffer.
  ASSERT_EQ(DXGLcreateSurf(e(), 994, 4, 4, 0), 1);
  std::strcpy(e().sprite.SurfPicNames[3], "a.bmp");
  Run("SErase", "3");
  EXPECT_EQ(SurfGet(e(), 3), nullptr);
  EXPECT_STREQ(PicName(3), "");
  ASSERT_EQ(DXGLcreateSurf(e(), 3, 4, 4, 0), 1);
  ASSERT_EQ(DXGLcreateSurf(e(), 993, 4, 4, 0), 1);
  Run("SInit", "");
  EXPECT_EQ(SurfGet(e(), 3), nullptr);
  EXPECT_EQ(SurfGet(e(), 993), nullptr);
  EXPECT_NE(SurfGet(e(), 994), nullptr);  // the reserved pictures stay
  Run("SErase", "-1");
  EXPECT_EQ(SurfGet(e(), 994), nullptr);
  EXPECT_NE(SurfGet(e(), display::BackSurf), nullptr);
}

TEST_F(SurfaceCommandsTest, LoadNamesGoToTheRowAndTheNewestStepSlot) {
  PutPicture("bg.BMP", 8, 8, 0x102030);
  PutPicture("part.BMP", 4, 4, 0x405060);
  std::strcpy(e().files.Catalogue.Name[0], "part.BMP");
  e().files.Catalogue.Key[0] = 2;
  std::strcpy(e().files.Catalogue.Name[1], "bg.BMP");
  e().files.Catalogue.Key[1] = 3;

  Run("LoadPic", "1, \"Graph:x/bg.BMP\"");  // a missing path: the name is still kept
  EXPECT_STREQ(PicName(1), "bg.BMP");
  // The file is found without its extension, and the row keeps the name as the script wrote it.
  Run("LoadPic", "1, \"bg\"");
  EXPECT_EQ(Px(1, 7, 7), 0x102030u);
  // Not recorded: placed loads write slot 0.
  Run("LoadPicAdd", "1, 2, 2, \"part\", -1");
  EXPECT_EQ(Px(1, 2, 2), 0x405060u);
  EXPECT_STREQ(PicName(1), "part");

  // Recorded: the slot of the newest step.
  e().display.SavedSurfaces[0].Id = 2;
  // From here each load that lands on surface 1 adds a step, and the name goes to slot count - 1:
  // the first load to slot 0, the next to slot 1.
  Run("LoadPic", "1, \"bg\"");
  ASSERT_EQ(display::SavedStepCount(e(), 1), 1);
  Run("LoadPicAdd", "1, 0, 0, \"part\", -1");
  ASSERT_EQ(display::SavedStepCount(e(), 1), 2);
  EXPECT_STREQ(PicName(1, 1), "part");
  // A load that adds no step writes over the newest step's name.
  Run("LoadPicAdd", "1, 0, 0, \"bg.BMP\", -1, 0");
  EXPECT_EQ(display::SavedStepCount(e(), 1), 3);
  // (50, 50) is outside the 8 x 8 surface, so the count stays 3 and the name replaces the one in
  // slot 2.
  Run("LoadPicAdd", "1, 50, 50, \"part\", -1");  // lands nowhere: no step
  EXPECT_STREQ(PicName(1, 2), "part");
  // The key is not optional.
  Run("LoadPicAdd", "1, 0, 0, \"bg\"");
  EXPECT_EQ(display::SavedStepCount(e(), 1), 3);
}

TEST(SurfPicNames, LongNamesRunOnButStayInTheirRow) {
  std::string error;
  auto sys = platform::CreateHeadlessSystem({}, error);
  auto eng = MakeEngine(*sys);
  Engine& e = *eng;
  const std::string longName(40, 'n');
  // The directory part is dropped. The 40 letters start at byte 16 and run on through slots 2 and
  // 3.
  SurfPicNamePut(e, 5, 1, ("dir\\" + longName).c_str());
  EXPECT_EQ(std::string(e.sprite.SurfPicNames[5] + 16), longName);
  // Slot 6 starts at byte 96 of a 128-byte row, which leaves room for 31 letters and the
  // terminator.
  SurfPicNamePut(e, 999, 6, longName.c_str());
  EXPECT_EQ(std::string(e.sprite.SurfPicNames[999] + 96), longName.substr(0, 31));
  // A two-byte character that would not fit whole is left out.
  SurfPicNamePut(e, 6, 7, (std::string(14, 'a') + "\x82\xa0").c_str());
  // Slot 7 has 16 bytes: after 14 letters and the terminator one byte is left, too few for the
  // pair.
  EXPECT_EQ(std::string(e.sprite.SurfPicNames[6] + 112), std::string(14, 'a'));
  // No row for these.
  SurfPicNamePut(e, 1000, 0, "x");
  SurfPicNamePut(e, 7, -1, "x");
  SurfPicNamePut(e, 7, 8, "x");
  EXPECT_EQ(e.sprite.SurfPicNames[7][0], 0);
}

// The 16-bit mask covers a 4 x 4 layout from its top bit, row by row. Source tiles are taken in
// sequence for the set bits, so 0x9009 uses tiles 0 to 3 for the four corners. The two counts
// repeat the third column and the third row. With a count of 0 that slot is not drawn but still
// uses up its tiles, hence "abd" and not "abc".
TEST_F(SurfaceCommandsTest, PartsBuiltLayouts) {
  // Tile k of the source row has colour k + 1.
  ASSERT_EQ(DXGLcreateSurf(e(), 10, 16 * 4, 4, 0), 1);
  for (int k = 0; k < 16; ++k) Fill(10, 4 * k, 0, 4, 4, uint32_t(k + 1));
  struct Case {
    const char* args;
    std::vector<std::string> grid;  // per tile cell: '.' nothing, else 'a' + tile index
  } cases[] = {
      {"11, 0, 0, 10, 0, 0, 4, 4, 0xFFFF, 2, 1", {"abccd", "efggh", "ijkkl", "mnoop"}},
      {"11, 0, 0, 10, 0, 0, 4, 4, 0x8000, 5, 5", {"a...."}},
      // corners only: the empty row slots 1 and 2 take no height, column slots no width
      {"11, 0, 0, 10, 0, 0, 4, 4, 0x9009, 3, 3", {"ab...", "cd..."}},
      // the middle row slot repeated, the middle column slot left out
      {"11, 0, 0, 10, 0, 0, 4, 4, 0x00D0, 9, 3", {"abc..", "abc..", "abc.."}},
      // no repetitions
      {"11, 0, 0, 10, 0, 0, 4, 4, 0xFFFF, 0, 0", {"abd..", "efh..", "mnp.."}},
      // a tile not wholly inside the destination is not copied
      {"11, 12, 0, 10, 0, 0, 4, 4, 0xF000, 0, 0", {"...ab"}},
  };
  for (const Case& c : cases) {
    // A new destination for each case keeps tiles of the previous one from being counted. At 20 x
    // 20 it holds five tiles each way, so the case starting at x 12 has room for two.
    ASSERT_EQ(DXGLcreateSurf(e(), 11, 20, 20, 0), 1);
    Run("PartsBuilt", c.args);
    for (int gy = 0; gy < 5; ++gy) {
      for (int gx = 0; gx < 5; ++gx) {
        const char want = gy < int(c.grid.size()) ? c.grid[gy][gx] : '.';
        const uint32_t px = Px(11, 4 * gx + 1, 4 * gy + 2);
        EXPECT_EQ(px, want == '.' ? 0u : uint32_t(want - 'a' + 1)) << c.args << " tile " << gx << "," << gy;
      }
    }
  }
  // Huge counts finish at once.
  Run("PartsBuilt", "11, -2000000000, -2000000000, 10, 0, 0, 1, 1, 0xFFFF, 2147483647, 2147483647");
}

TEST_F(SurfaceCommandsTest, DisplayFlags) {
  Run("OvlCtrl", "0");
  EXPECT_EQ(e().sprite.OverlayOff, 1u);
  EXPECT_EQ(e().sprite.ForceRedraw, 1u);
  // Reset by hand so that the next check proves OvlCtrl 1 asks for a redraw as well.
  e().sprite.ForceRedraw = 0;
  Run("OvlCtrl", "1");
  EXPECT_EQ(e().sprite.OverlayOff, 0u);
  EXPECT_EQ(e().sprite.ForceRedraw, 1u);
  e().sprite.ForceRedraw = 0;
  Run("RedrawAll", "");
  EXPECT_EQ(e().sprite.ForceRedraw, 1u);
  Run("ForceNoDraw", "3");
  EXPECT_EQ(e().sprite.NoDrawFlag, 3u);
  Run("ScreenPos", "-5, 7");
  EXPECT_EQ(e().display.ScreenOffsetX, -5);
  EXPECT_EQ(e().display.ScreenOffsetY, 7);
  Run("ScreenClip", "0, 0, 100, 100");
  EXPECT_EQ(e().script.CmdStatus, 0u);

  e().sprite.FramePresented = 0;
  Run("RedrawWait", "");
  EXPECT_EQ(e().script.CmdStatus, script::CmdStWait);
  e().sprite.FramePresented = 1;
  // Run has cleared the status, so 0 here means the command no longer asks to wait once a frame
  // has been presented.
  Run("RedrawWait", "");
  EXPECT_EQ(e().script.CmdStatus, 0u);

  Obj* o = ObjAlloc(e(), 4);
  o->Show = 1;
  // Grey beforehand, so the black pixel at the end must come from DispOff.
  Fill(display::BackSurf, 0, 0, 800, 600, 0x777777);
  Run("DispOff", "");
  EXPECT_EQ(o->Show, 0);
  EXPECT_EQ(o->Dirty, 1);
  EXPECT_EQ(Px(display::BackSurf, 400, 300), 0u);
}

TEST_F(SurfaceCommandsTest, TheReplayGuardStopsAllButTheDisplaySwitches) {
  e().core.SysState |= 0x800;
  e().saves.ReplayContext = main_;
  // Created directly, not with SMake, so the replay state set above does not stand in the way.
  ASSERT_EQ(DXGLcreateSurf(e(), 3, 4, 4, 0), 1);
  Run("SFillR", "3, 0, 0, 4, 4, 0xFF");
  EXPECT_EQ(Px(3, 0, 0), 0u);
  Run("SErase", "3");
  EXPECT_NE(SurfGet(e(), 3), nullptr);
  // Unlike the fill and the erase, this still takes effect during the replay, as does RedrawAll.
  Run("SMode", "3, 1, 1");
  EXPECT_EQ(SurfGet(e(), 3)->ModeBits, 1u);
  Run("RedrawAll", "");
  EXPECT_EQ(e().sprite.ForceRedraw, 1u);
}

}  // namespace
}  // namespace tavo::sprite
