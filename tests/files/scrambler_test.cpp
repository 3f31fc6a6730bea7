/*
 * Tests the in-place scrambling of byte buffers and the engine calls around it. Scrambling pads
 * the data to whole words, adds a trailer of two words, the plain length and the writer key, and
 * works from the last word to the first, each word changing the state used for those before it.
 * Unscrambling needs the reader key alone and accepts a buffer only if the restored length fits
 * its size. The plain tests pass keys as arguments, while the ScramblerKeys tests use the keys
 * held in the engine.
 */
#include "files/scrambler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "files/state.h"
#include "support/engine_fixture.h"

namespace tavo::files {
namespace {

std::vector<uint8_t> Scrambled(const std::vector<uint8_t>& plain, uint32_t readerKey, uint32_t writerKey) {
  std::vector<uint8_t> buf(plain);
  // The buffer gets its full size up front, because padding and trailer are written in place
  // behind the data.
  buf.resize(ScrambledSize(uint32_t(plain.size())), 0xAA);  // the padding must be zeroed
  EXPECT_EQ(ScrambleWithKeys(buf.data(), uint32_t(plain.size()), uint32_t(buf.size()), readerKey, writerKey),
            buf.size());
  return buf;
}

TEST(Scrambler, RoundTripsEveryLengthWhateverTheWriterKey) {
  // The fixed seed gives the same bytes and writer keys on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::vector<size_t> lengths = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1000, 4093};
  for (size_t n : lengths) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> plain(n);
    for (auto& b : plain) b = uint8_t(rng());
    std::vector<uint8_t> buf = Scrambled(plain, kStartReaderKey, rng());
    // For n = 5 the data rounds up to 8 and the buffer is 16 bytes; for n = 4 it is 12; for n = 0
    // it is the trailer alone, 8.
    EXPECT_EQ(buf.size(), ((n + 3) & ~size_t(3)) + 8);  // a whole-word length gets the trailer only
    uint32_t size = uint32_t(buf.size());
    ASSERT_EQ(UnscrambleWithKeys(buf.data(), &size, kStartReaderKey), 1);
    EXPECT_EQ(size, n);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + long(n)), plain);
  }
}

TEST(Scrambler, GoldenVectorPinsTheConstants) {
  // Existing saves and archives depend on these exact bytes.
  const char text[] = "Tavo!";
  // The writer key has to be fixed here, since it is scrambled first and alters the words before
  // it. Taking 5 bytes leaves out the string's NUL.
  std::vector<uint8_t> buf = Scrambled(std::vector<uint8_t>(text, text + 5), kStartReaderKey, 0x12345678u);
  const std::vector<uint8_t> golden = {0x78, 0xE2, 0xA1, 0x43, 0x2A, 0x25, 0x3E, 0x73,
                                       0x55, 0x3E, 0xDB, 0xCE, 0x86, 0x57, 0x45, 0xA2};
  EXPECT_EQ(buf, golden);
  EXPECT_EQ(KeyFromName("Tavo_gbl"), 3104265746u);
  // Only the first 12 bytes of a name count.
  EXPECT_EQ(KeyFromName("abcdefghijklXYZ"), KeyFromName("abcdefghijkl"));
  // Shows that the twelfth byte still counts, so the name is not cut any earlier.
  EXPECT_NE(KeyFromName("abcdefghijk"), KeyFromName("abcdefghijkl"));
}

TEST(Scrambler, AnotherReaderKeyFailsTheTrailerTest) {
  std::vector<uint8_t> plain(100, 0x42);
  int accepted = 0;
  for (uint32_t key = 1; key <= 64; ++key) {
    // Each key gets a fresh buffer, because unscrambling works in place and the test does not rely
    // on what a refused try leaves.
    std::vector<uint8_t> buf = Scrambled(plain, kStartReaderKey, 0);
    uint32_t size = uint32_t(buf.size());
    accepted += UnscrambleWithKeys(buf.data(), &size, kStartReaderKey + key);
    if (!accepted) {
      EXPECT_EQ(size, buf.size());  // size unchanged on failure
    }
  }
  EXPECT_EQ(accepted, 0);
}

TEST(Scrambler, SizesWithoutATrailerAreRefusedUntouched) {
  // Too short, not whole words, or a truncated buffer: never read out of bounds.
  for (uint32_t n : {0u, 3u, 4u, 7u, 9u, 10u, 11u}) {
    // 0, 3, 4 and 7 are shorter than the 8-byte trailer; 9, 10 and 11 are long enough but not
    // multiples of 4.
    SCOPED_TRACE(n);
    std::vector<uint8_t> buf(n, 0x5A);
    uint32_t size = n;
    EXPECT_EQ(UnscrambleWithKeys(buf.data(), &size, kStartReaderKey), 0);
    EXPECT_EQ(size, n);
    EXPECT_EQ(buf, std::vector<uint8_t>(n, 0x5A));
  }
  std::vector<uint8_t> buf = Scrambled(std::vector<uint8_t>(20, 1), kStartReaderKey, 0);
  // 24 of the 28 bytes are still whole words and longer than a trailer, so the size alone does not
  // give the cut away. The length word now stands where the writer key is expected and is restored
  // with the wrong offset and state.
  uint32_t size = uint32_t(buf.size()) - 4;
  EXPECT_EQ(UnscrambleWithKeys(buf.data(), &size, kStartReaderKey), 0);
}

// The documented transform, word by word, without writing a trailer: lets a
// test forge what a damaged file could hold.
std::vector<uint8_t> ForwardModel(std::vector<uint8_t> buf, uint32_t key) {
  // The key is the first state and also shifts the offset, which starts from the position of the
  // last word. The sums are unsigned and wrap modulo 2^32, so the step can be undone as w = (s -
  // offset) ^ state.
  uint32_t state = key, offset = uint32_t(buf.size() - 4) + key;
  for (size_t pos = buf.size(); pos >= 4; pos -= 4) {
    uint32_t w;
    std::memcpy(&w, &buf[pos - 4], 4);
    uint32_t s = (state ^ w) + offset;
    std::memcpy(&buf[pos - 4], &s, 4);
    // The next state is made from the plain word w, not from s, so a reader must restore each word
    // before it can go on to the one in front of it.
    state = ((state - w) >> kStateShiftRight) ^ ((state + offset) << kStateShiftLeft);
    offset -= kOffsetStep;
  }
  return buf;
}

TEST(Scrambler, ATrailerLengthNearTheTopOfTheRangeDoesNotWrap) {
  // Restored lengths 0xFFFFFFFD-0xFFFFFFFF would pass a 32-bit test against size 8.
  for (uint32_t length : {0xFFFFFFFDu, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
    // Eight bytes hold just a trailer: the length, then writer key 0. For 0xFFFFFFFD, adding 3 to
    // round up wraps to 0, and 0 + 8 equals the buffer size, so the sum needs more than 32 bits.
    std::vector<uint8_t> plain(8, 0);
    std::memcpy(plain.data(), &length, 4);
    std::vector<uint8_t> buf = ForwardModel(plain, kStartReaderKey);
    uint32_t size = 8;
    EXPECT_EQ(UnscrambleWithKeys(buf.data(), &size, kStartReaderKey), 0);
    EXPECT_EQ(size, 8u);
  }
  // The model is the transform itself.
  std::vector<uint8_t> plain = {'a', 'b', 0, 0, 2, 0, 0, 0, 9, 0, 0, 0};
  EXPECT_EQ(ForwardModel(plain, kStartReaderKey),
            Scrambled(std::vector<uint8_t>{'a', 'b'}, kStartReaderKey, 9));
}

TEST(Scrambler, ChangingOneByteChangesEveryWordBeforeIt) {
  std::vector<uint8_t> plain(64, 0);
  std::vector<uint8_t> a = Scrambled(plain, kStartReaderKey, 0);
  plain[40] = 1;
  std::vector<uint8_t> b = Scrambled(plain, kStartReaderKey, 0);
  // Byte 40 lies in word 10. Words 0 to 9 are scrambled after it and take up the changed state;
  // words 11 to 17, trailer included, are finished before it.
  for (size_t w = 0; w < 10; ++w)
    EXPECT_NE(std::memcmp(&a[w * 4], &b[w * 4], 4), 0) << "word " << w;
  for (size_t w = 11; w < a.size() / 4; ++w) EXPECT_EQ(std::memcmp(&a[w * 4], &b[w * 4], 4), 0) << "word " << w;
}

class ScramblerKeys : public test::EngineTest {};

TEST_F(ScramblerKeys, ModesSetKeysAndUnknownModesKeepThem) {
  EXPECT_EQ(e().files.Keys.ReadKey, kStartReaderKey);
  EXPECT_EQ(e().files.Keys.WriteMode, uint32_t(KeyModeName));
  ScramblerInit(e());
  EXPECT_EQ(e().files.Keys.WriteMode, uint32_t(KeyModeClock));
  WriteKeyMode(e(), 7);
  EXPECT_EQ(e().files.Keys.WriteMode, uint32_t(KeyModeClock));
  WriteKeyMode(e(), KeyModeName);
  // In name mode the key comes from the text and the number 0 is ignored; in value mode below, the
  // number is the key itself.
  WriteKeySet(e(), 0, "Tavo_gbl");
  EXPECT_EQ(e().files.Keys.WriteKey, KeyFromName("Tavo_gbl"));
  WriteKeyMode(e(), KeyModeValue);
  WriteKeySet(e(), 99);
  EXPECT_EQ(e().files.Keys.WriteKey, 99u);
  // Written straight into the state, because WriteKeyMode ignores unknown modes, as the 7 above
  // shows.
  e().files.Keys.WriteMode = 5;  // not a mode: the key stays
  WriteKeySet(e(), 1);
  EXPECT_EQ(e().files.Keys.WriteKey, 99u);
}

TEST_F(ScramblerKeys, EngineFormsUseTheReaderKeyAndCheckCapacity) {
  uint8_t buf[16] = {'a', 'b', 'c', 'd', 'e'};
  uint32_t size = 5;
  EXPECT_EQ(Scramble(e(), buf, &size, 15), 0);  // 16 bytes needed
  EXPECT_EQ(size, 5u);
  ASSERT_EQ(Scramble(e(), buf, &size, 16), 1);
  EXPECT_EQ(size, 16u);
  ReadKeySet(e(), kStartReaderKey + 1);
  uint32_t wrong = size;
  // The wrong key is tried on a copy, so buf is still intact for the right one.
  std::vector<uint8_t> copy(buf, buf + 16);
  EXPECT_EQ(Unscramble(e(), copy.data(), &wrong), 0);
  ReadKeySet(e(), kStartReaderKey);
  ASSERT_EQ(Unscramble(e(), buf, &size), 1);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(std::memcmp(buf, "abcde", 5), 0);

  // Growing from 3 to 12 bytes may move the block, so its address is passed and the test frees
  // whichever pointer it ends up with.
  uint8_t* block = static_cast<uint8_t*>(std::malloc(3));
  std::memcpy(block, "xyz", 3);
  uint32_t n = 3;
  ASSERT_EQ(ScrambleGrow(e(), &block, &n), 1);
  EXPECT_EQ(n, 12u);
  ASSERT_EQ(Unscramble(e(), block, &n), 1);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(std::memcmp(block, "xyz", 3), 0);
  std::free(block);
}

}  // namespace
}  // namespace tavo::files
