// The mix a player hears, read from the WAVE file of --audio-out: small games
// play tones from loose files and the tests measure the level and pitch of
// the output around the frames where the scripts change something.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/audio_out.h"
#include "support/ogg_writer.h"
#include "support/run_engine.h"
#include "support/wave_writer.h"

namespace tavo::test {
namespace {

constexpr uint32_t kTickMs = 16;

// `seconds` of a sine tone at `hz`, mono 16-bit at `rate`, peak `amp`.
std::vector<int16_t> Tone(uint32_t rate, double hz, double seconds, double amp = 16000) {
  std::vector<int16_t> s(static_cast<size_t>(rate * seconds));
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(std::lround(amp * std::sin(2 * M_PI * hz * i / rate)));
  return s;
}

void WriteBytes(const TempDir& game, const std::string& name, const std::vector<uint8_t>& bytes) {
  game.write(name, std::string(bytes.begin(), bytes.end()));
}

void WriteWaveTone(const TempDir& game, const std::string& name, uint32_t rate, double hz, double seconds) {
  WriteBytes(game, name, support::WaveFile(1, rate, 16, support::Pcm16(Tone(rate, hz, seconds))));
}

void WriteOggTone(const TempDir& game, const std::string& name, uint32_t rate, double hz, double seconds) {
  WriteBytes(game, name, support::OggFile(1, rate, Tone(rate, hz, seconds)));
}

// Runs the game headless for `frames` ticks and reads what it played.
AudioOut RunGame(const TempDir& game, int frames, std::string* log = nullptr, const std::string& extra = "") {
  TempDir run;
  const std::string wav = run.file("out.wav");
  RunResult r = RunTavo("--headless --frames " + std::to_string(frames) + " --audio-out " + ShellQuote(wav) + " " +
                            extra + " " + ShellQuote(game.path()),
                        run.path());
  EXPECT_EQ(r.status, 0) << r.output;
  if (log) *log = r.output;
  AudioOut out;
  EXPECT_TRUE(ReadAudioOut(wav, out)) << r.output;
  return out;
}

// The first frame of tick `tick`. The start's input mute runs its 62 logic
// frames within the first tick, so scripts begin with "Wait 70": the lines
// after it run one logic frame per tick from tick 8 on.
size_t TickFrame(const AudioOut& a, int tick) { return a.at(static_cast<uint32_t>(tick) * kTickMs); }
constexpr char kPastTheMute[] = ":start\r\nWait 70\r\n";

TEST(AudioOutEndToEnd, TheMixFollowsPlayVolumesAndStop) {
  TempDir game;
  WriteWaveTone(game, "Sound/SEtone.WAV", 44100, 441, 1.0);
  // Each Wait 30 holds one state for 30 ticks.
  game.write("system.gks", std::string(kPastTheMute) +
                               "Wait 30\r\nPcmPlay 3, \"SEtone\", 0, 0, 100, 100\r\nWait 30\r\nSeMVol 90, 90\r\n"
                               "Wait 30\r\nPcmVol 3, 100, 80\r\nWait 30\r\nPcmStop 3\r\nWait 30\r\nGameEnd\r\n");
  AudioOut a = RunGame(game, 200);
  ASSERT_EQ(a.rate, 44100u);
  const size_t play = a.FirstSound(0, 0);
  ASSERT_GE(play, TickFrame(a, 30));  // silence before the play
  auto state = [&](int n) { return std::pair{play + TickFrame(a, 30 * n + 3), play + TickFrame(a, 30 * n + 27)}; };
  ASSERT_GE(a.frames(), state(3).second);
  // Full level: the tone as written, at its own pitch.
  EXPECT_NEAR(a.Peak(state(0).first, state(0).second, 0), 16000, 16);
  EXPECT_NEAR(a.Hz(state(0).first, state(0).second, 0), 441, 1);
  // The SE master at 90: 10 dB down on both sides.
  EXPECT_NEAR(a.Peak(state(1).first, state(1).second, 0), 5060, 16);
  EXPECT_NEAR(a.Peak(state(1).first, state(1).second, 1), 5060, 16);
  // 100/80 under the master: 90/72, the right side panned 18 dB further down.
  EXPECT_NEAR(a.Peak(state(2).first, state(2).second, 0), 5060, 16);
  EXPECT_NEAR(a.Peak(state(2).first, state(2).second, 1), 637, 16);
  EXPECT_EQ(a.Peak(state(3).first, a.frames(), 0), 0);  // stopped
}

TEST(AudioOutEndToEnd, TheSameRunWritesTheSameFile) {
  TempDir game;
  WriteWaveTone(game, "Sound/tone.WAV", 22050, 300, 0.5);
  game.write("system.gks", std::string(kPastTheMute) + "PcmPlay 3, \"tone\", 0, 0, 100, 60\r\nWait 40\r\n");
  AudioOut a = RunGame(game, 30), b = RunGame(game, 30);
  EXPECT_GE(a.frames(), TickFrame(a, 30));  // every tick of the run
  EXPECT_EQ(a.samples, b.samples);
  EXPECT_GT(a.Peak(0, a.frames(), 0), 0);
}

// Two voiced pages in auto mode with a 100 ms wait: the first voice (1.5 s at
// 441 Hz) is heard to its end before the second page plays its own voice.
TEST(AudioOutEndToEnd, AutoModeWaitsForThePagesVoice) {
  TempDir game;
  WriteWaveTone(game, "Sound/v1.WAV", 44100, 441, 1.5);
  WriteWaveTone(game, "Sound/v2.WAV", 44100, 882, 0.5);
  game.write("system.gks", std::string(kPastTheMute) +
                               "SEKWaitSet 0, 1, 4\r\n@[200]=100;\r\nMsgConfig 1, -1, 200\r\nISkipSet 0x20000, 1\r\n"
                               "IPageStart 10, 0\r\nPcmPlay 4, \"v1\"\r\nIPageEnd 0\r\n"
                               "IPageStart 11, 0\r\nPcmPlay 4, \"v2\"\r\nIPageEnd 0\r\nWait 60\r\nGameEnd\r\n");
  AudioOut a = RunGame(game, 240);
  const size_t start = a.FirstSound(0, 0);
  ASSERT_LT(start, a.frames());
  // Still the first voice just before its end, then the second.
  EXPECT_NEAR(a.Hz(start, start + a.at(1450), 0), 441, 1);
  const size_t second = start + a.at(1500 + 2 * kTickMs);
  EXPECT_NEAR(a.Hz(second, second + a.at(300), 0), 882, 2);
}

// The frame where a sound starts again after at least `gap` quiet frames from
// `from` on (frames() when it does not).
size_t NextSoundAfterGap(const AudioOut& a, size_t from, size_t gap) {
  size_t quiet = 0;
  for (size_t f = from; f < a.frames(); ++f) {
    if (a.samples[2 * f] == 0 && a.samples[2 * f + 1] == 0) {
      ++quiet;
    } else {
      if (quiet >= gap) return f;
      quiet = 0;
    }
  }
  return a.frames();
}

// Music from a loose "Sound\" file is saved with its page; after a stop the
// page is loaded again: the music comes back at the load, and the page's
// first Wait 30 holds it for 30 frames before the page stops it. The page is
// in no index (no IPageInit), so the load restarts it at its own line.
TEST(AudioOutEndToEnd, ALoadRestartsLooseMusicAndThePagesFirstWait) {
  TempDir game;
  WriteWaveTone(game, "Sound/bgm.WAV", 44100, 441, 1.0);
  game.write("system.gks", std::string(kPastTheMute) +
                               "@[300]=@[300]+1;\r\nIFileSet 0, \"bgm.WAV\"\r\nMPlay 8, \"bgm\", 0, -1, 100, 100\r\n"
                               "IPageStart 5, 0\r\nIf2(@[302]==0)\r\nWait 20\r\nISave 1\r\nMStop\r\nWait 20\r\n"
                               "ILoadCall 1, \"system.gks\", \"loaded\"\r\nWait 1\r\nendif\r\n"
                               "Wait 30\r\nMStop\r\n:rest\r\nWait 1\r\nJump rest\r\n"
                               ":loaded\r\n@[302]=1;\r\nReturn\r\n");
  std::string log;
  AudioOut a = RunGame(game, 200, &log);
  const size_t first = a.FirstSound(0, 0);
  ASSERT_LT(first, a.frames()) << log;
  const size_t again = NextSoundAfterGap(a, first, a.at(10 * kTickMs));
  ASSERT_LT(again, a.frames()) << "the music did not come back after the load\n" << log;
  EXPECT_NEAR(a.Hz(again, again + a.at(300), 0), 441, 1);
  // It plays for the 30 frames of the page's first Wait, then stops for good.
  const size_t stop = again + a.at(30 * kTickMs);
  EXPECT_GT(a.Peak(stop - a.at(3 * kTickMs), stop - a.at(kTickMs), 0), 15000);
  EXPECT_EQ(a.Peak(stop + a.at(2 * kTickMs), a.frames(), 0), 0);
  EXPECT_GT(a.frames(), stop + a.at(20 * kTickMs));
}

// The music that plays, asked for again on another channel, moves there:
// one music is heard, and MStop ends it.
TEST(AudioOutEndToEnd, MStopEndsMusicPlayedAgainOnAnotherChannel) {
  TempDir game;
  WriteOggTone(game, "Sound/bgm.ogg", 44100, 441, 2.0);
  game.write("system.gks", std::string(kPastTheMute) +
                               "MPlay 8, \"bgm\", 0, -1, 100, 100\r\nWait 30\r\nMPlay 9, \"bgm\", 0, -1, 100, 100\r\n"
                               "Wait 30\r\nMStop\r\nWait 60\r\nGameEnd\r\n");
  AudioOut a = RunGame(game, 200);
  const size_t start = a.FirstSound(0, 0);
  ASSERT_LT(start, a.frames());
  EXPECT_NEAR(a.Hz(start + a.at(100), start + a.at(400), 0), 441, 2);
  // The stream runs up to eight segments ahead, so give the stop time to be
  // heard: after it nothing plays.
  const size_t stop = start + a.at(60 * kTickMs);
  EXPECT_GT(a.frames(), stop + a.at(40 * kTickMs));
  EXPECT_EQ(a.Peak(stop + a.at(10 * kTickMs), a.frames(), 0), 0);
}

// Music streamed from Ogg goes on as its WAVE file when the BGM level falls
// to 3, on its own channel and at its own volume.
TEST(AudioOutEndToEnd, MusicGoesOnAsWaveAtBgmLevelThree) {
  TempDir game;
  WriteOggTone(game, "Sound/bgm.ogg", 44100, 441, 2.0);
  WriteWaveTone(game, "Sound/bgm.WAV", 44100, 882, 1.0);
  game.write("system.gks", std::string(kPastTheMute) +
                               "MPlay 8, \"bgm\", 0, -1, 100, 100\r\nWait 30\r\n@[500]=3;\r\n"
                               "Config 1, 0, -1, -1, 500\r\nWait 60\r\nGameEnd\r\n");
  AudioOut a = RunGame(game, 200);
  const size_t start = a.FirstSound(0, 0);
  ASSERT_LT(start, a.frames());
  EXPECT_NEAR(a.Hz(start + a.at(100), start + a.at(400), 0), 441, 2);
  const size_t change = start + a.at(30 * kTickMs);
  ASSERT_GT(a.frames(), change + a.at(50 * kTickMs));
  EXPECT_NEAR(a.Hz(change + a.at(5 * kTickMs), change + a.at(50 * kTickMs), 0), 882, 2);
  EXPECT_NEAR(a.Peak(change + a.at(5 * kTickMs), change + a.at(50 * kTickMs), 0), 16000, 100);
}

// Ogg files of a rate the sound layer has no code for play at their own
// pitch, streamed as music and decoded whole as a sound effect, and the
// music's loop is heard without a gap.
TEST(AudioOutEndToEnd, OggOfOtherRatesPlaysAtItsOwnPitch) {
  TempDir game;
  WriteOggTone(game, "Sound/bgm.ogg", 48000, 1000, 1.0);
  WriteOggTone(game, "Sound/SEhigh.ogg", 48000, 1500, 1.0);
  WriteOggTone(game, "Sound/SElow.ogg", 8000, 500, 1.0);
  game.write("system.gks", std::string(kPastTheMute) +
                               "MPlay 8, \"bgm\", 0, -1, 100, 100\r\nWait 100\r\nMStop\r\nWait 40\r\n"
                               "PcmPlay 3, \"SEhigh\"\r\nWait 70\r\nPcmPlay 3, \"SElow\"\r\nWait 70\r\nGameEnd\r\n");
  AudioOut a = RunGame(game, 320);
  const size_t music = a.FirstSound(0, 0);
  ASSERT_LT(music, a.frames());
  EXPECT_NEAR(a.Hz(music + a.at(50), music + a.at(900), 0), 1000, 3);
  // Past the loop point at one second: on at the same pitch, without a gap.
  EXPECT_NEAR(a.Hz(music + a.at(1050), music + a.at(1500), 0), 1000, 3);
  EXPECT_LT(a.LongestQuiet(music + a.at(50), music + a.at(1500), 300), 10u);
  const size_t se = NextSoundAfterGap(a, music, a.at(20 * kTickMs));
  ASSERT_LT(se, a.frames());
  EXPECT_NEAR(a.Hz(se + a.at(50), se + a.at(900), 0), 1500, 4);
  const size_t low = se + a.at(70 * kTickMs);
  EXPECT_NEAR(a.Hz(low + a.at(50), low + a.at(900), 0), 500, 2);
}

}  // namespace
}  // namespace tavo::test
