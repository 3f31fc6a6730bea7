/*
 * Exercises the drawing layer from rectangle arithmetic up to whole display switches, along with
 * the ExtPrm records that keep per-object values. Most tests take an engine from the fixture,
 * create surfaces by number, draw into them and read the result back through a lock; the display
 * itself is started only where a test needs the back buffer or the primary. Screen depth ties the
 * parts together: it sets the bytes per pixel of new surfaces and the blit array, which is chosen
 * once and then kept. Tests about which kernel gets called swap in a recording table, after which
 * blits are logged instead of drawn.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <cstdlib>

#include "core/shell.h"
#include "display/blit.h"
#include "display/display.h"
#include "display/ext_prm.h"
#include "display/surface.h"
#include "kernels/dispatch.h"
#include "support/engine_fixture.h"
#include "support/recording_blit.h"

namespace tavo::display {
namespace {

using kernels::BltArrayFor;
using kernels::BltArrayTable;
using test::EngineTest;

// Surfaces can be created, filled and locked without Up(), so only tests that use the back buffer,
// the primary or the default clip call it.
class DisplayTest : public EngineTest {
 protected:
  // The display up at 800 x 600 in a window.
  void Up() { ASSERT_EQ(DXGLinit(e(), 800, 600, 32, 0x300), 1); }
  // Reads the three low bytes of a pixel, lowest first, so the bytes 33 22 11 give 0x112233. A
  // fourth byte at 32 bits is ignored, which lets one helper serve both depths. The value is built
  // before the unlock, and that unlock also ends a lock the test itself was holding on the
  // surface.
  uint32_t Pixel(int id, int x, int y) {
    SurfRec* r = SurfGet(e(), id);
    const uint8_t* p = DXGLlock(e(), id, 1) + static_cast<size_t>(y) * r->Pitch + static_cast<size_t>(x) * r->BytesPerPixel;
    uint32_t v = p[0] | p[1] << 8 | p[2] << 16;
    DXGLlock(e(), id, 0);
    return v;
  }
};

// Each edge is cut on its own and the follower's matching edge moves by the same distance. Both
// rectangles are changed even when the answer is 0: in the case wholly outside, the right edge
// drops from 210 to 100, so the follower's right goes from 10 to -100 and both end up inverted. A
// caller must therefore drop them on 0.
TEST(ClipRectPair, EdgesMoveTheFollowerByTheSameAmount) {
  struct Case {
    Rect rect, follower, bound;
    int result;
    Rect rectOut, followerOut;
  } cases[] = {
      // inside: unchanged
      {{10, 10, 20, 20}, {0, 0, 10, 10}, {0, 0, 100, 100}, 1, {10, 10, 20, 20}, {0, 0, 10, 10}},
      // left and top raised, follower moves the same
      {{-5, -3, 20, 20}, {100, 100, 125, 123}, {0, 0, 100, 100}, 1, {0, 0, 20, 20}, {105, 103, 125, 123}},
      // right and bottom lowered
      {{90, 95, 110, 120}, {0, 0, 20, 25}, {0, 0, 100, 100}, 1, {90, 95, 100, 100}, {0, 0, 10, 5}},
      // wholly outside: empty
      {{200, 0, 210, 10}, {0, 0, 10, 10}, {0, 0, 100, 100}, 0, {200, 0, 100, 10}, {0, 0, -100, 10}},
      // touching the edge only: empty
      {{100, 0, 110, 10}, {0, 0, 10, 10}, {0, 0, 100, 100}, 0, {100, 0, 100, 10}, {0, 0, 0, 10}},
      // a mirrored follower moves the same way, edge for edge
      {{-2, 0, 5, 5}, {9, 0, 2, 5}, {0, 0, 100, 100}, 1, {0, 0, 5, 5}, {11, 0, 2, 5}},
      // extreme values wrap instead of overflowing
      {{INT_MIN, 0, 5, 5}, {0, 0, 5, 5}, {0, 0, 100, 100}, 1, {0, 0, 5, 5}, {INT_MIN, 0, 5, 5}},
  };
  std::string error;
  auto sys = platform::CreateHeadlessSystem({}, error);
  auto eng = MakeEngine(*sys);
  for (const Case& c : cases) {
    Rect r = c.rect, f = c.follower;
    EXPECT_EQ(ClipRectPair(*eng, f, r, &c.bound), c.result);
    // Comparing the whole struct pins all four edges at once, including what a refused clip leaves
    // behind.
    EXPECT_EQ(std::memcmp(&r, &c.rectOut, sizeof r), 0) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    EXPECT_EQ(std::memcmp(&f, &c.followerOut, sizeof f), 0) << f.left << "," << f.top << "," << f.right << "," << f.bottom;
  }
}

// A null bound stands for the 800 x 600 back buffer, which is why the display must be up. The
// right edge falls by 100, from 900 to 800, and takes the follower's from 110 to 10.
TEST_F(DisplayTest, ClipRectPairWithoutBoundUsesTheBackBuffer) {
  Up();
  Rect r{790, 590, 900, 700}, f{0, 0, 110, 110};
  EXPECT_EQ(ClipRectPair(e(), f, r, nullptr), 1);
  EXPECT_EQ(r.right, 800);
  EXPECT_EQ(r.bottom, 600);
  EXPECT_EQ(f.right, 10);
}

// Step is the quotient cut towards zero and Frac the remainder's share of 65536, rounded up and
// kept positive while Sign holds the direction. For -1/3 that is step 0 and 21845.33 rounded up to
// 21846; for -10/4 it is step -2 and 2/4 of 65536, or 32768. A zero numerator, or a denominator of
// zero or less, clears everything.
TEST(DdaInit, FillsSignStepAndRoundedUpFraction) {
  struct Case {
    int32_t num, den;
    DdaStep out;
  } cases[] = {
      {3, 2, {1, 1, 32768, 0}},   {-1, 3, {-1, 0, 21846, 0}}, {5, 0, {0, 0, 0, 0}},
      {0, 7, {0, 0, 0, 0}},       {7, -1, {0, 0, 0, 0}},      {-10, 4, {-1, -2, 32768, 0}},
      {65536, 65536, {1, 1, 0, 0}}, {1, 65536, {1, 0, 1, 0}},
      {INT_MIN, 1, {-1, INT_MIN, 0, 0}},
      // Over 65536 steps the fraction is still the remainder's share (a
      // 32-bit product would wrap here).
      {100000, 200000, {1, 0, 32768, 0}},
  };
  for (const Case& c : cases) {
    // Starting from nines shows that DdaInit writes every field, also in the cases whose result is
    // all zeros.
    DdaStep s{9, 9, 9, 9};
    DdaInit(s, c.num, c.den);
    EXPECT_EQ(s.Sign, c.out.Sign) << c.num << "/" << c.den;
    EXPECT_EQ(s.Step, c.out.Step) << c.num << "/" << c.den;
    EXPECT_EQ(s.Frac, c.out.Frac) << c.num << "/" << c.den;
    EXPECT_EQ(s.Acc, 0u);
  }
}

TEST_F(DisplayTest, SurfacesAreAlignedWithSlackAfterEveryRow) {
  for (int bits : {24, 32}) {
    // Creation takes the pixel size from ScreenBits, so setting the field is enough to get 24-bit
    // surfaces without a mode change.
    e().display.ScreenBits = bits;
    for (int w : {1, 7, 8, 33, 800}) {
      // Surface 5 is created again on each pass, over the old one and while that is still locked,
      // and this must succeed.
      ASSERT_EQ(DXGLcreateSurf(e(), 5, w, 3, 0), 1);
      SurfRec* r = SurfGet(e(), 5);
      const uint8_t* p = DXGLlock(e(), 5, 1);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
      EXPECT_EQ(r->Pitch % 32, 0);
      // The slack is at least 32 bytes past the last pixel, on top of the rounding to 32. One
      // pixel at 32 bits needs 4 + 32 = 36 bytes and so a pitch of 64 or more; 800 pixels at 24
      // bits need 2400 + 32 = 2432, already a multiple of 32.
      EXPECT_GE(r->Pitch, w * (bits / 8) + 32);
      EXPECT_EQ(r->BytesPerPixel, bits / 8);
      EXPECT_EQ(r->ByteSize, r->Pitch * 3);
      EXPECT_GE(r->DDSurf->Size, static_cast<size_t>(r->Pitch) * 3 + 64);
    }
  }
}

TEST_F(DisplayTest, CreateSurfTakesTheIdFlagsAndRefusesBadIds) {
  // The top two bits are not part of the number: the surface lands in slot 12. Number 1008 and a
  // width of 0 are refused, and a refused creation leaves its slot empty, so releasing it answers
  // 0.
  EXPECT_EQ(DXGLcreateSurf(e(), 0xC0000000u | 12, 4, 4, 0x10), 1);
  ASSERT_NE(SurfGet(e(), 12), nullptr);
  EXPECT_EQ(SurfGet(e(), 12)->CreateFlags, 0x4810u);
  EXPECT_EQ(DXGLcreateSurf(e(), 1008, 4, 4, 0), 0);
  EXPECT_EQ(DXGLcreateSurf(e(), 13, 0, 4, 0), 0);
  EXPECT_EQ(SurfGet(e(), 13), nullptr);
  EXPECT_EQ(DXGLreleaseSurf(e(), 13), 0);
  EXPECT_EQ(DXGLreleaseSurf(e(), 12), 1);
  EXPECT_EQ(SurfGet(e(), 12), nullptr);
  EXPECT_EQ(SurfGet(e(), -1), nullptr);
}

// Locks are not counted. A second lock returns the pointer already held, and a single unlock then
// ends both.
TEST_F(DisplayTest, LockingALockedSurfaceGivesTheSamePointer) {
  ASSERT_EQ(DXGLcreateSurf(e(), 3, 16, 16, 0), 1);
  uint8_t* a = DXGLlock(e(), 3, 1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(DXGLlock(e(), 3, 1), a);
  EXPECT_EQ(SurfGet(e(), 3)->Pixels, a);
  DXGLlock(e(), 3, 0);
  EXPECT_EQ(SurfGet(e(), 3)->Pixels, nullptr);
  EXPECT_EQ(DXGLlock(e(), 4, 1), nullptr);
}

TEST_F(DisplayTest, FillRefusesRectanglesNotWhollyInside) {
  ASSERT_EQ(DXGLcreateSurf(e(), 3, 16, 16, 0), 1);
  EXPECT_EQ(DXGLfill(e(), 3, nullptr, 0x112233), 1);
  EXPECT_EQ(Pixel(3, 15, 15), 0x112233u);
  DXGLlock(e(), 3, 1);  // a fill unlocks first
  // Right and bottom are exclusive: this covers pixels 2 and 3 in each direction, so (4, 4) keeps
  // the old colour.
  const Rect inside{2, 2, 4, 4};
  EXPECT_EQ(DXGLfill(e(), 3, &inside, 0xFF0000), 1);
  EXPECT_EQ(Pixel(3, 3, 3), 0xFF0000u);
  EXPECT_EQ(Pixel(3, 4, 4), 0x112233u);
  for (Rect bad : {Rect{-1, 0, 4, 4}, Rect{10, 10, 17, 12}, Rect{0, 0, 16, 17}, Rect{5, 5, 5, 9}, Rect{6, 6, 2, 2}}) {
    EXPECT_EQ(DXGLfill(e(), 3, &bad, 0x00FF00), 0);
  }
  // These two pixels lie inside some of the refused rectangles, (0, 0) in the first and (15, 11)
  // in the second, so a fill that clipped instead of refusing would have turned them green.
  EXPECT_EQ(Pixel(3, 0, 0), 0x112233u);
  EXPECT_EQ(Pixel(3, 15, 11), 0x112233u);
  EXPECT_EQ(DXGLfill(e(), 4, nullptr, 0), 0);
}

// Even in a window the size must match a listed mode. A width of 801 matches none, so the search
// answers -2 and both setting the mode and the full start fail.
TEST_F(DisplayTest, WindowedStartFailsWithoutAnyListedMode) {
  ASSERT_EQ(DXGLcreate(e(), 0x300), 1);
  EXPECT_EQ(DXGLsetMode(e(), 801, 600, 32), 0);
  EXPECT_EQ(DXGLfindMode(e(), 801, 600, 32), -2);
  EXPECT_EQ(DXGLinit(e(), 801, 600, 32, 0x300), 0);
}

TEST_F(DisplayTest, DepthFallsBackOnceAndTheSessionKeepsIt) {
  ASSERT_EQ(DXGLcreate(e(), 0x304), 1);
  // A mode list with only 24-bit 800 x 600 entries: 32 falls back to 24.
  e().display.DisplayModeCount = 2;
  e().display.DisplayModes[0] = {800, 600, 60, 24};
  e().display.DisplayModes[1] = {800, 600, 60, 16};
  // The 16-bit entry is passed over: the fallback from 32 lands on 24.
  EXPECT_EQ(DXGLsetMode(e(), 800, 600, 32), 1);
  EXPECT_EQ(e().display.ScreenBits, 24);
  // The first selection is final, so it has to come after the depth is settled. Choosing before
  // the fallback would tie a 24-bit session to 32-bit kernels.
  kernels::BltSelectTable(e(), platform::CpuHasMmx() ? 1 : 0);
  EXPECT_EQ(e().display.BltTableIndex, BltArrayFor(24, platform::CpuHasMmx()));
  // A later re-creation whose list has only 32 bits must not switch depth.
  e().display.DisplayModes[0] = {800, 600, 60, 32};
  e().display.DisplayModeCount = 1;
  // With the session at 24 bits, a list offering only 32 makes the call fail, although 32 is the
  // very depth asked for.
  EXPECT_EQ(DXGLsetMode(e(), 800, 600, 32), 0);
}

// The variable is read while the system and engine are built, so it can be removed before
// DXGLinit. It is removed ahead of the first assertion, so a failing test cannot leave it set for
// later ones. The calls below still ask for 32 bits and get 24.
TEST(HeadlessDepth, TavoDepthRunsTheWholeSessionAtTwentyFourBits) {
  ::setenv("TAVO_DEPTH", "24", 1);
  std::string error;
  auto sys = platform::CreateHeadlessSystem({}, error);
  auto eng = MakeEngine(*sys);
  ::unsetenv("TAVO_DEPTH");
  Engine& e = *eng;
  ASSERT_EQ(DXGLinit(e, 800, 600, 32, 0x304), 1);
  kernels::BltSelectTable(e, platform::CpuHasMmx() ? 1 : 0);
  EXPECT_EQ(e.display.ScreenBits, 24);
  EXPECT_TRUE(e.display.BltTableIndex == BltArr24 || e.display.BltTableIndex == BltArrM24);
  ASSERT_EQ(DXGLcreateSurf(e, 3, 10, 10, 0), 1);
  EXPECT_EQ(SurfGet(e, 3)->BytesPerPixel, 3);
  EXPECT_EQ(SurfGet(e, BackSurf)->BytesPerPixel, 3);
  // A display switch keeps the depth, and the pixels with it.
  DXGLfill(e, 3, nullptr, 0xABCDEF);
  ASSERT_EQ(DXGLreset(e, 800, 600, 32, 0x300), 1);
  EXPECT_EQ(e.display.ScreenBits, 24);
  const uint8_t* p = DXGLlock(e, 3, 1);
  EXPECT_EQ(p[0] | p[1] << 8 | p[2] << 16, 0xABCDEF);
  EXPECT_EQ(DXGLpresent(e, 0), 1);
}

// A depth with no array of its own, here 15, gets the 32-bit one.
TEST(BltArrayFor, PicksTheArrayByDepthAndMmx) {
  struct Case {
    int bits, mmx, array;
  } cases[] = {{16, 0, BltArr16}, {24, 0, BltArr24}, {32, 0, BltArr32}, {15, 0, BltArr32},
               {16, 1, BltArrM16}, {24, 1, BltArrM24}, {32, 1, BltArrM32}, {15, 1, BltArrM32}};
  for (const Case& c : cases) EXPECT_EQ(BltArrayFor(c.bits, c.mmx), c.array) << c.bits << " " << c.mmx;
}

TEST_F(DisplayTest, TheArrayIsChosenOnceAndTheSixteenBitArraysDrawNothing) {
  // The fixture's engine already points at the 32-bit MMX array, but this does not count as the
  // choice: the first BltSelectTable call below can still change it.
  EXPECT_EQ(e().display.BltTable, BltArrayTable(BltArrM32));
  e().display.ScreenBits = 24;
  kernels::BltSelectTable(e(), platform::CpuHasMmx() ? 1 : 0);
  const int chosen = e().display.BltTableIndex;
  EXPECT_TRUE(chosen == BltArr24 || chosen == BltArrM24);
  EXPECT_EQ(e().display.BltTableSlots, 56);
  e().display.ScreenBits = 32;
  kernels::BltSelectTable(e(), platform::CpuHasMmx() ? 1 : 0);
  // The depth is 32 again, yet the second call leaves the index alone.
  EXPECT_EQ(e().display.BltTableIndex, chosen);
  BltRequest q{};
  for (int arr : {BltArr16, BltArrM16}) {
    // The request is empty and no surface exists, which works only because these slots answer 0
    // without using either.
    for (int s = 0; s < kBltSlotCount[arr]; ++s) EXPECT_EQ(BltArrayTable(arr)[s](e(), q), 0u);
  }
  // Slot 0 and the filler slots copy in every working array.
  for (int arr : {BltArr24, BltArr32, BltArrM24, BltArrM32}) {
    const BltFunc* a = BltArrayTable(arr);
    EXPECT_EQ(a[0], &BltCopy);
    for (int s = 16; s < 32; ++s) EXPECT_EQ(a[s], &BltCopy);
    for (int s = 42; s <= 48; ++s) EXPECT_EQ(a[s], &BltCopy);
  }
}

TEST_F(DisplayTest, CallsBeyondTheArrayDrawNothing) {
  // With 56 slots the valid numbers are 0 to 55. Both calls outside that range answer 0 and leave
  // no record, so only slot 55 shows up in the log.
  test::UseRecordingBlt(e(), 56);
  BltRequest q{};
  EXPECT_EQ(BltCall(e(), 56, q), 0u);
  EXPECT_EQ(BltCall(e(), -1, q), 0u);
  EXPECT_EQ(BltCall(e(), 55, q), 1u);
  ASSERT_EQ(test::RecordedBlts().size(), 1u);
}

TEST_F(DisplayTest, BltCopyClipsToBothClipsAndRefusesOutsideRects) {
  Up();
  ASSERT_EQ(DXGLcreateSurf(e(), 1, 8, 8, 0), 1);
  ASSERT_EQ(DXGLcreateSurf(e(), 2, 8, 8, 0), 1);
  DXGLfill(e(), 1, nullptr, 0xAA0000);
  DXGLfill(e(), 2, nullptr, 0x000055);
  // Copy with clips: the part of the source outside its surface is cut off.
  const Rect over{4, 4, 12, 12};
  // The target rectangle reaches 4 pixels past the 8 x 8 surface, so it is cut to (4, 4)-(8, 8)
  // and the source loses the same 4 columns and rows. Pixel (3, 3) lies before the rectangle and
  // keeps its colour. The key 0xFFFFFFFF means no colour key.
  EXPECT_EQ(DXGLcopyClip(e(), 1, nullptr, 2, &over, 0xFFFFFFFF), 1u);
  EXPECT_EQ(Pixel(2, 7, 7), 0xAA0000u);
  EXPECT_EQ(Pixel(2, 3, 3), 0x000055u);
  // A source rectangle wholly outside: nothing, and no kernel call.
  test::UseRecordingBlt(e());
  const Rect outside{20, 20, 24, 24};
  EXPECT_EQ(DXGLcopyClip(e(), 1, &outside, 2, nullptr, 0xFFFFFFFF), 0u);
  EXPECT_TRUE(test::RecordedBlts().empty());
  // DXGLcopy still calls slot 0 with the rectangles unchanged and no clips.
  EXPECT_EQ(DXGLcopy(e(), 1, &outside, 2, nullptr, 0xFFFFFFFF), 1u);
  ASSERT_EQ(test::RecordedBlts().size(), 1u);
  EXPECT_EQ(test::RecordedBlts()[0].slot, 0);
  EXPECT_FALSE(test::RecordedBlts()[0].hasDstClip);
  EXPECT_EQ(test::RecordedBlts()[0].req.SrcRect.left, 20);
  // A keyed copy goes to slot 1 with both whole surfaces as clips.
  EXPECT_EQ(DXGLcopyClip(e(), 1, nullptr, 2, nullptr, 0x00FF00), 1u);
  ASSERT_EQ(test::RecordedBlts().size(), 2u);
  EXPECT_EQ(test::RecordedBlts()[1].slot, 1);
  EXPECT_TRUE(test::RecordedBlts()[1].hasSrcClip);
  EXPECT_EQ(test::RecordedBlts()[1].req.ColourKey, 0x00FF00u);
  EXPECT_FALSE(test::RecordedBlts()[1].hasWeights);
}

TEST_F(DisplayTest, RealBltCopyRefusesAPartlyOutsideUnclippedCopy) {
  Up();
  ASSERT_EQ(DXGLcreateSurf(e(), 1, 8, 8, 0), 1);
  DXGLfill(e(), 1, nullptr, 0xAA0000);
  // Half of this rectangle lies on the back buffer, and (799, 599) is in that half. Without clips
  // the kernel drops the whole copy rather than trimming it, and the answer is still 1, so the
  // return value does not prove that anything was drawn.
  const Rect d{796, 596, 804, 604};
  EXPECT_EQ(DXGLcopy(e(), 1, nullptr, BackSurf, &d, 0xFFFFFFFF), 1u);
  EXPECT_EQ(Pixel(BackSurf, 799, 599), 0u);
}

TEST_F(DisplayTest, PresentShiftsByTheOffsetAndBlackensTheStrips) {
  Up();
  DXGLfill(e(), BackSurf, nullptr, 0x808080);
  // White marks whatever the present fails to write: a strip left alone would show 0xFFFFFF
  // instead of black.
  DXGLfill(e(), PrimarySurf, nullptr, 0xFFFFFF);
  e().display.ScreenOffsetX = 10;
  e().display.ScreenOffsetY = -5;
  // Mark source pixel (0, 5) and (789, 599) to see where they land.
  Rect a{0, 5, 1, 6}, b{789, 599, 790, 600};
  DXGLfill(e(), BackSurf, &a, 0x0000FF);
  DXGLfill(e(), BackSurf, &b, 0x00FF00);
  EXPECT_EQ(DXGLpresent(e(), 0), 1);
  EXPECT_EQ(e().display.PresentCount, 1u);
  EXPECT_EQ(Pixel(PrimarySurf, 10, 0), 0x0000FFu);
  EXPECT_EQ(Pixel(PrimarySurf, 799, 594), 0x00FF00u);
  EXPECT_EQ(Pixel(PrimarySurf, 0, 0), 0u);      // columns 0-9
  EXPECT_EQ(Pixel(PrimarySurf, 9, 594), 0u);
  EXPECT_EQ(Pixel(PrimarySurf, 10, 595), 0u);   // rows 595-599
  EXPECT_EQ(Pixel(PrimarySurf, 799, 599), 0u);
  EXPECT_EQ(Pixel(PrimarySurf, 5, 597), 0u);    // the corner
  EXPECT_EQ(Pixel(PrimarySurf, 11, 300), 0x808080u);
}

TEST_F(DisplayTest, AnOffsetOfTheFrameSizeOrMoreGivesABlackFrame) {
  Up();
  DXGLfill(e(), BackSurf, nullptr, 0x808080);
  // The last pair guards the range check: -INT_MIN does not fit in an int, so taking the absolute
  // value of the offset would overflow.
  for (auto [ox, oy] : {std::pair{800, 0}, std::pair{0, -600}, std::pair{5000, 7000}, std::pair{INT_MIN, INT_MAX}}) {
    DXGLfill(e(), PrimarySurf, nullptr, 0xFFFFFF);
    e().display.ScreenOffsetX = ox;
    e().display.ScreenOffsetY = oy;
    EXPECT_EQ(DXGLpresent(e(), 0), 1);
    EXPECT_EQ(Pixel(PrimarySurf, 0, 0), 0u);
    EXPECT_EQ(Pixel(PrimarySurf, 799, 599), 0u);
    EXPECT_EQ(Pixel(PrimarySurf, 400, 300), 0u);
  }
}

// Buffer numbers 0 and 1 are accepted and 2 is not. A refused present does not raise PresentCount.
TEST_F(DisplayTest, PresentRefusesABufferThatIsNoBackBuffer) {
  Up();
  EXPECT_EQ(DXGLpresent(e(), 2), 0);
  EXPECT_EQ(DXGLpresent(e(), 1), 1);
  EXPECT_EQ(e().display.PresentCount, 1u);
}

TEST_F(DisplayTest, ADisplaySwitchKeepsPixelsSizesAndCellTables) {
  Up();
  ASSERT_EQ(DXGLcreateSurf(e(), 7, 13, 9, 0), 1);
  ASSERT_EQ(DXGLcreateSurf(e(), 997, 800, 600, 0), 1);
  SurfRec* r = SurfGet(e(), 7);
  // The surface stays locked through the reset below, so the switch has to cope with a held lock.
  // This pointer must not be used afterwards, which is why the test locks again.
  uint8_t* p = DXGLlock(e(), 7, 1);
  // The pattern covers all 52 bytes of each row, so the fourth byte of every pixel has to survive
  // too, not just the colour.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 13 * 4; ++x) p[y * r->Pitch + x] = static_cast<uint8_t>(x * 7 + y * 31);
  // The table comes from new[] and passes to the surface with kCellOwned; the test never frees it.
  r->CellTable = new Cell[2]{{0, 0, 4, 4, 1, 1}, {0, 0, 0, 0, 0, 0}};
  r->CellFlags = kCellOwned;
  r->CellCount = 1;
  // Set to a nonzero value so that the switch clearing it can be seen.
  r->ModeBits = 1;
  Rect dot{100, 200, 101, 201};
  DXGLfill(e(), BackSurf, &dot, 0x123456);
  DXGLfill(e(), CursorFrameSurf, nullptr, 0x654321);

  EXPECT_EQ(DXGLreset(e(), 800, 600, 32, 0x304), 1);
  EXPECT_EQ(e().display.DXGLflags, 0x304u);
  // Once the pixels are back, no saved copies may remain, neither in this count nor in the
  // surface's SavedPixels.
  EXPECT_EQ(e().display.SurfsSaved, 0u);
  r = SurfGet(e(), 7);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->DDSurf, nullptr);
  EXPECT_EQ(r->Width, 13);
  EXPECT_EQ(r->Height, 9);
  EXPECT_EQ(r->ModeBits, 0u);
  ASSERT_NE(r->CellTable, nullptr);
  EXPECT_EQ(r->CellTable[0].w, 4);
  EXPECT_EQ(r->CellFlags, kCellOwned);
  EXPECT_EQ(r->SavedPixels, nullptr);
  p = DXGLlock(e(), 7, 1);
  bool same = true;
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 13 * 4; ++x) same &= p[y * r->Pitch + x] == static_cast<uint8_t>(x * 7 + y * 31);
  EXPECT_TRUE(same);
  DXGLlock(e(), 7, 0);
  EXPECT_EQ(Pixel(BackSurf, 100, 200), 0x123456u);
  EXPECT_NE(SurfGet(e(), 997), nullptr);
  // The cursor frame and the primary are simply made again.
  EXPECT_EQ(Pixel(CursorFrameSurf, 0, 0), 0u);
  EXPECT_NE(SurfGet(e(), PrimarySurf), nullptr);
}

// An allocation first looks for a record the owner already holds and only then takes the first
// free one, so asking twice gives the same number. Numbers start at 1, leaving 0 to mean none.
TEST_F(DisplayTest, ExtPrmAllocFreeReuseAndPurge) {
  const int a = ExtPrmAlloc(e(), 7);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(ExtPrmAlloc(e(), 7), a);
  ExtPrmCalc(e(), a, 3, 42, 0);
  EXPECT_EQ(ExtPrmFree(e(), a), 0);
  // The freed record is claimed again and still holds object 7's values.
  EXPECT_EQ(ExtPrmAlloc(e(), 9), a);
  EXPECT_EQ(ExtPrmGet(e(), a)->Value[3], 42);
  // Owner 0 is given the first free record without claiming it.
  const int z = ExtPrmAlloc(e(), 0);
  EXPECT_EQ(z, 2);
  EXPECT_EQ(ExtPrmGet(e(), z)->Owner, 0u);
  // Record 2 was handed to owner 0 but stayed free, so the next real owner gets the same number.
  EXPECT_EQ(ExtPrmAlloc(e(), 11), z);
  // Purge frees records whose owner object is gone.
  sprite::ObjAlloc(e(), 9);
  sprite::ExtPrmPurge(e());
  EXPECT_EQ(ExtPrmGet(e(), a)->Owner, 9u);
  EXPECT_EQ(ExtPrmGet(e(), z)->Owner, 0u);
  // Out-of-range numbers are refused.
  EXPECT_EQ(ExtPrmFree(e(), 0), 0);
  EXPECT_EQ(ExtPrmFree(e(), 1502), 0);
  EXPECT_EQ(ExtPrmGet(e(), 0), nullptr);
  EXPECT_EQ(ExtPrmGet(e(), 1502), nullptr);
  EXPECT_NE(ExtPrmGet(e(), 1501), nullptr);
}

TEST_F(DisplayTest, ExtPrmFullBankAnswersZero) {
  for (uint32_t o = 1; o <= 1501; ++o) ASSERT_EQ(ExtPrmAlloc(e(), o), static_cast<int>(o));
  EXPECT_EQ(ExtPrmAlloc(e(), 5000), 0);
  // An owner that already has a record still finds it in a full bank, because that search comes
  // before the one for a free record.
  EXPECT_EQ(ExtPrmAlloc(e(), 1501), 1501);
}

// Results wrap at 32 bits, as in INT_MAX + 1 giving INT_MIN. Division cuts towards zero, so -7 by
// 2 gives -3 with remainder -1. A zero divisor and an unknown operation such as 99 leave the value
// as it was, and INT_MIN by -1 comes back as INT_MIN for both 19 and 20.
TEST_F(DisplayTest, ExtPrmCalcOps) {
  const int n = ExtPrmAlloc(e(), 1);
  struct Case {
    int32_t start, value;
    int op;
    int32_t result;
  } cases[] = {
      {0xFF, 0x0F, 2, 0xF0},        {5, 3, 0, 3},           {0x10, 0x01, 1, 0x11},   {0x1F, 0x0F, 3, 0x0F},
      {0xFF, 0x0F, 4, 0xF0},        {INT_MAX, 1, 16, INT_MIN}, {INT_MIN, 1, 17, INT_MAX}, {-3, 7, 18, -21},
      {-3, 7, 34, -21},             {-7, 2, 19, -3},        {-7, 2, 35, -3},         {-7, 2, 20, -1},
      {9, 0, 19, 9},                {9, 0, 35, 9},          {9, 0, 20, 9},           {INT_MIN, -1, 19, INT_MIN},
      {INT_MIN, -1, 20, INT_MIN},   {77, 5, 99, 77},
  };
  for (const Case& c : cases) {
    // Operation 0 stores the value as given, which puts the starting number in place for the
    // operation under test.
    ExtPrmCalc(e(), n, 4, c.start, 0);
    EXPECT_EQ(ExtPrmCalc(e(), n, 4, c.value, c.op), c.result) << c.start << " op " << c.op << " " << c.value;
    EXPECT_EQ(ExtPrmGet(e(), n)->Value[4], c.result);
  }
  // The value index is bounded to the record, the record number to the bank.
  EXPECT_EQ(ExtPrmCalc(e(), n, 19, 5, 0), 0);
  EXPECT_EQ(ExtPrmCalc(e(), n, -1, 5, 0), 0);
  EXPECT_EQ(ExtPrmCalc(e(), 0, 1, 5, 0), 0);
  EXPECT_EQ(ExtPrmCalc(e(), 1502, 1, 5, 0), 0);
  // Index 18 is the last value of a record. Refused calls answer 0, which a valid result can also
  // be.
  EXPECT_EQ(ExtPrmCalc(e(), n, 18, 5, 0), 5);
}

}  // namespace
}  // namespace tavo::display

namespace tavo::display {
namespace {

// The setting is read on each call and not remembered, so the answer changes as soon as the
// variable is gone. Every x86-64 processor has MMX, hence the firm expectation there.
TEST(CpuHasMmx, ThePlainKernelsCanBeForced) {
  ::setenv("TAVO_KERNELS", "plain", 1);
  EXPECT_FALSE(platform::CpuHasMmx());
  ::unsetenv("TAVO_KERNELS");
#if defined(__x86_64__)
  EXPECT_TRUE(platform::CpuHasMmx());
#endif
}

class ShellSwitchTest : public test::EngineTest {};

// Goes through the shell's own switch functions rather than DXGLreset, so surface 42 has to
// survive two switches in a row. The primary and the cursor frame must exist again at the end.
TEST_F(ShellSwitchTest, SwitchingToFullScreenAndBackKeepsThePictures) {
  ASSERT_EQ(DXGLinit(e(), 800, 600, 32, 0x300), 1);
  ASSERT_EQ(DXGLcreateSurf(e(), 42, 5, 5, 0), 1);
  DXGLfill(e(), 42, nullptr, 0x00C0FFEE);
  core::ScreenToFull(e());
  EXPECT_EQ(e().display.DXGLflags & DxFullScreen, DxFullScreen);
  EXPECT_EQ(e().core.FullScreen, 1u);
  e().core.SwitchBusy = 0;  // the switch's closing message is not pumped here
  core::ScreenToWindow(e());
  EXPECT_EQ(e().display.DXGLflags & DxFullScreen, 0u);
  const uint8_t* p = DXGLlock(e(), 42, 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0] | p[1] << 8 | p[2] << 16, 0xC0FFEE);
  EXPECT_NE(SurfGet(e(), PrimarySurf), nullptr);
  EXPECT_NE(SurfGet(e(), CursorFrameSurf), nullptr);
}

}  // namespace
}  // namespace tavo::display
