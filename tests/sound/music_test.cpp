#include "sound/music.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "sound/bgm.h"
#include "sound/ogg_decode.h"
#include "sound/sound_fixture.h"
#include "support/ogg_writer.h"
#include "support/wave_writer.h"

namespace tavo::sound {
namespace {

std::vector<int16_t> Tone(int channels, int frames) {
  std::vector<int16_t> s;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) s.push_back(static_cast<int16_t>(8000 * std::sin(i * 0.0627 * (c + 1))));
  return s;
}

class MusicTest : public test::SoundTest {
 protected:
  explicit MusicTest(int stepping = -1) {
    e().sound.MusicStepping = stepping;
    EXPECT_EQ(OggInit(e()), 1);
  }
  ~MusicTest() override { OggExit(e()); }

  OggPlayer& Player(int slot) { return *e().sound.Ogg->Players[slot]; }
  DslStreamSink& Sink(int slot) { return *e().sound.Ogg->Sinks[slot]; }
  // Lets the audio clock run, feeding the music at each 16 ms tick.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      Play(16);
      OggPump(e());
    }
  }
  int32_t Reg(int r) { return script::RegGet(e(), r); }
};

TEST_F(MusicTest, LoopPointsAreCutToTheStreamAndTheEndNeverBeforeTheStart) {
  Put("m.ogg", support::OggFile(1, 22050, Tone(1, 10000)));
  ASSERT_EQ(OggOpen(e(), 0, "m.ogg"), 1);
  struct Case {
    int32_t start, end, wantStart, wantEnd;
  } cases[] = {
      {5000, 1000, 5000, 5000},   // an end before the start becomes the start
      {100, -1, 100, 10000},      // end -1 is the stream's length
      {-7, -2, -1, 10000},        // no loop start
      {20000, 30000, 10000, 10000},  // both cut to the length
  };
  for (const Case& c : cases) {
    OggLoop(e(), 0, -1, -1);
    OggLoop(e(), 0, c.start, c.end);
    EXPECT_EQ(Player(0).LoopStart(), c.wantStart) << c.start << "," << c.end;
    EXPECT_EQ(Player(0).LoopEnd(), c.wantEnd) << c.start << "," << c.end;
  }
}

TEST_F(MusicTest, LoopEndContinuesAtLoopStartWithoutAGap) {
  const auto ogg = support::OggFile(1, 22050, Tone(1, 20000));
  Put("m.ogg", ogg);
  // The reference: the whole stream decoded at once.
  ASSERT_EQ(OggDecodeImage(e(), 5, ogg.data(), static_cast<uint32_t>(ogg.size())), 1);
  const std::vector<uint8_t> whole = Buf(5).Data;
  ASSERT_EQ(OggOpen(e(), 0, "m.ogg"), 1);
  ASSERT_EQ(OggPlay(e(), 0, "m.ogg", 1000, 5000, 100, 100), 1);
  EXPECT_STREQ(e().sound.DslChannels[0].Name, "m.ogg");
  // The first segment: frames 0-4999, then 1000-4999 again and again.
  const uint8_t* seg = Buf(0).Data.data();
  int bad = 0;
  for (uint32_t f = 0; f < kChunkBytes / 2; ++f) {
    const uint32_t src = f < 5000 ? f : 1000 + (f - 5000) % 4000;
    int16_t got, want;
    std::memcpy(&got, seg + 2 * f, 2);
    std::memcpy(&want, whole.data() + 2 * src, 2);
    if (std::abs(got - want) > 1) ++bad;
  }
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(Buf(0).Rate, 22050u);
  EXPECT_EQ(Player(0).GetState(), 1);
}

TEST_F(MusicTest, StreamEndsAfterNineSilentSegmentsAndMustBeOpenedAgain) {
  Put("short.ogg", support::OggFile(2, 16000, Tone(2, 3000)));
  ASSERT_EQ(OggOpen(e(), 4, "short.ogg"), 1);
  // Shorter than one segment: the only write comes at the end of the stream.
  ASSERT_EQ(OggPlay(e(), 4, "short.ogg", -1, -1, 100, 100), 1);
  EXPECT_EQ(Buf(4).Rate, 16000u);
  EXPECT_TRUE(Sink(4).Playing());
  for (int i = 0; i < 1000 && Player(4).Running(); ++i) Ticks(10);
  EXPECT_FALSE(Player(4).Running());
  EXPECT_EQ(Player(4).BytesWritten(), 3000u * 4 + 9u * kChunkBytes);
  EXPECT_EQ(Player(4).GetState(), 0);
  EXPECT_EQ(OggGetPos(e(), 4), -1);
  EXPECT_FALSE(Sink(4).IsOpen());
  EXPECT_FALSE(Buf(4).Playing);
  EXPECT_EQ(OggPlay(e(), 4, "short.ogg", -1, -1, 100, 100), 0);
}

TEST_F(MusicTest, PositionFollowsPlaybackAndStopEndsTheRun) {
  Put("long.ogg", support::OggFile(2, 44100, Tone(2, 44100 * 5)));
  ASSERT_EQ(OggOpen(e(), 1, "long.ogg"), 1);
  ASSERT_EQ(OggPlay(e(), 1, "long.ogg", -1, -1, 100, 100), 1);
  // Eight segments are queued ahead of the play cursor.
  EXPECT_EQ(Sink(1).FreeSegments(), 0);
  const int32_t first = OggGetPos(e(), 1);
  EXPECT_GE(first, 8 * 16384);
  Ticks(60);
  EXPECT_GT(OggGetPos(e(), 1), first);
  EXPECT_EQ(Sink(1).FreeSegments(), 0);  // the decode keeps up
  EXPECT_EQ(OggStop(e(), 1), 1);
  EXPECT_FALSE(Player(1).Running());
  EXPECT_EQ(OggGetPos(e(), 1), -1);
  EXPECT_FALSE(Buf(1).Playing);
}

TEST_F(MusicTest, SeekWithAFullQueuePlaysOnFromTheNewPosition) {
  Put("long.ogg", support::OggFile(2, 44100, Tone(2, 44100 * 5)));
  ASSERT_EQ(OggOpen(e(), 1, "long.ogg"), 1);
  ASSERT_EQ(OggPlay(e(), 1, "long.ogg", -1, -1, 100, 100), 1);
  ASSERT_EQ(Sink(1).FreeSegments(), 0);
  const uint64_t before = Player(1).BytesWritten();
  Player(1).Seek(44100);
  OggPump(e());
  // The stopped buffer starts over: new segments are written and play.
  EXPECT_GT(Player(1).BytesWritten(), before);
  EXPECT_TRUE(Buf(1).Playing);
  EXPECT_GE(OggGetPos(e(), 1), 44100);
}

// A loop of no length: the end raised to the start (1000, 10), or a start
// past the stream cut to its end. What comes before the loop end plays, then
// the stream ends; the start returns at once.
struct EmptyLoop {
  int32_t start, end;
  uint64_t bytes;  // mono 16-bit samples up to the loop end
};
constexpr EmptyLoop kEmptyLoops[] = {{1000, 10, 2000}, {50000, -1, 40000}};

TEST_F(MusicTest, ALoopOfNoLengthPlaysUpToItsEndThenEnds) {
  Put("m.ogg", support::OggFile(1, 22050, Tone(1, 20000)));
  for (const EmptyLoop& c : kEmptyLoops) {
    ASSERT_EQ(OggOpen(e(), 0, "m.ogg"), 1);
    EXPECT_EQ(OggPlay(e(), 0, "m.ogg", c.start, c.end, 100, 100), 1) << c.start;
    Ticks(200);
    EXPECT_EQ(Player(0).BytesWritten() % 65536, c.bytes % 65536) << c.start;  // then whole silent segments
    EXPECT_FALSE(Player(0).Running()) << c.start;
    EXPECT_EQ(OggStop(e(), 0), 1);
  }
}

TEST_F(MusicTest, PauseThenStopIsRunAtOnce) {
  Put("long.ogg", support::OggFile(2, 44100, Tone(2, 44100 * 4)));
  ASSERT_EQ(OggOpen(e(), 2, "long.ogg"), 1);
  ASSERT_EQ(OggPlay(e(), 2, "long.ogg", -1, -1, 100, 100), 1);
  Player(2).Pause();
  EXPECT_EQ(Player(2).GetState(), 2);
  EXPECT_GE(OggGetPos(e(), 2), 0);
  Player(2).Stop();
  EXPECT_EQ(Player(2).GetState(), 0);
  EXPECT_FALSE(Player(2).Running());
}

// The same module on real decode and notify threads.
class MusicThreadTest : public MusicTest {
 protected:
  MusicThreadTest() : MusicTest(0) {}
  // Waits (bounded, in real time) until cond holds.
  template <class F>
  bool WaitFor(F cond, int ms = 5000) {
    for (int i = 0; i < ms; ++i) {
      if (cond()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cond();
  }
};

// The same on the decode thread: the start does not wait out its time-out,
// and the thread ends up waiting for the sink instead of spinning on reads.
TEST_F(MusicThreadTest, ALoopOfNoLengthLetsTheDecodeThreadWait) {
  Put("m.ogg", support::OggFile(1, 22050, Tone(1, 20000)));
  for (const EmptyLoop& c : kEmptyLoops) {
    ASSERT_EQ(OggOpen(e(), 0, "m.ogg"), 1);
    EXPECT_EQ(OggPlay(e(), 0, "m.ogg", c.start, c.end, 100, 100), 1) << c.start;
    EXPECT_TRUE(WaitFor([&] { return Sink(0).WriterWaiting() || !Player(0).Running(); })) << c.start;
    EXPECT_GE(Player(0).BytesWritten(), c.bytes) << c.start;
    EXPECT_EQ(OggStop(e(), 0), 1);
    EXPECT_FALSE(Player(0).Running());
  }
}

TEST_F(MusicThreadTest, ACommandTheThreadDoesNotAnswerEndsAtItsTimeOut) {
  Put("long.ogg", support::OggFile(2, 44100, Tone(2, 44100 * 4)));
  ASSERT_EQ(OggOpen(e(), 3, "long.ogg"), 1);
  ASSERT_EQ(OggPlay(e(), 3, "long.ogg", -1, -1, 100, 100), 1);
  // Nothing plays while the audio clock stands: the decode thread ends up
  // waiting for a free segment and answers no command.
  ASSERT_TRUE(WaitFor([&] { return Sink(3).WriterWaiting(); }));
  e().sound.Timeouts.CommandMs = 50;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(Player(3).SendCommand(0x8006, 0), 1);  // not a command: never answered
  Player(3).Pause();                               // not taken while the thread waits
  const auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_LT(waited, std::chrono::milliseconds(1500));
  EXPECT_EQ(Player(3).GetState(), 1);
  // A stop wakes the waiting writer at once.
  Player(3).Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1800));
  EXPECT_FALSE(Player(3).Running());
  EXPECT_FALSE(Sink(3).IsOpen());
}

TEST_F(MusicThreadTest, AStopRightAfterPlayEndsTheNewThread) {
  Put("long.ogg", support::OggFile(2, 44100, Tone(2, 44100 * 4)));
  ASSERT_EQ(OggOpen(e(), 3, "long.ogg"), 1);
  OggLoop(e(), 3, 0, -1);  // it would loop for ever
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(Player(3).Play(), 1);
    Player(3).Stop();  // before the thread may have begun
    ASSERT_FALSE(Player(3).Running());
    ASSERT_EQ(OggOpen(e(), 3, "long.ogg"), 1);
    OggLoop(e(), 3, 0, -1);
  }
}

TEST_F(MusicThreadTest, StreamsAsTheClockRuns) {
  Put("long.ogg", support::OggFile(2, 44100, Tone(2, 44100 * 4)));
  ASSERT_EQ(OggOpen(e(), 3, "long.ogg"), 1);
  ASSERT_EQ(OggPlay(e(), 3, "long.ogg", 0, -1, 100, 100), 1);
  ASSERT_TRUE(WaitFor([&] { return Sink(3).FreeSegments() == 0; }));
  const uint64_t before = Player(3).BytesWritten();
  Play(1000);  // about three segments play out
  EXPECT_TRUE(WaitFor([&] { return Player(3).BytesWritten() > before; }));
  EXPECT_EQ(OggStop(e(), 3), 1);
  EXPECT_FALSE(Player(3).Running());
}

// --- the background music commands ----------------------------------------------

class BgmTest : public MusicTest {
 protected:
  void SetUp() override {
    Put("bgm01.ogg", support::OggFile(2, 44100, Tone(2, 44100 * 3)));
    Put("bgm02.WAV", support::WaveFile(1, 22050, 16, support::Pcm16(Tone(1, 22050))));
  }
};

TEST_F(BgmTest, MPlayStreamsAndMGetPosFollowsIt) {
  Run("MGetPos", "0, 100");
  EXPECT_EQ(Reg(100), -1);  // no music
  Run("MPlay", "2, \"bgm01\", 0, -1, 100, 100");
  EXPECT_STREQ(e().sound.BgmName, "bgm01.ogg");
  EXPECT_EQ(e().sound.BgmKind, KindOgg);
  EXPECT_EQ(e().sound.BgmParams[KindOgg].Channel, 2);
  Run("MGetPos", "2, 100");
  Ticks(100);
  Run("MGetPos", "2, 101");
  EXPECT_GE(Reg(100), 0);
  EXPECT_NE(Reg(101), Reg(100));
  Run("MStop", "");
  EXPECT_EQ(e().sound.BgmName[0], '\0');
  EXPECT_FALSE(Player(2).Running());
  Run("MGetPos", "2, 100");
  EXPECT_EQ(Reg(100), -1);
}

TEST_F(BgmTest, TheSameMusicPlaysOnAndOnlyItsRecordChanges) {
  e().sound.Config.BgmMasterL = e().sound.Config.BgmMasterR = 50;
  Run("MPlay", "2, \"bgm01\", 0, -1, 100, 100");
  OggPlayer* p = &Player(2);
  EXPECT_EQ(Buf(2).Volume, 100 * 50 - 10000);
  Run("MPlay", "2, \"bgm01\", 0, -1, 20, 20");
  EXPECT_EQ(&Player(2), p);
  EXPECT_TRUE(p->Running());
  EXPECT_EQ(Buf(2).Volume, 100 * 50 - 10000);  // not heard yet
  EXPECT_EQ(e().sound.BgmParams[KindOgg].L, 20);
  Run("MVol", "2, 500, 500, 0x80000001");  // 500 % of the stored 20
  EXPECT_EQ(e().sound.BgmParams[KindOgg].L, 100);
  EXPECT_EQ(Buf(2).Volume, 100 * 50 - 10000);
}

TEST_F(BgmTest, LevelThreeUsesTheWaveFileAndLoadThenPlayKeepsTheStream) {
  Put("bgm02.ogg", support::OggFile(1, 22050, Tone(1, 22050)));
  e().sound.Config.BgmLevel = 3;
  Run("MPlay", "5, \"bgm02.ogg\", 0, -1, 100, 100");
  EXPECT_STREQ(e().sound.BgmName, "bgm02.WAV");
  EXPECT_EQ(e().sound.BgmKind, KindWAV);
  EXPECT_TRUE(Buf(5).Playing);
  EXPECT_TRUE(Buf(5).Looping);
  e().sound.Config.BgmLevel = 4;
  Run("MLoad", "6, \"bgm01\", 100, 200");
  EXPECT_FALSE(Buf(5).Playing);  // the old music stopped
  EXPECT_EQ(Player(6).LoopStart(), 100);
  Run("MLPlay", "6, \"bgm01\", 300, -1, 100, 100");
  EXPECT_EQ(&Player(6), e().sound.Ogg->Players[6].get());
  EXPECT_EQ(Player(6).LoopStart(), 300);
  EXPECT_TRUE(Player(6).Running());
  // PcmStop(-1) stops the music too.
  Run("PcmStop", "-1");
  EXPECT_FALSE(Player(6).Running());
  EXPECT_EQ(e().sound.BgmKind, 0u);
}

TEST_F(BgmTest, MusicRecordNamesTheCatalogueEntry) {
  std::strcpy(e().files.Catalogue.Name[3], "BGM01.ogg");
  e().files.Catalogue.Key[3] = 4;
  Run("MPlay", "2, \"bgm01\", 7, -1, 90, 80");
  const MusicRecord& m = e().sound.Music;
  EXPECT_EQ(m.Key, 4u);
  EXPECT_EQ(m.Kind, KindOgg);
  EXPECT_EQ(m.Channel, 2);
  EXPECT_EQ(m.LoopStart, 7);
  EXPECT_EQ(m.L, 90);
  EXPECT_EQ(m.R, 80);
  // Without an entry the record is all zero.
  Run("MPlay", "2, \"bgm02\", 0, -1, 100, 100");
  EXPECT_EQ(e().sound.Music.Key, 0u);
  EXPECT_EQ(e().sound.Music.Channel, 0);
}

// The file that plays, asked for on another channel, is new music: the old
// channel stops, and MStop or PcmStop -1 then ends the one that plays.
TEST_F(BgmTest, ThePlayingFileOnAnotherChannelMovesThere) {
  for (const char* stop : {"MStop", "PcmStop"}) {
    SCOPED_TRACE(stop);
    Run("MPlay", "2, \"bgm01\", 0, -1, 100, 100");
    ASSERT_TRUE(Player(2).Running());
    Run("MPlay", "5, \"bgm01\", 0, -1, 100, 100");
    EXPECT_FALSE(Player(2).Running());
    EXPECT_TRUE(Player(5).Running());
    EXPECT_EQ(e().sound.BgmParams[KindOgg].Channel, 5);
    Run(stop, "-1");
    EXPECT_FALSE(Player(5).Running());
    EXPECT_EQ(e().sound.BgmName[0], '\0');
  }
  // WAVE music the same way.
  Run("MPlay", "3, \"bgm02\", 0, -1, 100, 100");
  Run("MPlay", "4, \"bgm02\", 0, -1, 100, 100");
  EXPECT_FALSE(Buf(3).Playing);
  EXPECT_TRUE(Buf(4).Playing);
  Run("MStop", "");
  EXPECT_FALSE(Buf(4).Playing);
}

TEST_F(BgmTest, TheMusicFollowsTheBgmLevelAndTheMasterVolume) {
  Put("bgm01.WAV", support::WaveFile(2, 44100, 16, support::Pcm16(Tone(2, 44100))));
  Run("MPlay", "2, \"bgm01\", 0, -1, 100, 80");
  ASSERT_TRUE(Player(2).Running());
  // BGM master 50: the music is set again at once.
  Run("BgmMVol", "50, 50");
  EXPECT_EQ(Buf(2).Volume, 100 * 50 - 10000);
  // Level 3: the stream stops and the WAVE file plays, looping, on the
  // music's own channel at its own volume (no WAVE music ever played, so the
  // WAVE set held channel 0 at volume 0); the kind and the record stay.
  script::RegSet(e(), 500, 3);
  Run("Config", "1, 0, -1, -1, 500");
  EXPECT_FALSE(Player(2).Running());
  EXPECT_STREQ(e().sound.BgmName, "bgm01.WAV");
  EXPECT_EQ(e().sound.BgmKind, KindOgg);
  EXPECT_TRUE(Buf(2).Playing);
  EXPECT_TRUE(Buf(2).Looping);
  EXPECT_EQ(Buf(2).Volume, 100 * 50 - 10000);
  EXPECT_EQ(Buf(2).Pan, 100 * (40 - 50));
  EXPECT_FALSE(Buf(0).Exists);
  // Mode 3 never restarts it.
  script::RegSet(e(), 500, 4);
  Run("Config", "3, 0, -1, -1, 500");
  EXPECT_TRUE(Buf(2).Playing);
  EXPECT_STREQ(e().sound.BgmName, "bgm01.WAV");
  // And MStop ends the restarted music.
  Run("MStop", "");
  EXPECT_FALSE(Buf(2).Playing);
}

TEST_F(BgmTest, SndInitRestartsTheMusicModule) {
  Run("MPlay", "2, \"bgm01\", 0, -1, 100, 100");
  ASSERT_TRUE(Player(2).Running());
  Run("SndInit", "");
  ASSERT_TRUE(e().sound.Ogg);
  EXPECT_FALSE(e().sound.Ogg->Players[2]);
  EXPECT_STREQ(e().sound.BgmName, "bgm01.ogg");  // the records are kept
  Run("MPlay", "2, \"bgm01\", 0, -1, 100, 100");  // the same file: plays on
  Run("MStop", "");
  Run("MPlay", "2, \"bgm01\", 0, -1, 100, 100");
  EXPECT_TRUE(Player(2).Running());
}

}  // namespace
}  // namespace tavo::sound
