#include "text/tags.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/driver.h"
#include "display/display.h"
#include "display/surface.h"
#include "files/files_fixture.h"
#include "saves/global_data.h"
#include "saves/pages.h"
#include "script/registers.h"
#include "sprite/object_threads.h"
#include "sprite/objects.h"
#include "support/bmp_writer.h"
#include "support/fbx_writer.h"
#include "text/message.h"
#include "text/text_draw.h"
#include "text/window_commands.h"

namespace tavo::text {
namespace {

std::vector<TextGlyphDraw>* gDraws = nullptr;
void Record(Engine&, const TextTarget&, const TextGlyphDraw& d) { gDraws->push_back(d); }

constexpr int kWinObj = 40;
constexpr int kWinSurf = 70;
constexpr int kFace = 64;
constexpr uint32_t kWhite = 0xFFFFFF, kYellow = 0xFFFF00;

// Window 0 (object 40, 1x) drawing into surface 70 with a recording
// rasteriser; a 24-pixel text font (slot 12, advance 24) and a 12-pixel ruby
// font (slot 3, whose description is 10 high). Blocks run in the main context.
class TagTest : public test::FilesTest {
 protected:
  void SetUp() override {
    gDraws = &draws;
    ASSERT_EQ(display::DXGLinit(e(), 800, 600, 32, 0x300), 1);
    ASSERT_EQ(display::DXGLcreateSurf(e(), kWinSurf, 200, 100, 0), 1);
    obj = sprite::ObjAlloc(e(), kWinObj);
    obj->SrcSurf = kWinSurf;
    obj->SrcW = 200;
    obj->SrcH = 100;
    obj->ColourKey = 0x00FF00;
    for (int s = 0; s < kFontSlots; ++s) e().text.FontHandles[0][s] = 100 + s;
    e().text.Raster = Record;
    CmdTSet(e(), "40, 12, 0, 0, 0, 15, 0, 0");
    e().text.TextSpeed[0] = 0;
    win = &e().text.MsgWins[0];
    win->Font = {12, 24, 24, 24, 28};
    win->RubyFont = {3, 12, 12, 12, 12};
    win->Colours[ColText] = 15;
    win->RubyColours[ColText] = 13;
    win->CursorX = 10;
    win->CursorY = 30;
  }
  void TearDown() override { gDraws = nullptr; }

  // Runs a block "{40 <body>}" for one frame; true when the line behind it ran.
  bool Block(const std::string& body) {
    script::RegSet(e(), 100, 0);
    main = UseScript("{40\r\n" + body + "}\r\n@[100]=1;\r\n");
    core::ScriptRun(e());
    return script::RegGet(e(), 100) == 1;
  }
  // The window as the current one, as inside a block.
  void Enter() {
    main = UseScript("\r\n");
    e().text.CurMsgWin = win;
    e().text.CurMsgObj = kWinObj;
  }
  void Put(const std::string& name, const std::vector<uint8_t>& file) {
    game_.write(name, std::string(file.begin(), file.end()));
  }
  // A face picture of 3 x 2 cells of 30 x 30.
  void PutFace(int f) {
    std::vector<uint32_t> px(90 * 60, 0x808080);
    char name[32];
    std::snprintf(name, sizeof name, "face%02d.FBX", f);
    Put(name, support::FbxCompress(support::BmpFile(90, 60, 24, px)));
  }
  // Face layout set s: cells 30 x 30, `cols` per row, text origin (ox, oy).
  void Layout(int s, int cols, int ox, int oy) {
    auto k = [&](int v) -> int32_t& { return win->FaceLayout[2 * v + s]; };
    for (int v = 7; v <= 30; ++v) k(v) = -1;
    k(8) = k(14) = -100;  // the default fonts stay
    k(0) = ox, k(1) = oy, k(2) = 30, k(3) = 30, k(4) = cols, k(5) = 5, k(6) = 6;
  }
  // A plate beside the face: box (4, 20) 60 x 20, colour 13, the text font.
  void PlateLayout(int s) {
    auto k = [&](int v) -> int32_t& { return win->FaceLayout[2 * v + s]; };
    k(19) = 0x80, k(20) = 4, k(21) = 20, k(22) = 60, k(23) = 20;
    k(24) = 13, k(25) = 12, k(26) = 24, k(27) = 24, k(28) = 24, k(29) = 28, k(30) = 0;
  }
  std::vector<TextGlyphDraw> Marks() const {
    std::vector<TextGlyphDraw> m;
    for (const auto& d : draws)
      if (d.Mark) m.push_back(d);
    return m;
  }

  std::vector<TextGlyphDraw> draws;
  sprite::Obj* obj = nullptr;
  sprite::Obj* main = nullptr;
  MsgWin* win = nullptr;
};

TEST(MsgTagFind, NamesMatchWithTheirParenthesisInTableOrder) {
  struct Case {
    const char* text;
    int tag;
  } cases[] = {
      {"R(\"a\",\"b\")", 3}, {"r(", 3},         {"R 1;", -1},        {"RA(\"x\")", 4},   {"Face(1,2)", 7},
      {"FACEINIT(", 5},      {"FaceConv(", 6},  {"Facex(", -1},      {"ColF(1)", 15},    {"col(1)", 14},
      {"NameGet(", 10},      {"NameR(", 9},     {"Name(", 8},        {"PageKind(3)", 19}, {"Efc(", 12},
      {"EfcR(", 13},         {"Sha", -1},       {"", -1},            {"\x82\x60(", -1},  {"DifCur(", 17},
  };
  for (const Case& c : cases) EXPECT_EQ(MsgTagFind(c.text), c.tag) << c.text;
}

TEST_F(TagTest, ColourTagsSetTheirSlotsAndThePalette) {
  ASSERT_TRUE(Block("\\Shadow(2, 0, 7)\\ShadowR(3, 1, 4)\\Col(9, 10)\\FontCol(40, 1, 2, 3, 4, 5, 6, 7)"
                     "\\FontCol(256, 9, 9, 9, 9, 9, 9, 9)\\FontCol(-1, 9)"));
  EXPECT_EQ(script::RegGet(e(), 100), 1);
  for (const int32_t* set : {win->DefColours, win->Colours}) {
    EXPECT_EQ(set[ColShadow], 2);
    EXPECT_EQ(set[ColShadowFirst], 0);
    EXPECT_EQ(set[ColShadowLast], 7);
  }
  for (const int32_t* set : {win->DefRubyColours, win->RubyColours}) {
    EXPECT_EQ(set[ColShadow], 3);
    EXPECT_EQ(set[ColShadowFirst], 1);
    EXPECT_EQ(set[ColShadowLast], 4);
  }
  EXPECT_EQ(win->Colours[ColText], 9);
  EXPECT_EQ(win->RubyColours[ColText], 10);
  EXPECT_EQ(win->DefColours[ColText], 15);  // Col( leaves the defaults
  for (int k = 0; k < kPalettes; ++k) EXPECT_EQ(e().text.FontColPalette[k][40], uint32_t(k + 1));
  EXPECT_EQ(e().text.FontColPalette[0][255], 0u);  // entries outside 0-255 change nothing
}

TEST_F(TagTest, ColFSetsTheSelectedSlotsAndRepeatsTheLastValue) {
  struct Case {
    const char* tag;
    int32_t def[5], cur[5], rdef[5], rcur[5];
  } cases[] = {
      // slots 0-4 of both the default and the current text set
      {"\\ColF(0x1F, 5)", {5, 5, 5, 5, 5}, {5, 5, 5, 5, 5}, {1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}},
      // below -1: the current slot goes back to its default
      {"\\ColF(0x81, -2)", {7, 7, 7, 7, 7}, {7, 8, 8, 8, 8}, {1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}},
      // text slot 0 then ruby slot 0 take the values in that order; 0x40 keeps the current one
      {"\\ColF(0x141, 3, 4)", {3, 7, 7, 7, 7}, {8, 8, 8, 8, 8}, {4, 1, 1, 1, 1}, {4, 2, 2, 2, 2}},
      // a lone comma and the closing parenthesis repeat the value read last
      {"\\ColF(0x7, 3, , )", {3, 3, 3, 7, 7}, {3, 3, 3, 8, 8}, {1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 5; ++i) {
      win->DefColours[i] = 7, win->Colours[i] = 8, win->DefRubyColours[i] = 1, win->RubyColours[i] = 2;
    }
    draws.clear();
    ASSERT_TRUE(Block(c.tag)) << c.tag;
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(win->DefColours[i], c.def[i]) << c.tag << " slot " << i;
      EXPECT_EQ(win->Colours[i], c.cur[i]) << c.tag << " slot " << i;
      EXPECT_EQ(win->DefRubyColours[i], c.rdef[i]) << c.tag << " slot " << i;
      EXPECT_EQ(win->RubyColours[i], c.rcur[i]) << c.tag << " slot " << i;
    }
    EXPECT_EQ(win->Colours[ColShadowFirst], 0);  // slots 5 and 6 are never selected
  }
}

TEST_F(TagTest, ARubyOverOneCharacterIsCentredAboveIt) {
  // 山 under やまだ: the ruby is 36 wide, the base 24, so the base sits 6 in.
  ASSERT_TRUE(Block("\\R(\"\x8e\x52\", \"\x82\xe2\x82\xdc\x82\xbe\")"));
  ASSERT_EQ(draws.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(draws[i].X, 10 + 12 * i);
    EXPECT_EQ(draws[i].Y, 30 - 10);  // a ruby line above: the ruby font's height
    EXPECT_EQ(draws[i].Font, 100 + 3);
    EXPECT_EQ(draws[i].Colour, kYellow);
  }
  EXPECT_EQ(draws[3].Code, 0x8e52);
  EXPECT_EQ(draws[3].X, 16);
  EXPECT_EQ(draws[3].Y, 30);
  EXPECT_EQ(draws[3].Colour, kWhite);
  EXPECT_EQ(win->CursorX, 10 + 36);
  EXPECT_EQ(win->CursorY, 30);
  EXPECT_EQ(win->Col, 8);  // both texts' bytes
  EXPECT_EQ(win->Font.Advance, 24);
  EXPECT_EQ(win->Font.Slot, 12);
  EXPECT_EQ(win->Colours[ColText], 15);
}

TEST_F(TagTest, ARubyOfAWindowWhoseRubyColoursNoScriptSetHasNoBox) {
  for (const int32_t flags : {0, 1}) {  // without and with the shadow passes
    SCOPED_TRACE(flags);
    draws.clear();
    win->Flags = flags;
    win->CursorX = 10;
    ASSERT_TRUE(Block("\\R(\"\x8e\x52\", \"\x82\xe2\x82\xdc\x82\xbe\")\\RA(\"\x81\x45\")\x82\xa0"));
    ASSERT_GE(draws.size(), 4u);
    for (const TextGlyphDraw& d : draws) EXPECT_FALSE(d.Opaque) << std::hex << d.Code;
  }
}

TEST_F(TagTest, AShortRubyIsSpreadFromTheFirstToTheLastCharacter) {
  // Four characters (96 wide) under two: the ruby's advance becomes 84, so
  // its second character ends where the base ends.
  ASSERT_TRUE(Block("\\R(\"\x8e\x52\x93\x63\x89\xd4\x8e\x71\", \"\x82\xe2\x82\xdc\")"));
  ASSERT_EQ(draws.size(), 6u);
  EXPECT_EQ(draws[0].X, 10);
  EXPECT_EQ(draws[1].X + 12, 10 + 96);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(draws[2 + i].X, 10 + 24 * i);
  EXPECT_EQ(win->CursorX, 10 + 96);
}

TEST_F(TagTest, EmphasisMarksGoOverEveryCharacterUntilTurnedOff) {
  ASSERT_TRUE(Block("\\RA(\"\x81\x45\")AB\\RA(\"\")C"));
  const std::vector<TextGlyphDraw> marks = Marks();
  ASSERT_EQ(marks.size(), 2u);
  for (const auto& m : marks) {
    EXPECT_EQ(m.Code, 0x8145);
    EXPECT_EQ(m.Y, 30 - 12);  // a ruby line above the text
    EXPECT_EQ(m.Font, 100 + 3);
  }
  EXPECT_EQ(marks[0].X, 10);
  EXPECT_EQ(marks[1].X, 22);
  EXPECT_EQ(win->Emphasis[0], 0);
}

TEST_F(TagTest, LayoutAndPageTagsStoreTheirTables) {
  ASSERT_TRUE(Block("\\FaceInit(1, 30, 31, 3, 5, 6, 100, 8, 11, 12)\\FaceConv(0, 1, 2, 3, 4, 5, 6)"
                     "\\FaceConv(2, 9, 9, 9, 9, 9, 9)\\FaceMode(3, 0x10000)\\FaceMode(16, 1)\\PageKind(3)"
                     "\\Efc(1)\\EfcR(2)\\DifTbl(1,2,3,4,5,6,7,8,9,10)\\DifCur(1,2,3,4,5)"));
  auto k = [&](int v, int s) { return win->FaceLayout[2 * v + s]; };
  const int32_t want[] = {100, 8, 30, 31, 3, 5, 6, 11, 12, -1};
  for (int v = 0; v < 10; ++v) EXPECT_EQ(k(v, 1), want[v]) << v;
  EXPECT_EQ(k(30, 1), -1);
  EXPECT_EQ(k(0, 0), 0);  // the other set stays
  const int32_t conv[6] = {1, 2, 3, 4, 5, 6};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(e().text.FaceConv[0][i], conv[i]);
    EXPECT_NE(e().text.FaceConv[1][i], 9);
  }
  EXPECT_EQ(e().text.FaceMode[3], 0x10000);
  EXPECT_EQ(e().text.PageKind, 3);
  EXPECT_TRUE(draws.empty());
}

TEST_F(TagTest, NamesAreDrawnAndCopiedFromTheCharacterTable) {
  std::strcpy(e().text.CharName[7][0], "AB");
  std::strcpy(e().text.CharName[7][1], "ab");
  ASSERT_TRUE(Block("\\Name(0, 7)\\NameR(0, 7)\\Name(8, 7)\\Name(0, 128)\\NameGet(0, 7, 300, 4)"));
  // Name(: AB at the cursor; NameR(: ab centred over AB, then AB.
  ASSERT_EQ(draws.size(), 6u);
  EXPECT_EQ(draws[0].X, 10);
  EXPECT_EQ(draws[1].X, 22);
  EXPECT_EQ(draws[2].Code, 'a');
  EXPECT_EQ(draws[2].Y, 20);
  EXPECT_EQ(draws[4].Code, 'A');
  EXPECT_EQ(draws[4].X, 34);
  EXPECT_EQ(win->CursorX, 10 + 24 + 24);
  EXPECT_EQ(script::RegStrGet(e(), 300), "AB");
}

TEST_F(TagTest, NameGetCutsALongNameAtACharacterBoundary) {
  struct Case {
    const char* name;
    int32_t n;
    std::vector<uint8_t> want;  // the 4n register bytes
  } cases[] = {
      {"ABCDEFG", 2, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 0}},
      {"ABCDEFGH", 2, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 0}},
      // four kanji: the fourth would be cut, so it goes whole
      {"\x8e\x52\x93\x63\x89\xd4\x8e\x71", 2, {0x8e, 0x52, 0x93, 0x63, 0x89, 0xd4, 0, 0}},
      // 亜 ends in 0x9F, a byte that could also start a pair: three whole 亜 stay
      {"A\x88\x9f\x88\x9f\x88\x9fX", 2, {'A', 0x88, 0x9f, 0x88, 0x9f, 0x88, 0x9f, 0}},
  };
  Enter();
  for (const Case& c : cases) {
    std::strcpy(e().text.CharName[2][4], c.name);
    for (int r = 0; r < 3; ++r) script::RegSet(e(), 400 + r, -1);
    const char* end = MsgTagRun(e(), MsgTagFind("NameGet("), "4, 2, 400, 2)");
    ASSERT_NE(end, nullptr);
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(script::RegByte(e(), 400, int64_t(i)), c.want[i]) << c.name << " " << i;
    EXPECT_EQ(script::RegGet(e(), 402), -1) << c.name;  // nothing past the n registers
  }
}

TEST_F(TagTest, MalformedTagsEndTheTextOrDoNothing) {
  // Indexes outside their tables change nothing.
  ASSERT_TRUE(Block("\\NameGet(0, 7, 99999999, 4)\\NameGet(0, 200, 300, 4)\\NameGet(9, 7, 300, 4)"
                     "\\Voice(9, 1, 2, 3)\\Voice(-1, 1, 2, 3)\\Face(0, 0)\\Col()"));
  EXPECT_EQ(script::RegGet(e(), 100), 1);
  // A tag whose ')' never comes ends the script instead of reading on.
  for (const char* body : {"\\Col(15, 3", "\\R(\"abc", "\\ColF(0x1F, 5,", "\\R(\"a\", \"b\""}) {
    const std::string text = std::string("{40\r\n") + body;
    main = UseScript(text);
    uint32_t status = 0;
    const uint32_t next = MsgTextStep(e(), static_cast<uint32_t>(text.size() - std::strlen(body)), status);
    EXPECT_EQ(next, kMsgNoPos) << body;
  }
}

TEST_F(TagTest, EveryTagCutShortEndsTheTextWithoutReadingPastIt) {
  for (int tag = 0; tag < kMsgTagCount; ++tag) {
    const std::string full = std::string("\\") + MsgTagTable[tag] + "1, \"\x8e\x52\", 2, 3, 4, 5, 6, 7, 8)";
    for (size_t cut = 1; cut < full.size(); ++cut) {
      const std::string text = "{40\r\n" + full.substr(0, cut);
      main = UseScript(text);
      uint32_t status = 0;
      const uint32_t next = MsgTextStep(e(), 5, status);
      EXPECT_TRUE(next == kMsgNoPos || next <= text.size()) << full.substr(0, cut);
    }
  }
}

TEST_F(TagTest, AFaceShowsItsCellAndLoadsThePictureOnce) {
  PutFace(3);
  sprite::Obj* face = sprite::ObjAlloc(e(), kFace);
  Layout(1, 3, 100, 8);
  Enter();
  FaceTag(e(), 3, 5);
  // Three cells a row: cell 5 is column 2 of row 1.
  EXPECT_EQ(face->SrcX, 60);
  EXPECT_EQ(face->SrcY, 30);
  EXPECT_EQ(face->SrcW, 30);
  EXPECT_EQ(face->SrcH, 30);
  EXPECT_EQ(face->AnchorX, 5);
  EXPECT_EQ(face->AnchorY, 6);
  EXPECT_EQ(face->Dirty, 1);
  EXPECT_EQ(script::RegGet(e(), script::RegFaceFile), 3);
  EXPECT_EQ(script::RegGet(e(), script::RegFaceCell), 5);
  ASSERT_NE(display::SurfGet(e(), kFace), nullptr);
  EXPECT_EQ(win->OriginX, 100);
  EXPECT_EQ(win->OriginY, 8);
  // Without a page the speaker and the plate state stay.
  EXPECT_EQ(e().text.MsgSpeaker[0], 0);
  EXPECT_EQ(e().text.PageTextState, 0u);

  // The picture is in surface 64 already: no load (the file is gone now).
  std::remove(game_.file("face03.FBX").c_str());
  FaceTag(e(), 3, 2);
  ASSERT_NE(display::SurfGet(e(), kFace), nullptr);
  EXPECT_EQ(face->SrcX, 60);
  EXPECT_EQ(face->SrcY, 0);
}

TEST_F(TagTest, AFaceWhoseSurfaceWasReleasedOrMadeAnewIsLoadedAgain) {
  // Register 200 still names picture 3 after a load that released surface 64
  // without rebuilding it, or after a script made a blank surface 64: the
  // next face loads the picture again.
  PutFace(3);
  sprite::Obj* face = sprite::ObjAlloc(e(), kFace);
  Layout(1, 3, 100, 8);
  Layout(0, 0, 12, 14);
  Enter();
  FaceTag(e(), 3, 5);
  ASSERT_NE(display::SurfGet(e(), kFace), nullptr);
  display::DXGLreleaseSurf(e(), kFace);
  FaceTag(e(), 3, 2);
  ASSERT_NE(display::SurfGet(e(), kFace), nullptr);
  EXPECT_EQ(face->SrcX, 60);
  EXPECT_EQ(face->SrcY, 0);
  EXPECT_EQ(face->Dirty, 1);
  EXPECT_EQ(win->OriginX, 100);  // the layout with the face, not the fall-back

  display::DXGLcreateSurf(e(), kFace, 10, 10, 0);
  FaceTag(e(), 3, 4);
  ASSERT_NE(display::SurfGet(e(), kFace), nullptr);
  EXPECT_EQ(display::SurfGet(e(), kFace)->Width, 90);
  EXPECT_EQ(face->SrcX, 30);
  EXPECT_EQ(win->OriginX, 100);
}

TEST_F(TagTest, ACellOutsideThePictureFallsBackToTheLayoutWithoutAFace) {
  PutFace(4);
  sprite::ObjAlloc(e(), kFace);
  Layout(1, 3, 100, 8);
  PlateLayout(1);
  Layout(0, 0, 12, 14);  // no face in this layout
  e().text.CharStyle[4] = 0x80;
  std::strcpy(e().text.CharName[4][0], "AB");
  e().text.PageTextState = 1;
  Enter();
  FaceTag(e(), 4, 9);
  EXPECT_TRUE(draws.empty());  // no plate
  EXPECT_EQ(win->OriginX, 12);
  EXPECT_EQ(win->OriginY, 14);
  EXPECT_EQ(e().text.MsgSpeaker[0], 0);
  EXPECT_EQ(e().text.MsgSpeaker[1], 9);
  EXPECT_EQ(e().text.PageTextState, 0x23u);
}

TEST_F(TagTest, AMissingFacePictureIsReportedAndNoOldFaceStandsIn) {
  PutFace(3);
  sprite::Obj* face = sprite::ObjAlloc(e(), kFace);
  Layout(1, 3, 100, 8);
  Layout(0, 3, 12, 14);
  Enter();
  FaceTag(e(), 3, 0);
  ASSERT_NE(display::SurfGet(e(), kFace), nullptr);
  testing::internal::CaptureStderr();
  FaceTag(e(), 7, 1);
  const std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_NE(shown.find("face07.FBX"), std::string::npos) << shown;
  // Picture 3 does not show for character 7; the fall-back (picture 0, also
  // missing) leaves the face object undrawn with the no-face layout.
  EXPECT_EQ(display::SurfGet(e(), kFace), nullptr);
  EXPECT_EQ(face->Dirty, 0);
  EXPECT_EQ(script::RegGet(e(), script::RegFaceFile), 0);
  EXPECT_EQ(win->OriginX, 12);
}

TEST_F(TagTest, TheFaceTagDrawsTheNamePlateWithItsReadingAndStartsThePagePlates) {
  PutFace(3);
  sprite::ObjAlloc(e(), kFace);
  Layout(1, 3, 100, 8);
  PlateLayout(1);
  e().text.CharStyle[3] = 0x80;  // plate; string 0
  std::strcpy(e().text.CharName[3][0], "AB");
  std::strcpy(e().text.CharName[3][1], "ab");
  e().text.PageTextState = 1;
  e().text.MsgSmoothSwitch.Configured = 1;
  Enter();
  FaceTag(e(), 3, 5);
  // Code 1001: the reading first, centred above the name, in the plate box.
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_EQ(draws[0].Code, 'a');
  EXPECT_EQ(draws[0].X, 4 + 6);
  EXPECT_EQ(draws[0].Y, 20 - 10);
  EXPECT_EQ(draws[2].Code, 'A');
  EXPECT_EQ(draws[2].X, 4);
  EXPECT_EQ(draws[3].X, 16);
  EXPECT_EQ(draws[2].Y, 20);
  EXPECT_EQ(draws[2].Colour, kYellow);
  // The window's cursor stays; the page may now draw its plates.
  EXPECT_EQ(win->CursorX, 10);
  EXPECT_EQ(win->CursorY, 30);
  EXPECT_EQ(e().text.MsgSpeaker[0], 3);
  EXPECT_EQ(e().text.MsgSpeaker[1], 5);
  EXPECT_EQ(e().text.PageTextState, 0x23u);
  EXPECT_EQ(e().text.MsgSmoothSwitch.Current, 1);  // not a continuation page

  // No plate for a character without the plate bit, nor for a page kind without faces.
  draws.clear();
  e().text.CharStyle[3] = 0x00;
  FaceTag(e(), 3, 4);
  EXPECT_TRUE(draws.empty());
  e().text.CharStyle[3] = 0x80;
  e().text.FaceMode[0] = 0x80;
  FaceTag(e(), 3, 4);
  EXPECT_TRUE(draws.empty());
  EXPECT_EQ(script::RegGet(e(), script::RegFaceCell), 4);  // the face is not shown either
}

TEST_F(TagTest, AfterTheFaceTagTheErasePlatesTheSpeakerAndKeepsTheFacePlate) {
  PutFace(3);
  sprite::ObjAlloc(e(), kFace);
  Layout(1, 3, 100, 8);
  PlateLayout(1);
  e().text.CharStyle[3] = 0x80;
  std::strcpy(e().text.CharName[3][0], "AB");
  std::strcpy(e().text.CharName[3][1], "ab");
  e().text.PageTextState = 1;  // a page has started
  e().text.FaceMode[0] = 0x10000;
  // The erase's plate takes its sizes from the no-face layout.
  for (int v = 26; v <= 29; ++v) win->FaceLayout[2 * v] = win->FaceLayout[2 * v + 1];
  const int32_t ruby[5] = {3, 12, 12, 12, 12};
  std::memcpy(win->DefRubyFont, ruby, sizeof ruby);
  ASSERT_TRUE(Block("\\Face(3, 5)"));
  ASSERT_EQ(draws.size(), 4u);  // the plate beside the face
  // What the face plate drew stays; the rest of the window is cleared.
  display::DXGLfill(e(), kWinSurf, nullptr, 0x123456);
  auto px = [&](int x, int y) {
    display::SurfRec* r = display::SurfGet(e(), kWinSurf);
    const uint8_t* p = display::DXGLlock(e(), kWinSurf, 1) + y * r->Pitch + x * r->BytesPerPixel;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
  };
  ASSERT_TRUE(Block("\\E"));
  EXPECT_EQ(px(5, 21), 0x123456u);   // inside the plate box (4, 20) 60 x 20
  EXPECT_EQ(px(70, 21), 0x00FF00u);  // beside it
  EXPECT_EQ(px(5, 45), 0x00FF00u);   // below it
  // Code 1002 draws the name alone at the new page's origin (the face layout's),
  // and the text goes on behind it.
  ASSERT_EQ(draws.size(), 6u);
  EXPECT_EQ(draws[4].Code, 'A');
  EXPECT_EQ(draws[4].X, 100);
  EXPECT_EQ(draws[4].Y, 8);
  EXPECT_EQ(win->CursorX, 100 + 28);
  EXPECT_EQ(win->CursorY, 8 + 40);
  EXPECT_EQ(e().text.PageTextState & 0x62u, 0x62u);
}

TEST_F(TagTest, InReplayTheFaceTagOnlySetsTheLayoutAndSpeaker) {
  PutFace(3);
  sprite::Obj* face = sprite::ObjAlloc(e(), kFace);
  Layout(1, 3, 100, 8);
  PlateLayout(1);
  e().text.CharStyle[3] = 0x80;
  std::strcpy(e().text.CharName[3][0], "AB");
  e().text.PageTextState = 1;
  Enter();
  e().core.SysState |= core::SysReplay;
  e().saves.ReplayContext = main;
  FaceTag(e(), 3, 5);
  EXPECT_EQ(display::SurfGet(e(), kFace), nullptr);
  EXPECT_EQ(face->SrcX, 0);
  EXPECT_EQ(script::RegGet(e(), script::RegFaceFile), 0);
  EXPECT_TRUE(draws.empty());
  EXPECT_EQ(win->OriginX, 100);
  EXPECT_EQ(e().text.MsgSpeaker[0], 3);
}

TEST_F(TagTest, AVoicePlaysWhenTheCharacterMaySpeak) {
  Enter();
  e().text.SEKWait.Channels[0] = 3;
  e().text.CharVoiceFlag[12] = 5;
  saves::GblFlagSet(e(), 5);
  VoiceRequest r = VoiceTag(e(), 0, 12, 345, 80);
  EXPECT_EQ(r.Action, VoiceAction::Played);
  EXPECT_STREQ(r.Name, "12_00345");
  EXPECT_EQ(r.Channel, 3);
  EXPECT_EQ(r.Volume, 80);

  saves::GblFlagClear(e(), 5);
  EXPECT_EQ(VoiceTag(e(), 0, 12, 345, 80).Action, VoiceAction::Stopped);
  saves::GblFlagSet(e(), 5);

  // Skip plays nothing; auto at full speed plays nothing unless voices hold the page.
  e().core.SysState |= core::SysSkipActive;
  EXPECT_EQ(VoiceTag(e(), 0, 12, 345, 80).Action, VoiceAction::None);
  e().core.SysState = (e().core.SysState & ~core::SysSkipActive) | core::SysAutoActive;
  e().text.TextSpeed[0] = 0;
  e().text.AutoWait[0] = 0;
  e().text.SEKWait.Bits = 0;
  EXPECT_EQ(VoiceTag(e(), 0, 12, 345, 80).Action, VoiceAction::None);
  e().text.SEKWait.Bits = 1;
  EXPECT_EQ(VoiceTag(e(), 0, 12, 345, 80).Action, VoiceAction::Played);
  e().text.SEKWait.Bits = 0;
  e().text.AutoWait[0] = 30;
  EXPECT_EQ(VoiceTag(e(), 0, 12, 345, 80).Action, VoiceAction::Played);

  // Slots and characters outside their tables do nothing.
  EXPECT_EQ(VoiceTag(e(), 4, 12, 345, 80).Action, VoiceAction::None);
  EXPECT_EQ(VoiceTag(e(), 0, 128, 345, 80).Action, VoiceAction::None);
}

TEST_F(TagTest, AVoiceEndsTheThreadOfItsSlot) {
  UseScript("Wait 1\r\n");
  sprite::ObjAlloc(e(), 300);
  ASSERT_TRUE(sprite::ObjThreadStart(e(), 300, "test.gks", 0));
  e().text.VoiceSlotCells[1] = 300;
  VoiceTag(e(), 1, 12, 1, 100);
  EXPECT_EQ(sprite::ThreadIndexOf(e(), 300), -1);
}

TEST_F(TagTest, InReplayOnlyThePagesFirstVoiceIsKept) {
  Enter();
  e().core.SysState |= core::SysReplay;
  e().saves.ReplayContext = main;
  e().text.CharVoiceFlag[12] = 5;
  saves::GblFlagSet(e(), 5);
  EXPECT_EQ(VoiceTag(e(), 0, 12, 345, 80).Action, VoiceAction::Kept);
  EXPECT_EQ(VoiceTag(e(), 1, 13, 346, 90).Action, VoiceAction::None);
  const int32_t want[4] = {0, 12, 345, 80};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(e().text.PageVoice[i], want[i]);
  EXPECT_EQ(e().saves.PageVoiceKept, 1u);
}

TEST_F(TagTest, VoiceChrSetFillsTheCharacterTable) {
  UseScript("VoiceChrSet 5, 40, 0x81, \"AB\", \"ab\", \"" + std::string(40, 'x') + "\"\r\nVoiceChrSet 128, 1, 1, \"Z\"\r\n");
  core::ScriptRun(e());
  EXPECT_EQ(e().text.CharVoiceFlag[5], 40);
  EXPECT_EQ(e().text.CharStyle[5], 0x81u);
  EXPECT_STREQ(e().text.CharName[5][0], "AB");
  EXPECT_STREQ(e().text.CharName[5][1], "ab");
  EXPECT_EQ(std::strlen(e().text.CharName[5][2]), 31u);  // cut to its field
  EXPECT_STREQ(e().text.CharName[5][3], "");
}

}  // namespace
}  // namespace tavo::text
