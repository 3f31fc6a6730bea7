/*
 * Runs object commands one line at a time through Cmd and then reads the object's fields, the
 * registers or the surface pixels to see what each left behind. Most tests build their objects
 * with CMake, then often write fields such as Show or Dirty directly, so that a later change can
 * only come from the command under test. Commands that wait are different: TimedTest puts them
 * into a script and counts whole frames. O(id) dereferences the object without a check, so it may
 * only be used while that object exists.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "display/cells.h"
#include "display/ext_prm.h"
#include "sprite/object_commands.h"
#include "sprite/object_threads.h"
#include "sprite/object_test_support.h"

namespace tavo::sprite {
namespace {

using script::CmdStGone;
using script::CmdStWait;

class ObjectCommandsTest : public test::ObjectTest {};

// Zoom 0x10000 is the unit scale, and CMakeZ differs from CMake by a ninth argument, the priority.
TEST_F(ObjectCommandsTest, CMakeGivesAHiddenCleanObjectWithTheDrawingDefaults) {
  Cmd("CMake 3, 20, 1, 2, 30, 40, 100, 200");
  Obj& o = O(3);
  EXPECT_EQ(o.Show, 0);
  EXPECT_EQ(o.Dirty, 0);
  EXPECT_EQ(o.TargetSurf, 1002);
  EXPECT_EQ(o.SrcSurf, 20);
  EXPECT_EQ(o.SrcX, 1);
  EXPECT_EQ(o.SrcY, 2);
  EXPECT_EQ(o.SrcW, 30);
  EXPECT_EQ(o.SrcH, 40);
  EXPECT_EQ(o.PosX, 100);
  EXPECT_EQ(o.PosY, 200);
  EXPECT_EQ(o.ZoomX, 0x10000);
  EXPECT_EQ(o.Tone, 255);
  EXPECT_EQ(o.Alpha, 256);
  EXPECT_EQ(o.AlphaMode, 0);
  EXPECT_EQ(o.ColourKey, 0xFFFFFFFFu);
  EXPECT_EQ(o.InvalGroups, 0xFFFFFFFFu);
  EXPECT_EQ(o.Priority, 0);
  Cmd("CMakeZ 4, 20, 0, 0, 8, 8, 0, 0, -7");
  EXPECT_EQ(O(4).Priority, -7);
}

TEST_F(ObjectCommandsTest, TheMainContextIsNeverErasedOrMadeAnew) {
  Obj* main = ObjGet(e(), kMainContextId);
  // A marker: comparing the pointer alone would miss a record that was cleared and reused in
  // place.
  main->Work[0] = 77;
  Cmd("CMake 1500, 1, 0, 0, 1, 1, 0, 0");
  Cmd("CMakeZ 1500, 1, 0, 0, 1, 1, 0, 0, 1");
  Cmd("CErase 1500");
  EXPECT_EQ(ObjGet(e(), kMainContextId), main);
  EXPECT_EQ(main->Work[0], 77);
  EXPECT_EQ(e().script.CurContext, main);
  // Erasing everything from the main script leaves it running.
  Cmd("CMake 0, 1, 0, 0, 1, 1, 0, 0");
  EXPECT_EQ(Cmd("CErase -1"), 0u);
  EXPECT_EQ(ObjGet(e(), 0), nullptr);
  EXPECT_EQ(ObjGet(e(), kMainContextId), main);
}

TEST_F(ObjectCommandsTest, AThreadThatErasesOrRemakesItsOwnObjectEndsItsTurn) {
  for (const char* line : {"CErase 5", "CErase -1", "CMake 5, 1, 0, 0, 1, 1, 0, 0", "CMakeZ 5, 1, 0, 0, 1, 1, 0, 0, 0"}) {
    // Allocated in every pass, because the line of the pass before may have erased both objects.
    ObjAlloc(e(), 5);
    ObjAlloc(e(), 6);
    ASSERT_TRUE(ObjThreadStart(e(), 5, "test", 0));
    RunAs(5);
    // Only the CmdStGone bit is tested, so other status bits do not matter. The two CMake lines
    // leave a new object 5 behind, but its thread must be gone as well.
    EXPECT_EQ(Cmd(line) & CmdStGone, CmdStGone) << line;
    EXPECT_EQ(e().script.ThreadCount, 0u) << line;
    // Object 5 may no longer exist, so the main context becomes current again before the next
    // pass.
    RunAs(kMainContextId);
  }
  // Erasing another object from a thread goes on.
  ObjAlloc(e(), 5);
  ObjAlloc(e(), 6);
  ObjThreadStart(e(), 5, "test", 0);
  RunAs(5);
  EXPECT_EQ(Cmd("CErase 6"), 0u);
}

TEST_F(ObjectCommandsTest, CToneAndCAlphaMTables) {
  Cmd("CMake 1, 1, 0, 0, 1, 1, 0, 0");
  struct ToneCase {
    int32_t arg, tone;
    // Up to 255 the argument is the tone itself, with colour 0. From 256 on the colour is white
    // and the tone runs back down as 511 - arg: 383 gives 128 and 511 gives 0.
    uint32_t colour;
  } tones[] = {{0, 0, 0}, {128, 128, 0}, {255, 255, 0}, {256, 255, 0xFFFFFF}, {383, 128, 0xFFFFFF}, {511, 0, 0xFFFFFF}};
  for (const ToneCase& c : tones) {
    O(1).Dirty = 0;
    Cmd("CTone 1, " + std::to_string(c.arg));
    EXPECT_EQ(O(1).Tone, c.tone) << c.arg;
    EXPECT_EQ(O(1).ToneColour, c.colour) << c.arg;
    EXPECT_EQ(O(1).Dirty, 1) << c.arg;
  }
  Cmd("CToneC 1, 0x123456, 90");
  EXPECT_EQ(O(1).Tone, 90);
  EXPECT_EQ(O(1).ToneColour, 0x123456u);

  // Modes 1 to 3 are stored with the given alpha. The other modes tried fall back to mode 0 with
  // alpha 256, whatever alpha was passed.
  struct AlphaCase {
    int32_t mode, alpha, storedMode;
  } alphas[] = {{1, 100, 1}, {2, 100, 2}, {3, 100, 3}, {0, 256, 0}, {4, 256, 0}, {-1, 256, 0}};
  for (const AlphaCase& c : alphas) {
    O(1).Dirty = 0;
    Cmd("CAlphaM 1, 100, " + std::to_string(c.mode));
    EXPECT_EQ(O(1).Alpha, c.alpha) << c.mode;
    EXPECT_EQ(O(1).AlphaMode, c.storedMode) << c.mode;
    EXPECT_EQ(O(1).Dirty, 1) << c.mode;
  }
  // The last case left mode 0, so this also shows that CAlpha sets mode 1 itself.
  Cmd("CAlpha 1, 40");
  EXPECT_EQ(O(1).Alpha, 40);
  EXPECT_EQ(O(1).AlphaMode, 1);
}

// Moves mark a shown object only, and only if something changes. Changes of surface or source
// rectangle mark a hidden one too, while priority, group and colour key changes mark nothing. In
// CSrcC the value 0x80000000 means that the field keeps its value.
TEST_F(ObjectCommandsTest, DirtyRules) {
  struct Case {
    const char* line;
    int32_t show;
    int32_t dirty;
  } cases[] = {
      {"CPos 1, 10, 20", 0, 0},        // hidden: moves without a redraw
      {"CPos 1, 10, 20", 1, 1},
      {"CPos 1, 0, 0", 1, 0},          // unchanged
      {"CPosZ 1, 0, 0, 5", 1, 1},
      {"CPosZ 1, 0, 0, 0", 1, 0},
      {"CMove 1, 0, 0", 1, 0},
      {"CMove 1, 1, 0", 0, 0},
      {"CMove 1, 0, -1", 1, 1},
      {"CShow 1, 1", 1, 0},            // same value: nothing
      {"CShow 1, 2", 1, 1},
      {"CSurf 1, 9", 0, 0},            // already 9
      {"CSurf 1, 8", 0, 1},
      {"CDrawSurf 1, 1002", 0, 0},
      {"CDrawSurf 1, 997", 0, 1},
      {"CSrc 1, 0, 0, 0, 99", 0, 0},   // w 0 keeps the size
      {"CSrc 1, 0, 0, 4, 4", 0, 0},
      {"CSrc 1, 1, 0, 0, 0", 0, 1},
      {"CSrcC 1, 0x80000000, 0x80000000, 0x80000000, 0x80000000, 0x80000000, 0x80000000", 0, 0},
      {"CSrcC 1, 0x80000000, 0x80000000, 0x80000000, 0x80000000, 3, 0x80000000", 0, 1},
      {"CReduct 1, 0x10000", 0, 1},
      {"ChangeZ 1, 3", 1, 0},
      {"CGroup 1, 1, 2", 1, 0},
      {"CCKey 1, 0xFF00", 1, 0},
      {"CUpdate 1", 0, 1},
      {"CAdjMsg 1, 0, 0", 1, 0},
  };
  for (const Case& c : cases) {
    // Each case starts from a clean object on surface 9, at 0, 0 and 4 by 4 in size, which is what
    // the "unchanged" lines rely on.
    Cmd("CMake 1, 9, 0, 0, 4, 4, 0, 0");
    // Written directly, because CShow would set Dirty by itself.
    O(1).Show = c.show;
    Cmd(c.line);
    EXPECT_EQ(O(1).Dirty, c.dirty) << c.line << " shown " << c.show;
  }
  Cmd("CMake 1, 9, 0, 0, 4, 4, 0, 0");
  Cmd("CPos 1, 10, 20");
  EXPECT_EQ(O(1).PosX, 10);
  // CMove is relative: 10 - 3 = 7 and 20 + 5 = 25.
  Cmd("CMove 1, -3, 5");
  EXPECT_EQ(O(1).PosX, 7);
  EXPECT_EQ(O(1).PosY, 25);
  Cmd("CShow 1, 2");
  EXPECT_EQ(O(1).Show, 2);
  Cmd("CSrcC 1, 5, 0x80000000, 6, 0x80000000, 7, 8");
  EXPECT_EQ(O(1).SrcX, 5);
  EXPECT_EQ(O(1).SrcY, 0);
  EXPECT_EQ(O(1).SrcW, 6);
  EXPECT_EQ(O(1).SrcH, 4);
  EXPECT_EQ(O(1).AnchorX, 7);
  EXPECT_EQ(O(1).AnchorY, 8);
  // Commands on ids that hold no object, or lie outside the table, do nothing.
  for (const char* line : {"CShow 2, 1", "CPos 1501, 1, 1", "CTone -4, 3", "CUpdate 99999"}) EXPECT_EQ(Cmd(line), 0u);
}

// Frames until register 100 was set by the line behind the timed command.
class TimedTest : public ObjectCommandsTest {
 protected:
  // Answers the frame, counted from 1, in which the script got past the command, or -1 if it did
  // not within the limit. A wait of 3 holds the script for three frames and gives 4. The closing
  // Tick loop keeps the script alive once the register is set.
  int FramesToContinue(const std::string& command, int limit = 12) {
    // An earlier call leaves 1 here, which would end the count in the first frame.
    script::RegSet(e(), 100, 0);
    UseScript(command + "\r\n@[100]=1;\r\n:end\r\nTick\r\nJump end\r\n");
    for (int f = 1; f <= limit; ++f) {
      EXPECT_EQ(core::ScriptRun(e()), 0);
      if (Reg(100) == 1) return f;
    }
    return -1;
  }
};

TEST_F(TimedTest, SourceRectangleAndCellCommandsCountFramesOnTheNamedObject) {
  Cmd("CMake 1, 9, 0, 0, 4, 4, 0, 0");
  // A wait of 0 lets CSrcAC go on in the same frame, whereas CSrcA needs a negative wait for that.
  EXPECT_EQ(FramesToContinue("CSrcAC 1, 3, 10, 11, 12, 13, 0x80000000, 0x80000000"), 4);
  EXPECT_EQ(O(1).SrcX, 10);
  EXPECT_EQ(O(1).SrcH, 13);
  EXPECT_EQ(FramesToContinue("CSrcAC 1, 0, 20, 20, 20, 20, 0, 0"), 1);
  EXPECT_EQ(FramesToContinue("CSrcA 1, 3, 30, 31, 32, 33"), 4);
  EXPECT_EQ(O(1).SrcW, 32);
  EXPECT_EQ(FramesToContinue("CSrcA 1, -1, 0, 0, 0, 0"), 1);
  // The counter is the object's, not the running context's.
  EXPECT_EQ(O(1).WaitCount, 0);
  EXPECT_EQ(ObjGet(e(), kMainContextId)->WaitCount, 0);

  // Wait 0 sets the rectangle again every frame and never goes on.
  EXPECT_EQ(FramesToContinue("CSrcA 1, 0, 40, 0, 0, 0", 3), -1);
  // The script from the call above is still waiting, so finding 40 again proves that this one
  // frame rewrote the rectangle.
  O(1).SrcX = 0;
  ASSERT_EQ(core::ScriptRun(e()), 0);
  EXPECT_EQ(O(1).SrcX, 40);
  EXPECT_EQ(Reg(100), 0);
}

TEST_F(TimedTest, CCellAShowsEachCellForItsFrames) {
  Up();
  ASSERT_EQ(display::DXGLcreateSurf(e(), 9, 64, 16, 0), 1);
  // Each cell is x, y, width, height and the two anchors. The all-zero entry ends the table and
  // cannot be selected, so "CCell 1, 2" below leaves SrcX at 16.
  const display::Cell cells[] = {{0, 0, 16, 16, 1, 1}, {16, 0, 16, 16, 2, 2}, {0, 0, 0, 0, 0, 0}};
  ASSERT_EQ(display::DXGLsetCells(e(), 9, cells, 3, 1), 1);
  Cmd("CMake 1, 9, 0, 0, 4, 4, 0, 0");
  // Cell 1 for two frames: the script goes on in the third.
  EXPECT_EQ(FramesToContinue("CCellA 1, 1, 2"), 3);
  EXPECT_EQ(O(1).SrcX, 16);
  EXPECT_EQ(O(1).AnchorX, 2);
  EXPECT_EQ(FramesToContinue("CCellA 1, 0, 0"), 1);
  EXPECT_EQ(O(1).SrcX, 0);
  // CCell takes the object's own surface by default, or the one given; a cell
  // beyond the table changes nothing.
  Cmd("CCell 1, 1");
  EXPECT_EQ(O(1).SrcX, 16);
  Cmd("CCell 1, 2");
  EXPECT_EQ(O(1).SrcX, 16);
  // Moves the object off surface 9, so the cell found next can only come from the surface named in
  // the command.
  Cmd("CSurf 1, 8");
  Cmd("CCell 1, 0, 9");
  EXPECT_EQ(O(1).SrcX, 0);
}

TEST_F(ObjectCommandsTest, CShowGroupPushesThreeDeepAndPopsBack) {
  Cmd("CMake 1, 1, 0, 0, 1, 1, 0, 0");
  Cmd("CMake 2, 1, 0, 0, 1, 1, 0, 0");
  O(1).Show = 1;
  O(1).InvalGroups = 4;
  O(2).Show = 1;
  O(2).InvalGroups = 1;
  // Four pushes: the fourth is not saved.
  for (int show : {0, 1, 0, 1}) Cmd("CShowGroup 0, 4, " + std::to_string(show) + ", 1");
  EXPECT_EQ(O(1).ShowDepth, 3);
  EXPECT_EQ(O(1).Show, 1);
  EXPECT_EQ(O(2).Show, 1);  // not in group bit 2
  EXPECT_EQ(O(2).ShowDepth, 0);
  std::vector<int32_t> popped;
  for (int i = 0; i < 4; ++i) {
    O(1).Dirty = 0;
    // A show value of -1 pops. The saves come back in reverse as 1, 0, 1, and the fourth pop finds
    // the stack empty and leaves Show at 1.
    Cmd("CShowGroup 0, 4, -1, 0");
    popped.push_back(O(1).Show);
  }
  EXPECT_EQ(popped, (std::vector<int32_t>{1, 0, 1, 1}));
  EXPECT_EQ(O(1).ShowDepth, 0);
  EXPECT_EQ(O(1).Dirty, 0);  // the last pop changed nothing

  // which 1 selects by redraw groups, any other which selects everything.
  O(1).RedrawGroups = 8;
  O(2).RedrawGroups = 1;
  Cmd("CShowGroup 1, 8, 0, 0");
  EXPECT_EQ(O(1).Show, 0);
  EXPECT_EQ(O(2).Show, 1);
  Cmd("CShowGroup 7, 0, 0, 0");
  EXPECT_EQ(O(2).Show, 0);
  EXPECT_EQ(O(2).Dirty, 1);
}

TEST_F(ObjectCommandsTest, ASeventeenthDistinctClipIsRefused) {
  Cmd("CMake 1, 1, 0, 0, 1, 1, 0, 0");
  Cmd("CClip 1, 0, 0, 800, 600");
  EXPECT_EQ(O(1).ClipIndex, 0);
  for (int i = 1; i < 16; ++i) {
    // The changing left edge makes every rectangle distinct, so each takes a new table entry.
    // Together with the first one they fill all 16.
    Cmd("CClip 1, " + std::to_string(i) + ", 0, 100, 100");
    EXPECT_EQ(O(1).ClipIndex, i);
  }
  EXPECT_EQ(e().sprite.ObjClipCount, 16);
  Cmd("CClip 1, 99, 0, 100, 100");
  // After a refusal the object keeps the clip it had.
  EXPECT_EQ(O(1).ClipIndex, 15);
  EXPECT_EQ(e().sprite.ObjClipCount, 16);
  // A rectangle already in the table is still found.
  Cmd("CClip 1, 3, 0, 100, 100");
  EXPECT_EQ(O(1).ClipIndex, 3);
}

TEST_F(ObjectCommandsTest, EffectModesAndParameters) {
  Cmd("CMake 2, 1, 0, 0, 1, 1, 0, 0");
  Cmd("CExtDraw 2, 5");
  // The mode is stored plus one: 5 becomes 6, -32 becomes -31, and -1 becomes 0, which stands for
  // no effect.
  EXPECT_EQ(O(2).ExtMode, 6);
  // Remembered here because ExtPrmRec goes back to 0 when the effect is removed, and the freed
  // record is looked up afterwards.
  const int rec = O(2).ExtPrmRec;
  ASSERT_GT(rec, 0);
  EXPECT_EQ(O(2).Dirty, 1);
  // The last argument picks the operation on parameter 3: 0 stores 40, 16 adds 2, and 255 reads
  // the result, 42, into register 100.
  Cmd("CExtPrm 2, 3, 40, 0");
  Cmd("CExtPrm 2, 3, 2, 16");
  Cmd("CExtPrm 2, 3, 100, 255");
  EXPECT_EQ(Reg(100), 42);
  EXPECT_EQ(display::ExtPrmGet(e(), rec)->Value[3], 42);
  // Modes below -32 would name slots before the dispatch array: refused.
  O(2).Dirty = 0;
  Cmd("CExtDraw 2, -33");
  EXPECT_EQ(O(2).ExtMode, 6);
  EXPECT_EQ(O(2).Dirty, 0);
  Cmd("CExtDraw 2, -32");
  EXPECT_EQ(O(2).ExtMode, -31);
  Cmd("CExtDraw 2, -1");
  EXPECT_EQ(O(2).ExtMode, 0);
  EXPECT_EQ(O(2).ExtPrmRec, 0);
  EXPECT_EQ(display::ExtPrmGet(e(), rec)->Owner, 0u);
  // -1 on a missing object purges the records of vanished objects.
  Cmd("CExtDraw 2, 1");
  // Has to be read before ObjFree, after which O(2) would dereference a null pointer.
  const int rec2 = O(2).ExtPrmRec;
  ObjFree(e(), 2);
  Cmd("CExtDraw 2, -1");
  EXPECT_EQ(display::ExtPrmGet(e(), rec2)->Owner, 0u);
}

TEST_F(ObjectCommandsTest, CopiesCarryTheDrawingWordsOnly) {
  Cmd("CMake 1, 1, 0, 0, 1, 1, 0, 0");
  Cmd("CMake 2, 1, 0, 0, 1, 1, 0, 0");
  Obj& s = O(1);
  int32_t w[56];
  // Each of the first 56 words gets a value that names its own index, so a word copied to the
  // wrong place shows up as a wrong number.
  for (int i = 0; i < 56; ++i) w[i] = 1000 + i;
  std::memcpy(&s, w, sizeof w);
  O(2).Show = 5;
  O(2).Kind = 2;
  Cmd("CCopy 2, 1");
  int32_t d[56];
  std::memcpy(d, &O(2), sizeof d);
  for (int i = 0; i < 56; ++i) {
    // Words 0 to 14 and 22 to 30 are carried. Of the rest, Show, Kind and LinePos are checked by
    // name below.
    const bool carried = i <= 14 || (i >= 22 && i <= 30);
    if (carried) {
      EXPECT_EQ(d[i], 1000 + i) << "word " << i;
    }
  }
  EXPECT_EQ(O(2).Show, 5);
  EXPECT_EQ(O(2).Kind, 2);
  EXPECT_EQ(O(2).LinePos, 0u);

  Cmd("CCopyReg 200, 1");
  // The registers close the gap between the two runs: words 0 to 14 go to 200 to 214, and words 22
  // to 30 follow at 215 to 223. Register 224 is the first one left alone.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(Reg(200 + i), 1000 + i);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(Reg(215 + i), 1022 + i);
  EXPECT_EQ(Reg(224), 0);
  // A block reaching past the register file is refused whole.
  Cmd("CCopyReg 4040, 1");
  EXPECT_EQ(Reg(4040), 0);
}

TEST_F(ObjectCommandsTest, WriteDrawsTheObjectIntoTheSurfaceNow) {
  Up();
  ASSERT_EQ(display::DXGLcreateSurf(e(), 5, 8, 8, 0), 1);
  ASSERT_EQ(display::DXGLcreateSurf(e(), 6, 8, 8, 0), 1);
  display::DXGLfill(e(), 5, nullptr, 0x00336699);
  // Placed at 2, 2 with 4 by 4 pixels, the object covers 2 to 5 in both directions, so 3, 3 is
  // inside and 1, 1 is outside.
  Cmd("CMake 1, 5, 0, 0, 4, 4, 2, 2");
  Cmd("Write 6, 1");  // hidden: nothing
  // Joins the three colour bytes, lowest first, and leaves out the fourth, so the result compares
  // directly with the fill colour. Every lock is paired with an unlock.
  auto px = [&](int x, int y) {
    const uint8_t* p = display::DXGLlock(e(), 6, 1) + y * display::SurfGet(e(), 6)->Pitch + x * 4;
    uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
    display::DXGLlock(e(), 6, 0);
    return v;
  };
  EXPECT_EQ(px(3, 3), 0u);
  Cmd("CShow 1, 1");
  Cmd("Write 6, 1");
  EXPECT_EQ(px(3, 3), 0x336699u);
  EXPECT_EQ(px(1, 1), 0u);
}

TEST_F(ObjectCommandsTest, WriteToTheBackBufferStampsItEvenWhileTheCursorFrameIsPresented) {
  Up();
  ASSERT_EQ(display::DXGLcreateSurf(e(), 5, 8, 8, 0), 1);
  display::DXGLfill(e(), 5, nullptr, 0x00336699);
  // Both surfaces start black, so a stamp on either one can be seen.
  display::DXGLfill(e(), display::BackSurf, nullptr, 0);
  display::DXGLfill(e(), display::BackSurf + 1, nullptr, 0);
  e().sprite.BackBufIndex = 1;  // the software cursor is shown
  Cmd("CMake 1, 5, 0, 0, 4, 4, 2, 2");
  Cmd("CShow 1, 1");
  // Surface number 1002 must lead to BackSurf even while BackBufIndex is 1.
  Cmd("Write 1002, 1");
  auto px = [&](int id) {
    const uint8_t* p = display::DXGLlock(e(), id, 1) + 3 * display::SurfGet(e(), id)->Pitch + 3 * 4;
    uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
    display::DXGLlock(e(), id, 0);
    return v;
  };
  EXPECT_EQ(px(display::BackSurf), 0x336699u);
  EXPECT_EQ(px(display::BackSurf + 1), 0u);  // the cursor frame, composed anew each frame
}

}  // namespace
}  // namespace tavo::sprite

namespace tavo::sprite {
namespace {

TEST_F(ObjectCommandsTest, AReplayedPageLeavesObjectsAloneButCopies) {
  Cmd("CMake 1, 1, 0, 0, 1, 1, 0, 0");
  Cmd("CMake 2, 1, 0, 0, 1, 1, 7, 0");
  // Set only after both objects are made, because object commands are ignored once this bit is set
  // and the replay context is the running one.
  e().core.SysState |= 0x800;
  e().saves.ReplayContext = e().script.CurContext;
  Cmd("CShow 1, 1");
  Cmd("CErase 1");
  Cmd("CAnime 1, nowhere");
  // Reading the object also shows that CErase was ignored.
  EXPECT_EQ(O(1).Show, 0);
  Cmd("CCopy 1, 2");
  EXPECT_EQ(O(1).PosX, 7);
  Cmd("CCopyReg 100, 2");
  // PosX is word 4 of the copied block, so it arrives in register 100 + 4.
  EXPECT_EQ(Reg(104), 7);
}

TEST_F(ObjectCommandsTest, CAdjMsgDoublesTheSourceForTheDoubleSizeTextSurface) {
  Cmd("CMake 1, 1, 30, 50, 100, 20, 0, 0");
  // The two arguments are the point that stays fixed while distances from it double; width and
  // height simply double.
  Cmd("CAdjMsg 1, 10, 20");
  EXPECT_EQ(O(1).SrcX, 50);  // (30 - 10) * 2 + 10
  EXPECT_EQ(O(1).SrcY, 80);  // (50 - 20) * 2 + 20
  EXPECT_EQ(O(1).SrcW, 200);
  EXPECT_EQ(O(1).SrcH, 40);
}

}  // namespace
}  // namespace tavo::sprite
