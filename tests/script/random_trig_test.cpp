/*
 * Pins the exact results of the scripts' number functions: two random generators, the cosine
 * table, the angle and distance of a vector, and the path clean-up. The generators keep their
 * state in the engine, so the order and number of draws within a test decide the values expected.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine.h"
#include "script/random.h"
#include "script/trig.h"
#include "support/engine_fixture.h"

namespace tavo::script {
namespace {

class NumbersTest : public test::EngineTest {};

TEST_F(NumbersTest, RandomStepsItsStateWordAsGiven) {
  e().script.RandomState = 0;
  Random(e(), 1);
  EXPECT_EQ(e().script.RandomState, 55453292u);
  Random(e(), 1);
  EXPECT_EQ(e().script.RandomState, 3754702632u);
  Random(e(), 1);
  EXPECT_EQ(e().script.RandomState, 29081108u);
  // Random(0) answers 0 and still advances; Random(1) is always 0.
  uint32_t before = e().script.RandomState;
  EXPECT_EQ(Random(e(), 0), 0u);
  EXPECT_NE(e().script.RandomState, before);
  // Above 0x10000 a second step fills the low half.
  e().script.RandomState = 0;
  uint32_t r = Random(e(), 0x20000);
  // The first step supplies the high half, 55443456, and the second the low half, 3754702632 >> 16
  // = 57292. As 55443456 is a multiple of 0x20000, the answer is 57292.
  EXPECT_EQ(r, ((55453292u & 0xFFFF0000u) + (3754702632u >> 16) % 0x10000) % 0x20000);
  EXPECT_EQ(e().script.RandomState, 3754702632u);
}

TEST_F(NumbersTest, Random2IsTheReferenceMersenneTwister) {
  EXPECT_EQ(MtNext(e()), 3499211612u);
  EXPECT_EQ(MtNext(e()), 581869302u);
  EXPECT_EQ(MtNext(e()), 3890346734u);
  // Three draws are done and the loop makes 9996 more, so the next one is number 10000.
  for (int i = 3; i < 9999; ++i) MtNext(e());
  EXPECT_EQ(MtNext(e()), 4123659995u);  // the 10000th output for the seed 5489
  Random2Seed(e(), 5489);
  // Seeding starts the sequence again, so the first output returns and its remainder is 612.
  EXPECT_EQ(Random2(e(), 1000), 3499211612u % 1000);
  EXPECT_EQ(Random2(e(), 0), 0u);
}

TEST_F(NumbersTest, CosineTableFollowsItsSinglePrecisionStep) {
  // The four entries where the table differs from the exact formula.
  EXPECT_EQ(Cos16(e(), 2369 * 4), 40299);
  // A full circle is 65536 units and results are scaled by 65536. Table entries lie four units
  // apart, so entry 3208 is read at angle 12832.
  EXPECT_EQ(Cos16(e(), 3208 * 4), 21888);
  EXPECT_EQ(Cos16(e(), 3867 * 4), 5747);
  EXPECT_EQ(Cos16(e(), 3984 * 4), 2813);
  EXPECT_EQ(Cos16(e(), 0), 65536);
  EXPECT_EQ(Cos16(e(), 16384), 0);
  EXPECT_EQ(Cos16(e(), 32768), -65536);
  EXPECT_EQ(Cos16(e(), 49152), 0);
  EXPECT_EQ(Sin16(e(), 16384), 65536);
  EXPECT_EQ(Sin16(e(), 0), 0);
  EXPECT_EQ(Cos16(e(), 65536 + 5), Cos16(e(), 5));
  // Negative angles wrap as well: -16384 is the same direction as 49152.
  EXPECT_EQ(Cos16(e(), -16384), 0);
  EXPECT_EQ(Cos16(e(), 16384 + 4), -Cos16(e(), 16384 - 4));
}

TEST_F(NumbersTest, AngDistGivesDirectionAndLength) {
  struct Case {
    // Distances are in 1/256 units: (1,1) has length 1.414, which gives 362. The angle grows from
    // +x towards +y, with 16384 for a quarter turn.
    int32_t x, y, angle, dist;
  } cases[] = {
      {0, 1, 16384, 256}, {-1, 0, 32768, 256}, {0, -1, 49152, 256}, {1, 0, 0, 256},
      {0, 0, 0, 0},       {1, 1, 8192, 362},   {1000, 0, 0, 256000}, {0, 1000, 16384, 256000},
      {-1000, -1000, 40960, 362038},
  };
  for (const Case& c : cases) {
    int32_t a = -1, d = -1;
    AngDist(e(), &a, &d, c.x, c.y);
    EXPECT_EQ(a, c.angle) << c.x << "," << c.y;
    EXPECT_NEAR(d, c.dist, 2) << c.x << "," << c.y;
  }
  // The largest components still find their shift and stay inside the table.
  int32_t a = -1;
  AngDist(e(), &a, nullptr, INT32_MIN, INT32_MAX);
  EXPECT_GE(a, 0);
  EXPECT_LT(a, 65536);
  // Both results are optional; the call passes by returning.
  AngDist(e(), nullptr, nullptr, 5, 5);
}

TEST(FixPath, TurnsColonsAndSlashesIntoBackslashes) {
  // The last two bytes form one Shift-JIS character whose trail byte equals a backslash, and they
  // must come through unchanged.
  char text[] = "a/b:c\x95\x5c";
  FixPath(text);
  EXPECT_STREQ(text, "a\\b\\c\x95\x5c");
}

}  // namespace
}  // namespace tavo::script
