/*
 * Steps the message interpreter one logic frame at a time and checks what it drew, what it left in
 * the window record and whether the script behind the block ran. A test loads a short script whose
 * `{id ...}` block holds text and escapes, calls Frame(), then reads the recorded glyphs, the
 * MsgWin fields and often a marker register that the script sets after the block. Glyphs reach the
 * test through a file-wide pointer to the fixture's vector, so the rasteriser hook and the fixture
 * share that state. Speed, key masks and mode flags are read while the script runs, so they must
 * be in place before the Frame() they are meant to affect.
 */
#include "text/message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/driver.h"
#include "display/surface.h"
#include "input/state.h"
#include "saves/pages.h"
#include "script/registers.h"
#include "support/engine_fixture.h"
#include "text/text_draw.h"
#include "text/window_commands.h"

namespace tavo::text {
namespace {

// Record is a free function and cannot see the fixture, so it finds the running test's vector
// here. It is null outside SetUp and TearDown, and a glyph drawn then would dereference null.
std::vector<TextGlyphDraw>* gDraws = nullptr;
void Record(Engine&, const TextTarget&, const TextGlyphDraw& d) { gDraws->push_back(d); }

constexpr int kWinObj = 40;
constexpr int kTextSurf = 64;
constexpr uint32_t kAdvanceBit = 0x10;  // a virtual button in the default advance and character-skip masks

// Window 0 with ObjId 40 drawing into surface 64 (1x, ExtMode 0), fake font
// handles and a recording rasteriser; the script runs in the main context
// through the scheduler, one logic frame per Frame().
class MessageTest : public test::EngineTest {
 protected:
  void SetUp() override {
    gDraws = &draws;
    ASSERT_EQ(display::DXGLcreateSurf(e(), kTextSurf, 200, 100, 0), 1);
    obj = sprite::ObjAlloc(e(), kWinObj);
    obj->SrcSurf = kTextSurf;
    obj->SrcW = 200;
    obj->SrcH = 100;
    // The erase tests look for this value in cleared pixels, so it must differ from the 0x123456
    // they fill the surface with first.
    obj->ColourKey = 0x00FF00;
    for (int s = 0; s < kFontSlots; ++s) {
      // Every slot gets its own handle, and the two tables use separate ranges, so a recorded Font
      // value tells both table and slot: 112 is slot 12 of the first table.
      e().text.FontHandles[0][s] = 100 + s;
      e().text.FontHandles[1][s] = 200 + s;
    }
    e().text.Raster = Record;
    // In order: object id, font slot 12, three spare values, text colour 15, wait 5, flags 0. As
    // the first definition it takes record 0, which win points at; a later TSet for id 40 rewrites
    // that same record, so the pointer stays good.
    TSet("40, 12, 0, 0, 0, 15, 5, 0");
    win = &e().text.MsgWins[0];
  }
  void TearDown() override { gDraws = nullptr; }

  void TSet(const char* args) { CmdTSet(e(), args); }
  // The new context replaces the old one in main, while the window record and object keep their
  // state from one Load to the next. Code that needs the context, such as the replay tests, must
  // read main after this call.
  void Load(const std::string& text) { main = UseScript(text); }
  // One logic frame of the scheduler; true when the script stopped.
  bool Frame(uint32_t repeatB = 0, uint32_t held = 0) {
    e().input.KeyMasks.Current[input::KmRepeatB] = repeatB;
    e().input.KeyMasks.Current[input::KmHeld] = held;
    return core::ScriptRun(e()) != 0;
  }
  // Characters of the main pass drawn so far (the fake fonts draw every call).
  size_t Drawn() const { return draws.size(); }

  std::vector<TextGlyphDraw> draws;
  sprite::Obj* obj = nullptr;
  sprite::Obj* main = nullptr;
  MsgWin* win = nullptr;
};

TEST_F(MessageTest, ABlockWithAnUnknownIdDrawsIntoWindowZero) {
  TSet("41, 12, 0, 0, 0, 15, 0, 0");
  sprite::ObjAlloc(e(), 41)->SrcSurf = kTextSurf;
  // Speed 0 removes the wait between characters, so both blocks and the assignment behind them
  // finish in a single frame.
  e().text.TextSpeed[0] = 0;
  Load("{41\r\nA}\r\n{3\r\nB}\r\n@[101]=1;\r\n");
  Frame();
  EXPECT_EQ(main->MsgWinId, 0);
  EXPECT_EQ(script::RegGet(e(), 101), 1);
  EXPECT_EQ(e().text.MsgWins[1].Col, 1);  // A went to window 1, B to window 0
  EXPECT_EQ(win->Col, 1);
}

// The wait also comes before the first character. At speed 4 the three glyphs therefore appear in
// frames 10, 20 and 30, which the limit of 40 frames covers; at speed 0 all three fall in frame 0.
TEST_F(MessageTest, EachTextSpeedSpacesTheCharactersByItsWait) {
  // Window wait 5: speed 0 none, 1 three frames, 2 five, 3 eight, 4 ten.
  const int expected[5] = {0, 3, 5, 8, 10};
  for (int speed = 0; speed < 5; ++speed) {
    SCOPED_TRACE(speed);
    draws.clear();
    // The same window object serves all five speeds, so a count left over from the last round
    // could shift the first character of this one.
    obj->WaitCount = 0;
    e().text.TextSpeed[0] = speed;
    Load("{40\r\nABC\\P}\r\n");
    std::vector<int> at;
    for (int f = 0; f < 40 && at.size() < 3; ++f) {
      const size_t before = Drawn();
      Frame();
      // Several glyphs in one frame each store the same frame number, which makes the differences
      // 0 at speed 0.
      for (size_t i = before; i < Drawn(); ++i) at.push_back(f);
    }
    ASSERT_EQ(at.size(), 3u);
    EXPECT_EQ(win->EffWait, expected[speed]);
    EXPECT_EQ(at[0], expected[speed]);
    EXPECT_EQ(at[1] - at[0], expected[speed]);
    EXPECT_EQ(at[2] - at[1], expected[speed]);
  }
}

// Hold ties a press to what it has already done. The press that completes ABCD sets it, the page
// wait ignores the key while it is set, and a frame without the key clears it, so a second press
// is needed to go on.
TEST_F(MessageTest, CharacterSkipCompletesTheTextButThatPressDoesNotPassThePageWait) {
  Load("{40\r\nABCD\\PE}\r\n@[100]=1;\r\n");
  Frame();
  EXPECT_EQ(Drawn(), 0u);  // A waits its five frames
  Frame(kAdvanceBit);      // the key fires: everything up to the page wait
  EXPECT_EQ(Drawn(), 4u);
  EXPECT_EQ(win->Waiting, 1);
  EXPECT_EQ(win->Hold, 1);
  Frame(kAdvanceBit);  // still the same press
  EXPECT_EQ(win->Waiting, 1);
  Frame();  // let go
  EXPECT_EQ(win->Hold, 0);
  EXPECT_EQ(win->Waiting, 1);
  EXPECT_EQ(Drawn(), 4u);
  Frame(kAdvanceBit);  // pressed again: the wait passes, the turn ends
  EXPECT_EQ(win->Waiting, 0);
  EXPECT_EQ(Drawn(), 4u);
  EXPECT_EQ(script::RegGet(e(), 100), 0);
  // With a wait of 5 the character appears in the sixth frame, as in the speed test. That same
  // frame also closes the block and runs the assignment, so six frames are enough and five would
  // not be.
  for (int f = 0; f < 6; ++f) Frame();
  EXPECT_EQ(Drawn(), 5u);
  EXPECT_EQ(script::RegGet(e(), 100), 1);
  EXPECT_EQ(main->TextMode, 0);
}

// The mark is in screen coordinates: object position plus cursor after the glyph. The two-byte
// character moves the cursor by the full advance, giving 100 + 8 + 20 = 128 across and 400 + 4 =
// 404 down.
TEST_F(MessageTest, PageWaitMarksTheCursorPositionOnScreen) {
  e().text.TextSpeed[0] = 0;
  obj->PosX = 100;
  obj->PosY = 400;
  win->CursorX = 8;
  win->CursorY = 4;
  win->Font.Advance = 20;
  Load("{40\r\n\x82\xa0\\P}\r\n");
  Frame();
  EXPECT_EQ(win->Waiting, 1);
  EXPECT_EQ(win->WaitMarkX, 100 + 8 + 20);
  EXPECT_EQ(win->WaitMarkY, 404);
}

TEST_F(MessageTest, SkipModeDrawsWithoutWaitsAndAPageWaitStillEndsTheTurn) {
  saves::SetModeFlags(e(), core::SysSkipRequested, 1);
  Load("{40\r\nAB\\PC}\r\n@[100]=1;\r\n");
  Frame();
  EXPECT_EQ(Drawn(), 2u);
  // The page wait does not start waiting in skip mode, yet C is left for the next frame because
  // the turn ends there.
  EXPECT_EQ(win->Waiting, 0);
  Frame();
  EXPECT_EQ(Drawn(), 3u);
  EXPECT_EQ(script::RegGet(e(), 100), 1);
}

TEST_F(MessageTest, PendingStopsAreCarriedOutAtTheNextStep) {
  saves::SetModeFlags(e(), core::SysSkipRequested | core::SysSkipStopPending, 1);
  Load("{40\r\nA}\r\n");
  // With every bit set beforehand, the bits missing afterwards are exactly those the stop used up,
  // so the same key press is not seen as pressed again later.
  e().input.KeyMasks.Current[input::KmPressed] = 0xFFFFFFFF;
  core::ScriptRun(e());
  EXPECT_EQ(e().core.SysState & (core::SysSkipRequested | core::SysSkipActive | core::SysSkipStopPending), 0u);
  EXPECT_EQ(e().input.KeyMasks.Current[input::KmPressed], ~e().input.MsgKeyMasks[input::MkSkipStop]);
}

// Neither page wait ends the turn in replay, so A to D are drawn in one frame. The timed wait does
// end it, which is why E is missing and register 100 is still 0.
TEST_F(MessageTest, AReplayedBlockIsDrawnWholeInOneFrame) {
  e().core.SysState |= core::SysReplay;
  e().text.ReplayWindow = kWinObj;
  Load("{7\r\nAB\\PC\\PD\\T 30;E}\r\n@[100]=1;\r\n");
  // Load creates the context, so this assignment has to follow it; set earlier, it would not name
  // the script that is about to run.
  e().saves.ReplayContext = main;
  Frame();
  EXPECT_EQ(Drawn(), 4u);
  EXPECT_EQ(win->Waiting, 0);
  // \T still counts its frames in replay.
  EXPECT_EQ(script::RegGet(e(), 100), 0);
}

TEST_F(MessageTest, AnUnknownEscapeShowsMessageSequenceErrorAndStops) {
  Load("{40\r\n\\Q}\r\n@[100]=1;\r\n");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(Frame());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Message sequence error"), std::string::npos) << err;
  // The assignment behind the block must not run, which shows that the script stopped at the
  // escape and did not skip over it.
  EXPECT_EQ(script::RegGet(e(), 100), 0);
}

TEST_F(MessageTest, ABlockThatNeverClosesEndsTheScript) {
  Load("{40\r\nA");
  e().text.TextSpeed[0] = 0;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(Frame());
  testing::internal::GetCapturedStderr();
  // What stands before the missing brace is still drawn; the script ends when the text runs out.
  EXPECT_EQ(Drawn(), 1u);
}

// The text ends right behind an escape's letters: the step ends the script
// without looking past the text's NUL (the sanitizer build sees any read
// behind it, the script texts being allocated at their exact size).
TEST_F(MessageTest, AnEscapeCutByTheEndOfTheTextEndsTheScript) {
  e().text.TextSpeed[0] = 0;
  for (const char* tail : {"\\", "\\M", "\\MS", "\\MD", "\\T", "\\TK", "\\V", "\\VW", "\\VA", "\\X", "\\XP",
                           "\\F", "\\$", "\\R("}) {
    SCOPED_TRACE(tail);
    Load(std::string("{40\r\n") + tail);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Frame());
    testing::internal::GetCapturedStderr();
  }
}

TEST_F(MessageTest, EscapesThatPrintCommentsAndHalfSpaces) {
  e().text.TextSpeed[0] = 0;
  win->Font.Advance = 20;
  Load("{40\r\n##\\#\\; ; all of this is a comment\r\n_A // so is this\r\n\\\\}\r\n");
  Frame();
  ASSERT_EQ(Drawn(), 5u);
  EXPECT_EQ(draws[0].Code, '#');
  EXPECT_EQ(draws[1].Code, '#');
  EXPECT_EQ(draws[2].Code, ';');
  EXPECT_EQ(draws[3].Code, 'A');
  EXPECT_EQ(draws[4].Code, '\\');
  // Each one-byte character advances half an advance; "_" leaves a half gap.
  EXPECT_EQ(draws[3].X - draws[2].X, 20);
  // Five glyphs and the gap of "_" make six columns. The plain space, the line breaks and both
  // comments add none.
  EXPECT_EQ(win->Col, 6);
}

TEST_F(MessageTest, TheExpressionEscapeSkipsItsSeparatorButNeverHalfACharacter) {
  e().text.TextSpeed[0] = 0;
  // One one-byte character behind the expression is taken as its separator, whatever it is: ";" in
  // the first case, "B" in the last. A two-byte character is left alone, since taking its first
  // byte would break it. The literal in the second case is split because "A" would otherwise be
  // read as a further hex digit.
  struct Case {
    const char* body;
    std::vector<uint32_t> codes;
  } cases[] = {
      {"\\F 3;A", {'A'}},
      {"\\F 3\x82\xa0" "A", {0x82a0, 'A'}},  // あ follows at once: drawn whole
      {"\\F(1+2)BA", {'A'}},
  };
  for (const Case& c : cases) {
    draws.clear();
    Load(std::string("{40\r\n") + c.body + "}\r\n");
    Frame();
    ASSERT_EQ(Drawn(), c.codes.size()) << c.body;
    for (size_t i = 0; i < c.codes.size(); ++i) EXPECT_EQ(draws[i].Code, c.codes[i]) << c.body;
  }
}

TEST_F(MessageTest, WithSpacesAsTextAnUnderscorePrintsAndASpaceIsTheGap) {
  e().text.TextSpeed[0] = 0;
  TSet("40, 12, 0, 0, 0, 15, 0, 16");
  // This has to follow TSet, which sets the font up again from its table and would overwrite the
  // advance. The distance of 20 checked below is half an advance for the first underscore and half
  // for the space.
  win->Font.Advance = 20;
  Load("{40\r\n_ _}\r\n");
  Frame();
  ASSERT_EQ(Drawn(), 2u);
  EXPECT_EQ(draws[1].X - draws[0].X, 20);
}

TEST_F(MessageTest, TimedWaitCountsFramesAndTheHeldKeysShortenIt) {
  e().text.TextSpeed[0] = 0;
  Load("{40\r\n\\T 60;A}\r\n");
  int frames = 0;
  // The frame limit keeps a wait that never ends from hanging the test; it then fails on the count
  // instead.
  while (Drawn() == 0 && frames < 100) {
    Frame();
    ++frames;
  }
  EXPECT_EQ(frames, 61);  // 60 frames of waiting, then A
  draws.clear();
  Load("{40\r\n\\TK 60;A}\r\n");
  frames = 0;
  while (Drawn() == 0 && frames < 100) {
    // The key goes into the held mask, not the repeat mask that the advance key uses. Three frames
    // pass before A is drawn in the fourth, in place of sixty.
    Frame(0, 1u << 5);
    ++frames;
  }
  EXPECT_EQ(frames, 4);
}

TEST_F(MessageTest, RegisterTextIsDrawnLineByLineAndOnlyFromTheRegisterFile) {
  e().text.TextSpeed[0] = 0;
  win->Font.LinePitch = 30;
  const char s[] = "AB\nC";
  script::RegStrPut(e(), 10, 4, s, 4);
  // Registers 5000 and -1 lie outside the register file. Both draw nothing and do not stop the
  // script, so the three glyphs come from register 10 alone and register 100 is still set.
  Load("{40\r\n\\$ 10;\\$ 5000;\\$ -1;}\r\n@[100]=1;\r\n");
  Frame();
  ASSERT_EQ(Drawn(), 3u);
  EXPECT_EQ(draws[2].Y - draws[0].Y, 30);
  EXPECT_EQ(win->Line, 1);
  EXPECT_EQ(script::RegGet(e(), 100), 1);
}

// The -1 keeps colour 3, and a 0 among the sizes takes the value from the font table, so just the
// advance of 30 is overridden. The expected cursor shift is the height difference between slots 12
// and 6; the change to slot 9 adds nothing to it.
TEST_F(MessageTest, FontEscapesSetTheCurrentFontAndMoveASmallerGlyphDown) {
  e().text.TextSpeed[0] = 0;
  const int32_t y0 = win->CursorY;
  const int32_t h12 = e().text.FontDescTable[12].Height;
  Load("{40\r\n\\M 3, 6;\\MS -1, 9, 0, 0, 30, 0;}\r\n");
  Frame();
  EXPECT_EQ(win->Colours[ColText], 3);
  EXPECT_EQ(win->Font.Slot, 9);
  EXPECT_EQ(win->Font.Advance, 30);
  EXPECT_EQ(win->Font.GlyphH, e().text.FontDescTable[9].Height);
  EXPECT_EQ(win->CursorY, y0 + (h12 - e().text.FontDescTable[6].Height));
}

TEST_F(MessageTest, RubyFontCursorIndentAndWaitEscapesSetTheWindowRecord) {
  e().text.TextSpeed[0] = 0;
  sprite::Obj* other = sprite::ObjAlloc(e(), 41);
  auto same = [](const MsgFont& a, const MsgFont& b) {
    return a.Slot == b.Slot && a.GlyphW == b.GlyphW && a.GlyphH == b.GlyphH && a.Advance == b.Advance &&
           a.LinePitch == b.LinePitch;
  };
  // The font that slot 9 gives with the explicit sizes 11 to 14. The \MSR and \MDR cases must both
  // arrive at this same record.
  const MsgFont sized = MsgFontResolve(e(), 9, 11, 12, 13, 14);
  // The checks run after the block has finished and capture by reference, so they see the state it
  // left. \VW moves object 41 from (1, 2) to (7, 8) and its priority from 3 to 9, and the window
  // gets the same differences of 6. \X; ends one half-width step on, Col 0 to 1 and CursorX 0 to
  // 10, and makes that place the line start.
  struct Case {
    const char* body;
    std::function<void()> check;
  } cases[] = {
      {"\\W", [&] { EXPECT_EQ(win->NoWait, 1); }},
      {"\\W\\R", [&] { EXPECT_EQ(win->NoWait, 0); }},
      {"\\MR 5, 9;", [&] {
         EXPECT_EQ(win->RubyColours[ColText], 5);
         EXPECT_EQ(win->RubyFont.Slot, 9);
         EXPECT_EQ(win->RubyFont.Advance, e().text.FontDescTable[9].Width);
         EXPECT_EQ(win->RubyFont.LinePitch, e().text.FontDescTable[9].Height);
       }},
      {"\\MSR 6, 9, 11, 12, 13, 14;", [&] {
         EXPECT_EQ(win->RubyColours[ColText], 6);
         EXPECT_TRUE(same(win->RubyFont, sized));
       }},
      {"\\MDR 7, 9, 11, 12, 13, 14;", [&] {
         EXPECT_EQ(win->DefRubyColours[ColText], 7);
         EXPECT_EQ(win->RubyColours[ColText], 7);
         EXPECT_EQ(win->DefRubyFont[0], 9);
         EXPECT_EQ(win->DefRubyFont[4], 14);
         EXPECT_TRUE(same(win->RubyFont, sized));
       }},
      {"\\V 3, 5;", [&] {
         EXPECT_EQ(win->CursorX, 10 + 3);
         EXPECT_EQ(win->CursorY, 4 + 5);
       }},
      {"\\VA 3, 5;", [&] {
         EXPECT_EQ(win->CursorX, 10 - 2 + 3);
         EXPECT_EQ(win->CursorY, 4 - 1 + 5);
       }},
      {"\\VW 41, 7, 8, 9;", [&] {
         EXPECT_EQ(other->PosX, 7);
         EXPECT_EQ(other->Priority, 9);
         // The window follows by the same move.
         EXPECT_EQ(obj->PosX, 100 + 6);
         EXPECT_EQ(obj->PosY, 200 + 6);
         EXPECT_EQ(obj->Priority, 6);
       }},
      {"\\XI 2, 40;", [&] {
         EXPECT_EQ(win->LineStartCol, 2);
         EXPECT_EQ(win->LineStartX, 40);
       }},
      {"\\X;", [&] {
         EXPECT_EQ(win->Col, 1);
         EXPECT_EQ(win->CursorX, 10);
         EXPECT_EQ(win->LineStartCol, 1);
         EXPECT_EQ(win->LineStartX, 10);
       }},
      {"\\XP 20, 30;", [&] {
         EXPECT_EQ(win->OriginX, 20);
         EXPECT_EQ(win->OriginY, 30);
       }},
  };
  // Each case starts from the same origin, cursor and object positions, because the sums in the
  // table are built on them. Colours, fonts and NoWait are not put back and carry over from case
  // to case.
  for (const Case& c : cases) {
    win->OriginX = 10;
    win->OriginY = 4;
    // This offset of (2, 1) is what \VA takes off the origin and \V does not: 10 - 2 + 3 = 11
    // against 10 + 3 = 13 across.
    win->FaceLayout[0] = 2;
    win->FaceLayout[2] = 1;
    win->Font.Advance = 20;
    win->Col = 0;
    win->CursorX = 0;
    obj->PosX = 100;
    obj->PosY = 200;
    obj->Priority = 0;
    other->PosX = 1;
    other->PosY = 2;
    other->Priority = 3;
    Load(std::string("{40\r\n") + c.body + "}\r\n");
    Frame();
    SCOPED_TRACE(c.body);
    c.check();
  }
}

TEST_F(MessageTest, EraseFillsTheWindowAroundThePlateBoxAndStartsAPage) {
  display::DXGLfill(e(), kTextSurf, nullptr, 0x123456);
  obj->ExtMode = 18;  // a half-size window draws at 2x
  obj->SrcW = 200;
  obj->SrcH = 100;
  e().text.MsgSmoothSwitch.Configured = 0;
  win->OriginX = 7;
  win->OriginY = 3;
  // The plate box of layout set 0: (10, 5) size 30 x 8, doubled.
  win->FaceLayout[2 * 20] = 10;
  win->FaceLayout[2 * 21] = 5;
  win->FaceLayout[2 * 22] = 30;
  win->FaceLayout[2 * 23] = 8;
  Load("{40\r\n\\E}\r\n");
  Frame();
  display::SurfRec* s = display::SurfGet(e(), kTextSurf);
  ASSERT_NE(s, nullptr);
  uint8_t* px = display::DXGLlock(e(), kTextSurf, 1);
  // Valid just between the locking call with 1 and the releasing call with 0, since it reads
  // through px. The mask drops the top byte, leaving the three colour bytes to compare.
  auto at = [&](int x, int y) {
    uint32_t v;
    std::memcpy(&v, px + y * s->Pitch + x * s->BytesPerPixel, 4);
    return v & 0xFFFFFF;
  };
  EXPECT_EQ(at(0, 0), 0x00FF00u);
  EXPECT_EQ(at(199, 99), 0x00FF00u);
  EXPECT_EQ(at(20, 10), 0x123456u);  // the kept box (20, 10)-(80, 26)
  EXPECT_EQ(at(79, 25), 0x123456u);
  EXPECT_EQ(at(80, 25), 0x00FF00u);
  EXPECT_EQ(at(19, 10), 0x00FF00u);
  EXPECT_EQ(at(20, 26), 0x00FF00u);
  display::DXGLlock(e(), kTextSurf, 0);
  EXPECT_EQ(obj->Dirty, 1);
  // The cursor goes to the origin in surface pixels, so (7, 3) becomes (14, 6) at 2x. The dirty
  // boxes checked below hold the origin unscaled.
  EXPECT_EQ(win->CursorX, 14);
  EXPECT_EQ(win->CursorY, 6);
  EXPECT_EQ(win->LineStartX, 14);
  EXPECT_EQ(win->Line, 0);
  // Every box must collapse onto the origin, or a box from the old page would still cover text
  // that has been erased.
  for (const TextBox& b : e().text.TextDirtyRect) {
    EXPECT_EQ(b.Box[0], 7);
    EXPECT_EQ(b.Span[3], 3);
  }
}

// The source rectangle starts at (10, 4) and measures 150 x 80, so its right and bottom edges are
// 160 and 84, both exclusive. The last cleared pixel is (159, 83), and its neighbours must keep
// the fill colour.
TEST_F(MessageTest, EraseAtScaleOneClearsTheWholeSourceRectangle) {
  display::DXGLfill(e(), kTextSurf, nullptr, 0x123456);
  obj->SrcX = 10;
  obj->SrcY = 4;
  obj->SrcW = 150;
  obj->SrcH = 80;
  Load("{40\r\n\\E}\r\n");
  Frame();
  display::SurfRec* s = display::SurfGet(e(), kTextSurf);
  uint8_t* px = display::DXGLlock(e(), kTextSurf, 1);
  auto at = [&](int x, int y) {
    uint32_t v;
    std::memcpy(&v, px + y * s->Pitch + x * s->BytesPerPixel, 4);
    return v & 0xFFFFFF;
  };
  EXPECT_EQ(at(10, 4), 0x00FF00u);
  EXPECT_EQ(at(159, 83), 0x00FF00u);  // the far corner, not just the top-left quarter
  EXPECT_EQ(at(160, 83), 0x123456u);
  EXPECT_EQ(at(159, 84), 0x123456u);
  EXPECT_EQ(at(9, 4), 0x123456u);
  display::DXGLlock(e(), kTextSurf, 0);
}

TEST_F(MessageTest, ErasingWithASpeakerDrawsHisNamePlateAndMovesTheText) {
  e().text.TextSpeed[0] = 0;
  std::strcpy(e().text.CharName[3][0], "\x8e\x52\x93\x63");  // 山田
  // A second string of three characters for the same speaker. It must stay undrawn, so the count
  // of two glyphs below proves that just the first string was used.
  std::strcpy(e().text.CharName[3][1], "\x82\xe2\x82\xdc\x82\xbe");
  e().text.PageTextState = 0x21;
  e().text.FaceMode[0] = 0x10000;
  e().text.MsgSpeaker[1] = 3;
  win->OriginX = 10;
  win->OriginY = 4;
  Load("{40\r\n\\E}\r\n");
  Frame();
  // Code 1002 draws the name only, at the cursor plus the plate's offset.
  ASSERT_EQ(Drawn(), 2u);
  EXPECT_EQ(draws[0].Code, 0x8e52);
  EXPECT_EQ(draws[0].X, 10);
  EXPECT_EQ(draws[0].Font, 100 + win->Font.Slot);
  // The text goes on behind the plate: (origin + 28, origin + 40).
  EXPECT_EQ(win->CursorX, 38);
  EXPECT_EQ(win->CursorY, 44);
  // Bit 0x40 records that this page has its plate; the new-line test shows it keeping a second
  // plate away.
  EXPECT_EQ(e().text.PageTextState & 0x40u, 0x40u);
}

TEST_F(MessageTest, ANewLineDrawsThePlateOncePerPageWhenThePageKindAsksForIt) {
  e().text.TextSpeed[0] = 0;
  std::strcpy(e().text.CharName[5][2], "AB");  // pair 1: the plate's string 3 names it
  e().text.FaceConv[1][2] = 3;
  e().text.FaceConv[1][5] = 10;
  // The page kind picks the FaceMode entry, so the request bit goes into entry 2 and not entry 0.
  e().text.PageKind = 2;
  e().text.FaceMode[2] = 0x20000;
  e().text.PageTextState = 0x20;
  e().text.MsgSpeaker[0] = 5;
  win->OriginX = 6;
  win->Font.LinePitch = 30;
  Load("{40\r\n\\N}\r\n");
  Frame();
  ASSERT_EQ(Drawn(), 2u);
  EXPECT_EQ(draws[0].X, 6);
  EXPECT_EQ(win->CursorX, 6 + 28);  // the text goes on behind the plate
  // One line pitch of 30 for the new line, then the 10 set above for the plate.
  EXPECT_EQ(win->CursorY, 30 + 10);
  Load("{40\r\n\\N}\r\n");
  Frame();
  EXPECT_EQ(Drawn(), 2u);  // once per page
  EXPECT_EQ(win->Line, 2);
  EXPECT_EQ(e().text.PageTextState, 0x60u);
}

TEST_F(MessageTest, EachEscapeHasItsOwnPlateConditionInPlayAndInReplay) {
  e().text.TextSpeed[0] = 0;
  std::strcpy(e().text.CharName[3][0], "AB");
  e().text.MsgSpeaker[1] = 3;
  e().text.ReplayWindow = kWinObj;
  // In play \E needs 0x10000 and \N needs 0x20000, and 0x800000 blocks either. In replay \E draws
  // unless 0x8000 is set, and then needs 0x1000000 without 0x80000000. \N in replay needs
  // 0x2000000 without 0x80000000, or 0x200 without 0x8000.
  struct Case {
    const char* escape;
    bool replay;
    uint32_t faceMode;
    bool plate;
  } cases[] = {
      {"\\E", false, 0x10000, true},
      {"\\E", false, 0x10000 | 0x800000, false},
      {"\\E", false, 0x20000, false},
      {"\\N", false, 0x20000, true},
      {"\\N", false, 0x20000 | 0x800000, false},
      {"\\N", false, 0x10000, false},
      {"\\E", true, 0, true},  // without 0x8000 always
      {"\\E", true, 0x8000, false},
      {"\\E", true, 0x1000000 | 0x8000, true},
      {"\\E", true, 0x1000000 | 0x80000000u | 0x8000, false},
      {"\\N", true, 0, false},
      {"\\N", true, 0x2000000, true},
      {"\\N", true, 0x2000000 | 0x80000000u, false},
      {"\\N", true, 0x200, true},
      {"\\N", true, 0x200 | 0x8000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.escape << " replay " << c.replay << " mode " << std::hex << c.faceMode);
    // Clears bit 0x40 before each case; a plate drawn by the case before would otherwise suppress
    // this one.
    e().text.PageTextState = 0x20;
    e().text.FaceMode[0] = static_cast<int32_t>(c.faceMode);
    // Changes the replay bit alone, so the other system flags stay as the fixture set them up.
    e().core.SysState = c.replay ? (e().core.SysState | core::SysReplay) : (e().core.SysState & ~core::SysReplay);
    draws.clear();
    Load(std::string("{40\r\n") + c.escape + "}\r\n");
    e().saves.ReplayContext = c.replay ? main : nullptr;
    Frame();
    EXPECT_EQ((e().text.PageTextState & 0x40u) != 0, c.plate);
    EXPECT_EQ(Drawn(), c.plate ? 2u : 0u);
  }
}

TEST_F(MessageTest, PageWaitWithAHiddenWindowShowsItFirstAndNeverPassesWhileHidden) {
  e().text.TextSpeed[0] = 0;
  sprite::Obj* cell = sprite::ObjAlloc(e(), 50);
  cell->Show = 1;
  CmdMsgCSet(e(), "50, 1");
  // The set command merely leaves a request, and the update command carries it out. Later the
  // request to show gets no update call, so the page wait itself has to act on it.
  CmdMsgHideSet(e(), "1");
  CmdMsgHideUpd(e(), "");
  ASSERT_EQ(e().text.MsgHideState[HideHidden], 1);
  Load("{40\r\nA\\PB}\r\n");
  for (int f = 0; f < 3; ++f) Frame(kAdvanceBit);
  EXPECT_EQ(Drawn(), 1u);  // hidden: the advance key does nothing
  CmdMsgHideSet(e(), "0");
  Frame(kAdvanceBit);  // the pending show is carried out at the wait
  EXPECT_EQ(e().text.MsgHideState[HideHidden], 0);
  EXPECT_EQ(cell->Show, 1);
  // A frame without the key, so that the next press is a new one and can pass the wait.
  Frame();
  EXPECT_EQ(win->Waiting, 1);
  Frame(kAdvanceBit);
  Frame();
  EXPECT_EQ(Drawn(), 2u);
}

TEST_F(MessageTest, TSetRedefinesAWindowInPlaceAndIgnoresAThirtyThirdId) {
  TSet("40, -1, 1, 2, 3, 7, 9, 1");
  const MsgWin& w = e().text.MsgWins[0];
  EXPECT_EQ(w.ObjId, 40);
  EXPECT_EQ(w.Wait, 9);
  EXPECT_EQ(w.Flags, 1);
  EXPECT_EQ(w.DefFont[0], -1);
  EXPECT_EQ(w.Spare11[2], 3);
  EXPECT_EQ(w.Colours[ColText], 7);
  EXPECT_EQ(w.Colours[ColBack], -1);
  EXPECT_EQ(w.Font.Slot, 2);  // -1 in style 2
  EXPECT_EQ(w.Font.Advance, e().text.FontDescTable[2].Width);
  int used = 0;
  for (const MsgWin& m : e().text.MsgWins) used += m.ObjId == 40;
  EXPECT_EQ(used, 1);
  // Ids 100 to 130 are 31 windows, which with window 40 fill all 32 records. The next new id finds
  // no free record and must leave the table as it is.
  for (int id = 100; id < 131; ++id) TSet((std::to_string(id) + ", 0, 0, 0, 0, 1, 1, 0").c_str());
  TSet("999, 0, 0, 0, 0, 1, 1, 0");
  for (const MsgWin& m : e().text.MsgWins) EXPECT_NE(m.ObjId, 999);
}

}  // namespace
}  // namespace tavo::text
