#include "sound/pcm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "sound/ogg_decode.h"
#include "platform/vorbis.h"
#include "sound/sound_fixture.h"
#include "support/ogg_writer.h"
#include "support/wave_writer.h"

namespace tavo::sound {
namespace {

using support::Pcm16;
using support::WaveFile;

// A 440 Hz tone of `frames` frames.
std::vector<int16_t> Tone(int channels, int frames) {
  std::vector<int16_t> s;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) s.push_back(static_cast<int16_t>(8000 * std::sin(i * 0.0627)));
  return s;
}

class PcmTest : public test::SoundTest {
 protected:
  std::vector<uint8_t> Wave(int frames = 4410) { return WaveFile(1, 44100, 16, Pcm16(Tone(1, frames))); }
  const char* Name(int ch) { return e().sound.PcmChannelNames[ch]; }
  uint32_t Kind(int ch) { return e().sound.PcmChannelKind[ch]; }
};

TEST_F(PcmTest, OggSoundsAreDecodedWholeAndPlayAsWave) {
  std::vector<uint8_t> ogg = support::OggFile(2, 22050, Tone(2, 3000));
  ASSERT_FALSE(ogg.empty());
  Put("SEclick.ogg", ogg);
  Run("PcmPlay", "3, \"SEclick\", -1, 0, 100, 100");
  EXPECT_EQ(Kind(3), KindWAV);
  EXPECT_STREQ(Name(3), "SEclick.ogg");
  const DslChannel& c = e().sound.DslChannels[3];
  EXPECT_EQ(c.DataBytes, 3000u * 4);
  EXPECT_EQ(c.RateCode, Rate22050);
  EXPECT_EQ(c.ChannelsMinus1, 1);
  EXPECT_TRUE(Buf(3).Playing);
  EXPECT_FALSE(Buf(3).Looping);
  const PcmParams& p = e().sound.PcmChannelParams[3][KindWAV];
  EXPECT_EQ(p.Channel, 3);
  EXPECT_EQ(p.Loop, -1);
  EXPECT_EQ(p.L, 100);
  // The decoded tone is there (lossy, but far from silence).
  int peak = 0;
  for (size_t i = 0; i + 1 < Buf(3).Data.size(); i += 2)
    peak = std::max(peak, std::abs(static_cast<int16_t>(Buf(3).Data[i] | (Buf(3).Data[i + 1] << 8))));
  EXPECT_GT(peak, 4000);
}

// A rate the layer has no code for is converted to 44.1 kHz as it is decoded.
TEST_F(PcmTest, OggOfAnotherRateIsDecodedAtTheMixerRate) {
  for (long rate : {48000L, 8000L}) {
    SCOPED_TRACE(rate);
    Put("SEhigh.ogg", support::OggFile(2, rate, Tone(2, static_cast<int>(rate / 10))));
    EXPECT_EQ(PcmPlayFile(e(), "SEhigh", 4, -1, 0, 100, 100), KindWAV);
    EXPECT_STREQ(Name(4), "SEhigh.ogg");
    const DslChannel& c = e().sound.DslChannels[4];
    EXPECT_EQ(c.RateCode, Rate44100);
    EXPECT_EQ(Buf(4).Rate, 44100u);
    EXPECT_EQ(c.DataBytes, 4410u * 4);  // a tenth of a second
    EXPECT_TRUE(Buf(4).Playing);
    // The tone is there to its end (lossy, but far from silence).
    int peak = 0;
    for (size_t i = Buf(4).Data.size() - 400; i + 1 < Buf(4).Data.size() - 200; i += 2)
      peak = std::max(peak, std::abs(static_cast<int16_t>(Buf(4).Data[i] | (Buf(4).Data[i + 1] << 8))));
    EXPECT_GT(peak, 4000);
  }
}

TEST_F(PcmTest, OggThatCannotBeDecodedFallsBackToWave) {
  std::vector<uint8_t> ogg = support::OggFile(1, 44100, Tone(1, 2000));
  ASSERT_FALSE(ogg.empty());
  Put("SEbad.ogg", std::vector<uint8_t>(ogg.begin(), ogg.begin() + 40));  // a cut stream
  Put("SEbad.WAV", Wave());
  EXPECT_EQ(PcmPlayFile(e(), "SEbad", 4, -1, 0, 100, 100), KindWAV);
  EXPECT_STREQ(Name(4), "SEbad.WAV");
  EXPECT_EQ(OggDecodeImage(e(), 4, ogg.data(), 10), 0);  // a cut stream
  const uint8_t junk[] = "not an ogg file at all";
  EXPECT_EQ(OggDecodeImage(e(), 4, junk, sizeof junk), 0);
}

// An Ogg file with one field of a page rewritten and that page's CRC brought
// up to date: `page` counts from 0, or -1 for the last page.
std::vector<uint8_t> PatchPage(std::vector<uint8_t> ogg, int page, size_t offset, const void* bytes, size_t n) {
  size_t at = 0, start = 0;
  for (int k = 0; at + 27 <= ogg.size() && std::memcmp(&ogg[at], "OggS", 4) == 0; ++k) {
    start = at;
    size_t body = 0;
    for (size_t i = 0; i < ogg[at + 26]; ++i) body += ogg[at + 27 + i];
    const size_t end = at + 27 + ogg[at + 26] + body;
    if (k == page) break;
    at = end;
  }
  size_t len = 27 + ogg[start + 26];
  for (size_t i = 0; i < ogg[start + 26]; ++i) len += ogg[start + 27 + i];
  std::memcpy(&ogg[start + offset], bytes, n);
  std::memset(&ogg[start + 22], 0, 4);
  uint32_t crc = 0;
  for (size_t i = 0; i < len; ++i) {
    crc ^= static_cast<uint32_t>(ogg[start + i]) << 24;
    for (int b = 0; b < 8; ++b) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  for (int b = 0; b < 4; ++b) ogg[start + 22 + b] = static_cast<uint8_t>(crc >> (8 * b));
  return ogg;
}

// A damaged or hostile stream whose last page claims far more sound than it
// holds gets a buffer of what it decodes, at its own rate and converted; a
// rate no layer buffer takes is refused rather than converted.
TEST_F(PcmTest, OggBufferHoldsWhatTheStreamDecodesNotWhatItClaims) {
  const int64_t claim = 50'000'000;  // frames: 100 MB and more of buffer
  for (long rate : {44100L, 48000L}) {
    SCOPED_TRACE(rate);
    const std::vector<uint8_t> ogg =
        PatchPage(support::OggFile(1, rate, Tone(1, static_cast<int>(4 * rate))), -1, 6, &claim, 8);
    ASSERT_EQ(OggDecodeImage(e(), 4, ogg.data(), static_cast<uint32_t>(ogg.size())), 1);
    // Four seconds, and what the last block holds past them (the claimed end
    // no longer cuts it), not the claim.
    EXPECT_GE(e().sound.DslChannels[4].DataBytes, 4 * 44100u * 2 - 64);
    EXPECT_LT(e().sound.DslChannels[4].DataBytes, 4 * 44100u * 2 + 8192);
    EXPECT_EQ(Buf(4).Data.size(), e().sound.DslChannels[4].DataBytes);
  }
  const uint32_t slow = 500;  // Hz, in the identification header
  const std::vector<uint8_t> ogg = PatchPage(support::OggFile(1, 8000, Tone(1, 800)), 0, 40, &slow, 4);
  EXPECT_EQ(OggDecodeImage(e(), 5, ogg.data(), static_cast<uint32_t>(ogg.size())), 0);
  EXPECT_FALSE(Buf(5).Exists);
}

TEST_F(PcmTest, OggDecodingKeepsInsideTheChannelFormat) {
  // More channels than a layer channel can say are refused.
  std::vector<uint8_t> three = support::OggFile(3, 44100, Tone(3, 2000));
  ASSERT_FALSE(three.empty());
  EXPECT_EQ(OggDecodeImage(e(), 4, three.data(), static_cast<uint32_t>(three.size())), 0);
  EXPECT_FALSE(Buf(4).Exists);
  // The memory source never moves before its start or wraps.
  const uint8_t bytes[8] = {};
  platform::MemSource src{bytes, 8, 4};
  EXPECT_EQ(platform::MemSourceSeek(src, -5, SEEK_CUR), -1);
  EXPECT_EQ(platform::MemSourceSeek(src, int64_t{1} << 40, SEEK_SET), -1);
  EXPECT_EQ(platform::MemSourceTell(src), 4);
  EXPECT_EQ(platform::MemSourceSeek(src, -2, SEEK_END), 0);
  uint8_t out[8];
  EXPECT_EQ(platform::MemSourceRead(src, out, 1, 8), 2u);
  EXPECT_EQ(platform::MemSourceRead(src, out, 1, 8), 0u);
}

TEST_F(PcmTest, TheExitWaitEndsWithTheSoundOrItsBound) {
  Put("bye.WAV", Wave(4410));  // 100 ms
  PcmPlayFile(e(), "bye", 7, -1, 0, 100, 100);
  const uint32_t t0 = e().sys.Ticks();
  SoundWaitChannel(e(), 7, 5000);
  EXPECT_FALSE(Buf(7).Playing);
  EXPECT_LE(e().sys.Ticks() - t0, 112u);
  PcmPlayFile(e(), "bye", 7, 0, 0, 100, 100);  // looping: only the bound ends the wait
  const uint32_t t1 = e().sys.Ticks();
  SoundWaitChannel(e(), 7, 480);
  EXPECT_TRUE(Buf(7).Playing);
  EXPECT_EQ(e().sys.Ticks() - t1, 480u);
}

TEST_F(PcmTest, SearchFollowsTheFormatLevel) {
  Put("SEclick.ogg", support::OggFile(1, 44100, Tone(1, 1000)));
  Put("Sound/SEclick.WAV", Wave());
  // Level 3: the Ogg file is not tried, the WAVE under "Sound\" is.
  e().sound.Config.SeLevel = 3;
  EXPECT_EQ(PcmPlayFile(e(), "SEclick", 3, -1, 0, 100, 100), KindWAV);
  EXPECT_STREQ(Name(3), "Sound\\SEclick.WAV");
  // Level 0: found, nothing stopped or played, the found kind recorded.
  e().sound.Config.SeLevel = 0;
  EXPECT_EQ(PcmPlayFile(e(), "SEclick", 5, -1, 0, 100, 100), KindOgg);
  EXPECT_STREQ(Name(5), "SEclick.ogg");
  EXPECT_FALSE(Buf(5).Exists);
  // The level of a sound that is no SE is the pcm level.
  e().sound.Config.SeLevel = 4;
  e().sound.Config.PcmLevel = 2;
  Put("voice1.WAV", Wave());
  EXPECT_EQ(PcmPlayFile(e(), "voice1", 6, -1, 0, 100, 100), 0u);
  EXPECT_EQ(Kind(6), 0u);
}

TEST_F(PcmTest, OtherExtensionsAndMissingFilesChangeNothing) {
  Put("voice.mp3", Wave());
  Put("SEa.WAV", Wave());
  ASSERT_EQ(PcmPlayFile(e(), "SEa", 2, -1, 0, 100, 100), KindWAV);
  EXPECT_EQ(PcmPlayFile(e(), "voice.mp3", 2, -1, 0, 100, 100), 0u);
  EXPECT_EQ(PcmPlayFile(e(), "nothing", 2, -1, 0, 100, 100), 0u);
  EXPECT_STREQ(Name(2), "SEa.WAV");
  EXPECT_TRUE(Buf(2).Playing);
  EXPECT_EQ(PcmPlayFile(e(), "SEa", 32, -1, 0, 100, 100), 0u);
  EXPECT_EQ(PcmPlayFile(e(), "SEa", -1, -1, 0, 100, 100), 0u);
}

TEST_F(PcmTest, MidiAndBrokenWaveEndAsKindNoneWithoutExtension) {
  Put("tune.MID", {1, 2, 3});
  Put("broken.WAV", {'R', 'I', 'F', 'F'});
  EXPECT_EQ(PcmPlayFile(e(), "tune", 1, -1, 0, 100, 100), 0u);
  EXPECT_STREQ(Name(1), "tune");
  EXPECT_EQ(PcmPlayFile(e(), "broken", 1, -1, 0, 100, 100), 0u);
  EXPECT_STREQ(Name(1), "broken");
  EXPECT_EQ(Kind(1), 0u);
}

TEST_F(PcmTest, VolumesAreScaledByTheMasterOfTheirClass) {
  Put("SEhit.WAV", Wave());
  Put("talk.WAV", Wave());
  Run("SeMVol", "50, 50");
  Run("PcmPlay", "3, \"SEhit\", 0, 0, 100, 60");
  EXPECT_EQ(Buf(3).Volume, -5000);  // max(50, 30)
  EXPECT_EQ(Buf(3).Pan, -2000);     // 30 - 50
  EXPECT_TRUE(Buf(3).Looping);
  // Relative to the stored 100/60: 50/30 before the master, 25/15 after.
  Run("PcmVol", "3, 50, 50, 1");
  EXPECT_EQ(Buf(3).Volume, -7500);
  EXPECT_EQ(Buf(3).Pan, -1000);
  EXPECT_EQ(e().sound.PcmChannelParams[3][KindWAV].R, 60);
  Run("PcmVol", "3, 50, 50, 0x80000001");
  EXPECT_EQ(e().sound.PcmChannelParams[3][KindWAV].L, 50);
  EXPECT_EQ(e().sound.PcmChannelParams[3][KindWAV].R, 30);
  // A voice follows the voice master only.
  Run("PcmPlay", "4, \"talk\"");
  EXPECT_EQ(Buf(4).Volume, 0);
  Run("VoiceMVol", "20, 40");
  EXPECT_EQ(Buf(4).Volume, -6000);
  EXPECT_EQ(Buf(4).Pan, 2000);
  EXPECT_EQ(Buf(3).Volume, -7500);
  // A new SE master reapplies the stored volumes (50/30) of SE channels.
  Run("SeMVol", "100, 100");
  EXPECT_EQ(Buf(3).Volume, -5000);
  EXPECT_EQ(Buf(3).Pan, -2000);
}

TEST_F(PcmTest, CfgCtrlStepsSetTheMasterVolumes) {
  Run("CfgCtrl", "0xFF00, 33, 50");
  EXPECT_EQ(script::RegGet(e(), 2), 50);
  EXPECT_EQ(e().sound.Config.SeMasterL, 90);
  Run("CfgCtrl", "0xFF00, 34, 0");
  EXPECT_EQ(e().sound.Config.VoiceMasterR, 0);
  Run("CfgCtrl", "0xFF00, 32, 100");
  EXPECT_EQ(e().sound.Config.BgmMasterL, 100);
}

TEST_F(PcmTest, LoadThenPlayLoadedReplaysTheChannel) {
  Put("SEcmove.WAV", Wave(441));
  EXPECT_EQ(PcmLoadFile(e(), "SEcmove", 31), KindWAV);
  EXPECT_FALSE(Buf(31).Playing);
  EXPECT_EQ(e().sound.PcmChannelParams[31][KindWAV].Channel, 31);
  EXPECT_EQ(e().sound.PcmChannelParams[31][KindWAV].L, 0);  // only the channel is recorded
  Run("PcmLPlay", "31, \"SEcmove\"");
  EXPECT_TRUE(Buf(31).Playing);
  Play(20);
  EXPECT_FALSE(Buf(31).Playing);
  Run("PcmLPlay", "31, \"SEcmove\"");  // again from the start
  EXPECT_TRUE(Buf(31).Playing);
  EXPECT_EQ(DSLgetPos(e(), 31), 0);
}

TEST_F(PcmTest, StopAndPositionCommands) {
  Put("SEa.WAV", Wave());
  Run("PcmPlay", "0, \"SEa\"");
  Run("PcmPlay", "1, \"SEa\"");
  Run("PcmPlay", "2, \"SEa\"");
  Play(50);
  Run("PcmGetPos", "1, 400");
  EXPECT_EQ(script::RegGet(e(), 400), 2205);
  Run("PcmStop", "1");
  EXPECT_EQ(Kind(1), 0u);
  EXPECT_FALSE(Buf(1).Playing);
  EXPECT_TRUE(Buf(1).Exists);  // stopped, the buffer kept
  Run("PcmGetPos", "1, 400");
  EXPECT_EQ(script::RegGet(e(), 400), -1);
  Run("PcmStop", "");  // omitted: nothing
  EXPECT_TRUE(Buf(2).Playing);
  Run("PcmStop", "-1");
  EXPECT_FALSE(Buf(2).Playing);
  EXPECT_FALSE(Buf(0).Playing);  // channel 0 is no music channel while no music is current
  EXPECT_STREQ(Name(2), "");
  EXPECT_EQ(e().sound.PcmChannelParams[2][KindWAV].Channel, 0);
}

TEST_F(PcmTest, ConfigReadsLevelsAndRestartsTheRememberedSe) {
  Run("Config", "0, 0, 500, 501, 502");
  EXPECT_EQ(script::RegGet(e(), 500), 4);
  EXPECT_EQ(script::RegGet(e(), 501), 4);
  EXPECT_EQ(script::RegGet(e(), 502), 4);

  Put("SEloop.ogg", support::OggFile(1, 44100, Tone(1, 4410)));
  Put("SEloop.WAV", Wave());
  const char name[] = "SEloop.ogg";
  script::RegStrPut(e(), script::RegLoopSeName, 4, name, sizeof name - 1);
  for (int32_t r : {1854, 1855, 1856, 1857, 1858}) script::RegSet(e(), r, r == 1854 ? 6 : r == 1855 ? 0 : 100);
  PcmPlayFile(e(), "SEloop.ogg", 6, 0, 0, 100, 100);
  ASSERT_TRUE(Buf(6).Playing);

  // Unchanged levels with mode 2 still restart it.
  Play(30);
  script::RegSet(e(), 501, 4);
  Run("Config", "2, 0, -1, 501, -1");
  EXPECT_EQ(DSLgetPos(e(), 6), 0);
  // SE level 3 with the name kept without extension: the WAVE file plays instead.
  script::RegStrPut(e(), script::RegLoopSeName, 4, "SEloop", 6);
  script::RegSet(e(), 501, 3);
  Run("Config", "1, 0, -1, 501, -1");
  EXPECT_EQ(e().sound.Config.SeLevel, 3);
  EXPECT_STREQ(Name(6), "SEloop.WAV");
  EXPECT_TRUE(Buf(6).Playing);
  EXPECT_EQ(e().sound.Config.PcmLevel, 4);  // left out
  // SE level 0 silences the remembered SE, also one decoded from Ogg.
  script::RegStrPut(e(), script::RegLoopSeName, 4, name, sizeof name - 1);
  e().sound.Config.SeLevel = 4;
  PcmPlayFile(e(), "SEloop.ogg", 6, 0, 0, 100, 100);
  ASSERT_TRUE(Buf(6).Playing);
  script::RegSet(e(), 501, 0);
  Run("Config", "1, 0, -1, 501, 9999");
  EXPECT_FALSE(Buf(6).Playing);
}

// A level change treats the remembered SE the same whether its name was kept
// with an extension or without: the channel stops, and the new level's search
// picks the file.
TEST_F(PcmTest, ALevelChangeRestartsTheRememberedSeWhicheverNameWasKept) {
  Put("SEloop.ogg", support::OggFile(1, 44100, Tone(1, 4410)));
  Put("SEloop.WAV", Wave());
  struct Case {
    const char* remembered;
    int level;
    bool plays;
    const char* played;
  } cases[] = {
      {"SEloop", 0, false, ""},
      {"SEloop.WAV", 0, false, ""},
      {"SEloop.ogg", 3, true, "SEloop.WAV"},
      {"SEloop", 3, true, "SEloop.WAV"},
      {"SEloop.WAV", 4, true, "SEloop.ogg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remembered + std::string(" at level ") + std::to_string(c.level));
    e().sound.Config.SeLevel = 4;
    PcmPlayFile(e(), "SEloop", 6, 0, 0, 100, 100);
    ASSERT_TRUE(Buf(6).Playing);
    script::RegStrPut(e(), script::RegLoopSeName, 4, c.remembered, std::strlen(c.remembered));
    for (int32_t r : {1854, 1855, 1856, 1857, 1858}) script::RegSet(e(), r, r == 1854 ? 6 : r == 1855 ? 0 : 100);
    script::RegSet(e(), 501, c.level);
    Run("Config", "1, 0, -1, 501, -1");
    EXPECT_EQ(Buf(6).Playing, c.plays);
    if (c.plays) {
      EXPECT_STREQ(Name(6), c.played);
    }
  }
  // A load plays it again by the same rule.
  PcmStopChannel(e(), 6);
  script::RegStrPut(e(), script::RegLoopSeName, 4, "SEloop.ogg", 10);
  e().sound.Config.SeLevel = 3;
  EXPECT_EQ(PlayRememberedSe(e()), KindWAV);
  EXPECT_STREQ(Name(6), "SEloop.WAV");
  EXPECT_TRUE(Buf(6).Playing);
}

TEST_F(PcmTest, SeRuleLooksAtTheFilePart) {
  EXPECT_TRUE(IsSeName("SEok"));
  EXPECT_TRUE(IsSeName("sound\\se_hit.wav"));
  EXPECT_TRUE(IsSeName("C:Sefoo"));
  EXPECT_FALSE(IsSeName("SE\\voice"));
  EXPECT_FALSE(IsSeName("xse"));
  EXPECT_FALSE(IsSeName(""));
}

TEST_F(PcmTest, SoundInitRestartsTheLayerAndKeepsTheRecords) {
  Put("SEa.WAV", Wave());
  Run("PcmPlay", "1, \"SEa\"");
  Run("SndInit", "");
  EXPECT_EQ(e().core.DslReady, 1u);
  EXPECT_FALSE(Buf(1).Exists);
  EXPECT_STREQ(Name(1), "SEa.WAV");
}

}  // namespace
}  // namespace tavo::sound
