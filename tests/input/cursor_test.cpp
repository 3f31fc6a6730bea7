#include "input/cursor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/state.h"
#include "input/cursor_file.h"
#include "input/input.h"
#include "input/key_commands.h"
#include "saves/global_data.h"
#include "script/executor.h"
#include "script/registers.h"
#include "sprite/compositor.h"
#include "support/cursor_writer.h"
#include "support/engine_fixture.h"
#include "support/run_engine.h"
#include "text/state.h"

namespace tavo::input {
namespace {

using platform::CursorShape;
using platform::CursorShown;
using support::AniSpec;
using support::CursorPicture;
using support::MakeAniFile;
using support::MakeIconFile;

constexpr uint32_t kClear = 0x00000000, kRed = 0xFFFF0000, kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

// A 3 x 2 picture: red, clear, white / clear, white, red.
CursorPicture Small(int bpp, int hotX = 2, int hotY = 1) {
  return {3, 2, hotX, hotY, bpp, {kRed, kClear, kWhite, kClear, kWhite, kRed}};
}

CursorPicture Solid(int side, uint32_t colour, int bpp = 32) {
  return {side, side, 0, 0, bpp, std::vector<uint32_t>(static_cast<size_t>(side) * side, colour)};
}

TEST(CursorFile, ReadsCursorPicturesWithTheirMasksAndHotSpots) {
  struct Case {
    int bpp;
    std::vector<uint32_t> want;
  } cases[] = {
      {32, {kRed, kClear, kWhite, kClear, kWhite, kRed}},
      {24, {kRed, kClear, kWhite, kClear, kWhite, kRed}},
      {1, {kWhite, kClear, kWhite, kClear, kWhite, kWhite}},  // red has colour bits: white at one bit
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> file = MakeIconFile({Small(c.bpp)});
    CursorAnimation a;
    const char* why = "";
    ASSERT_TRUE(ParseCursorFile(file.data(), file.size(), a, &why)) << c.bpp << ": " << why;
    ASSERT_EQ(a.Frames.size(), 1u);
    EXPECT_EQ(a.Seq, std::vector<uint16_t>{0});
    const platform::CursorImage& img = a.Frames[0];
    EXPECT_EQ(img.width, 3);
    EXPECT_EQ(img.height, 2);
    EXPECT_EQ(img.hotX, 2);
    EXPECT_EQ(img.hotY, 1);
    EXPECT_EQ(img.pixels, c.want) << c.bpp;
  }
  // A 32-bit picture without any alpha is cut by its mask; a pixel that the
  // mask leaves out but that has colour (the screen-inverting kind) is black.
  CursorPicture noAlpha = Small(32);
  for (uint32_t& p : noAlpha.argb) p |= 0xFF000000;
  noAlpha.argb[1] = 0xFF00FF00;  // green, masked out below
  std::vector<uint8_t> file = MakeIconFile({noAlpha});
  const size_t bits = 6 + 16 + 40, maskRow0 = bits + 3 * 4 * 2;  // bottom row first
  for (size_t i = bits + 3; i < bits + 24; i += 4) file[i] = 0;  // alpha bytes to 0
  file[maskRow0 + 4] |= 0x40;                                     // top row, pixel 1: mask set
  CursorAnimation a;
  ASSERT_TRUE(ParseCursorFile(file.data(), file.size(), a, nullptr));
  EXPECT_EQ(a.Frames[0].pixels, (std::vector<uint32_t>{kRed, kBlack, kWhite, kBlack, kWhite, kRed}));
}

TEST(CursorFile, IconsGetACentredHotSpotAndTheBestSizeIsTaken) {
  const std::vector<uint8_t> icon = MakeIconFile({Solid(16, kRed), Solid(32, kWhite, 24), Solid(32, kRed), Solid(48, kRed)}, 1);
  CursorAnimation a;
  ASSERT_TRUE(ParseCursorFile(icon.data(), icon.size(), a, nullptr));
  const platform::CursorImage& img = a.Frames[0];
  EXPECT_EQ(img.width, 32);
  EXPECT_EQ(img.pixels[0], kRed);  // of the two 32 x 32 pictures, the one with more colours
  EXPECT_EQ(img.hotX, 16);
  EXPECT_EQ(img.hotY, 16);
  // A picture stored as PNG is passed over while another one serves.
  std::vector<uint8_t> mixed = MakeIconFile({Solid(32, kWhite), Solid(16, kRed)});
  const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::copy(png, png + 8, mixed.begin() + 6 + 2 * 16);
  ASSERT_TRUE(ParseCursorFile(mixed.data(), mixed.size(), a, nullptr));
  EXPECT_EQ(a.Frames[0].width, 16);
  // A cursor's hot spot outside its picture is put on the edge.
  const std::vector<uint8_t> cur = MakeIconFile({Small(32, 9, 9)});
  ASSERT_TRUE(ParseCursorFile(cur.data(), cur.size(), a, nullptr));
  EXPECT_EQ(a.Frames[0].hotX, 2);
  EXPECT_EQ(a.Frames[0].hotY, 1);
}

TEST(CursorFile, ReadsATwoFrameAnimationWithRatesAndSequence) {
  AniSpec spec;
  spec.frames = {MakeIconFile({Solid(32, kRed)}), MakeIconFile({Solid(32, kWhite)})};
  spec.seq = {1, 0, 1};
  spec.rates = {6, 12, 0};
  spec.flags = 3;
  const std::vector<uint8_t> file = MakeAniFile(spec);
  CursorAnimation a;
  const char* why = "";
  ASSERT_TRUE(ParseCursorFile(file.data(), file.size(), a, &why)) << why;
  ASSERT_EQ(a.Frames.size(), 2u);
  EXPECT_EQ(a.Frames[0].pixels[0], kRed);
  EXPECT_EQ(a.Frames[1].pixels[0], kWhite);
  EXPECT_EQ(a.Seq, (std::vector<uint16_t>{1, 0, 1}));
  EXPECT_EQ(a.Rate, (std::vector<uint32_t>{6, 12, 1}));  // a step of no time lasts one tick

  // Without "seq " and "rate" the frames run in order at the header's rate.
  AniSpec plain;
  plain.frames = spec.frames;
  plain.dispRate = 8;
  plain.withInfo = false;
  const std::vector<uint8_t> p = MakeAniFile(plain);
  ASSERT_TRUE(ParseCursorFile(p.data(), p.size(), a, &why)) << why;
  EXPECT_EQ(a.Seq, (std::vector<uint16_t>{0, 1}));
  EXPECT_EQ(a.Rate, (std::vector<uint32_t>{8, 8}));
}

TEST(CursorFile, RefusesBrokenFiles) {
  AniSpec good;
  good.frames = {MakeIconFile({Small(32)}), MakeIconFile({Small(24)})};
  good.seq = {0, 1};
  good.rates = {5, 5};
  const std::vector<uint8_t> ani = MakeAniFile(good);
  const std::vector<uint8_t> cur = MakeIconFile({Small(1)});
  CursorAnimation a;
  ASSERT_TRUE(ParseCursorFile(ani.data(), ani.size(), a, nullptr));
  ASSERT_TRUE(ParseCursorFile(cur.data(), cur.size(), a, nullptr));
  // Every cut of either file is refused.
  for (const std::vector<uint8_t>* f : {&ani, &cur})
    for (size_t n = 0; n < f->size(); ++n) EXPECT_FALSE(ParseCursorFile(f->data(), n, a, nullptr)) << n;

  auto aniWith = [&](auto change) {
    AniSpec s = good;
    change(s);
    return MakeAniFile(s);
  };
  auto curWith = [&](size_t at, uint8_t v) {
    std::vector<uint8_t> f = cur;
    f[at] = v;
    return f;
  };
  const size_t dib = 6 + 16;
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"sequence names frame 2 of 2", aniWith([](AniSpec& s) { s.seq = {0, 2}; })},
      {"fewer frames than the header", [&] {
         std::vector<uint8_t> f = ani;
         const std::string text(f.begin(), f.end());
         f[text.find("anih") + 12] = 3;  // three frames, two given
         return f;
       }()},
      {"rates shorter than the steps", aniWith([](AniSpec& s) { s.rates = {5}; })},
      {"raw bitmap frames", aniWith([](AniSpec& s) { s.flags = 0; })},
      {"more steps than frames without a sequence", aniWith([](AniSpec& s) { s.seq.clear(); s.rates = {1, 1, 1}; })},
      {"a broken frame", aniWith([](AniSpec& s) { s.frames[1].resize(30); })},
      {"no frames", aniWith([](AniSpec& s) { s.frames.clear(); s.seq.clear(); s.rates.clear(); s.steps = 1; })},
      {"icon type 3", curWith(2, 3)},
      {"no pictures", curWith(4, 0)},
      {"picture offset beyond the end", curWith(6 + 15, 0x40)},
      {"zero width", curWith(dib + 4, 0)},
      {"odd height", curWith(dib + 8, 5)},
      {"two planes", curWith(dib + 12, 2)},
      {"16-bit colour", curWith(dib + 14, 16)},
      {"compressed", curWith(dib + 16, 1)},
      {"palette over the depth", curWith(dib + 33, 1)},
      {"pixel outside the palette", [&] {
         std::vector<uint8_t> f = cur;
         f[dib + 32] = 1;  // one palette entry: the white pixels' index 1 is outside it
         return f;
       }()},
      {"PNG picture", [&] {
         std::vector<uint8_t> f = cur;
         const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
         std::copy(png, png + 8, f.begin() + dib);
         return f;
       }()},
  };
  for (const Case& c : cases) {
    const char* why = nullptr;
    EXPECT_FALSE(ParseCursorFile(c.file.data(), c.file.size(), a, &why)) << c.what;
    EXPECT_NE(why, nullptr) << c.what;
  }
}

// An engine whose program and disc folders are fresh temporary folders.
class CursorTest : public test::EngineTest {
 protected:
  CursorTest() {
    e().files.ExeDir = game_.path();
    saves::GblFlagSet(e(), core::GblFlgAnimCursor);  // as the shell starts
    InputInit(e());
    e().sys.WarpPointer(400, 300);
    InputUpdate(e());
  }
  void Put(test::TempDir& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    dir.write(name, std::string(bytes.begin(), bytes.end()));
  }
  void Run(const char* cmd, const char* args) {
    uint32_t index = script::FindCommand(e(), cmd);
    ASSERT_NE(index, script::kNoCommand) << cmd;
    script::CommandAt(e(), index)->Handler(e(), args);
  }
  CursorShown Shown() { return e().sys.CursorGet(); }
  std::vector<uint8_t> TwoFrames() {
    AniSpec spec;
    spec.frames = {MakeIconFile({Solid(32, kRed)}), MakeIconFile({Solid(32, kWhite)})};
    spec.rates = {6, 12};  // 100 ms, then 200 ms
    return MakeAniFile(spec);
  }
  test::TempDir game_, disc_;
};

TEST_F(CursorTest, SearchTriesEachKindInTheGameFolderCursorFolderAndDisc) {
  e().files.AltDir = disc_.path();
  const std::string alt = disc_.path();
  // In the order of the search; each found file is taken away for the next.
  const struct {
    test::TempDir* dir;
    const char* host;
    std::string path;
  } order[] = {
      {&game_, "point.ANI", "point.ANI"},
      {&game_, "Cursor/point.ani", "Cursor\\point.ANI"},
      {&disc_, "point.ANI", alt + "\\point.ANI"},
      {&disc_, "Cursor/POINT.ANI", alt + "\\Cursor\\point.ANI"},
      {&game_, "point.CUR", "point.CUR"},
      {&game_, "Cursor/point.CUR", "Cursor\\point.CUR"},
      {&disc_, "point.CUR", alt + "\\point.CUR"},
      {&disc_, "Cursor/point.CUR", alt + "\\Cursor\\point.CUR"},
      {&game_, "point.OVL", "point.OVL"},
      {&game_, "Cursor/point.OVL", "Cursor\\point.OVL"},
      {&disc_, "point.OVL", alt + "\\point.OVL"},
      {&disc_, "Cursor/point.OVL", alt + "\\Cursor\\point.OVL"},
  };
  const std::vector<uint8_t> file = MakeIconFile({Small(32)});
  for (const auto& o : order) Put(*o.dir, o.host, file);
  for (const auto& o : order) {
    bool found = false;
    EXPECT_EQ(CursorSearch(e(), "point.bmp", &found), o.path);
    EXPECT_TRUE(found);
    EXPECT_STREQ(CursorLoad(e(), "point"), o.path.substr(0, kCursorNameSize - 1).c_str());
    EXPECT_EQ(e().input.Cursor.Loaded, CursorFromFile) << o.path;
    std::remove(o.dir->file(o.host).c_str());
  }
  bool found = true;
  EXPECT_EQ(CursorSearch(e(), "point", &found), alt + "\\Cursor\\point.OVL");
  EXPECT_FALSE(found);
  // Unfound: nothing loaded, the name kept as last looked for, without folder.
  EXPECT_STREQ(CursorLoad(e(), "sub\\point"), "point.OVL");
  EXPECT_EQ(e().input.Cursor.Loaded, CursorNothing);
  EXPECT_EQ(e().input.Cursor.Handle, 0u);

  // Without the animated-cursor setting only "OVL" is looked for, and
  // without a disc only the game folder.
  e().files.AltDir.clear();
  saves::GblFlagClear(e(), core::GblFlgAnimCursor);
  Put(game_, "arrow.ANI", file);
  Put(game_, "Cursor/arrow.OVL", file);
  EXPECT_EQ(CursorSearch(e(), "arrow"), "Cursor\\arrow.OVL");
  std::remove(game_.file("Cursor/arrow.OVL").c_str());
  EXPECT_EQ(CursorSearch(e(), "arrow.", &found), "Cursor\\arrow.OVL");
  EXPECT_FALSE(found);
}

TEST_F(CursorTest, LoadingKeepsTheSameFileAndFallsBackToTheArrowName) {
  saves::GblFlagSet(e(), core::GblFlgAnimCursor);
  Put(game_, "Cursor/hand.ANI", TwoFrames());
  Put(game_, "Cursor/bad.ANI", std::vector<uint8_t>{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'C', 'O', 'N'});
  EXPECT_STREQ(CursorLoad(e(), "hand"), "Cursor\\hand.ANI");
  const uint32_t handle = e().input.Cursor.Handle;
  EXPECT_NE(handle, 0u);
  EXPECT_STREQ(CursorLoad(e(), "HAND.cur"), "Cursor\\hand.ANI");
  EXPECT_EQ(e().input.Cursor.Handle, handle);  // the same path: nothing changes

  EXPECT_STREQ(CursorLoad(e(), "bad"), "bad.ANI");  // found but broken
  EXPECT_EQ(e().input.Cursor.Loaded, CursorNothing);
  EXPECT_STREQ(CursorLoad(e(), "_Arrow_"), "_arrow_");
  EXPECT_EQ(e().input.Cursor.Loaded, CursorSysArrow);
  EXPECT_STREQ(CursorLoad(e(), ""), "");
  EXPECT_EQ(e().input.Cursor.Loaded, CursorNothing);

  // A long path is stored cut to 31 bytes, never inside a Shift-JIS pair.
  const std::string longName = std::string(23, 'a') + "\x83\x41" + "z";
  Put(game_, "Cursor/" + longName + ".ANI", TwoFrames());
  const char* stored = CursorLoad(e(), longName.c_str());
  EXPECT_EQ(std::string(stored), "Cursor\\" + std::string(23, 'a'));
  EXPECT_EQ(e().input.Cursor.Loaded, CursorFromFile);
}

TEST_F(CursorTest, MouseChoosesTheShownCursorAndAnimatesItFromTheClock) {
  Put(game_, "Cursor/hand.ANI", TwoFrames());
  EXPECT_EQ(Shown().shape, CursorShape::None);  // chosen at start: none
  Run("Mouse", "1, \"hand\"");
  const uint32_t h = e().input.Cursor.Handle;
  EXPECT_EQ(Shown(), (CursorShown{CursorShape::Image, h, 0}));
  // The frames follow the host's clock: 100 ms of frame 0, 200 ms of frame 1.
  const struct {
    uint32_t sleep, frame;
  } steps[] = {{50, 0}, {50, 1}, {150, 1}, {50, 0}, {99, 0}, {1, 1}};
  for (const auto& s : steps) {
    e().sys.Sleep(s.sleep);
    sprite::CursorDraw(e());  // the compositor keeps the choice current
    EXPECT_EQ(Shown().frame, s.frame) << e().sys.Ticks();
  }

  // Hidden message window or cursor-hide bits: none, unless forced.
  int32_t* hide = e().text.MsgHideState;
  hide[text::HideHidden] = 1;
  CursorUpdate(e(), 0);
  EXPECT_EQ(Shown().shape, CursorShape::None);
  Run("Mouse", "255");
  EXPECT_EQ(Shown().shape, CursorShape::Image);
  Run("Mouse", "-255");
  EXPECT_EQ(Shown().shape, CursorShape::None);
  hide[text::HideHidden] = 0;
  for (int32_t bits : {0x1, 0x100}) {
    hide[text::HideCurHide] = bits;
    CursorUpdate(e(), 0);
    EXPECT_EQ(Shown().shape, CursorShape::None) << bits;
  }
  hide[text::HideCurHide] = 0x2;
  CursorUpdate(e(), 0);
  EXPECT_EQ(Shown().shape, CursorShape::Image);
  Run("Mouse", "0");
  EXPECT_EQ(Shown().shape, CursorShape::None);
  EXPECT_EQ(e().input.Cursor.LastShown[0], 0);
  Run("Mouse", "1, \"_arrow_\"");
  EXPECT_EQ(Shown().shape, CursorShape::Arrow);

  // A cursor the host shows is freed when another takes its place.
  Run("Mouse", "1, \"hand\"");
  const uint32_t again = e().input.Cursor.Handle;
  EXPECT_NE(again, 0u);
  Run("Mouse", "1, \"nothing\"");
  EXPECT_EQ(Shown().shape, CursorShape::None);
  e().sys.CursorSet({CursorShape::Image, again, 0});
  EXPECT_EQ(Shown().shape, CursorShape::None);  // the old handle no longer exists
}

TEST_F(CursorTest, MouseResetForgetsTheCursorAlsoDuringAReplay) {
  Put(game_, "Cursor/hand.ANI", TwoFrames());
  Run("Mouse", "255, \"hand\"");
  Run("Mouse", "3");
  EXPECT_EQ(Shown().shape, CursorShape::Image);
  sprite::Obj* ctx = UseScript("\r\n");
  e().core.SysState |= 0x800;
  e().saves.ReplayContext = ctx;
  Run("Mouse", "0, \"other\"");  // guarded: nothing changes
  EXPECT_EQ(e().input.Cursor.Mode, 3);
  EXPECT_STREQ(e().input.Cursor.FileName, "Cursor\\hand.ANI");
  Run("MouseReset", "");
  const CursorState& c = e().input.Cursor;
  EXPECT_EQ(c.Loaded, CursorNothing);
  EXPECT_EQ(c.Handle, 0u);
  EXPECT_STREQ(c.FileName, "");
  EXPECT_EQ(c.Mode, 0);
  EXPECT_EQ(c.Forced, 0);
  EXPECT_EQ(Shown().shape, CursorShape::None);
}

TEST_F(CursorTest, TheSoftwareCursorRunsOnlyWithoutALoadedOne) {
  // The compositor asks for the software cursor while the host shows none.
  Run("Mouse", "1");
  sprite::CursorInputs in = sprite::CursorGatherInputs(e());
  EXPECT_FALSE(in.CursorFileLoaded);
  EXPECT_FALSE(in.SystemCursorShown);
  EXPECT_TRUE(in.CursorModeOn);
  EXPECT_EQ(in.PointerX, 400);
  EXPECT_EQ(in.PointerY, 300);
  Run("Mouse", "1, \"_arrow_\"");
  in = sprite::CursorGatherInputs(e());
  EXPECT_TRUE(in.CursorFileLoaded);
  EXPECT_TRUE(in.SystemCursorShown);
  // Shutting the input layer down frees the host's cursor.
  Put(game_, "hand.ANI", TwoFrames());
  Run("Mouse", "1, \"hand\"");
  const uint32_t h = e().input.Cursor.Handle;
  InputTerm(e());
  e().sys.CursorSet({CursorShape::Image, h, 0});
  EXPECT_NE(Shown().shape, CursorShape::Image);
  EXPECT_STREQ(e().input.Cursor.FileName, "hand.ANI");
}

// --- KeyJump ---------------------------------------------------------------------

class KeyJumpTest : public test::EngineTest {
 protected:
  KeyJumpTest() {
    InputInit(e());
    e().sys.WarpPointer(400, 300);
  }
  // Runs the main context's script once from its start.
  void RunScript() {
    uint32_t status = 0;
    e().script.CurContext->LinePos = script::CmdExec(e(), 0, status);
  }
  int32_t Reg(int n) { return script::RegGet(e(), n); }
};

TEST_F(KeyJumpTest, JumpsOnThePressedOrHeldWordAfterKeyStsSet) {
  const std::string script =
      "KeyStsSet 2, 0x10, 0\r\n"
      "KeyStsSet 7, 0x20, 0\r\n"
      "KeyJump 0x10, 0, pressed\r\n"
      "@[100] = 1;\r\n"
      ":pressed\r\n"
      "KeyJump 0x10, 1, held\r\n"
      "@[101] = 1;\r\n"
      ":held\r\n"
      "KeyStsSet 2, 0, 0\r\n"
      "KeyJump 0x10, 0, nowhere\r\n"
      "KeyJump (0x20), (1), last\r\n"
      "@[102] = 1;\r\n"
      ":last\r\n"
      "KeyStsGet 2, 103\r\n"
      "GameEnd\r\n";
  sprite::Obj* main = UseScript(script);
  RunScript();
  EXPECT_EQ(Reg(100), 0);  // pressed 0x10: jumped over
  EXPECT_EQ(Reg(101), 1);  // held is 0x20: no jump on 0x10
  EXPECT_EQ(Reg(102), 0);  // the held word meets 0x20
  EXPECT_EQ(Reg(103), 0);  // cleared pressed: the jump to the missing label never looked
  EXPECT_STREQ(main->ScriptName, e().script.ScriptSlots[0].Name);  // set by the jump
  EXPECT_STRNE(main->ScriptName, "");
}

TEST_F(KeyJumpTest, AMissingLabelIsReportedAndTheScriptGoesOn) {
  UseScript(
      "KeyJump 0x10, 0, nowhere\r\n"
      "@[100] = 7;\r\n"
      "GameEnd\r\n");
  e().input.KeyMasks.Current[KmPressed] = 0x10;
  RunScript();
  EXPECT_EQ(Reg(100), 7);
}

}  // namespace
}  // namespace tavo::input
