#include "text/text_draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/display.h"
#include "display/surface.h"
#include "support/engine_fixture.h"
#include "text/fonts.h"

namespace tavo::text {
namespace {

std::vector<TextGlyphDraw>* gDraws = nullptr;
void Record(Engine&, const TextTarget&, const TextGlyphDraw& d) { gDraws->push_back(d); }

constexpr int kWinObj = 40;
constexpr int kTextSurf = 64;

// A message window on object 40 drawing into surface 64, with fake font
// handles (1x: 100 + slot, 2x: 200 + slot) and a recording rasteriser.
class TextDrawTest : public test::EngineTest {
 protected:
  void SetUp() override {
    gDraws = &draws;
    ASSERT_EQ(display::DXGLcreateSurf(e(), kTextSurf, 320, 240, 0), 1);
    obj = sprite::ObjAlloc(e(), kWinObj);
    obj->SrcSurf = kTextSurf;
    obj->SrcX = 10;
    obj->SrcY = 20;
    for (int s = 0; s < kFontSlots; ++s) {
      e().text.FontHandles[0][s] = 100 + s;
      e().text.FontHandles[1][s] = 200 + s;
    }
    win = &e().text.MsgWins[3];
    win->ObjId = kWinObj;
    win->Font = MsgFont{12, 12, 24, 24, 28};
    win->RubyFont = MsgFont{3, 5, 10, 10, 12};
    for (int i = 0; i < kColourSlots; ++i) win->Colours[i] = win->RubyColours[i] = -1;
    win->Colours[ColText] = 15;  // white
    win->Colours[ColShadow] = 0;
    win->RubyColours[ColText] = 13;
    win->CursorX = 4;
    win->CursorY = 6;
    e().text.CurMsgWin = win;
    e().text.CurMsgObj = kWinObj;
    e().text.Raster = Record;
    ResetBoxes(4, 6);
  }
  void TearDown() override { gDraws = nullptr; }
  void ResetBoxes(int32_t x, int32_t y) {
    for (TextBox& b : e().text.TextDirtyRect) b = TextBox{{x, y, x, y}, {x, y, x, y}};
  }

  std::vector<TextGlyphDraw> draws;
  sprite::Obj* obj = nullptr;
  MsgWin* win = nullptr;
};

TEST_F(TextDrawTest, OutlineOfWidthOneDrawsEachCharacterNineTimes) {
  win->Flags = 1;
  win->Colours[ColBack] = 16;  // never used under a shadow
  win->Colours[ColShadowFirst] = 0;
  win->Colours[ColShadowLast] = 7;
  MsgDrawChars(e(), "\x82\xa0\x82\xa2");  // あい
  ASSERT_EQ(draws.size(), 18u);
  for (int k = 0; k < 8; ++k) {
    for (int c = 0; c < 2; ++c) {
      const TextGlyphDraw& d = draws[2 * k + c];
      EXPECT_EQ(d.X, 10 + 4 + 24 * c + OutlineOffsets[k][0]);
      EXPECT_EQ(d.Y, 20 + 6 + OutlineOffsets[k][1]);
      EXPECT_EQ(d.Colour, 0x000000u);
      EXPECT_TRUE(d.Opaque);  // the passes paint the background...
      EXPECT_EQ(d.Font, 112);
    }
  }
  EXPECT_EQ(draws[16].X, 14);
  EXPECT_EQ(draws[17].X, 38);
  EXPECT_EQ(draws[17].Code, 0x82a2);
  EXPECT_EQ(draws[16].Colour, 0xFFFFFFu);
  EXPECT_FALSE(draws[16].Opaque);  // ...the face never does
  EXPECT_EQ(win->CursorX, 4 + 48);
  EXPECT_EQ(win->Col, 4);
  EXPECT_EQ(win->CursorY, 6);
}

TEST_F(TextDrawTest, ShadowFlagWithoutPassesStillKeepsTheFaceTransparent) {
  win->Flags = 1;
  win->Colours[ColBack] = 16;
  win->Colours[ColShadowFirst] = -1;
  win->Colours[ColShadowLast] = 7;
  MsgDrawChars(e(), "AB");
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_FALSE(draws[0].Opaque);
  EXPECT_EQ(win->CursorX, 4 + 2 * 12);
}

TEST_F(TextDrawTest, ShadowRangeStopsAtTheTableEnd) {
  win->Flags = 1;
  win->Colours[ColShadowFirst] = 20;
  win->Colours[ColShadowLast] = 40;
  MsgDrawChars(e(), "A");
  EXPECT_EQ(draws.size(), 4u + 1u);  // entries 20-23, then the face
}

TEST_F(TextDrawTest, BackgroundWithoutShadowPaintsEachCellOpaque) {
  win->Colours[ColBack] = 16;
  MsgDrawChars(e(), "A\x82\xa0");
  ASSERT_EQ(draws.size(), 2u);
  for (const TextGlyphDraw& d : draws) {
    EXPECT_TRUE(d.Opaque);
    EXPECT_EQ(d.BkColour, 0x808080u);
  }
}

TEST_F(TextDrawTest, HashDrawsTheNextByteAloneAsHalfACharacter) {
  win->Font.Advance = 23;  // odd: a half advance rounds up
  MsgDrawChars(e(), "#\x82\xa0#");
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].Code, 0x82);
  EXPECT_EQ(draws[0].Bytes, 1);
  EXPECT_EQ(draws[1].Code, 0xa0);
  EXPECT_EQ(draws[1].X, 14 + 12);
  EXPECT_EQ(draws[2].Code, '#');  // a '#' at the end stands for itself
  EXPECT_EQ(win->CursorX, 4 + 3 * 12);
  EXPECT_EQ(win->Col, 3);
}

TEST_F(TextDrawTest, HalfSizeWindowDrawsWithThe2xFontAtDoubleSteps) {
  obj->ExtMode = 18;
  win->Flags = 1;
  win->Colours[ColShadowFirst] = 0;
  win->Colours[ColShadowLast] = 0;
  MsgDrawChars(e(), "\x82\xa0");
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].X, 14 + 2);
  EXPECT_EQ(draws[0].Y, 26 + 2);
  EXPECT_EQ(draws[0].Font, 212);
  EXPECT_EQ(win->CursorX, 4 + 48);

  draws.clear();
  e().text.MsgSmoothSwitch.Current = 1;  // smoothing off: 1x in the same window
  MsgDrawChars(e(), "\x82\xa0");
  EXPECT_EQ(draws[1].Font, 112);
}

TEST_F(TextDrawTest, EmphasisMarksGoAboveEachCharacterInRubyColours) {
  win->Emphasis[0] = '\x81';  // ・ (0x8145)
  win->Emphasis[1] = '\x45';
  MsgDrawChars(e(), "\x82\xa0" "A");
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_TRUE(draws[0].Mark);
  EXPECT_EQ(draws[0].Code, 0x8145);
  EXPECT_EQ(draws[0].Font, 103);
  EXPECT_EQ(draws[0].X, 14 + (24 - 10) / 2);
  EXPECT_EQ(draws[0].Y, 26 - 12);
  EXPECT_EQ(draws[0].Colour, 0xFFFF00u);
  EXPECT_FALSE(draws[1].Mark);
  EXPECT_EQ(draws[2].X, 14 + 24 + (12 - 10) / 2);
  // The text boxes grow up by the mark height.
  EXPECT_EQ(e().text.TextDirtyRect[TextBoxA].Box[1], 6 - 12);
}

TEST_F(TextDrawTest, TextBoxesGrowOverWhatWasDrawn) {
  MsgDrawChars(e(), "\x82\xa0\x82\xa0");
  for (const TextBox& b : e().text.TextDirtyRect) {
    EXPECT_EQ(b.Box[0], 4);
    EXPECT_EQ(b.Box[1], 6);
    EXPECT_EQ(b.Box[2], 52);
    EXPECT_EQ(b.Box[3], 6 + 28);
    EXPECT_EQ(b.Span[2], 52);
    EXPECT_EQ(b.Span[3], 34);
  }
  // A second line further down moves the span's end, not its start.
  win->CursorX = 4;
  win->CursorY = 34;
  MsgDrawChars(e(), "A");
  const TextBox& a = e().text.TextDirtyRect[TextBoxA];
  EXPECT_EQ(a.Span[0], 4);
  EXPECT_EQ(a.Span[1], 6);
  EXPECT_EQ(a.Span[2], 16);
  EXPECT_EQ(a.Span[3], 62);
  EXPECT_EQ(a.Box[2], 52);
  // In a 2x window the boxes are kept in unscaled pixels.
  obj->ExtMode = 18;
  ResetBoxes(0, 0);
  win->CursorX = 40;
  win->CursorY = 60;
  MsgDrawChars(e(), "A");
  EXPECT_EQ(a.Span[2], 20 + 12);
  EXPECT_EQ(a.Span[3], 30 + 28);
  // Nothing drawn, nothing grows.
  ResetBoxes(1, 1);
  MsgDrawChars(e(), "");
  EXPECT_EQ(a.Box[2], 1);
}

TEST_F(TextDrawTest, MissingWindowObjectOrSurfaceDrawsNothing) {
  e().text.CurMsgObj = 41;
  MsgDrawChars(e(), "A");
  e().text.CurMsgObj = kWinObj;
  obj->SrcSurf = 900;
  MsgDrawChars(e(), "A");
  e().text.CurMsgWin = nullptr;
  MsgDrawChars(e(), "A");
  EXPECT_TRUE(draws.empty());
  EXPECT_EQ(win->CursorX, 4);
}

// --- real pixels ---------------------------------------------------------------

class TextPixels : public test::EngineTest {
 protected:
  void SetUp() override {
    ScriptFontInit(e());
    if (!FontHandleOf(e(), 12, 1)) GTEST_SKIP() << "no font";
    ASSERT_EQ(display::DXGLcreateSurf(e(), kTextSurf, 64, 40, 0), 1);
    display::DXGLfill(e(), kTextSurf, nullptr, 0x00FF00);
    sprite::Obj* o = sprite::ObjAlloc(e(), kWinObj);
    o->SrcSurf = kTextSurf;
    win = &e().text.MsgWins[0];
    win->ObjId = kWinObj;
    win->Font = MsgFont{12, 12, 24, 24, 28};
    for (int i = 0; i < kColourSlots; ++i) win->Colours[i] = win->RubyColours[i] = -1;
    win->Colours[ColText] = 15;
    e().text.CurMsgWin = win;
    e().text.CurMsgObj = kWinObj;
  }
  // Counts pixels by colour: key green, white text, grey background, others.
  struct Counts {
    int key = 0, text = 0, back = 0, other = 0, byte3 = 0;
  };
  Counts Count() {
    Counts c;
    display::SurfRec* s = display::SurfGet(e(), kTextSurf);
    const uint8_t* p = display::DXGLlock(e(), kTextSurf, 1);
    for (int y = 0; y < s->Height; ++y) {
      for (int x = 0; x < s->Width; ++x) {
        const uint8_t* q = p + y * s->Pitch + x * 4;
        uint32_t v = q[0] | q[1] << 8 | q[2] << 16;
        c.byte3 += q[3] != 0;
        if (v == 0x00FF00) {
          ++c.key;
        } else if (v == 0xFFFFFF) {
          ++c.text;
        } else if (v == 0x808080) {
          ++c.back;
        } else {
          ++c.other;
        }
      }
    }
    display::DXGLlock(e(), kTextSurf, 0);
    return c;
  }
  MsgWin* win = nullptr;
};

TEST_F(TextPixels, TextIsBilevelWithByteThreeZeroAndClipped) {
  win->CursorX = 50;  // the second character runs off the right edge
  win->CursorY = -4;
  MsgDrawChars(e(), "\x82\xa0\x82\xa0");
  Counts c = Count();
  EXPECT_GT(c.text, 20);
  EXPECT_EQ(c.other, 0);
  EXPECT_EQ(c.byte3, 0);
  EXPECT_EQ(display::SurfGet(e(), kTextSurf)->Pixels, nullptr);  // unlocked again
}

TEST_F(TextPixels, OpaqueBackgroundFillsTheCell) {
  win->Colours[ColBack] = 16;
  MsgDrawChars(e(), "A");
  Counts c = Count();
  platform::FontMetrics m;
  platform::FontHostMetrics(*e().text.FontHost, FontHandleOf(e(), 12, 1), m);
  EXPECT_EQ(c.back + c.text, m.AveCharWidth * m.Height);
  EXPECT_GT(c.text, 0);
}

}  // namespace
}  // namespace tavo::text

namespace tavo::text {
namespace {

TEST(RubyLayout, NarrowerTextIsCentredOrSpread) {
  const char* kan = "\x8a\xbf";                              // 漢
  const char* kanji = "\x82\xa9\x82\xf1\x82\xb6";            // かんじ
  const char* four = "\x8a\xbf\x8e\x9a\x8a\xbf\x8e\x9a";     // 漢字漢字
  const char* two = "\x82\xa9\x82\xf1";                      // かん
  struct Case {
    const char *base, *ruby;
    int scale;
    RubyPlan want;
  } cases[] = {
      {kan, kanji, 1, {3, 0, 0, 10, 24, 30}},    // one base character centred under the ruby
      {kan, kanji, 2, {6, 0, 0, 10, 48, 60}},
      {four, two, 1, {0, 24, 0, 86, 96, 20}},    // the ruby spread: last character ends over the last base one
      {kan, "\x82\xa9", 1, {0, 24, 7, 0, 24, 10}},  // one ruby character centred
      {"AB", "", 1, {0, 24, 7, 0, 24, 0}},
  };
  for (const Case& c : cases) {
    RubyPlan p = RubyLayout(c.base, 24, c.ruby, 10, c.scale);
    EXPECT_EQ(p.BaseOffset, c.want.BaseOffset) << c.base;
    EXPECT_EQ(p.BaseAdvance, c.want.BaseAdvance) << c.base;
    EXPECT_EQ(p.RubyOffset, c.want.RubyOffset) << c.base;
    EXPECT_EQ(p.RubyAdvance, c.want.RubyAdvance) << c.base;
    EXPECT_EQ(p.BaseWidth, c.want.BaseWidth) << c.base;
    EXPECT_EQ(p.RubyWidth, c.want.RubyWidth) << c.base;
  }
}

class NamePlate : public TextDrawTest {
 protected:
  void SetUp() override {
    TextDrawTest::SetUp();
    // Face layout set 0 and 1: plate box (20, 21, 22 width), colour 24, font 25,
    // sizes 26-29, look 30 (shadow colour, first, last).
    auto set = [&](int s, int k, int32_t v) { win->FaceLayout[2 * k + s] = v; };
    for (int s = 0; s < 2; ++s) {
      set(s, 26, 20);
      set(s, 27, 20);
      set(s, 28, 20);
      set(s, 29, 24);
    }
    set(1, 20, 30);
    set(1, 21, 40);
    set(1, 22, 100);
    set(1, 24, 11);
    set(1, 25, -4);        // size 1 in the current style
    set(1, 30, 0x070005);  // shadow colour 5, passes 0-7
    e().text.FontStyle.Current = 2;
    e().text.FontDescTable[3].Height = 10;  // the ruby slot's cell height
  }
};

const char* const kName = "\x96\xbc\x91\x4f";              // 名前
const char* const kReading = "\x82\xc8\x82\xdc\x82\xa6";   // なまえ

TEST_F(NamePlate, EmptyNameDrawsNothingAndKeepsTheCursor) {
  NamePlateDrawText(e(), "", kReading, {.Code = PlateFace, .X = 5, .Y = 5, .Font = 12, .Colour = 15, .Flags = 1});
  EXPECT_TRUE(draws.empty());
  EXPECT_EQ(win->CursorX, 4);
  EXPECT_EQ(win->CursorY, 6);
}

TEST_F(NamePlate, OddCodesDrawTheReadingAboveTheName) {
  NamePlateDrawText(e(), kName, kReading, {.Code = PlateErase, .Font = 12, .Colour = 15});
  EXPECT_EQ(draws.size(), 2u);  // the name only
  for (int32_t code : {PlateFace, PlateReplay}) {
    draws.clear();
    NamePlateDrawText(e(), kName, kReading, {.Code = code, .Font = 12, .Colour = 15});
    ASSERT_EQ(draws.size(), 5u) << code;
    // Name 40 wide, reading 30: the reading starts at the plate, the name is drawn from offset 0.
    EXPECT_EQ(draws[0].Code, 0x82c8);
    EXPECT_EQ(draws[0].Font, 103);
    EXPECT_EQ(draws[0].Y, 20 + 6 - 10);
    EXPECT_EQ(draws[0].Colour, 0xFFFFFFu);  // the plate colour serves both
    EXPECT_EQ(draws[3].Code, 0x96bc);
    EXPECT_EQ(draws[3].Y, 26);
    EXPECT_EQ(draws[3].X, 14);
    EXPECT_EQ(draws[4].X, 14 + 20);
  }
}

TEST_F(NamePlate, WindowRecordComesBackExceptTheCursorAndTheBoxes) {
  win->Col = 7;
  const MsgWin before = *win;
  NamePlateDrawText(e(), kName, kReading, {.Code = PlateFace, .Mode = 0x11, .Dx = 3, .Dy = 4});
  EXPECT_EQ(win->CursorX, 4 + 3);
  EXPECT_EQ(win->CursorY, 6 + 4);
  MsgWin cmp = *win;
  cmp.CursorX = before.CursorX;
  cmp.CursorY = before.CursorY;
  EXPECT_EQ(std::memcmp(&cmp, &before, sizeof cmp), 0);
  EXPECT_EQ(obj->Dirty, 1);
  EXPECT_GT(e().text.TextDirtyRect[TextBoxA].Box[2], 4);

  // Flags bit 0: the cursor stays where the drawing left it.
  NamePlateDrawText(e(), kName, kReading, {.Code = PlateErase, .Font = 12, .Colour = 15, .Flags = 1});
  EXPECT_EQ(win->CursorX, 7 + 2 * 20);  // the plate advance of layout set 0
}

TEST_F(NamePlate, PlateLookTakesPositionColoursAndFontFromTheFaceLayout) {
  win->Flags = 1;
  NamePlateDrawText(e(), kName, kReading, {.Code = PlateErase, .Mode = 0x11});
  // Eight shadow passes in colour 5 and the face in colour 11, two characters each.
  ASSERT_EQ(draws.size(), 18u);
  EXPECT_EQ(draws[0].Colour, 0xFF20A0u);
  EXPECT_EQ(draws[0].Font, 105);  // -4 in style 2: slot 5
  EXPECT_EQ(draws[16].Colour, 0xFF0000u);
  EXPECT_EQ(draws[16].X, 10 + 30);
  EXPECT_EQ(draws[16].Y, 20 + 40);
  EXPECT_EQ(draws[17].X, 10 + 30 + 20);
}

TEST_F(NamePlate, SpreadPlateCentresTheNameAndSpreadsTheReadingOverTheBox) {
  // Name "名" (20 wide) under the reading "なまえ" (30 wide) in a 100 wide box:
  // a = ((2 x 10 / 2 + 100) / 6) x 2 = 36: the reading starts at 26 with advance
  // 36; the name is centred in the box at 40.
  NamePlateDrawText(e(), "\x96\xbc", kReading, {.Code = PlateFace, .Mode = 0x10 | 1 | PlateSpread});
  std::vector<int32_t> xs;
  for (const TextGlyphDraw& d : draws)
    if (d.Colour == 0xFF0000u) xs.push_back(d.X - 10);
  EXPECT_EQ(xs, (std::vector<int32_t>{30 + 26, 30 + 62, 30 + 98, 30 + 40}));
}

}  // namespace
}  // namespace tavo::text
