#include <gtest/gtest.h>

#include <cstring>

#include "base/random.h"
#include "base/trig.h"

namespace tavo::base {
namespace {

TEST(Numbers, RandomStepsItsStateWordAsGiven) {
  uint32_t state = 0;
  Random(state, 1);
  EXPECT_EQ(state, 55453292u);
  Random(state, 1);
  EXPECT_EQ(state, 3754702632u);
  Random(state, 1);
  EXPECT_EQ(state, 29081108u);
  // Random(0) answers 0 and still advances; Random(1) is always 0.
  uint32_t before = state;
  EXPECT_EQ(Random(state, 0), 0u);
  EXPECT_NE(state, before);
  // Above 0x10000 a second step fills the low half.
  state = 0;
  uint32_t r = Random(state, 0x20000);
  EXPECT_EQ(r, ((55453292u & 0xFFFF0000u) + (3754702632u >> 16) % 0x10000) % 0x20000);
  EXPECT_EQ(state, 3754702632u);
}

TEST(Numbers, Random2IsTheReferenceMersenneTwister) {
  Mt19937 mt;
  EXPECT_EQ(MtNext(mt), 3499211612u);
  EXPECT_EQ(MtNext(mt), 581869302u);
  EXPECT_EQ(MtNext(mt), 3890346734u);
  for (int i = 3; i < 9999; ++i) MtNext(mt);
  EXPECT_EQ(MtNext(mt), 4123659995u);  // the 10000th output for the seed 5489
  MtSeed(mt, 5489);
  EXPECT_EQ(Random2(mt, 1000), 3499211612u % 1000);
  EXPECT_EQ(Random2(mt, 0), 0u);
}

TEST(Numbers, CosineTableFollowsItsSinglePrecisionStep) {
  // The four entries where the table differs from the exact formula.
  EXPECT_EQ(Cos16(2369 * 4), 40299);
  EXPECT_EQ(Cos16(3208 * 4), 21888);
  EXPECT_EQ(Cos16(3867 * 4), 5747);
  EXPECT_EQ(Cos16(3984 * 4), 2813);
  EXPECT_EQ(Cos16(0), 65536);
  EXPECT_EQ(Cos16(16384), 0);
  EXPECT_EQ(Cos16(32768), -65536);
  EXPECT_EQ(Cos16(49152), 0);
  EXPECT_EQ(Sin16(16384), 65536);
  EXPECT_EQ(Sin16(0), 0);
  EXPECT_EQ(Cos16(65536 + 5), Cos16(5));
  EXPECT_EQ(Cos16(-16384), 0);
  EXPECT_EQ(Cos16(16384 + 4), -Cos16(16384 - 4));
}

TEST(Numbers, AngDistGivesDirectionAndLength) {
  struct Case {
    int32_t x, y, angle, dist;
  } cases[] = {
      {0, 1, 16384, 256}, {-1, 0, 32768, 256}, {0, -1, 49152, 256}, {1, 0, 0, 256},
      {0, 0, 0, 0},       {1, 1, 8192, 362},   {1000, 0, 0, 256000}, {0, 1000, 16384, 256000},
      {-1000, -1000, 40960, 362038},
  };
  for (const Case& c : cases) {
    int32_t a = -1, d = -1;
    AngDist(&a, &d, c.x, c.y);
    EXPECT_EQ(a, c.angle) << c.x << "," << c.y;
    EXPECT_NEAR(d, c.dist, 2) << c.x << "," << c.y;
  }
  // The largest components still find their shift and stay inside the table.
  int32_t a = -1;
  AngDist(&a, nullptr, INT32_MIN, INT32_MAX);
  EXPECT_GE(a, 0);
  EXPECT_LT(a, 65536);
  AngDist(nullptr, nullptr, 5, 5);
}

}  // namespace
}  // namespace tavo::base
