/*
 * Checks ParseWave against RIFF images assembled chunk by chunk in memory. Accepted images must
 * yield the right format fields and the position of the samples. Refused ones must return false,
 * give a reason and leave the caller's WaveInfo untouched.
 */
#include "sound/wave.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/wave_writer.h"

namespace tavo::sound {
namespace {

using support::FmtBody;
using support::WaveChunk;
using support::WaveFromChunks;

const std::vector<uint8_t> kPcm(16, 0x11);

TEST(WaveReader, ReadsFormatAndDataAcrossOtherChunks) {
  // A LIST chunk before "fmt " and a fact chunk between "fmt " and "data".
  std::vector<uint8_t> f = WaveFromChunks({WaveChunk("LIST", std::vector<uint8_t>(10, 'x')),
                                           WaveChunk("fmt ", FmtBody(2, 22050, 16)),
                                           WaveChunk("fact", {1, 2, 3, 4}), WaveChunk("data", kPcm)});
  // Two channels of 16 bits give 2 * 2 = 4 bytes per block. The 16 data bytes end the file, so
  // their offset is the file size less 16.
  WaveInfo w;
  ASSERT_TRUE(ParseWave(f.data(), f.size(), w));
  EXPECT_EQ(w.Channels, 2);
  EXPECT_EQ(w.Rate, 22050u);
  EXPECT_EQ(w.BlockAlign, 4);
  EXPECT_EQ(w.BytesPerSample, 2u);
  EXPECT_EQ(w.DataBytes, 16u);
  EXPECT_EQ(w.DataOffset, f.size() - 16);
}

TEST(WaveReader, RefusesBrokenFiles) {
  auto fmt = [](uint16_t ch, uint32_t rate) { return WaveChunk("fmt ", FmtBody(ch, rate, 16)); };
  std::vector<uint8_t> good = WaveFromChunks({fmt(1, 44100), WaveChunk("data", kPcm)});
  std::vector<uint8_t> badRiff = good, badWave = good;
  badRiff[0] = 'X';
  badWave[8] = 'X';
  std::vector<uint8_t> cut = good;
  // The data chunk still declares 16 bytes, but only 15 remain.
  cut.resize(cut.size() - 1);  // the data chunk's last byte is missing
  std::vector<uint8_t> shortFmt = WaveFromChunks({WaveChunk("fmt ", std::vector<uint8_t>(10, 1)), WaveChunk("data", kPcm)});
  // The last argument replaces the declared size: the chunk claims 400 bytes while carrying only a
  // normal format body.
  std::vector<uint8_t> fmtPastEnd = WaveFromChunks({WaveChunk("fmt ", FmtBody(1, 44100, 16), 400)});
  // The huge sizes test the bounds arithmetic: 0xFFFFFFF0 added to a small offset wraps in 32 bits
  // to a small number, and 0xFFFFFFFF wraps to 0 when an odd chunk size is padded to even.
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"empty", {}},
      {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 11)},
      {"no RIFF", badRiff},
      {"no WAVE", badWave},
      {"no fmt", WaveFromChunks({WaveChunk("data", kPcm)})},
      {"no data", WaveFromChunks({fmt(1, 44100), WaveChunk("fact", {1, 2, 3, 4})})},
      {"data past the end", cut},
      {"data size huge", WaveFromChunks({fmt(1, 44100), WaveChunk("data", kPcm, 0xFFFFFFF0)})},
      {"chunk size huge", WaveFromChunks({WaveChunk("LIST", {}, 0xFFFFFFFF), fmt(1, 44100), WaveChunk("data", kPcm)})},
      {"fmt too short", shortFmt},
      {"fmt past the end", fmtPastEnd},
      {"no channels", WaveFromChunks({fmt(0, 44100), WaveChunk("data", kPcm)})},
      {"48000 Hz", WaveFromChunks({fmt(1, 48000), WaveChunk("data", kPcm)})},
      {"8000 Hz", WaveFromChunks({fmt(1, 8000), WaveChunk("data", kPcm)})},
  };
  for (const Case& c : cases) {
    WaveInfo w;
    // A marker no case contains, so even a partial write to the result before the refusal shows
    // up.
    w.Rate = 1234;
    const char* why = nullptr;
    EXPECT_FALSE(ParseWave(c.file.data(), c.file.size(), w, &why)) << c.what;
    EXPECT_NE(why, nullptr) << c.what;
    EXPECT_EQ(w.Rate, 1234u) << c.what;  // left as it was
  }
}

TEST(WaveReader, AcceptsTheFourRates) {
  // These are the only rates taken; 8000 and 48000 are among the refused cases above. The samples
  // are 8-bit here, hence one byte each.
  for (uint32_t rate : {11025u, 16000u, 22050u, 44100u}) {
    std::vector<uint8_t> f = support::WaveFile(1, rate, 8, kPcm);
    WaveInfo w;
    ASSERT_TRUE(ParseWave(f.data(), f.size(), w)) << rate;
    EXPECT_EQ(w.Rate, rate);
    EXPECT_EQ(w.BytesPerSample, 1u);
  }
}

}  // namespace
}  // namespace tavo::sound
