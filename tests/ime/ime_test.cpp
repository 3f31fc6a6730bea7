#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/driver.h"
#include "engine.h"
#include "ime/ime.h"
#include "script/command_table.h"
#include "script/registers.h"
#include "support/engine_fixture.h"

namespace tavo::ime {
namespace {

// Shift-JIS: "あ" 82 A0, "い" 82 A2, "う" 82 A4.
const std::string kA = "\x82\xA0", kI = "\x82\xA2", kU = "\x82\xA4";

class ImeTest : public test::EngineTest {
 protected:
  ImeTest() {
    ImeAttach(e());
    e().ime.ImePolicy = {1, 1, 0, 200};
    ImeUpdate(e());  // enables and opens the IME
    TextField& f = e().ime.TextFields[0];
    f.Rec[FrMaxLen] = 1023;
    f.Rec[FrWidth] = 40;
    f.Rec[FrAdvance] = 24;
    f.Rec[FrPitch] = 30;
  }
  TextField& F() { return e().ime.TextFields[0]; }
  void SetText(const std::string& t, int width = 40, int maxLen = 1023) {
    F().Rec[FrWidth] = width;
    F().Rec[FrMaxLen] = maxLen;
    std::memset(F().Text, 0, sizeof F().Text);
    std::memcpy(F().Text, t.data(), t.size());
    F().At = StrLineCol(F().Text, static_cast<int>(t.size()), maxLen, width, static_cast<int>(t.size()));
    e().ime.ImeState.Notify = 0;
  }
  int CaretIndex() {
    int atEnd;
    return StrIndexAt(F().Text, 1024, F().Rec[FrMaxLen], F().Rec[FrWidth], F().At.Column, F().At.Line, atEnd);
  }
  // One editor call with a key on the repeat A (or pressed) mask.
  int32_t Key(uint32_t repeatA, uint32_t pressed = 0, uint32_t mode = 0x11) {
    e().input.KeyMasks.Current[input::KmRepeatA] = repeatA;
    e().input.KeyMasks.Current[input::KmPressed] = pressed;
    return EditField(e(), mode);
  }
  std::string Text() { return F().Text; }
};

TEST_F(ImeTest, SjisRoutinesKeepPairsWhole) {
  const std::string t = "a" + kA + "b";
  int size;
  EXPECT_EQ(CharLenAt(t.c_str(), 4, 1, size), 3);
  EXPECT_EQ(size, 2);
  EXPECT_EQ(CharLenAt(t.c_str(), 4, 4, size), 4);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(CharLenBefore(t.c_str(), 4, 3, size), 1);
  EXPECT_EQ(size, 2);
  EXPECT_EQ(CharLenBefore(t.c_str(), 4, 0, size), 0);
  EXPECT_EQ(size, 0);
  // Width 3: "a" + "あ" fills line 0; "b" starts line 1.
  EXPECT_EQ(StrLineCol(t.c_str(), 4, 100, 3, 3), (Caret{0, 1, 0}));
  EXPECT_EQ(StrLineCol(t.c_str(), 4, 100, 3, 4), (Caret{1, 1, 1}));
  // Width 2: the pair does not fit behind "a" and wraps whole.
  EXPECT_EQ(StrLineCol(t.c_str(), 4, 100, 2, 1), (Caret{1, 0, 0}));
  EXPECT_EQ(StrLineCol(t.c_str(), 4, 100, 2, 2), (Caret{0, 2, 0}));
  // A lead byte right before the end is one byte: nothing reads past the text.
  EXPECT_EQ(CharLenAt("a\x82", 2, 1, size), 2);
  EXPECT_EQ(size, 1);
  EXPECT_EQ(CharLenBefore("a\x82", 2, 2, size), 1);
  EXPECT_EQ(size, 1);
  int atEnd;
  EXPECT_EQ(StrIndexAt(t.c_str(), 4, 100, 3, 1, 1, atEnd), 4);
  EXPECT_EQ(atEnd, 1);
  // StrIndexAt inverts StrLineCol at every character start, whatever the width.
  const std::string w = "ab" + kA + "c" + kI + kU + "d";
  const int wl = static_cast<int>(w.size());
  for (int width = 1; width <= 6; ++width) {
    for (int i = 0, sz; i <= wl; i += sz ? sz : 1) {
      CharLenAt(w.c_str(), wl, i, sz);
      const Caret at = StrLineCol(w.c_str(), wl, 100, width, i);
      EXPECT_EQ(StrIndexAt(w.c_str(), wl, 100, width, at.Column, at.Line, atEnd), i) << width << " " << i;
    }
  }
  // Control bytes and a lead byte without its partner are dropped.
  EXPECT_EQ(StrFilterSjis("a\x01\xB1" "\x82\xA0\x82", 6), "a\xB1\x82\xA0");
  EXPECT_EQ(HashDouble("a#\x82#", 4), "a##\x82#");  // the 0x23 trail byte is no '#'
}

TEST_F(ImeTest, CompositionThenResultIntoField) {
  SetText("ab");
  ImeHostComposition(e(), kA + kI, 2);  // cursor behind "あ" (bytes)
  EXPECT_EQ(e().ime.ImeSegments.Present, 1u << 3);  // typed input
  EXPECT_EQ(std::string(e().ime.ImeSegments.Seg[3]), kA + kI);
  EXPECT_EQ(EditField(e(), 0x11), 0);
  EXPECT_EQ(F().Shown, (Caret{4, 0, 0}));  // 2 committed bytes + cursor 2
  EXPECT_EQ(Text(), "ab");
  EXPECT_EQ(e().ime.ImeState.Notify, 1);

  ImeHostResult(e(), kA + kI);
  EditField(e(), 0x11);
  EXPECT_EQ(Text(), "ab" + kA + kI);
  EXPECT_EQ(CaretIndex(), 6);
  EXPECT_EQ(e().ime.ImeState.Notify, 0);
  EXPECT_EQ(F().Shown, F().At);
}

TEST_F(ImeTest, ResultStopsAtLastWholeCharacterWithinMaxLength) {
  // 5 bytes maximum: "a" + "あ" + "い" is 5, "う" no longer fits; the text
  // after the caret ("b") is dropped as it no longer fits either.
  SetText("ab", 40, 5);
  F().At = {1, 0, 0};
  ImeHostResult(e(), kA + kI + kU);
  EditField(e(), 0);
  EXPECT_EQ(Text(), "a" + kA + kI);
  EXPECT_EQ(CaretIndex(), 5);
  // 4 bytes: never a lone lead byte at the end.
  SetText("ab", 40, 4);
  ImeHostResult(e(), kA + kI);
  EditField(e(), 0);
  EXPECT_EQ(Text(), "ab" + kA);
}

TEST_F(ImeTest, CaretMovesOverPairsAndStopsAtTheEnds) {
  const uint32_t kLeft = 1, kRight = 2, kUp = 4, kDown = 8, kDel = 0x1000000, kBack = 0x2000000;
  SetText("a" + kA + "b");
  Key(kLeft);
  EXPECT_EQ(CaretIndex(), 3);
  Key(kLeft);
  EXPECT_EQ(CaretIndex(), 1);
  Key(kRight);
  EXPECT_EQ(CaretIndex(), 3);
  Key(kBack);
  EXPECT_EQ(Text(), "ab");
  EXPECT_EQ(CaretIndex(), 1);
  Key(kDel);  // the character at the caret
  EXPECT_EQ(Text(), "a");
  F().Text[1] = 'b';
  Key(kBack);
  Key(kBack);  // at the start: nothing
  EXPECT_EQ(Text(), "b");
  Key(kRight);
  Key(kDel);  // at the end: nothing
  EXPECT_EQ(Text(), "b");

  // Width 4: "abあ" / "cd". Down on the last line stops at the end, up on
  // the first at the start.
  SetText("ab" + kA + "cd", 4);
  F().At = {1, 0, 0};
  Key(kDown);
  EXPECT_EQ(F().At, (Caret{1, 1, 0}));
  Key(kDown);
  EXPECT_EQ(CaretIndex(), 6);
  Key(kUp);
  EXPECT_EQ(F().At.Line, 0);
  Key(kUp);
  EXPECT_EQ(CaretIndex(), 0);
  // Delete at the caret takes the whole pair.
  F().At = {2, 0, 0};
  Key(kDel);
  EXPECT_EQ(Text(), "abcd");
  // Tab, Return and Escape end the edit as the mode allows.
  EXPECT_EQ(Key(0, 0x4000000, 0x1), 1);  // Tab
  EXPECT_EQ(Key(0, 0x8000000, 0x10), 0x10);  // Return
  EXPECT_EQ(Key(0, 0x10000000, 0x1), 0);
  EXPECT_EQ(Key(0, 0x10000000, 0x10000000), 0x10000000);
}

TEST_F(ImeTest, NotifyFlagClearsInputOnceAndBlocksKeys) {
  SetText("abc");
  e().ime.ImeState.Notify = 1;
  e().input.KeyMasks.Current[input::KmRepeatA] = 1;
  e().input.KeyMasks.Raw[input::KmRepeatA] = 1;
  EditField(e(), 0);
  EXPECT_EQ(CaretIndex(), 3);  // the key did not move the caret
  EXPECT_EQ(e().input.KeyMasks.Current[input::KmRepeatA], 0u);
  EXPECT_EQ(e().input.KeyMasks.Raw[input::KmRepeatA], 0u);
  EXPECT_EQ(e().ime.ImeState.Notify, 0);
  Key(1);
  EXPECT_EQ(CaretIndex(), 2);
  // The frame driver clears the input at the start of every tick while the
  // flag waits for the editor.
  e().ime.ImeState.Notify = 1;
  e().input.KeyMasks.Current[input::KmPressed] = 0x8000000;
  e().core.DriverActive = 0;
  core::EngineFrame(e(), 1);
  EXPECT_EQ(e().input.KeyMasks.Current[input::KmPressed], 0u);
  e().core.DriverActive = 1;
  Key(0);  // the editor clears the flag
  EXPECT_EQ(e().ime.ImeState.Notify, 0);
  // With the IME closed the editor takes no keys.
  e().ime.ImePolicy.Open = 0;
  ImeUpdate(e());
  Key(1);
  EXPECT_EQ(CaretIndex(), 2);
}

TEST_F(ImeTest, CompositionOverTheLimitRevertsOrCuts) {
  e().ime.ImePolicy.Limit = 10;
  ImeHostComposition(e(), "abcdefgh", 8);
  EXPECT_EQ(e().ime.ImeState.CompLen[0], 8);
  ImeHostComposition(e(), "abcdefghijkl", 12);  // 12 bytes: back to the last one
  EXPECT_EQ(std::string(e().ime.ImeSegments.Comp[0]), "abcdefgh");
  EXPECT_EQ(std::string(e().ime.Host.Comp[0]), "abcdefgh");

  // The accepted one is over a lowered limit too: cut to 9 as a pair starts at 9.
  e().ime.ImePolicy.Limit = 200;
  ImeHostComposition(e(), "abcdefghi" + kA, 11);
  e().ime.ImePolicy.Limit = 10;
  ImeHostComposition(e(), "abcdefghijkl", 12);
  EXPECT_EQ(std::string(e().ime.ImeSegments.Comp[0]), "abcdefghi");
  EXPECT_EQ(e().ime.ImeState.CompLen[3], 10);  // the reading lost one byte
  EXPECT_EQ(e().ime.ImeState.CompLen[1], 9);
}

TEST_F(ImeTest, SegmentsFollowClauseAttributes) {
  // Attributes 2 2 1 1 0 0: converted, target converted, typed input.
  const std::string s = "abcdef";
  const char attr[] = {2, 2, 1, 1, 0, 0};
  ImeSetCompStr(e(), GcsCompStr, s.data(), 6);
  ImeSetCompStr(e(), GcsCompAttr, attr, 6);
  ImeComposition(e(), GcsCompStr | GcsCompAttr);
  EXPECT_EQ(std::string(e().ime.ImeSegments.Seg[0]), "ab");
  EXPECT_EQ(std::string(e().ime.ImeSegments.Seg[2]), "cd");
  EXPECT_EQ(std::string(e().ime.ImeSegments.Seg[3]), "ef");
  EXPECT_EQ(e().ime.ImeSegments.Present, 0x0Du);
}

TEST_F(ImeTest, MessageFilterAndForcedModes) {
  e().ime.ImePolicy.Input = 0;
  uint32_t lp = 0xC000000F;
  EXPECT_EQ(ImeMessage(e(), WmImeChar, 0x82A0, lp), 1);
  EXPECT_EQ(ImeMessage(e(), WmImeSetContext, 1, lp), 0);
  EXPECT_EQ(lp, 0x00000000u);
  EXPECT_EQ(ImeMessage(e(), WmImeNotify, ImnOpenCandidate, lp), 1);
  EXPECT_EQ(e().ime.ImeState.Notify, 1);
  e().ime.ImePolicy.Input = 1;
  ImeUpdate(e());
  EXPECT_EQ(ImeMessage(e(), WmImeChar, 0x82A0, lp), 0);

  e().ime.ImeState.ForcedConversion = 0x4001;
  e().ime.Host.Conversion = 0x19;
  ImeUpdate(e());
  EXPECT_EQ(e().ime.Host.Conversion, 0u);  // the later test wins
  ImeDetach(e());
  EXPECT_EQ(ImeMessage(e(), WmImeChar, 0, lp), 0);
  EXPECT_EQ(ImeGetOpen(e()), 0);
}

// IMMCtrl reg, sub, ...: each sub-code reads its own arguments; the result
// (0 unless the editor answers) goes to reg when reg >= 0.
class ImmCtrlTest : public test::EngineTest {
 protected:
  void Imm(const std::string& args) {
    const uint32_t i = script::FindCommand(e(), "IMMCtrl 0");
    ASSERT_NE(i, script::kNoCommand);
    script::CommandAt(e(), i)->Handler(e(), args.c_str());
  }
  int32_t R(int32_t r) { return script::RegGet(e(), r); }
  State& S() { return e().ime; }
};

TEST_F(ImmCtrlTest, PolicyWordsAreSetAndReadInPairsOfSubCodes) {
  struct Case {
    int set;
    int32_t* word;
  } cases[] = {
      {0x11, &S().ImePolicy.Enable},
      {0x21, &S().ImePolicy.Open},
      {0x31, &S().ImePolicy.Input},
      {0x41, reinterpret_cast<int32_t*>(&S().ImeState.ForcedConversion)},
      {0x51, reinterpret_cast<int32_t*>(&S().ImeState.ForcedSentence)},
      {0x61, &S().ImePolicy.Limit},
  };
  for (const Case& c : cases) {
    script::RegSet(e(), 301, 9);
    Imm("301, " + std::to_string(c.set) + ", 77");
    EXPECT_EQ(*c.word, 77) << c.set;
    EXPECT_EQ(R(301), 0) << c.set;
    *c.word = 55;
    Imm("-1, " + std::to_string(c.set - 1) + ", 300");
    EXPECT_EQ(R(300), 55) << c.set;
    // A getter into no register refuses the whole command.
    Imm("301, " + std::to_string(c.set - 1) + ", 4050");
    EXPECT_EQ(R(301), 0) << c.set;
  }
  script::RegSet(e(), 302, 9);
  Imm("302, 0x12, 5");  // not a word's sub-code: nothing but the result
  EXPECT_EQ(S().ImePolicy.Enable, 55);
  EXPECT_EQ(R(302), 0);
  Imm("4050, 0x11, 3");  // a result register outside the file: nothing at all
  EXPECT_EQ(S().ImePolicy.Enable, 55);
  Imm("-1, 0");
  EXPECT_EQ(S().ImePolicy.Enable, 0);
  EXPECT_EQ(S().ImePolicy.Open, 0);
  EXPECT_EQ(S().ImeState.ForcedSentence, 0u);
  EXPECT_EQ(S().ImePolicy.Limit, 200);
}

TEST_F(ImmCtrlTest, FieldRecordsColoursTextAndClearing) {
  Imm("-1, 0x80, 2, 7, 64, 40, 12, 1, 16, 24, 30, 0, 0, 5, 6");
  const TextField& f = S().TextFields[2];
  EXPECT_EQ(f.Rec[FrObj], 7);
  EXPECT_EQ(f.Rec[FrPitch], 30);
  EXPECT_EQ(f.Rec[11], 6);
  Imm("-1, 0x81, 2, 3, 10, 11, 12, 13, 14");
  EXPECT_EQ(f.Colours[3][0], 10);
  EXPECT_EQ(f.Colours[3][4], 14);
  script::RegSet(e(), 301, 9);
  Imm("301, 0x81, 2, 8, 1, 1, 1, 1, 1");  // no such colour set: only the result
  EXPECT_EQ(R(301), 0);
  script::RegSet(e(), 301, 9);
  Imm("301, 0x80, 4, 1");  // no such field: refused
  EXPECT_EQ(R(301), 9);
  Imm("-1, 0x90, 2, \"abcd\"");
  EXPECT_STREQ(f.Text, "abcd");
  EXPECT_EQ(f.At, (Caret{4, 0, 1}));  // at the end of the text
  EXPECT_EQ(f.PixelX, 4 * 24 / 2);
  EXPECT_EQ(S().ImeState.Redraw, 1);

  S().TextFields[1].Rec[FrObj] = 3;
  Imm("-1, 0xFF, -2");  // refused
  EXPECT_EQ(f.Rec[FrObj], 7);
  Imm("-1, 0xFF, 2");
  EXPECT_EQ(f.Rec[FrObj], 0);
  EXPECT_EQ(f.Colours[3][0], 0);
  EXPECT_EQ(S().TextFields[1].Rec[FrObj], 3);
  Imm("-1, 0xFF");  // every field
  EXPECT_EQ(S().TextFields[1].Rec[FrObj], 0);
}

TEST_F(ImmCtrlTest, FocusEditReadBackAndClose) {
  ImeAttach(e());
  Imm("-1, 0x80, 1, 7, 64, 40, 12, 1, 16, 24, 30, 0, 0, 0, 0");
  Imm("-1, 0x90, 1, \"xyz\"");
  Imm("-1, 0x91, 1");
  EXPECT_EQ(S().Focus, 1);
  EXPECT_EQ(S().ImePolicy.Open, 1);
  EXPECT_EQ(S().ImeState.Notify, 1);
  script::RegSet(e(), 301, 9);
  Imm("301, 0x92, 0x11, 5000, -1");  // a pixel register outside the file: refused
  EXPECT_EQ(R(301), 9);
  Imm("301, 0x92, 0x11, 302, 303");
  EXPECT_EQ(R(301), 0);
  EXPECT_EQ(R(302), S().TextFields[1].PixelX);
  EXPECT_EQ(R(303), S().TextFields[1].PixelY);
  EXPECT_EQ(R(302), 3 * 24 / 2);
  Imm("-1, 0x94, 400, 0");
  EXPECT_EQ(script::RegStrGet(e(), 400), "xyz");
  std::strcpy(S().ImeSegments.Seg[1], "seg");
  S().ImeState.SegLen[1] = 3;
  Imm("-1, 0x94, 400, 2");
  EXPECT_EQ(script::RegStrGet(e(), 400), "seg");
  Imm("-1, 0x93");
  EXPECT_EQ(S().ImePolicy.Open, 0);
  script::RegSet(e(), 301, 9);
  Imm("301, 0x70, 1, 2");  // an unknown sub-code answers 0
  EXPECT_EQ(R(301), 0);
}

}  // namespace
}  // namespace tavo::ime

namespace tavo::platform {
namespace {

TEST(Utf8ToSjisTest, DropsWhatShiftJisCannotHoldAndMovesTheCursorToBytes) {
  int cursor = 3;  // behind "a", "あ" and the emoji
  EXPECT_EQ(Utf8ToSjis("aあ😀い", &cursor), "a\x82\xA0\x82\xA2");
  EXPECT_EQ(cursor, 3);
  cursor = 99;
  EXPECT_EQ(Utf8ToSjis("田中", &cursor), "\x93\x63\x92\x86");
  EXPECT_EQ(cursor, 4);
  EXPECT_EQ(Utf8ToSjis("x\xE3\x81"), "x");  // a cut sequence is dropped, never half-written
}

}  // namespace
}  // namespace tavo::platform
