/*
 * Feeds short plan texts to CpdParse and compares the records that land in a PlanCal. Every test
 * goes through the Parse helper, which hands over a buffer with no byte behind the text and
 * returns a fresh calendar, so cases share no state. The cases move from one well-formed record to
 * number ranges, recovery after a broken field, quoting, name truncation and texts that stop in
 * the middle of a token. A record is fourteen fields long: kind, eight date and time fields, three
 * values, a name and a text.
 */
#include "calendar/cpd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavo::calendar {
namespace {

// Parses text held in a buffer of exactly its size (no terminator behind it).
PlanCal Parse(const std::string& text, uint32_t flags = 0, int* added = nullptr) {
  PlanCal cal;
  // The vector has no terminator, unlike the string's own buffer, so a parser that relied on a
  // closing NUL would read past the allocation, where a memory checker can see it.
  std::vector<uint8_t> exact(text.begin(), text.end());
  int n = CpdParse(cal, exact.data(), exact.size(), flags);
  if (added) *added = n;
  return cal;
}

TEST(CpdParse, ReadsTheFourteenFields) {
  int added = 0;
  // PlanFromE is passed as the flags argument and must come back merged into Kind. The two
  // hexadecimal values show that a 0x prefix is accepted both in the kind and in a value field.
  PlanCal cal = Parse("0x800110 2005 3 20 0 10 30 15 250 -7 0x10 010 Name \"Some text\"\r\n", PlanFromE, &added);
  ASSERT_EQ(added, 1);
  ASSERT_EQ(cal.Recs.size(), 1u);
  const PlanRec& r = cal.Recs[0];
  EXPECT_EQ(r.Kind, 0x800110u | PlanFromE);
  EXPECT_EQ(r.Date.Year, 2005);
  EXPECT_EQ(r.Date.Month, 3);
  EXPECT_EQ(r.Date.Day, 20);
  EXPECT_EQ(r.Date.DayOfWeek, 0);
  EXPECT_EQ(r.Date.Hour, 10);
  EXPECT_EQ(r.Date.Minute, 30);
  EXPECT_EQ(r.Date.Second, 15);
  EXPECT_EQ(r.Date.Milliseconds, 250);
  EXPECT_EQ(r.Value[0], -7);
  EXPECT_EQ(r.Value[1], 16);
  EXPECT_EQ(r.Value[2], 8);  // a leading 0 is octal
  EXPECT_STREQ(r.Name, "Name");
  EXPECT_TRUE(r.HasText);
  EXPECT_EQ(r.Text, "Some text");
}

TEST(CpdParse, RecordsAreNotTiedToLinesAndTakeCommasAndComments) {
  // The first record runs over a line end: five fields and a comment on one line, nine more on the
  // next. The last two records share one line, so a complete fourteenth field is what ends a
  // record.
  PlanCal cal = Parse(
      "// holidays\r\n"
      "0x10, 2005, 1, 1, 6, // new year\r\n"
      "  0, 0, 0, 0,\t1, 2, 3, A, B,\r\n"
      "\r\n"
      "0x20 2005 2 28 1 0 0 0 0 0 0 0 \"x\" \"\"   0x30 2005 2 1 2 0 0 0 0 0 0 0 y z");
  ASSERT_EQ(cal.Recs.size(), 3u);
  EXPECT_EQ(cal.Recs[0].Value[2], 3);
  EXPECT_STREQ(cal.Recs[0].Name, "A");
  EXPECT_EQ(cal.Recs[0].Text, "B");
  EXPECT_EQ(cal.Recs[1].Date.Day, 28);
  EXPECT_EQ(cal.Recs[2].Kind, 0x30u);
  EXPECT_EQ(cal.Recs[2].Text, "z");
}

// A value beyond the signed range is read again as unsigned. 4294967295 therefore keeps all its
// bits, 99999999999 saturates to 0xFFFFFFFF, and -3000000000 wraps to 4294967296 - 3000000000 =
// 1294967296.
TEST(CpdParse, NumbersReadAsThirtyTwoBitStrtolThenStrtoul) {
  struct Case {
    const char* number;
    uint32_t want;
  } cases[] = {
      {"2147483647", 0x7FFFFFFFu}, {"-2147483648", 0x80000000u}, {"4294967295", 0xFFFFFFFFu},
      {"99999999999", 0xFFFFFFFFu}, {"-3000000000", 1294967296u}, {"0xFFFFFFFF", 0xFFFFFFFFu},
      {"+12", 12u},                {"0", 0u},                    {"0x1f", 31u},
  };
  for (const Case& c : cases) {
    PlanCal cal = Parse(std::string(c.number) + " 2005 1 1 0 0 0 0 0 0 0 0 n t");
    ASSERT_EQ(cal.Recs.size(), 1u) << c.number;
    EXPECT_EQ(cal.Recs[0].Kind, c.want) << c.number;
  }
}

TEST(CpdParse, ABrokenFieldSkipsTheRestOfItsLine) {
  const char* broken[] = {
      "0 2005 13 1 0 0 0 0 0 0 0 0 month13 t",  // month out of range
      "0 2005 2 29 0 0 0 0 0 0 0 0 feb29 t",    // no 29th in 2005
      "0 0 1 1 0 0 0 0 0 0 0 0 year0 t",
      "0 10000 1 1 0 0 0 0 0 0 0 0 year10000 t",
      "0 2005 1 0 0 0 0 0 0 0 0 0 day0 t",
      "0 2005 1 1 8 0 0 0 0 0 0 0 dow8 t",
      "0 2005 1 1 0 x 0 0 0 0 0 0 notanumber t",
      "zero 2005 1 1 0 0 0 0 0 0 0 0 nokind t",
  };
  for (const char* line : broken) {
    // The good record after each broken line proves that parsing picks up again at a clean first
    // field. It also marks the accepted edges: weekday 7 passes where 8 failed, and February 29
    // passes because 2004 is a leap year.
    PlanCal cal = Parse(std::string(line) + "\r\n// comment\r\n\r\n0 2004 2 29 7 0 0 0 0 0 0 0 good t\r\n");
    ASSERT_EQ(cal.Recs.size(), 1u) << line;
    EXPECT_STREQ(cal.Recs[0].Name, "good") << line;
  }
  // A record begun on the line before is dropped with the broken line.
  PlanCal cal = Parse("0 2005 1\r\n32 \x82\x60 0 0 0 0 0 0 0 0 a b\r\n0 2005 1 31 1 0 0 0 0 0 0 0 c d");
  // The day field reads 32 on the second line, so that line is skipped and the pending "0 2005 1"
  // is discarded. If those three fields were kept, the third line would be read from its fourth
  // field on and record "c" would be lost.
  ASSERT_EQ(cal.Recs.size(), 1u);
  EXPECT_STREQ(cal.Recs[0].Name, "c");
}

TEST(CpdParse, QuotedTokensTakeEscapesAndDoubleByteCharacters) {
  // Both letter cases of an escape count: \n and \N give CR LF, \t and \T give a tab. An escape
  // with no meaning of its own, here \q, drops the backslash and keeps the letter.
  PlanCal cal = Parse("0 2005 1 1 0 0 0 0 0 0 0 0 \"a\\\"b\" \"x\\ny\\Nz\\tw\\T\\\\\\q\x82\xA0\"");
  ASSERT_EQ(cal.Recs.size(), 1u);
  EXPECT_STREQ(cal.Recs[0].Name, "a\"b");
  EXPECT_EQ(cal.Recs[0].Text, "x\r\ny\r\nz\tw\t\\q\x82\xA0");
  // A trail byte 0x5C is part of its character, never an escape.
  PlanCal sjis = Parse("0 2005 1 1 0 0 0 0 0 0 0 0 \"\x95\\\" \"\x83\\\"");
  // Were the 0x5C taken as an escape, it would swallow the closing quote and the name would run on
  // into the text field.
  ASSERT_EQ(sjis.Recs.size(), 1u);
  EXPECT_STREQ(sjis.Recs[0].Name, "\x95\\");
  EXPECT_EQ(sjis.Recs[0].Text, "\x83\\");
}

// The limit counts bytes after escapes are resolved, and a unit that does not fit whole is left
// out. Fifteen double-byte characters fill 30 bytes, so one more single byte fits but a sixteenth
// pair does not; CR LF counts as such a unit too.
TEST(CpdParse, NamesAreCutToThirtyOneBytesOfWholeCharacters) {
  std::string kanji15, kanji16;
  for (int i = 0; i < 15; ++i) kanji15 += "\x88\x9F";
  kanji16 = kanji15 + "\x88\x9F";
  struct Case {
    std::string token, name;
  } cases[] = {
      {"\"" + kanji16 + "\"", kanji15},                   // the 16th would need bytes 31 and 32
      {"\"" + kanji15 + "a\"", kanji15 + "a"},            // 31 bytes fit
      {"\"" + kanji15 + "ab\"", kanji15 + "a"},
      {"\"" + std::string(30, 'x') + "\\ny\"", std::string(30, 'x')},  // CR LF needs two bytes
      {"\"" + std::string(29, 'x') + "\\ny\"", std::string(29, 'x') + "\r\n"},
      {std::string(40, 'b'), std::string(31, 'b')},       // a bare token
      {"\x88\x9F" + std::string(35, 'c'), "\x88\x9F" + std::string(29, 'c')},
  };
  for (const Case& c : cases) {
    PlanCal cal = Parse("0 2005 1 1 0 0 0 0 0 0 0 0 " + c.token + " t");
    ASSERT_EQ(cal.Recs.size(), 1u) << c.token;
    EXPECT_EQ(std::string(cal.Recs[0].Name), c.name) << c.token;
  }
}

TEST(CpdParse, BareTokensEndAtTheFirstOtherCharacter) {
  // The '-' ends the name but is accepted as the first byte of the text, so the two tokens need no
  // separator between them.
  PlanCal cal = Parse("0 2005 1 1 0 0 0 0 0 0 0 0 \x88\x9F_x9-y , +z");
  ASSERT_EQ(cal.Recs.size(), 1u);
  EXPECT_STREQ(cal.Recs[0].Name, "\x88\x9F_x9");
  EXPECT_EQ(cal.Recs[0].Text, "-y");
  // What is left ("+z") starts a record that never completes.
}

// The name stands in for an empty text, and HasText stays false when both are empty.
TEST(CpdParse, AnEmptyTextTakesTheName) {
  PlanCal cal = Parse(
      "0 2005 1 1 0 0 0 0 0 0 0 0 named \"\"\r\n"
      "0 2005 1 2 0 0 0 0 0 0 0 0 \"\" \"\"\r\n");
  ASSERT_EQ(cal.Recs.size(), 2u);
  EXPECT_TRUE(cal.Recs[0].HasText);
  EXPECT_EQ(cal.Recs[0].Text, "named");
  EXPECT_FALSE(cal.Recs[1].HasText);
  EXPECT_EQ(cal.Recs[1].Name[0], 0);
}

TEST(CpdParse, BrokenEndingsStopAtTheEndOfTheText) {
  struct Case {
    std::string text;
    size_t records;
    std::string lastText;
  } cases[] = {
      {"0 2005 1 1 0 0 0 0 0 0 0 0 n \"abc\\", 1, "abc"},     // an escape with nothing to escape
      {"0 2005 1 1 0 0 0 0 0 0 0 0 n \"abc\x82", 1, "abc"},   // a lead byte without its trail
      {"0 2005 1 1 0 0 0 0 0 0 0 0 n \"open", 1, "open"},     // no closing quote
      {"0 2005 1 1 0 0 0 0 0 0 0 0 n \x82", 1, "n"},          // a bare lone lead byte: empty token
      {"0 2005 1 1 0 0 0 0 0 0 0 0 n", 0, ""},                // field 14 missing
      {"0 2005 1 1 0 0 0 0 0 0 0 0 n t // comment \x82", 1, "t"},
      {"0 2005 1 1 0 0", 0, ""},
      {"", 0, ""},
      {"0x", 0, ""},
  };
  // The last text is compared only for cases that expect a record, because back() on an empty
  // vector is undefined.
  for (const Case& c : cases) {
    PlanCal cal = Parse(c.text);
    ASSERT_EQ(cal.Recs.size(), c.records) << c.text;
    if (c.records) {
      EXPECT_EQ(cal.Recs.back().Text, c.lastText) << c.text;
    }
  }
  // A zero byte ends the text.
  static const char withZero[] = "0 2005 1 1 0 0 0 0 0 0 0 0 n t\0 0 2005 1 2 0 0 0 0 0 0 0 0 m u";
  // The explicit length keeps the embedded zero in the string and leaves out the literal's own
  // terminator, so the second record really is in the buffer and must be ignored.
  EXPECT_EQ(Parse(std::string(withZero, sizeof withZero - 1)).Recs.size(), 1u);
}

}  // namespace
}  // namespace tavo::calendar
