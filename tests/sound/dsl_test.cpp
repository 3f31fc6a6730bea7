/*
 * Drives the sound layer's numbered channels: creating and releasing the layer, loading wave
 * files, volume and pan, playback position, and stream buffers. Most calls answer 1 for success
 * and 0 for failure, while a position answers -1 when there is none. The tests compare each
 * channel's record with the mix buffer behind it, and playback moves on by the milliseconds given
 * to Play. The layer must be up and a buffer present before a channel can be used.
 */
#include "sound/dsl.h"

#include <gtest/gtest.h>

#include "sound/sound_fixture.h"
#include "support/recording_system.h"
#include "support/wave_writer.h"

namespace tavo::sound {
namespace {

using support::Pcm16;
using support::WaveFile;

class DslTest : public test::SoundTest {};

TEST_F(DslTest, CreateNeedsAWindowAndAStandardFormat) {
  // The layer is taken down first so that the checks below see what DSLcreate does by itself. A
  // refused format or a missing window must leave DslReady at 0.
  DSLrelease(e());
  EXPECT_EQ(e().core.DslReady, 0u);
  EXPECT_EQ(DSLcreate(e(), 0x1234), 0);
  EXPECT_EQ(e().core.DslReady, 0u);
  e().core.WindowCreated = false;
  EXPECT_EQ(DSLcreate(e(), Format4S16), 0);
  e().core.WindowCreated = true;
  EXPECT_EQ(DSLcreate(e(), Format2M08), 1);
  EXPECT_EQ(e().sound.Primary.Rate, 22050u);
  EXPECT_EQ(e().sound.Primary.Channels, 1);
  EXPECT_EQ(e().sound.Primary.Bits, 8);
  // While the layer is down every channel call fails.
  DSLrelease(e());
  // The file is a valid one, so the failures below come from the layer being down.
  Put("a.wav", WaveFile(1, 44100, 16, Pcm16({1, 2})));
  EXPECT_EQ(DSLloadTable(e(), 0, "a.wav"), 0);
  EXPECT_EQ(DSLplay(e(), 0, 0), 0);
  // Position 0 is a valid answer, so failure is reported as -1 here.
  EXPECT_EQ(DSLgetPos(e(), 0), -1);
}

TEST(DslCreate, AMissingSoundDeviceIsExplainedAfterTheSystemsOwnLine) {
  // A host without sound; with and without a reason of its own.
  struct NoSound : test::RecordingSystem {
    std::string problem;
    std::string AudioProblem() const override { return problem; }
  };
  for (const char* problem : {"", "no audio card"}) {
    NoSound sys;
    sys.problem = problem;
    auto engine = MakeEngine(sys);
    // Without a window DSLcreate would fail before it came to the sound device.
    engine->core.WindowCreated = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(DSLcreate(*engine, Format4S16), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    // The parentheses appear only when the host gives a reason; an empty one must not leave "()"
    // in the line.
    const std::string reason = *problem ? std::string(" (") + problem + ")" : "";
    EXPECT_EQ(said, "DSLcreate : DirectSoundCreate error\n"
                    "tavo: no sound device could be opened" + reason + "; the game goes on without sound\n");
  }
}

TEST_F(DslTest, LoadsAWaveFileIntoTheChannelRecord) {
  Put("tone.WAV", WaveFile(2, 22050, 16, Pcm16({1, -1, 2, -2, 3, -3})));
  ASSERT_EQ(DSLloadTable(e(), 5, "tone.WAV"), 1);
  const DslChannel& c = e().sound.DslChannels[5];
  EXPECT_STREQ(c.Name, "tone.WAV");
  // Six samples of two bytes make 12 bytes, and at two channels 3 frames.
  EXPECT_EQ(c.DataBytes, 12u);
  EXPECT_EQ(c.RateCode, Rate22050);
  EXPECT_EQ(c.ChannelsMinus1, 1);
  EXPECT_EQ(c.BytesPerSampleMinus1, 1);
  EXPECT_EQ(c.Kind, 1);
  // The samples start behind the 44 bytes of header that come before them in the file.
  EXPECT_EQ(c.DataOffset, 44u);
  EXPECT_EQ(Buf(5).Frames, 3u);
  // Data holds bytes: samples 1 and -1 fill the first four, so index 4 is the low byte of the
  // third sample, 2.
  EXPECT_EQ(Buf(5).Data[4], 2);

  // Not a .wav name, not there, or a 48 kHz file: nothing is loaded.
  Put("tone.snd", WaveFile(1, 44100, 16, Pcm16({1, 2})));
  Put("fast.wav", WaveFile(1, 48000, 16, Pcm16({1, 2})));
  // Channel 5 still holds tone.WAV when the first name is tried, so this also shows that a failed
  // load gives up the earlier buffer. The contents of tone.snd are valid; its name alone rules it
  // out.
  for (const char* name : {"tone.snd", "missing.wav", "fast.wav"}) {
    EXPECT_EQ(DSLloadTable(e(), 5, name), 0) << name;
    EXPECT_FALSE(Buf(5).Exists) << name;  // the old buffer went
  }
}

TEST_F(DslTest, VolumeAndPanAreClampedPercentages) {
  Put("a.wav", WaveFile(1, 44100, 16, Pcm16({1, 2})));
  ASSERT_EQ(DSLloadTable(e(), 0, "a.wav"), 1);
  struct Case {
    // Volume is an attenuation in hundredths of a decibel: 50 becomes (50 - 100) * 100 = -5000.
    // Values outside 0 to 100 are clamped first, so -5 acts as 0.
    int32_t v, volume;
  } vols[] = {{150, 0}, {100, 0}, {50, -5000}, {0, -10000}, {-5, -10000}};
  for (const Case& c : vols) {
    DSLsetVolume(e(), 0, c.v);
    EXPECT_EQ(Buf(0).Volume, c.volume) << c.v;
  }
  // Pan is clamped to -100 to 100 and multiplied by 100, so -300 ends at -10000.
  DSLsetPan(e(), 0, -300);
  EXPECT_EQ(Buf(0).Pan, -10000);
  DSLsetPan(e(), 0, 30);
  EXPECT_EQ(Buf(0).Pan, 3000);
  EXPECT_EQ(DSLsetVolume(e(), 1, 50), 0);  // no buffer
}

TEST_F(DslTest, OneShotEndsAndLoopGoesOnWithTheClock) {
  // 441 frames: 10 ms at 44.1 kHz.
  Put("a.wav", WaveFile(1, 44100, 16, Pcm16(std::vector<int16_t>(441, 100))));
  ASSERT_EQ(DSLloadTable(e(), 2, "a.wav"), 1);
  ASSERT_EQ(DSLplay(e(), 2, 0), 1);
  uint32_t st = 0;
  EXPECT_EQ(DSLgetStatus(e(), 2, st), 1);
  EXPECT_EQ(st, 1u);
  Play(5);
  // 5 ms at 44.1 kHz are 220.5 frames, and only whole frames count.
  EXPECT_EQ(DSLgetPos(e(), 2), 220);
  Play(10);
  // Ended by itself: still flagged until the status is asked for.
  EXPECT_EQ(e().sound.DslChannels[2].Flags & 1u, 1u);
  EXPECT_EQ(DSLgetPos(e(), 2), -1);
  // Asking for the status is what notices the end and clears the flag, so the order of these
  // checks matters.
  EXPECT_EQ(DSLgetStatus(e(), 2, st), 1);
  EXPECT_EQ(st, 0u);
  EXPECT_EQ(e().sound.DslChannels[2].Flags, 0u);

  // The 2 asks for looping, so 25 ms pass the 10 ms end twice and the channel still plays.
  ASSERT_EQ(DSLplay(e(), 2, 2), 1);
  Play(25);
  EXPECT_EQ(DSLgetStatus(e(), 2, st), 1);
  EXPECT_EQ(st, 1u);
  // The clock does not restart with the sound. 1764 - 661 = 1103 frames have passed since the
  // start, which is 221 into the third round.
  EXPECT_EQ(DSLgetPos(e(), 2), (1764 - 661) % 441);  // frames due at 40 ms less those at 15 ms
  // Stop rewinds.
  EXPECT_EQ(DSLstop(e(), 2), 1);
  // A stopped channel reports no position, so the rewind has to be read from the buffer itself.
  EXPECT_EQ(MixBufferPosition(Buf(2)), 0u);
  EXPECT_EQ(DSLgetPos(e(), 2), -1);
}

TEST_F(DslTest, PositionIsInFramesOfTheChannelFormat) {
  Put("s.wav", WaveFile(2, 44100, 16, Pcm16(std::vector<int16_t>(4000, 0))));
  Put("m.wav", WaveFile(1, 44100, 8, std::vector<uint8_t>(8000, 0x80)));
  ASSERT_EQ(DSLloadTable(e(), 0, "s.wav"), 1);
  ASSERT_EQ(DSLloadTable(e(), 1, "m.wav"), 1);
  DSLplay(e(), 0, 0);
  DSLplay(e(), 1, 0);
  // The buffer's position is in bytes: 4000 bytes are 1000 frames of 16-bit stereo but 4000 frames
  // of 8-bit mono.
  MixBufferSetPosition(Buf(0), 4000);
  MixBufferSetPosition(Buf(1), 4000);
  EXPECT_EQ(DSLgetPos(e(), 0), 1000);
  EXPECT_EQ(DSLgetPos(e(), 1), 4000);
}

TEST_F(DslTest, StreamBuffersAreWrittenAroundTheirEnd) {
  DslChannel& c = e().sound.DslChannels[9];
  // A stream has no file to take its format from, so the record must be filled in before
  // DSLcreateStream reads it.
  c.RateCode = Rate16000;
  c.ChannelsMinus1 = 0;
  c.BytesPerSampleMinus1 = 1;
  c.DataBytes = 8;
  std::snprintf(c.Name, sizeof c.Name, "old");
  ASSERT_EQ(DSLcreateStream(e(), 9), 1);
  EXPECT_STREQ(c.Name, "");
  EXPECT_EQ(Buf(9).Rate, 16000u);
  const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(DSLwrite(e(), 9, 5, bytes, 6), 6u);
  // Three bytes fit at offsets 5 to 7 and the other three go on at 0 to 2. Offsets 3 and 4 are not
  // touched.
  EXPECT_EQ(Buf(9).Data, (std::vector<uint8_t>{4, 5, 6, 0, 0, 1, 2, 3}));
  // A region that does not start inside the buffer or is larger than it.
  EXPECT_EQ(DSLwrite(e(), 9, 8, bytes, 1), 0u);
  uint8_t big[9] = {};
  EXPECT_EQ(DSLwrite(e(), 9, 0, big, 9), 0u);
  EXPECT_EQ(DSLwrite(e(), 10, 0, bytes, 1), 0u);  // no buffer
  // Stream buffers notify; loaded ones cannot.
  const uint32_t at[2] = {0, 4};
  EXPECT_EQ(DSLsetNotify(e(), 9, at, 2), 1);
  DSLplay(e(), 9, 2);
  // No time has been played: starting at byte 0 is enough to raise the notification set there.
  EXPECT_EQ(DSLtakeNotify(e(), 9), 1u);
  // A format the buffers cannot have.
  c.BytesPerSampleMinus1 = 2;
  EXPECT_EQ(DSLcreateStream(e(), 9), 0);
}

TEST_F(DslTest, ReleaseStopsAndEmptiesEveryChannel) {
  Put("a.wav", WaveFile(1, 44100, 16, Pcm16(std::vector<int16_t>(441, 100))));
  ASSERT_EQ(DSLloadTable(e(), 3, "a.wav"), 1);
  // A looping sound never ends by itself, so the cleared flags below are the work of the release.
  DSLplay(e(), 3, 2);
  DSLrelease(e());
  EXPECT_FALSE(Buf(3).Exists);
  EXPECT_EQ(e().sound.DslChannels[3].Flags, 0u);
  EXPECT_EQ(DSLcreate(e(), Format4S16), 1);
  EXPECT_STREQ(e().sound.DslChannels[3].Name, "");
}

}  // namespace
}  // namespace tavo::sound
