/*
 * Drives the software mixer purely through its API, with no sound device: each test builds small
 * PCM buffers in memory, starts them, mixes a chosen number of frames and checks the samples or
 * the play cursor. Constant and Mix supply the input and output for most cases. A buffer's
 * position carries over from one Mix call to the next, so the order and frame counts of the calls
 * within a test matter. Positions and notify offsets are in bytes, while mix lengths are in output
 * frames.
 */
#include "sound/mixer.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/wave_writer.h"

namespace tavo::sound {
namespace {

// Also the default source rate, so that one output frame consumes one source frame unless a test
// asks for a lower rate.
constexpr uint32_t kOut = 44100;

// A mono 16-bit buffer holding `frames` copies of `value`.
MixBuffer Constant(int16_t value, uint32_t frames, uint32_t rate = kOut) {
  // The samples are stored low byte first. The buffer comes back not yet started.
  MixBuffer b;
  EXPECT_TRUE(MixBufferCreate(b, rate, 1, 16, frames * 2, kOut));
  for (uint32_t i = 0; i < frames; ++i) {
    b.Data[2 * i] = static_cast<uint8_t>(value);
    b.Data[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
  }
  return b;
}

std::vector<int16_t> Mix(std::vector<MixBuffer*> list, int frames) {
  // Output is interleaved left and right. The fill of 7 makes a sample the mixer left unwritten
  // differ from the silence the tests expect.
  std::vector<int16_t> out(2 * static_cast<size_t>(frames), 7);
  MixBuffers(list.data(), static_cast<int>(list.size()), out.data(), frames);
  return out;
}

// Levels are in hundredths of a decibel and gains are fixed point with 65536 as unity: -2000 gives
// 65536 / 10 = 6553.6, rounded to 6554. From -10000 down the gain is exactly 0, and above 0 it
// stays at unity.
TEST(Mixer, GainIsLinearInDecibels) {
  EXPECT_EQ(GainOf(0), 65536);
  EXPECT_EQ(GainOf(-10000), 0);
  EXPECT_EQ(GainOf(-20000), 0);
  EXPECT_EQ(GainOf(-2000), 6554);   // -20 dB: a tenth
  EXPECT_EQ(GainOf(-600), 32846);   // -6 dB: about half
  EXPECT_EQ(GainOf(500), 65536);
}

// Pan only attenuates the opposite side. In the combined case the left side gets -2000 - 2000 =
// -4000, a gain of about 655, and 10000 * 655 / 65536 = 99.9 is cut to 99.
TEST(Mixer, VolumeAndPanScaleEachSide) {
  struct Case {
    int32_t volume, pan;
    int16_t left, right;
  } cases[] = {
      {0, 0, 10000, 10000},
      {-2000, 0, 1000, 1000},
      {0, -10000, 10000, 0},      // left only
      {0, 10000, 0, 10000},       // right only
      {0, -2000, 10000, 1000},    // right 20 dB down
      {-2000, 2000, 99, 1000},    // both effects add up in dB
      {-10000, 0, 0, 0},
  };
  for (const Case& c : cases) {
    MixBuffer b = Constant(10000, 8);
    MixBufferSetVolume(b, c.volume);
    MixBufferSetPan(b, c.pan);
    MixBufferPlay(b, false);
    std::vector<int16_t> out = Mix({&b}, 1);
    EXPECT_EQ(out[0], c.left) << c.volume << " " << c.pan;
    EXPECT_EQ(out[1], c.right) << c.volume << " " << c.pan;
  }
}

TEST(Mixer, SumsClipToSixteenBits) {
  // Four frames each, because a is mixed twice and must still be playing at the last check.
  MixBuffer a = Constant(30000, 4), b = Constant(30000, 4), c = Constant(-30000, 4), d = Constant(-30000, 4);
  for (MixBuffer* x : {&a, &b, &c, &d}) MixBufferPlay(*x, false);
  EXPECT_EQ(Mix({&a, &b}, 1)[0], 32767);
  EXPECT_EQ(Mix({&c, &d}, 1)[1], -32768);
  // Not clipped while the sum fits.
  EXPECT_EQ(Mix({&a, &c}, 1)[0], 0);
}

TEST(Mixer, EightBitStereoIsCentredAndKeepsItsSides) {
  MixBuffer b;
  ASSERT_TRUE(MixBufferCreate(b, kOut, 2, 8, 4, kOut));
  // Unsigned 8-bit samples centre on 0x80: 0xFF becomes 127 and 0x00 becomes -128, each then
  // scaled by 256.
  b.Data = {0xFF, 0x00, 0x80, 0x80};
  MixBufferPlay(b, false);
  std::vector<int16_t> out = Mix({&b}, 2);
  EXPECT_EQ(out[0], 127 * 256);
  EXPECT_EQ(out[1], -128 * 256);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], 0);
}

TEST(Mixer, OneShotStopsAtItsEndAndRewinds) {
  MixBuffer b = Constant(1000, 10);
  MixBufferPlay(b, false);
  std::vector<int16_t> out = Mix({&b}, 12);
  EXPECT_EQ(out[2 * 9], 1000);
  EXPECT_EQ(out[2 * 10], 0);  // silence after the end
  EXPECT_FALSE(b.Playing);
  EXPECT_EQ(MixBufferPosition(b), 0u);
  // Ending exactly on the last frame of a block stops it as well.
  MixBufferPlay(b, false);
  Mix({&b}, 10);
  EXPECT_FALSE(b.Playing);
}

TEST(Mixer, LoopWrapsAndKeepsPlaying) {
  MixBuffer b = Constant(1000, 10);
  MixBufferPlay(b, true);
  std::vector<int16_t> out = Mix({&b}, 25);
  EXPECT_EQ(out[2 * 24], 1000);
  EXPECT_TRUE(b.Playing);
  // 25 frames over a 10-frame loop leave the cursor on frame 5, at 2 bytes a frame.
  EXPECT_EQ(MixBufferPosition(b), 5u * 2);
}

TEST(Mixer, LowerRatesAdvanceSlower) {
  MixBuffer b = Constant(1000, 1000, 22050);
  MixBufferPlay(b, false);
  Mix({&b}, 100);
  EXPECT_EQ(MixBufferPosition(b), 50u * 2);
  MixBuffer c = Constant(1000, 1000, 11025);
  MixBufferPlay(c, false);
  Mix({&c}, 100);
  EXPECT_EQ(MixBufferPosition(c), 25u * 2);
}

TEST(Mixer, StopKeepsThePositionAndBadFormatsAreRefused) {
  MixBuffer b = Constant(1000, 100);
  MixBufferPlay(b, false);
  Mix({&b}, 30);
  MixBufferStop(b);
  // The stopped buffer is mixed again to show that its cursor stays at 30 frames, or 60 bytes.
  Mix({&b}, 30);
  EXPECT_EQ(MixBufferPosition(b), 60u);
  // The buffer is 200 bytes long, so 1001 is clamped to its last whole frame, at 198, rather than
  // wrapped.
  MixBufferSetPosition(b, 1001);  // on a frame, inside the buffer
  EXPECT_EQ(MixBufferPosition(b), 198u);

  MixBuffer x;
  EXPECT_FALSE(MixBufferCreate(x, kOut, 3, 16, 600, kOut));
  EXPECT_FALSE(MixBufferCreate(x, kOut, 2, 24, 600, kOut));
  EXPECT_FALSE(MixBufferCreate(x, 0, 2, 16, 600, kOut));
  // Three bytes cannot hold even one 4-byte stereo frame.
  EXPECT_FALSE(MixBufferCreate(x, kOut, 2, 16, 3, kOut));
  EXPECT_FALSE(x.Exists);
}

TEST(Mixer, NotificationsFollowThePlayCursor) {
  MixBuffer b = Constant(0, 100);
  const uint32_t offsets[3] = {0, 100, 150};  // frames 0, 50 and 75
  EXPECT_FALSE(MixBufferSetNotify(b, offsets, 3));  // a loaded buffer cannot notify
  b.CanNotify = true;
  // Offset 200 is the first byte past the 200-byte buffer.
  const uint32_t outside[1] = {200};
  EXPECT_FALSE(MixBufferSetNotify(b, outside, 1));
  EXPECT_FALSE(MixBufferSetNotify(b, offsets, 9));
  ASSERT_TRUE(MixBufferSetNotify(b, offsets, 3));
  MixBufferPlay(b, true);
  // The result is a bit mask, bit i standing for offsets[i], and taking it clears it, so the next
  // call returns 0.
  EXPECT_EQ(MixBufferTakeNotify(b), 1u);  // playing starts on offset 0
  EXPECT_EQ(MixBufferTakeNotify(b), 0u);
  Mix({&b}, 49);
  EXPECT_EQ(MixBufferTakeNotify(b), 0u);
  Mix({&b}, 1);
  EXPECT_EQ(MixBufferTakeNotify(b), 2u);
  // Frames 50 to 100 pass only offset 150, which is bit 2; offset 0 is not reported until a frame
  // after the wrap is mixed.
  Mix({&b}, 50);
  EXPECT_EQ(MixBufferTakeNotify(b), 4u);
  Mix({&b}, 1);  // the wrap reaches offset 0
  EXPECT_EQ(MixBufferTakeNotify(b), 1u);
  // At a quarter of the rate the cursor reaches frame 50 after 200 output frames.
  MixBuffer slow = Constant(0, 100, 11025);
  slow.CanNotify = true;
  // Only offset 100 is registered here, so it is now bit 0.
  ASSERT_TRUE(MixBufferSetNotify(slow, offsets + 1, 1));
  MixBufferPlay(slow, false);
  Mix({&slow}, 199);
  EXPECT_EQ(MixBufferTakeNotify(slow), 0u);
  Mix({&slow}, 1);
  EXPECT_EQ(MixBufferTakeNotify(slow), 1u);
}

}  // namespace
}  // namespace tavo::sound
