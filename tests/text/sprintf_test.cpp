#include "text/sprintf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/surface.h"
#include "kernels/dispatch.h"
#include "script/executor.h"
#include "support/engine_fixture.h"
#include "text/fonts.h"
#include "text/text_draw.h"

namespace tavo::text {
namespace {

using script::FormatArg;

struct FormatCase {
  const char* format;
  std::vector<FormatArg> values;
  const char* want;
};

TEST(SPrintfFormat, ConversionsAsTheFormatterTableSays) {
  const FormatCase cases[] = {
      {"%05d", {{42}}, "00042"},
      {"100%% done", {}, "100% done"},
      {"a%qb%dc", {{7}}, "a7c"},  // q takes no value and loses its literal text
      {"[%-4d|%4d]", {{-5}, {12}}, "[-5  |  12]"},
      {"%x %X %#x %u", {{255}, {255}, {255}, {-1}}, "ff FF 0xff 4294967295"},
      {"%i%c%c", {{3}, {0x141}, {'!'}}, "3A!"},  // c: the low byte
      {"name: %s.", {{0, "\x82\xa0\x82\xa2"}}, "name: \x82\xa0\x82\xa2."},
      {"%.2s|", {{0, "\x82\xa0\x82\xa2"}}, "\x82\xa0|"},
      {"n%sn", {{1234}}, "nn"},  // a number handed to s prints nothing
      {"%d %d", {{1}}, "1 0"},   // a value not given reads 0
      {"tail %", {}, "tail "},
  };
  std::string error;
  auto sys = platform::CreateHeadlessSystem({}, error);
  auto e = MakeEngine(*sys);
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(SPrintfFormat(*e, c.format, c.values), c.want);
  }
}

TEST(SPrintfFormat, TheTextIsBoundedTo4095BytesWithoutALoneLeadByte) {
  std::string error;
  auto sys = platform::CreateHeadlessSystem({}, error);
  auto e = MakeEngine(*sys);
  const std::string wide(5000, 'x');
  std::vector<FormatArg> five(5, FormatArg{1});
  EXPECT_EQ(SPrintfFormat(*e, "%1000d%1000d%1000d%1000d%1000d", five).size(), 4095u);
  EXPECT_EQ(SPrintfFormat(*e, wide.c_str(), {}).size(), 4095u);
  std::string pairs = "x";
  for (int i = 0; i < 2100; ++i) pairs += "\x82\xa0";
  const std::string out = SPrintfFormat(*e, pairs.c_str(), {});
  EXPECT_EQ(out.size(), 4095u);
  EXPECT_EQ(static_cast<uint8_t>(out.back()), 0xA0);
}

std::vector<TextGlyphDraw>* gDraws = nullptr;
void Record(Engine&, const TextTarget&, const TextGlyphDraw& d) { gDraws->push_back(d); }

constexpr int kTarget = 5;
constexpr int kWinObj = 40;

// A target surface and a message window object on 40 (CurMsgObj), with fake
// font handles and a recording rasteriser.
class SPrintfDrawTest : public test::EngineTest {
 protected:
  void SetUp() override {
    gDraws = &draws;
    ASSERT_EQ(display::DXGLcreateSurf(e(), kTarget, 200, 100, 0), 1);
    for (int s = 0; s < kFontSlots; ++s) {
      e().text.FontHandles[0][s] = 100 + s;
      e().text.FontHandles[1][s] = 200 + s;
    }
    sprite::ObjAlloc(e(), kWinObj)->PosX = 77;
    e().text.CurMsgObj = kWinObj;
    e().text.Raster = Record;
  }
  void TearDown() override { gDraws = nullptr; }
  void Draw(const char* format, std::vector<FormatArg> values, SPrintfLook look, int drawMode = 1) {
    SPrintfDraw(e(), SPrintfDest{kTarget, 3, 4, 10, 20, 200, 100, drawMode}, look, format, values);
  }
  static SPrintfLook Look() { return SPrintfLook{12, 24, 30, 1, 15, -1, -1, 0, -1}; }
  std::vector<TextGlyphDraw> draws;
};

TEST_F(SPrintfDrawTest, LinesStartAtTheSameXOneLinePitchApart) {
  Draw("ab\r\ncd\n\re\rf\ng", {}, Look());
  // x = 3 at 2x; a one-byte character advances (24 + 1) / 2 = 12, times 2.
  ASSERT_EQ(draws.size(), 7u);
  const int want[7][2] = {{6, 8}, {30, 8}, {6, 68}, {30, 68}, {6, 128}, {6, 188}, {6, 248}};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(draws[i].X, want[i][0]) << i;
    EXPECT_EQ(draws[i].Y, want[i][1]) << i;
    EXPECT_EQ(draws[i].Font, 212);  // the 2x font of slot 12
  }
  EXPECT_EQ(e().text.TextDirtyRect[TextBoxB].Span[0], 3);
  EXPECT_EQ(e().text.TextDirtyRect[TextBoxB].Span[1], 4);
}

TEST_F(SPrintfDrawTest, WithoutSmoothingTheTextIsDrawnAt1x) {
  SPrintfLook look = Look();
  look.Smoothing = 0;
  Draw("a", {}, look);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].X, 3);
  EXPECT_EQ(draws[0].Font, 112);
  EXPECT_EQ(e().text.MsgSmoothSwitch.Current, 0);  // put back
}

// With the shadow passes on, the passes are painted on the background colour
// and the face is drawn transparent over them; with them off, the face cell
// is painted on the background.
TEST_F(SPrintfDrawTest, TheBackgroundGoesUnderTheShadowPassesOrElseUnderTheFace) {
  struct Case {
    int32_t first, last;
    size_t draws;
    bool faceOpaque;
  };
  const Case cases[] = {{-1, -1, 1, true}, {0, 0, 2, false}, {0, 7, 9, false}, {3, 1, 1, true}, {0, -1, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
    draws.clear();
    SPrintfLook look = Look();
    look.FirstOutline = c.first, look.LastOutline = c.last, look.BackColour = 16;
    Draw("a", {}, look);
    ASSERT_EQ(draws.size(), c.draws);
    for (size_t i = 0; i + 1 < draws.size(); ++i) EXPECT_TRUE(draws[i].Opaque);
    EXPECT_EQ(draws.back().Opaque, c.faceOpaque);
  }
}

TEST_F(SPrintfDrawTest, NegativeAdvanceAndPitchComeFromTheSlot) {
  SPrintfLook look = Look();
  look.Advance = -1, look.LinePitch = -1, look.Smoothing = 0;
  Draw("a\nb", {}, look);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[1].Y - draws[0].Y, e().text.FontDescTable[12].Height);
}

// The lent entries come back as the very records they were: nothing of
// theirs is freed, re-created or reset, and the window state is restored.
TEST_F(SPrintfDrawTest, SurfaceZeroAndTheWindowObjectAreLentNotReplaced) {
  ASSERT_EQ(display::DXGLcreateSurf(e(), 0, 16, 8, 0), 1);
  display::DXGLfill(e(), 0, nullptr, 0x123456);
  display::SurfRec* surf0 = display::SurfGet(e(), 0);
  sprite::Obj* obj = sprite::ObjGet(e(), kWinObj);
  MsgWin* win = &e().text.MsgWins[2];
  e().text.CurMsgWin = win;
  e().text.MsgSmoothSwitch.Current = 1;
  e().text.FontStyle.Current = 0;
  e().text.FontStyle.Configured = 1;
  Draw("x%dy", {{5}}, Look());
  EXPECT_EQ(draws.size(), 3u);
  EXPECT_EQ(display::SurfGet(e(), 0), surf0);
  EXPECT_EQ(surf0->Width, 16);
  EXPECT_EQ(surf0->Pixels, nullptr);
  const uint8_t* p = display::DXGLlock(e(), 0, 1);
  EXPECT_EQ(p[0] | p[1] << 8 | p[2] << 16, 0x123456);
  display::DXGLlock(e(), 0, 0);
  EXPECT_EQ(sprite::ObjGet(e(), kWinObj), obj);
  EXPECT_EQ(obj->PosX, 77);
  EXPECT_EQ(obj->SrcSurf, 0);
  EXPECT_EQ(e().text.CurMsgWin, win);
  EXPECT_EQ(e().text.MsgSmoothSwitch.Current, 1);
  EXPECT_EQ(e().text.FontStyle.Current, 0);
  // Without a surface 0 and an object there, the entries stay empty.
  display::DXGLreleaseSurf(e(), 0);
  sprite::ObjFree(e(), kWinObj);
  Draw("z", {}, Look());
  EXPECT_EQ(display::SurfGet(e(), 0), nullptr);
  EXPECT_EQ(sprite::ObjGet(e(), kWinObj), nullptr);
}

// The engine's own fonts and kernels: a script prints into a surface, which
// is then checked for text pixels where the text went and nowhere else.
class SPrintfScript : public test::EngineTest {
 protected:
  void SetUp() override {
    display::DXGLinit(e(), 800, 600, 32, 0x300);
    kernels::BltSelectTable(e(), platform::CpuHasMmx() ? 1 : 0);
    ScriptFontInit(e());
    if (!FontHandleOf(e(), 12, 2)) GTEST_SKIP() << "no font";
    ASSERT_EQ(display::DXGLcreateSurf(e(), kTarget, 320, 120, 0), 1);
    display::DXGLfill(e(), kTarget, nullptr, 0x000080);
  }
  // Pixels that are no longer the background, and their bounding box.
  struct Ink {
    int count = 0, white = 0, l = 9999, t = 9999, r = -1, b = -1;
  };
  Ink Scan(int id = kTarget) {
    Ink k;
    display::SurfRec* s = display::SurfGet(e(), id);
    const uint8_t* p = display::DXGLlock(e(), id, 1);
    for (int y = 0; y < s->Height; ++y)
      for (int x = 0; x < s->Width; ++x) {
        const uint8_t* q = p + y * s->Pitch + x * 4;
        const uint32_t v = q[0] | q[1] << 8 | q[2] << 16;
        if (v == 0x000080) continue;
        ++k.count;
        k.white += v == 0xFFFFFF;
        k.l = std::min(k.l, x), k.t = std::min(k.t, y), k.r = std::max(k.r, x), k.b = std::max(k.b, y);
      }
    display::DXGLlock(e(), id, 0);
    return k;
  }
  void Run(const std::string& line, bool replayed = false) {
    UseScript(line + "\r\n");
    if (replayed) {
      e().core.SysState |= 0x800;
      e().saves.ReplayContext = e().script.CurContext;
    }
    uint32_t status = 0;
    script::CmdExec(e(), 0, status);
  }
};

TEST_F(SPrintfScript, PrintsSmoothedTextAtItsPlace) {
  Run("SPrintf 5, 40, 30, 12, 24, 28, 15, -1, -1, 0, -1, \"Score %05d\", 42");
  const Ink k = Scan();
  EXPECT_GT(k.count, 100);
  EXPECT_GT(k.white, 10);
  EXPECT_GT(k.count, k.white);  // the reduction leaves grey edges
  // Eleven one-byte characters of 12 pixels from (40, 30), 28 pixels high.
  EXPECT_GE(k.l, 40);
  EXPECT_GE(k.t, 30);
  EXPECT_LT(k.r, 40 + 11 * 12 + 2);
  EXPECT_LT(k.b, 30 + 28);
}

TEST_F(SPrintfScript, TextPrintedIntoSurfaceZeroReachesIt) {
  ASSERT_EQ(display::DXGLcreateSurf(e(), 0, 320, 120, 0), 1);
  display::DXGLfill(e(), 0, nullptr, 0x000080);
  Run("SPrintf 0, 40, 30, 12, 24, 28, 15, -1, -1, 0, -1, \"abc\"");
  EXPECT_GT(Scan(0).count, 20);
}

TEST_F(SPrintfScript, NumbersLeftOutKeepTheirPresetsAndTheTextIsDrawnPlain) {
  for (const char* line : {"SPrintf 5, 40, 30, 12, 24, 28, 15, -1, -1, 0, , \"abc\"",  // the background left out
                           "SPrintf 5, 40, 30, 12, 24, 28, 15, , , , , \"abc\"",
                           "SPrintf 5, 40, 30, 12, , , 15, , , , , \"abc\""}) {  // advance and pitch from the font
    display::DXGLfill(e(), 5, nullptr, 0x000080);
    Run(line);
    const Ink k = Scan();
    EXPECT_GT(k.white, 0) << line;
    EXPECT_LT(k.count, 3 * 24 * 28) << line;  // no opaque box behind the three characters
  }
}

TEST_F(SPrintfScript, DoesNothingWhileAPageIsReplayedOrWithoutASurface) {
  Run("SPrintf 6, 40, 30, 12, 24, 28, 15, -1, -1, 0, -1, \"abc\"");  // no surface 6
  Run("SPrintf 5, 40, 30, 12, 24, 28, 15, -1, -1, 0, -1, \"abc\"", true);
  EXPECT_EQ(Scan().count, 0);
  e().core.SysState = 0;
  Run("SPrintf 5, 40, 30, 12, 24, 28, 15, -1, -1, 0, -1, \"abc\"");
  EXPECT_GT(Scan().count, 0);
}

}  // namespace
}  // namespace tavo::text
