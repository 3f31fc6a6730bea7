#include <gtest/gtest.h>

#include <cstring>

#include "base/sjis.h"

namespace tavo::sjis {
namespace {

TEST(Sjis, LeadBytesAreTheTwoCp932Ranges) {
  // Half-width kana (0xA1-0xDF) and the bytes around the ranges are single
  // characters.
  struct Case {
    int byte;
    bool lead;
  } cases[] = {{0x00, false}, {0x41, false}, {0x5C, false}, {0x7F, false}, {0x80, false}, {0x81, true},
               {0x9F, true},  {0xA0, false}, {0xA1, false}, {0xB1, false}, {0xDF, false}, {0xE0, true},
               {0xEA, true},  {0xFC, true},  {0xFD, false}, {0xFF, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsLead(static_cast<uint8_t>(c.byte)), c.lead) << std::hex << c.byte;
    EXPECT_EQ(IsLead(static_cast<char>(c.byte)), c.lead) << std::hex << c.byte;
  }
}

TEST(Sjis, ScanningTakesPairsWholeAndNeverStepsOverTheEnd) {
  // A pair whose trail byte is '\' moves as one character; a half-width kana
  // is one byte; a lead byte right before the NUL counts alone.
  const char text[] = "\x95\x5c" "\xB1" "a" "\x82";
  const char* p = text;
  int lens[5];
  int n = 0;
  while (*p && n < 5) {
    lens[n++] = CharLen(p);
    p = Next(p);
  }
  ASSERT_EQ(n, 4);
  EXPECT_EQ(lens[0], 2);
  EXPECT_EQ(lens[1], 1);
  EXPECT_EQ(lens[2], 1);
  EXPECT_EQ(lens[3], 1);
  EXPECT_EQ(p, text + sizeof text - 1);
  EXPECT_EQ(Next(p), p);  // at the NUL it stays
}

TEST(Sjis, CopyCutNeverLeavesALoneLeadByte) {
  struct Case {
    const char* src;
    size_t size;
    const char* want;
  } cases[] = {
      {"ab\x82\xa0", 4, "ab"},          // the pair does not fit: cut before it
      {"ab\x82\xa0", 5, "ab\x82\xa0"},  // it fits with the terminator
      {"\xB1\xB2\xB3", 3, "\xB1\xB2"},  // half-width kana cut byte by byte
      {"abc", 1, ""},
      {"a\x82", 8, "a\x82"},            // a lead byte the source ends on is kept as one byte
  };
  for (const Case& c : cases) {
    char dst[8];
    std::memset(dst, 'x', sizeof dst);
    const size_t n = CopyCut(dst, c.size, c.src);
    EXPECT_STREQ(dst, c.want) << c.src << " in " << c.size;
    EXPECT_EQ(n, std::strlen(c.want));
  }
  char one = 'x';
  EXPECT_EQ(CopyCut(&one, 0, "abc"), 0u);  // no room at all: nothing written
  EXPECT_EQ(one, 'x');
  EXPECT_EQ(CopyCut(&one, 1, nullptr), 0u);
  EXPECT_EQ(one, 0);
}

TEST(Sjis, FoldingChangesAsciiLettersOnly) {
  for (int c = 0; c < 256; ++c) {
    const char b = static_cast<char>(c);
    const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z';
    EXPECT_EQ(FoldUpper(b), lower ? static_cast<char>(c - 32) : b) << c;
    EXPECT_EQ(FoldLower(b), upper ? static_cast<char>(c + 32) : b) << c;
  }
}

}  // namespace
}  // namespace tavo::sjis
