#include "sprite/effect_generators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/random.h"
#include "sprite/effect_tables.h"
#include "sprite/fx_test_support.h"

namespace tavo::sprite {
namespace {

class EffectGeneratorsTest : public test::FxTest {
 protected:
  AxisMapView Map(int slot) {
    AxisMapView m;
    EXPECT_TRUE(FxAxisMap(e(), slot, m));
    return m;
  }
  std::pair<int, int> Cell(int slot, int col, int row) {
    const AxisMapView m = Map(slot);
    const int16_t* c = m.Map + 2 * (size_t(row) * m.Width + col);
    return {c[0], c[1]};
  }
  // One component of a table: table 0 U, 1 V.
  std::vector<int> Table(int slot, int table, int component) {
    const AxisMapView m = Map(slot);
    const int16_t* t = table ? m.V : m.U;
    std::vector<int> out;
    for (int n = 0; n < (table ? m.CountV : m.CountU); ++n) out.push_back(t[2 * n + component]);
    return out;
  }
  std::vector<int> Column(int slot, int column) {
    const std::vector<int16_t> r = Raster(slot);
    std::vector<int> out;
    for (size_t i = column; i < r.size(); i += 3) out.push_back(r[i]);
    return out;
  }
  struct Entry {
    int alpha, dx, dy;
    bool zeros;
  };
  Entry PrmEntry(int slot, int index) {
    PrmMapView m;
    EXPECT_TRUE(FxPrmMap(e(), slot, m));
    const uint8_t* p = m.Entries + 8 * index;
    int16_t dx, dy;
    std::memcpy(&dx, p + 4, 2);
    std::memcpy(&dy, p + 6, 2);
    return {p[3], dx, dy, p[0] == 0 && p[1] == 0 && p[2] == 0};
  }
  std::string Auto(int code, const std::vector<int>& p) {
    std::string s = "PDiv16Auto 0, " + std::to_string(code);
    for (int v : p) s += ", " + std::to_string(v);
    return s;
  }
};

TEST_F(EffectGeneratorsTest, TrailingArgumentsLeftOutKeepTheirPresetOfZero) {
  // Each short command acts as the full one with zeros in the places left out.
  struct Case {
    std::vector<std::string> setUp;
    const char* shortLine;
    const char* fullLine;
  } cases[] = {
      {{"PDiv16Alloc 0, 3, 2"}, "PDiv16Auto 0, 0, 0, 0, 0, 10", "PDiv16Auto 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0"},
      {{"RstExAlloc 0, 8"}, "RstExAuto 0, 16, 0, 8, 0, 16", "RstExAuto 0, 16, 0, 8, 0, 16, 0, 0, 0, 0"},
      {{}, "AxisMapCtrl 0, 0, 5, 5", "AxisMapCtrl 0, 0, 5, 5, 0, 0"},
      {{}, "PrmMapCtrl 0, 0, 1, 1, 1", "PrmMapCtrl 0, 0, 1, 1, 1, 0"},
  };
  for (const Case& c : cases) {
    Run(c.setUp);
    Run(c.shortLine);
    ASSERT_TRUE(Slot(0).Data) << c.shortLine;
    const std::vector<uint8_t> got(Slot(0).Data.get(), Slot(0).Data.get() + Slot(0).ByteSize);
    Run("PalFree 0");
    Run(c.setUp);
    Run(c.fullLine);
    ASSERT_TRUE(Slot(0).Data) << c.fullLine;
    const std::vector<uint8_t> want(Slot(0).Data.get(), Slot(0).Data.get() + Slot(0).ByteSize);
    EXPECT_EQ(got, want) << c.shortLine;
    EXPECT_NE(std::count(want.begin(), want.end(), 0), std::ptrdiff_t(want.size())) << c.fullLine;
    Run("PalFree 0");
  }
}

// --- Coordinate maps ---------------------------------------------------------------

TEST_F(EffectGeneratorsTest, RadialMapHoldsDistanceAndDirectionFromTheCentre) {
  Run("AxisMapCtrl 0, 0, 5, 5, 8, 8");
  const AxisMapView m = Map(0);
  EXPECT_EQ(m.Width, 5);
  EXPECT_EQ(m.CountV, 8);
  EXPECT_EQ(Slot(0).ByteSize, 4u * (25 + 8 + 8) + sizeof(AxisMapHeader));
  EXPECT_EQ(Cell(0, 2, 2), std::make_pair(0, 0));  // the centre
  EXPECT_EQ(Cell(0, 4, 2), std::make_pair(2, 0));  // +x
  // The direction is truncated from just under a quarter, half and
  // three-quarter turn: 16383, 32767, 49153.
  EXPECT_EQ(Cell(0, 2, 4), std::make_pair(2, 1));
  EXPECT_EQ(Cell(0, 0, 2), std::make_pair(2, 3));
  EXPECT_EQ(Cell(0, 2, 0), std::make_pair(2, 6));
  EXPECT_EQ(Cell(0, 0, 0), std::make_pair(2, 5));  // r = trunc(sqrt 8)
  EXPECT_EQ(Table(0, 0, 0), std::vector<int>(8, 0));
  // Distances past table U take its last entry.
  Run("AxisMapCtrl 0, 0, 5, 5, 2, 8");
  EXPECT_EQ(Cell(0, 4, 4).first, 1);
}

TEST_F(EffectGeneratorsTest, CircleAndSpiralMaps) {
  Run("AxisMapCtrl 1, 0, 4, 4, 10, 10");
  // Each row is an angle (a quarter turn per row here), each column a radius.
  EXPECT_EQ(Cell(0, 3, 0), std::make_pair(8, 5));
  EXPECT_EQ(Cell(0, 3, 1), std::make_pair(5, 8));
  EXPECT_EQ(Cell(0, 3, 2), std::make_pair(2, 5));
  EXPECT_EQ(Cell(0, 3, 3), std::make_pair(5, 2));

  Run("AxisMapCtrl 16, 1, 5, 5, 8, 30000");
  EXPECT_EQ(Cell(1, 2, 2), std::make_pair(0, 29999));  // v is count V - 1 at the centre
  EXPECT_EQ(Cell(1, 4, 2), std::make_pair(0, 17142));  // 30000 x 80000 / (2 x 30000 + 80000)
  EXPECT_EQ(Cell(1, 0, 2).first, 3);                   // u from the direction: 32767 x 8 >> 16
}

TEST_F(EffectGeneratorsTest, MapSizesTheHeaderCannotHoldChangeNothing) {
  Run("AxisMapCtrl 0, 0, 3, 3, 4, 4");
  for (const char* line : {"AxisMapCtrl 0, 0, 40000, 1, 1, 1", "AxisMapCtrl 1, 0, 1, -1, 1, 1",
                           "AxisMapCtrl 16, 0, 1, 1, 1, 32768", "AxisMapCtrl 0, 32, 1, 1, 1, 1"}) {
    Run(line);
    EXPECT_EQ(Map(0).Width, 3) << line;
  }
  // The largest sizes make a block too large to be had: no data, no fault.
  Run("AxisMapCtrl 0, 1, 32767, 32767, 32767, 32767");
  EXPECT_FALSE(Slot(1).Data);
}

TEST_F(EffectGeneratorsTest, AxisTableOperations) {
  Run("AxisMapCtrl 0, 0, 4, 4, 8, 8");
  const AxisMapView before = Map(0);
  const std::vector<int16_t> cells(before.Map, before.Map + 32);

  Run("AxisMapCtrl 272, 0, 2, 10, 6, 50");  // ramp into x of U
  EXPECT_EQ(Table(0, 0, 0), (std::vector<int>{10, 10, 10, 20, 30, 40, 50, 50}));
  EXPECT_EQ(Table(0, 0, 1), std::vector<int>(8, 0));

  Run("AxisMapCtrl 259, 0, -7, 0, 0, 0");  // fill y of V
  EXPECT_EQ(Table(0, 1, 1), std::vector<int>(8, -7));
  EXPECT_EQ(Table(0, 1, 0), std::vector<int>(8, 0));

  Run("AxisMapCtrl 289, 0, 100, 1, 0, 0");  // one sine period into y of U
  EXPECT_EQ(Table(0, 0, 1), (std::vector<int>{0, 70, 100, 70, 0, -71, -100, -71}));

  Run("AxisMapCtrl 306, 0, 100, 1, 0, 4");  // decaying sine into x of V, gone from n = 4
  EXPECT_EQ(Table(0, 1, 0), (std::vector<int>{0, 53, 50, 17, 0, 0, 0, 0}));

  // The map itself is never touched, and codes outside the rule do nothing.
  for (const char* line : {"AxisMapCtrl 260, 0, 9, 9, 9, 9", "AxisMapCtrl 320, 0, 9, 9, 9, 9",
                           "AxisMapCtrl 255, 0, 9, 9, 9, 9", "AxisMapCtrl 257, 3, 9, 9, 9, 9"})
    Run(line);
  const AxisMapView after = Map(0);
  EXPECT_EQ(std::vector<int16_t>(after.Map, after.Map + 32), cells);
  EXPECT_EQ(Table(0, 0, 0), (std::vector<int>{10, 10, 10, 20, 30, 40, 50, 50}));
  // A ramp whose ends meet, and a table op on a slot without a map.
  Run({"AxisMapCtrl 273, 0, 3, 5, 3, 9", "PalAlloc 1, 2", "AxisMapCtrl 256, 1, 1, 0, 0, 0"});
  EXPECT_EQ(Table(0, 0, 1), (std::vector<int>{5, 5, 5, 0, 9, 9, 9, 9}));
  EXPECT_EQ(Palette(1), std::vector<uint32_t>(2, 0));
}

// --- Parameter maps --------------------------------------------------------------------

TEST_F(EffectGeneratorsTest, PrmMapBuildsAlphaFallingWithRadiusAndPolarOffsets) {
  Run("PrmMapCtrl 0, 2, 1, 2, 2, 1");  // 2 x 4 x 4 entries
  EXPECT_EQ(Slot(2).ByteSize, 256u);
  const int alphas[4] = {255, 226, 141, 0};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(PrmEntry(2, k).alpha, alphas[k]) << k;
  // Index ((i x 4) + j) x 4 + k.
  const Entry straight = PrmEntry(2, (4 + 0) * 4 + 3);  // i 1, j 0: along x
  EXPECT_EQ(straight.dx, 3);
  EXPECT_EQ(straight.dy, 0);
  const Entry turned = PrmEntry(2, (4 + 1) * 4 + 3);  // a third of a turn
  EXPECT_EQ(turned.dx, -1);
  EXPECT_EQ(turned.dy, 2);
  EXPECT_TRUE(turned.zeros);
  EXPECT_EQ(PrmEntry(2, 5).dx, 0);  // i 0: no offset

  // Divisors of 0 (b = 0, c = 0, d = 0) give some table, never a fault.
  Run("PrmMapCtrl 0, 3, 1, 0, 0, 0");
  EXPECT_EQ(Slot(3).ByteSize, 16u);
  EXPECT_EQ(PrmEntry(3, 1).alpha, 0);
}

TEST_F(EffectGeneratorsTest, PrmMapTooLargeForABlockFailsInsteadOfWrapping) {
  // 2^30 entries of 8 bytes: the 32-bit byte count would wrap to 0.
  Run("PrmMapCtrl 0, 4, 10, 10, 10, 1");
  EXPECT_FALSE(Slot(4).Data);
  Run("PrmMapCtrl 0, 4, 31, 31, 31, 1");
  EXPECT_FALSE(Slot(4).Data);
}

TEST_F(EffectGeneratorsTest, TablesBeyondTheScriptLimitAreRefusedWithTheirReason) {
  struct Case {
    const char* line;
    int slot;
  } cases[] = {
      {"PrmMapCtrl 0, 4, 9, 9, 9, 1", 4},  // 2^27 entries: a gigabyte
      {"AxisMapCtrl 0, 5, 32767, 32767, 0, 0", 5},
      {"PDiv16Alloc 6, 4000, 4000", 6},
      {"RstExAlloc 7, 2000000", 7},
      {"PalAlloc 8, 4000000", 8},
      {"LTblAlloc 9, 300000", 9},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    Run(c.line);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(Slot(c.slot).Data) << c.line;
    EXPECT_NE(said.find("Effect table too large"), std::string::npos) << c.line;
  }
  // Tables of a whole screen still fit.
  Run({"AxisMapCtrl 0, 5, 800, 600, 256, 256", "PrmMapCtrl 0, 4, 8, 6, 6, 1"});
  EXPECT_TRUE(Slot(5).Data);
  EXPECT_TRUE(Slot(4).Data);
}

TEST_F(EffectGeneratorsTest, PrmMapCtrlFreesWith255AndIgnoresOtherCodes) {
  Run("PrmMapCtrl 255, 6, 0, 0, 0, 0");  // an empty slot: nothing
  EXPECT_FALSE(Slot(6).Data);
  Run({"PrmMapCtrl 0, 6, 1, 1, 1, 1", "PrmMapCtrl 7, 6, 2, 2, 2, 1"});
  EXPECT_EQ(Slot(6).ByteSize, 64u);
  Run("PrmMapCtrl 255, 6, 0, 0, 0, 0");
  EXPECT_FALSE(Slot(6).Data);
  EXPECT_EQ(Slot(6).ByteSize, 0u);
}

// --- Raster tables -----------------------------------------------------------------------

TEST_F(EffectGeneratorsTest, RasterRampScaleAndClearActOnTheirOwnColumns) {
  Run({"RstExAlloc 0, 4", "@[10] = -3;", "@[11] = 9;"});
  for (int n = 0; n < 4; ++n) Run({"RstExSet 0, " + std::to_string(n) + ", 11, 10, 11"});
  Run("RstExAuto 0, 16, 0, 4, 0, 8, 0, 0, 0, 0");  // ramp on shift x only
  EXPECT_EQ(Column(0, 0), (std::vector<int>{9, 11, 13, 15}));
  EXPECT_EQ(Column(0, 1), std::vector<int>(4, -3));
  // One call, one operation per column: scale y by a half, clear the tag.
  Run("RstExAuto 0, 0xFF3200, 0, 4, 32768, 0, 0, 0, 0, 0");
  EXPECT_EQ(Column(0, 0), (std::vector<int>{9, 11, 13, 15}));
  EXPECT_EQ(Column(0, 1), std::vector<int>(4, -1));
  EXPECT_EQ(Column(0, 2), std::vector<int>(4, 0));
  // The tenth value is not needed.
  Run("RstExAuto 0, 255, 0, 4, 0, 0, 0, 0, 0");
  EXPECT_EQ(Column(0, 0), std::vector<int>(4, 0));
}

TEST_F(EffectGeneratorsTest, RasterWavesFollowThePhase) {
  Run({"RstExAlloc 0, 8", "RstExAuto 0, 32, 0, 4, 5, 0, 16384, 0, 0, 0"});
  EXPECT_EQ(Column(0, 0), (std::vector<int>{5, 5, -5, -5, 0, 0, 0, 0}));
  Run("RstExAuto 0, 0x2100, 0, 8, 16384, 65536, 8192, 0, 0, 0");  // triangle; the phase starts at B mod 65536
  EXPECT_EQ(Column(0, 1), (std::vector<int>{0, 8192, 16384, 8192, 0, -8192, -16384, -8192}));
  Run("RstExAuto 0, 0x220000, 2, 6, 100, 0, 16384, 0, 0, 0");  // sine on the tag of lines 2-5
  EXPECT_EQ(Column(0, 2), (std::vector<int>{0, 0, 0, 100, 0, -100, 0, 0}));
}

TEST_F(EffectGeneratorsTest, RasterRandomShuffleAndBumps) {
  Run({"RstExAlloc 0, 20", "RstExAuto 0, 35, 0, 20, 3, 0, 0, 0, 0, 0"});
  std::vector<int> noise = Column(0, 0);
  for (int v : noise) EXPECT_TRUE(v >= -3 && v <= 3) << v;

  Run("RstExAuto 0, 16, 0, 20, 0, 20, 0, 0, 0, 0");  // a ramp, then shuffled
  std::vector<int> ramp = Column(0, 0);
  Run("RstExAuto 0, 48, 5, 20, 0, 0, 0, 0, 0, 0");
  std::vector<int> shuffled = Column(0, 0);
  EXPECT_TRUE(std::equal(ramp.begin(), ramp.begin() + 5, shuffled.begin()));
  EXPECT_TRUE(std::is_permutation(ramp.begin(), ramp.end(), shuffled.begin()));

  // One bump of width 8 and amplitude 1000: one sine period around its centre.
  e().script.RandomState = 12345;
  const int centre = static_cast<int>(base::Random(e().script.RandomState, 20));
  e().script.RandomState = 12345;
  Run("RstExAuto 0, 0x3100, 0, 20, 1000, 1000, 8, 8, 1, 0");
  const std::vector<int> shape = {0, 707, 1000, 707, 0, -707, -1000, -707};
  const std::vector<int> y = Column(0, 1);
  for (int n = 0; n < 20; ++n) {
    const int pos = n - centre + 4;
    EXPECT_EQ(y[n], pos >= 0 && pos < 8 ? shape[pos] : 0) << n << " centre " << centre;
  }
}

TEST_F(EffectGeneratorsTest, RasterRangesAreCutToTheTable) {
  Run({"RstExAlloc 0, 4", "RstExAuto 0, 32, -10, 100, 7, 0, 0, 0, 0, 0"});
  EXPECT_EQ(Column(0, 0), std::vector<int>(4, 7));
  Run({"RstExAuto 0, 0x303030, 2, 2, 7, 0, 0, 0, 0, 0", "RstExAuto 0, 48, 3, 1, 0, 0, 0, 0, 0, 0",
       "RstExAuto 0, 0x31, 0, 4, 0, 0, -5, 5, 1000, 0", "RstExAuto 9, 16, 0, 4, 1, 1, 0, 0, 0, 0"});
  EXPECT_EQ(Column(0, 0), std::vector<int>(4, 7));
}

TEST_F(EffectGeneratorsTest, RasterRulesRunOverTheGivenRangeAndWriteOnlyTheTable) {
  struct Case {
    const char* line;
    int column;
    std::vector<int> want;
  } cases[] = {
      // The ramp's divisor is end - first as given: line 3 of 0..16 from 0 to 16 is 3.
      {"RstExAuto 0, 16, 0, 16, 0, 16, 0, 0, 0, 0", 0, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"RstExAuto 0, 16, -8, 8, 0, 16, 0, 0, 0, 0", 0, {8, 9, 10, 11, 12, 13, 14, 15}},
      // The phase starts at first: lines -2 and -1 take phases 0 and 16384.
      {"RstExAuto 0, 0x2000, -2, 8, 5, 0, 16384, 0, 0, 0", 1, {-5, -5, 5, 5, -5, -5, 5, 5}},
  };
  for (const Case& c : cases) {
    Run({"RstExAlloc 0, 8", c.line});
    EXPECT_EQ(Column(0, c.column), c.want) << c.line;
  }
}

TEST_F(EffectGeneratorsTest, RasterBumpsAreNoMoreThanTheTableHasLines) {
  // Each bump takes four draws; a count far beyond the table's four lines is
  // held to four bumps.
  e().script.RandomState = 777;
  for (int i = 0; i < 4 * 4; ++i) base::Random(e().script.RandomState, 7);
  const auto after = e().script.RandomState;
  e().script.RandomState = 777;
  Run({"RstExAlloc 0, 4", "RstExAuto 0, 0x31, 0, 4, 0, 0, -5, 5, 1000, 0"});
  EXPECT_EQ(e().script.RandomState, after);
}

// --- Grids --------------------------------------------------------------------------------

TEST_F(EffectGeneratorsTest, GridWaveTurnsPerNodeAndFadesPerRow) {
  Run({"PDiv16Alloc 0, 3, 2", Auto(0, {0, 0, 0, 10, 16384, 0, 0, 32768, 0, 0, 0, 0})});
  EXPECT_EQ(Node(0, 0, 0), std::make_pair(10, 0));
  EXPECT_EQ(Node(0, 1, 0), std::make_pair(0, 10));
  EXPECT_EQ(Node(0, 2, 0), std::make_pair(-10, 0));
  EXPECT_EQ(Node(0, 1, 1), std::make_pair(0, 0));  // the phase reached a half turn: amplitude 0
}

TEST_F(EffectGeneratorsTest, GridRandomStaysWithinItsLength) {
  Run({"PDiv16Alloc 0, 4, 4", Auto(1, {0, 0, 0, 50, 0, 0, 0, 0, 0, 0, 0, 0})});
  bool moved = false;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const auto [dx, dy] = Node(0, x, y);
      EXPECT_LE(std::abs(dx), 50);
      EXPECT_LE(std::abs(dy), 50);
      moved = moved || dx || dy;
    }
  EXPECT_TRUE(moved);
}

TEST_F(EffectGeneratorsTest, GridRippleAndTwirl) {
  Run({"PDiv16Alloc 0, 3, 1", Auto(16, {0, 0, 0, 100, 32, 0, 0, 0, 0, 0, 0, 0})});
  EXPECT_EQ(Node(0, 0, 0), std::make_pair(100, 0));   // crest at the centre
  EXPECT_EQ(Node(0, 1, 0), std::make_pair(-100, 0));  // trough half a wavelength out
  EXPECT_EQ(Node(0, 2, 0), std::make_pair(100, 0));
  Run(Auto(16, {0, 0, 0, 100, 32, 10, 20, 16384, 0, 0, 0, 0}).c_str());  // fades out by r 20, moves along +y
  EXPECT_EQ(Node(0, 0, 0), std::make_pair(0, 100));
  EXPECT_EQ(Node(0, 2, 0), std::make_pair(0, 0));
  Run(Auto(16, {0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0}).c_str());  // a wavelength of 0: no fault
  EXPECT_EQ(Node(0, 1, 0), std::make_pair(100, 0));

  // Twirl with a radius of 0: every node turned a quarter around the centre.
  Run({"PDiv16Alloc 1, 2, 2", "PDiv16Auto 1, 17, 0, 0, 0, 0, 16384, 0, 0, 0, 0, 0, 0, 0"});
  EXPECT_EQ(Node(1, 0, 0), std::make_pair(0, 0));
  EXPECT_EQ(Node(1, 1, 0), std::make_pair(-16, 16));
  EXPECT_EQ(Node(1, 0, 1), std::make_pair(-16, -16));
}

TEST_F(EffectGeneratorsTest, GridVortexLimits) {
  Run({"PDiv16Alloc 0, 3, 3", Auto(0, {0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0}),
       Auto(19, {0, 0, 5000, 0, 10, 0, 0, 0, 0, 0, 0, 0})});
  EXPECT_EQ(Node(0, 2, 2), std::make_pair(0, 0));  // P4 <= 0: all still
  Run(Auto(19, {0, 0, 5000, 10, 4, 0, 0, 0, 0, 0, 0, 0}).c_str());  // 2 x P5 - P4 <= 0
  EXPECT_EQ(Node(0, 1, 2), std::make_pair(-4096, -4096));
  Run(Auto(19, {0, 0, 5000, 20, 100, 0, 0, 0, 0, 0, 0, 0}).c_str());
  EXPECT_EQ(Node(0, 0, 0), std::make_pair(0, 0));  // the centre
  EXPECT_EQ(Node(0, 2, 0), std::make_pair(0, 0));  // r 32 is past the radius 20
  EXPECT_NE(Node(0, 1, 0), std::make_pair(0, 0));  // r 16 is turned
}

TEST_F(EffectGeneratorsTest, GridPerspectivePlane) {
  Run({"PDiv16Alloc 0, 3, 2", Auto(128, {16, 0, 0, 256, 0, 0, 0, 65536, 65536, 0, 0, 0})});
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Node(0, x, y), std::make_pair(0, 0)) << x << "," << y;
  // Moved back by D the plane samples twice as far from the centre.
  Run(Auto(128, {16, 0, 0, 256, 0, 0, 256, 65536, 65536, 0, 0, 0}).c_str());
  EXPECT_EQ(Node(0, 0, 0), std::make_pair(-16, 0));
  EXPECT_EQ(Node(0, 2, 1), std::make_pair(16, 16));
  Run(Auto(128, {-20000, 0, 0, 256, 0, 0, 256, 65536, 65536, 0, 0, 0}).c_str());
  EXPECT_EQ(Node(0, 0, 0), std::make_pair(16384, 0));  // held at 16384
  // A scale of 0 leaves both denominators 0.
  Run(Auto(128, {0, 0, 0, 256, 0, 0, 0, 0, 65536, 0, 0, 0}).c_str());
  EXPECT_EQ(Node(0, 0, 0), std::make_pair(16384, 16384));
}

TEST_F(EffectGeneratorsTest, GridCodesNeedAGridAndAKnownCode) {
  Run({"PDiv16Alloc 0, 2, 2", Auto(2, {0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0})});
  EXPECT_EQ(Node(0, 1, 1), std::make_pair(0, 0));
  Run({"PalAlloc 1, 2", "PalSet 1, 0, 0x00FF00FF, 0, 0", "PDiv16Auto 1, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0"});
  EXPECT_EQ(Palette(1), (std::vector<uint32_t>{0x00FF00FF, 0}));
}

}  // namespace
}  // namespace tavo::sprite
