/*
 * Checks the FBX unpacker with streams built code by code and with the output of a test
 * compressor. A stream is wrapped in a container whose header states the unpacked size, then
 * decoded into a buffer of a chosen capacity. The tables pair codes with the bytes they must give,
 * or with a size at which decoding must fail. A result of 1 means the whole output was produced, 0
 * that the container was refused. One test calls the block decoder itself, to show how output and
 * input positions are carried from block to block.
 */
#include "files/fbx.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/fbx_writer.h"

namespace tavo::files {
namespace {

using support::FbxStream;

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
// `pattern` repeated up to n bytes.
std::vector<uint8_t> Repeat(const std::string& pattern, size_t n) {
  std::vector<uint8_t> v(n);
  // The pattern may be cut at the end: "ab" over 37 bytes ends in 'a'. It must not be empty,
  // because of the remainder.
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(pattern[i % pattern.size()]);
  return v;
}
// Steps of 7 wrap at 256 and pass through all 256 values before repeating, so a shifted or lost
// byte shows: Filled(3, 9) is 9, 16, 23.
std::vector<uint8_t> Filled(size_t n, uint8_t first) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(first + i * 7);
  return v;
}

// Unpacks a container of the stream; ok is false when it is broken.
struct Unpacked {
  bool ok;
  // Has the full stated size even after a failure; bytes the decoder never wrote keep the 0xCD
  // fill.
  std::vector<uint8_t> data;
};
// `size` is both the header's claim and the buffer's capacity, so a caller can state a size that
// the codes do not match.
Unpacked Unpack(const FbxStream& s, uint32_t size) {
  std::vector<uint8_t> c = support::FbxContainer(s.Bytes(), size);
  std::vector<uint8_t> out(size, 0xCD);
  int ok = FbxUnpack(out.data(), out.size(), c.data(), c.size());
  return {ok == 1, out};
}

TEST(FbxUnpack, EveryCodeProducesItsBytes) {
  // The table's lambdas refer to these vectors instead of copying them, so they have to live until
  // the loop has run.
  std::vector<uint8_t> lits = Filled(257, 1), run = Filled(16639, 3);
  struct Case {
    const char* what;
    // Adds only the codes under test; the loop closes the block.
    std::function<void(FbxStream&)> codes;
    std::vector<uint8_t> expect;
  };
  std::vector<uint8_t> runMin = Filled(258, 9);
  // Distances count back from the last byte written, which is 0. Match(1, 35) after "ab" therefore
  // copies from two bytes back and gives 2 + 35 = 37 bytes. The lengths sit where one kind of code
  // hands over to the next: 257 literals and a run of 258, a match of 35 and a long match of 36.
  std::vector<Case> cases = {
      {"single literals", [](FbxStream& s) { s.Literal('a'); s.Literal('b'); }, Bytes("ab")},
      {"2 literals", [](FbxStream& s) { s.Literals(Bytes("xy")); }, Bytes("xy")},
      {"257 literals", [&](FbxStream& s) { s.Literals(lits); }, lits},
      {"258 run", [&](FbxStream& s) { s.Run(runMin); }, runMin},
      {"16639 run", [&](FbxStream& s) { s.Run(run); }, run},
      // Distance 0 repeats the last byte; the match overlaps its own output.
      {"distance 0", [](FbxStream& s) { s.Literal('z'); s.Match(0, 4); }, Bytes("zzzzz")},
      {"overlapping match", [](FbxStream& s) { s.Literals(Bytes("ab")); s.Match(1, 35); }, Repeat("ab", 37)},
      {"long match 36", [](FbxStream& s) { s.Literal('q'); s.LongMatch(0, 36); }, Bytes(std::string(37, 'q'))},
      {"long match 2083", [](FbxStream& s) { s.Literal('q'); s.LongMatch(0, 2083); }, Bytes(std::string(2084, 'q'))},
      {"no-effect code", [](FbxStream& s) { s.Literal('a'); s.Nop(); s.Nop(); s.Literal('b'); }, Bytes("ab")},
      // One end code (with skipped bytes) continues the block from a new control byte.
      {"single end continues", [](FbxStream& s) { s.Literal('a'); s.End(5); s.Literal('b'); }, Bytes("ab")},
      {"end, no-effect, end still ends", [](FbxStream& s) { s.Literal('a'); s.End(); s.Nop(); s.End(); s.Literal('b'); s.EndBlock(); }, Bytes("ab")},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    FbxStream s;
    c.codes(s);
    // The last case has closed its blocks itself, so this leaves spare end codes behind an output
    // that is already complete.
    s.EndBlock();
    Unpacked u = Unpack(s, uint32_t(c.expect.size()));
    ASSERT_TRUE(u.ok);
    EXPECT_EQ(u.data, c.expect);
  }
}

TEST(FbxUnpack, MatchMayReachIntoAnEarlierBlock) {
  FbxStream s;
  s.Literals(Bytes("hello"));
  s.EndBlock();
  // Five bytes are out, and distance 4 means five bytes back: the copy starts at output position
  // 0.
  s.Match(4, 5);  // the first block's bytes
  s.EndBlock();
  Unpacked u = Unpack(s, 10);
  ASSERT_TRUE(u.ok);
  EXPECT_EQ(u.data, Bytes("hellohello"));
}

TEST(FbxUnpack, TwoEndCodesEndTheBlockAndTheNextBlockFollows) {
  FbxStream s;
  s.Literal('a');
  s.EndBlock();
  s.Literal('b');
  s.EndBlock();
  std::vector<uint8_t> c = support::FbxContainer(s.Bytes(), 2);
  // Block by block: the first ends after its two end codes.
  uint8_t out[2];
  size_t used = 0;
  EXPECT_EQ(FbxDecodeBlock(out, 2, 0, c.data(), c.size(), kFbxHeaderSize, &used), 1);
  // `used` counts from the start of its block, so the second block begins at the header size plus
  // the first count. That sum is formed before the call, which lets the same variable receive the
  // new count.
  EXPECT_EQ(FbxDecodeBlock(out, 2, 1, c.data(), c.size(), kFbxHeaderSize + used, &used), 1);
  EXPECT_EQ(std::string(out, out + 2), "ab");
}

TEST(FbxUnpack, BrokenStreamsFail) {
  struct Case {
    const char* what;
    std::function<void(FbxStream&)> codes;
    // Chosen apart from the codes, since several cases fail only against this size.
    uint32_t size;
  };
  // A full output is not enough: "no end codes" writes its one byte and still fails, because its
  // block is never closed. In "match before the output" one byte is out and distance 1 asks for
  // two back.
  std::vector<Case> cases = {
      {"match before the output", [](FbxStream& s) { s.Literal('a'); s.Match(1, 4); s.EndBlock(); }, 5},
      {"match at the very start", [](FbxStream& s) { s.Match(0, 4); s.EndBlock(); }, 4},
      {"output past the size", [](FbxStream& s) { s.Literals(Bytes("abcdef")); s.EndBlock(); }, 4},
      {"match past the size", [](FbxStream& s) { s.Literal('a'); s.Match(0, 35); s.EndBlock(); }, 10},
      {"stream ends inside a block", [](FbxStream& s) { s.Literal('a'); s.Literal('b'); }, 4},
      {"no end codes", [](FbxStream& s) { s.Literal('a'); }, 1},
      {"skip past the data", [](FbxStream& s) { s.Literal('a'); s.End(0); }, 2},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    FbxStream s;
    c.codes(s);
    EXPECT_FALSE(Unpack(s, c.size).ok);
  }
  // Operands cut off by the end of the data.
  FbxStream s;
  s.Literal('a');
  s.Match(0, 8);
  s.EndBlock();
  std::vector<uint8_t> c = support::FbxContainer(s.Bytes(), 9);
  // The whole stream gives 1 + 8 = 9 bytes. Each cut, from the bare header to one byte short,
  // keeps the header's claim of 9 and must be refused.
  for (size_t cut = kFbxHeaderSize; cut < c.size(); ++cut) {
    std::vector<uint8_t> out(9);
    EXPECT_EQ(FbxUnpack(out.data(), out.size(), c.data(), cut), 0) << cut;
  }
  // A skip count that runs past the end.
  std::vector<uint8_t> skip = {0x03, 0xC0 | 20};
  std::vector<uint8_t> sc = support::FbxContainer(skip, 1);
  uint8_t one;
  EXPECT_EQ(FbxUnpack(&one, 1, sc.data(), sc.size()), 0);
}

TEST(FbxUnpack, HeaderGivesSizeAndExtension) {
  FbxStream s;
  s.Literal('x');
  s.EndBlock();
  std::vector<uint8_t> c = support::FbxContainer(s.Bytes(), 1, "GKS");
  EXPECT_EQ(FbxSize(c.data(), c.size()), 1u);
  // Fifteen bytes are too few for the header. A size of 0 thus stands for an unusable header as
  // well as for an empty content.
  EXPECT_EQ(FbxSize(c.data(), 15), 0u);
  // Three letters and the closing zero.
  char ext[4];
  uint8_t out;
  ASSERT_EQ(FbxUnpack(&out, 1, c.data(), c.size(), ext), 1);
  EXPECT_STREQ(ext, "GKS");
  EXPECT_EQ(FbxUnpack(&out, 0, c.data(), c.size()), 0);  // destination too small
  // One changed header byte makes both the size query and the unpacking refuse the container.
  c[3] = 0x02;
  EXPECT_EQ(FbxSize(c.data(), c.size()), 0u);
  EXPECT_EQ(FbxUnpack(&out, 1, c.data(), c.size()), 0);
  // Size 0 produces nothing and succeeds.
  std::vector<uint8_t> empty = support::FbxContainer({}, 0);
  EXPECT_EQ(FbxUnpack(nullptr, 0, empty.data(), empty.size()), 1);
}

TEST(FbxUnpack, CompressorOutputRoundTrips) {
  // The fixed seed gives the same inputs in each run.
  std::mt19937 rng(3);
  std::vector<std::vector<uint8_t>> inputs;
  inputs.push_back(Bytes("a"));
  // Repeated words give matches at many distances. The later inputs add four-valued noise, one
  // long run of zeros and random bytes that hardly compress.
  std::vector<uint8_t> text;
  for (int i = 0; i < 3000; ++i) {
    std::string w = "word" + std::to_string(rng() % 40) + " ";
    text.insert(text.end(), w.begin(), w.end());
  }
  inputs.push_back(text);
  std::vector<uint8_t> noise(50000);
  for (auto& b : noise) b = uint8_t(rng() % 4);
  inputs.push_back(noise);
  inputs.push_back(std::vector<uint8_t>(40000, 0));
  std::vector<uint8_t> random(20000);
  for (auto& b : random) b = uint8_t(rng());
  inputs.push_back(random);
  for (const auto& in : inputs) {
    for (size_t block : {size_t(1000), size_t(0x8000)}) {
      std::vector<uint8_t> c = support::FbxCompress(in, "BMP", block);
      ASSERT_EQ(FbxSize(c.data(), c.size()), in.size());
      std::vector<uint8_t> out(in.size());
      ASSERT_EQ(FbxUnpack(out.data(), out.size(), c.data(), c.size()), 1);
      EXPECT_EQ(out, in);
    }
  }
}

}  // namespace
}  // namespace tavo::files
