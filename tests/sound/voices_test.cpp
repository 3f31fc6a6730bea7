/*
 * Exercises the system-voice table and the SysVoice and VoiceInit script commands on the headless
 * audio clock. Tests write a small wave file, register it in a table entry with SysVoiceSet or the
 * script command, then play it by id and variant. Results come back as a return value, a script
 * register, or state in the engine's sound and text parts. Variant 0 of the table is not playable:
 * its Last field remembers what was played, which later repeat requests rely on.
 */
#include "sound/voices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "saves/pages.h"
#include "sound/pcm.h"
#include "sound/sound_fixture.h"
#include "support/wave_writer.h"

namespace tavo::sound {
namespace {

class VoiceTest : public test::SoundTest {
 protected:
  // The fixed seed is what makes the exact draw sequence in the first test repeatable.
  VoiceTest() { e().script.RandomState = 12345; }
  // A short 22050 Hz mono voice file (half a second).
  void PutVoice(const std::string& name) {
    // 11025 samples at 22050 Hz last 500 ms, so a Play(1000) is certain to run past the end.
    Put(name, support::WaveFile(1, 22050, 16, support::Pcm16(std::vector<int16_t>(11025, 3000))));
  }
  SysVoiceEntry& At(int id, int variant) { return e().sound.SysVoiceTable[id][variant]; }
  int32_t Reg(int n) { return script::RegGet(e(), n); }
};

// Only variants 1, 2 and 3 are eligible, with weights 1 + 1 + 2 = 4. Over 2000 draws variant 3
// should get about 2000 * 2 / 4 = 1000 and the others about 500 each.
TEST_F(VoiceTest, TheWeightedChoiceFollowsTheWeightsAndSkipsIneligibleEntries) {
  for (const char* n : {"v1.WAV", "v2.WAV", "v3.WAV", "v4.WAV", "v5.WAV"}) PutVoice(n);
  SysVoiceSet(e(), 9, 1, 1, 1, "v1.WAV");
  SysVoiceSet(e(), 9, 2, 1, 1, "v2.WAV");
  SysVoiceSet(e(), 9, 3, 2, 1, "v3.WAV");
  SysVoiceSet(e(), 9, 4, 100, 0, "v4.WAV");  // flag bit 0 clear
  SysVoiceSet(e(), 9, 5, 0, 1, "v5.WAV");    // no weight
  SysVoiceSet(e(), 9, 6, 100, 1, "");        // no file
  // The first draws of a known generator state.
  std::vector<int32_t> first;
  // This must come before the long counting loop, because the expected list holds only from the
  // seeded state.
  for (int i = 0; i < 12; ++i) first.push_back(SysVoicePlay(e(), 3, 9, SysVoiceByWeight));
  EXPECT_EQ(first, (std::vector<int32_t>{1, 3, 3, 2, 3, 3, 1, 1, 3, 1, 3, 3}));
  int counts[16] = {};
  for (int i = 0; i < 2000; ++i) ++counts[SysVoicePlay(e(), 3, 9, SysVoiceByWeight)];
  // Index 0 counts calls that played nothing, so a zero here also shows that each draw found a
  // voice.
  EXPECT_EQ(counts[0] + counts[4] + counts[5] + counts[6], 0);
  EXPECT_NEAR(counts[3], 1000, 100);
  EXPECT_NEAR(counts[1], 500, 80);
  EXPECT_NEAR(counts[2], 500, 80);
}

// Three weights of INT32_MAX add up to about 6.4 billion, more than 32 bits hold. Being equal,
// they should still share 300 draws at about 100 each.
TEST_F(VoiceTest, HugeWeightsDoNotOverflowTheSum) {
  PutVoice("a.WAV");
  PutVoice("b.WAV");
  PutVoice("c.WAV");
  SysVoiceSet(e(), 1, 1, INT32_MAX, 1, "a.WAV");
  SysVoiceSet(e(), 1, 2, INT32_MAX, 1, "b.WAV");
  SysVoiceSet(e(), 1, 3, INT32_MAX, 1, "c.WAV");
  int counts[16] = {};
  for (int i = 0; i < 300; ++i) ++counts[SysVoicePlay(e(), 3, 1, SysVoiceByWeight)];
  EXPECT_EQ(counts[0], 0);
  for (int s = 1; s <= 3; ++s) EXPECT_NEAR(counts[s], 100, 40) << s;
}

TEST_F(VoiceTest, RepeatsTakeTheIdsOrTheOverallLastVariant) {
  PutVoice("five2.WAV");
  PutVoice("seven2.WAV");
  SysVoiceSet(e(), 5, 2, 1, 1, "five2.WAV");
  SysVoiceSet(e(), 7, 2, 1, 1, "seven2.WAV");
  EXPECT_EQ(SysVoicePlay(e(), 3, 5, SysVoiceRepeatId), 0);  // never played
  EXPECT_EQ(SysVoicePlay(e(), 3, 5, 2), 2);
  // The played variant is remembered twice: under its own id, and under id 0 for the overall last.
  EXPECT_EQ(At(5, 0).Last, 2);
  EXPECT_EQ(At(0, 0).Last, 2);
  EXPECT_EQ(SysVoicePlay(e(), 3, 7, SysVoiceRepeatId), 0);
  // The overall memory supplies only the variant, here 2 from id 5; the id is still the requested
  // 7, so seven2.WAV plays. That play also gives id 7 its own memory, which the last check reads.
  EXPECT_EQ(SysVoicePlay(e(), 4, 7, SysVoiceRepeatAny), 2);
  EXPECT_STREQ(e().sound.PcmChannelNames[4], "seven2.WAV");
  EXPECT_EQ(SysVoicePlay(e(), 3, 7, SysVoiceRepeatId), 2);
}

TEST_F(VoiceTest, IdsVariantsAndChannelsOutOfRangeDoNothing) {
  PutVoice("v.WAV");
  // The pairs lie just outside the accepted ids 1 to 255 and variants 1 to 15, plus some negative
  // values.
  for (auto [id, variant] : std::vector<std::pair<int, int>>{{0, 1}, {256, 1}, {-1, 1}, {1, 0}, {1, 16}, {1, -4}}) {
    SysVoiceSet(e(), id, variant, 1, 1, "v.WAV");
    EXPECT_EQ(SysVoicePlay(e(), 3, id, variant), 0) << id << "," << variant;
  }
  // The whole table is scanned because a badly bounded write could land in another entry than the
  // one asked for.
  for (const auto& row : e().sound.SysVoiceTable)
    for (const SysVoiceEntry& v : row) EXPECT_EQ(v.Name[0], '\0');
  SysVoiceSet(e(), 255, 15, 1, 1, "v.WAV");
  EXPECT_EQ(SysVoicePlay(e(), 3, 255, 15), 15);
  // From scripts: a channel outside 0-31 neither plays nor answers; a
  // register number outside the register file is not written.
  script::RegSet(e(), 100, 77);
  // The arguments after 16 are channel, id, variant and result register. The 77 stored beforehand
  // tells an untouched register from one that received 0.
  for (const char* args : {"16, 32, 255, 15, 100", "16, -1, 255, 15, 100"}) {
    Run("SysVoice", args);
    EXPECT_EQ(Reg(100), 77) << args;
  }
  Run("SysVoice", "16, 31, 255, 15, 999999");
  Run("SysVoice", "16, 31, 255, 15, -5");
  Run("SysVoice", "17, 999999");
  Run("SysVoice", "99, 1, 2, 3");
  Run("SysVoice", "16, 31, 255, 15, 100");
  EXPECT_EQ(Reg(100), 15);
  // A name longer than the table's field is cut, never overrun.
  Run("SysVoice", "1, 3, 1, 1, 1, \"" + std::string(400, 'x') + "\"");
  // 259 characters read back from 400 means that the terminator still fits behind the cut name.
  EXPECT_EQ(std::string(At(3, 1).Name), std::string(259, 'x'));
  // Subcommand 0 empties the entries and also resets the remembered last variants.
  Run("SysVoice", "0");
  EXPECT_EQ(At(255, 15).Name[0], '\0');
  EXPECT_EQ(At(0, 0).Last, 0);
}

TEST_F(VoiceTest, AMissingVoiceFileIsReportedWithoutABoxAndChangesNothing) {
  PutVoice("there.WAV");
  Run("SysVoice", "1, 4, 1, 1, 1, \"there\"");
  Run("SysVoice", "1, 4, 2, 1, 1, \"missing\"");
  Run("SysVoice", "16, 7, 4, 1, 100");
  EXPECT_EQ(Reg(100), 1);
  testing::internal::CaptureStderr();
  Run("SysVoice", "16, 7, 4, 2, 100");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("[message box]"), std::string::npos) << err;
  // A failed play does write 0 to the register, unlike a channel out of range, which leaves it
  // alone.
  EXPECT_EQ(Reg(100), 0);
  EXPECT_EQ(At(4, 0).Last, 1);
  EXPECT_EQ(At(0, 0).Last, 1);
  EXPECT_EQ(At(4, 2).Last, 0);
}

TEST_F(VoiceTest, PlayingTestsWatchTheirChannels) {
  PutVoice("v.WAV");
  SysVoiceSet(e(), 1, 1, 1, 1, "v.WAV");
  Run("SysVoice", "17, 100");
  EXPECT_EQ(Reg(100), 0);
  EXPECT_EQ(SysVoicePlay(e(), kSysVoiceChannel, 1, 1), 1);
  Run("SysVoice", "17, 100");
  EXPECT_EQ(Reg(100), 1);
  // The voice slots: only while the page's read state waits for voices.
  e().text.SEKWait.Channels[2] = kSysVoiceChannel;
  e().saves.PageRead = 0;
  // With PageRead 0 the waiting bit is 1, and with PageRead 1 it is 2; the other bit alone makes a
  // sounding voice count as silent.
  e().text.SEKWait.Bits = 2;
  EXPECT_EQ(VoicePlaying(e(), -1), 0);
  e().text.SEKWait.Bits = 1;
  // Slot -1 asks about all the voice slots together, while 2 asks about that slot alone.
  EXPECT_EQ(VoicePlaying(e(), -1), 1);
  EXPECT_EQ(VoicePlaying(e(), 2), 1);
  EXPECT_EQ(VoicePlaying(e(), 1), 0);  // its channel is -1
  EXPECT_EQ(VoicePlaying(e(), 4), 0);
  EXPECT_EQ(VoicePlaying(e(), -2), 0);
  e().saves.PageRead = 1;
  EXPECT_EQ(VoicePlaying(e(), -1), 0);
  e().text.SEKWait.Bits = 2;
  EXPECT_EQ(VoicePlaying(e(), -1), 1);
  Play(1000);
  EXPECT_EQ(VoicePlaying(e(), -1), 0);
  EXPECT_EQ(SysVoicePlaying(e(), 0), 0);
}

TEST_F(VoiceTest, SystemVoicesPlayUnderTheVoiceMasterVolume) {
  PutVoice("v.WAV");
  PcmPlayFile(e(), "v.WAV", 2, -1, -1, 50, 50);
  const int32_t half = Buf(2).Volume;
  VoiceMasterVolume(e(), 50, 50);
  SysVoiceSet(e(), 1, 1, 1, 1, "v.WAV");
  EXPECT_EQ(SysVoicePlay(e(), 3, 1, 1), 1);
  EXPECT_EQ(Buf(3).Volume, half);
  // A negative volume shows that both plays were attenuated, so the equality above is not just two
  // zeros.
  EXPECT_LT(half, 0);
}

TEST_F(VoiceTest, InReplayTheCommandsChangeNothing) {
  PutVoice("v.WAV");
  sprite::Obj* main = UseScript("");
  e().core.SysState |= core::SysReplay;
  e().saves.ReplayContext = main;
  Run("SysVoice", "1, 1, 1, 1, 1, \"v.WAV\"");
  EXPECT_EQ(At(1, 1).Name[0], '\0');
  // The direct call fills the entry that the command refused to fill, so the next command fails
  // because of replay and not because the entry is empty.
  SysVoiceSet(e(), 1, 1, 1, 1, "v.WAV");
  script::RegSet(e(), 100, 77);
  Run("SysVoice", "16, 7, 1, 1, 100");
  EXPECT_EQ(Reg(100), 77);
  EXPECT_EQ(SysVoicePlaying(e(), 0), 0);
  Run("VoiceInit", "\"a\", \"b\", 300, 301, 302, 303");
  EXPECT_EQ(e().text.VoiceSlotCells[0], 0);
}

TEST_F(VoiceTest, VoiceInitSetsTheSlotCells) {
  Run("VoiceInit", "\"a\", \"b\", 300, 301, 302, 303");
  EXPECT_EQ(e().text.VoiceSlotCells[0], 300);
  EXPECT_EQ(e().text.VoiceSlotCells[3], 303);
  Run("VoiceInit", "\"a\", \"b\", 5");
  EXPECT_EQ(e().text.VoiceSlotCells[0], 5);
  // A shorter argument list resets the cells it omits to 0; the earlier 301 does not survive.
  EXPECT_EQ(e().text.VoiceSlotCells[1], 0);
}

}  // namespace
}  // namespace tavo::sound
