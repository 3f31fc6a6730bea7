/*
 * Feeds the frame pacer made-up clock values, so no result depends on real time. A tick runs one
 * frame plus one for each full 16 ms of summed lateness, up to MaxFrames; below that cap the
 * remainder stays in Sum. LastTick is the base for both the next gap and the wait.
 */
#include "core/frame_pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavo::core {
namespace {

struct PacingCase {
  const char* name;
  int32_t maxFrames;
  std::vector<uint32_t> gaps;     // milliseconds between ticks
  std::vector<int32_t> frames;    // logic frames each tick runs
  int32_t ringAfter;              // ring sum after the last tick
};

TEST(FramePacer, RunsFramesByTheLatenessOfTheLastEightTicks) {
  // In the second case 100 ms is 84 ms late, which is five intervals and 4 ms, so 6 frames run and
  // 4 stays.
  const PacingCase cases[] = {
      {"steady 16 ms", 8, {16, 16, 16, 16, 16, 16, 16, 16, 16, 16}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0},
      {"a 100 ms tick catches up at once", 8, {100, 16}, {6, 1}, 4},
      {"a one-second stall is capped", 8, {1000}, {8}, -8},
      {"MaxFrames 1 runs one frame a tick", 1, {100, 1000, 16}, {1, 1, 1}, -4},
  };
  for (const PacingCase& c : cases) {
    SCOPED_TRACE(c.name);
    FramePacer p;
    p.MaxFrames = c.maxFrames;
    uint32_t now = 5000;
    p.LastTick = now;
    for (size_t i = 0; i < c.gaps.size(); ++i) {
      now += c.gaps[i];
      EXPECT_EQ(FramePacerTick(p, now), c.frames[i]) << "tick " << i;
    }
    EXPECT_EQ(p.Sum, c.ringAfter);
  }
}

TEST(FramePacer, SeventeenMillisecondTicksCatchUpAFrameWhenTheRingFills) {
  // Only eight entries are summed: lateness 1 per tick never reaches 16.
  FramePacer p;
  uint32_t now = 0;
  int total = 0;
  for (int i = 0; i < 100; ++i) total += FramePacerTick(p, now += 17);
  EXPECT_EQ(total, 100);
  EXPECT_EQ(p.Sum, 8);
}

TEST(FramePacer, WaitsForTheRestOfTheIntervalAndSurvivesClockWrap) {
  FramePacer p;
  p.LastTick = 0xFFFFFFF8u;
  // 4 ms of the 16 have passed. Waiting leaves LastTick alone, so the tick below still measures a
  // full interval.
  EXPECT_EQ(FramePacerWait(p, 0xFFFFFFFCu), 12u);
  EXPECT_EQ(FramePacerWait(p, 8u), 0u);  // 16 ms later across the wrap
  EXPECT_EQ(FramePacerTick(p, 8u), 1);
}

TEST(FramePacer, ResetForgetsTheLateness) {
  FramePacer p;
  FramePacerTick(p, 100);
  // Reset also makes 200 the last tick; measured from 100, the tick at 216 would run 7 frames.
  FramePacerReset(p, 200);
  EXPECT_EQ(p.Sum, 0);
  EXPECT_EQ(FramePacerTick(p, 216), 1);
}

}  // namespace
}  // namespace tavo::core
