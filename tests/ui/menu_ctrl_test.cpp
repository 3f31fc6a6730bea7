#include "ui/menu_ctrl.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "display/cells.h"
#include "display/surface.h"
#include "input/state.h"
#include "sprite/object_test_support.h"

namespace tavo::ui {
namespace {

constexpr uint32_t kPressed = 1u << 24, kHoverOnly = 1u << 16;

// Menu 0 (active, object 50) with controls on objects 60-63: each 40 x 20 at
// (100 + 60 i, 300), source surface 80 filled so that the hit test finds a
// pixel; sheet 81 holds cells 0-7 (4 pixels apart) for the animations.
class MenuCtrlTest : public test::ObjectTest {
 protected:
  MenuCtrlTest() {
    Up();
    display::DXGLcreateSurf(e(), 80, 40, 20, 0);
    display::DXGLfill(e(), 80, nullptr, 0x123456);
    display::DXGLcreateSurf(e(), 81, 32, 10, 0);
    for (int i = 0; i < 8; ++i) cells_[i] = display::Cell{4 * i, 0, 4, 10, 0, 0};
    display::DXGLsetCells(e(), 81, cells_, 8, 1);
    sprite::ObjAlloc(e(), 50)->Show = 1;
    Cmd("MenuCtrl -1, 0, 0, 7, 0x2, 50, 1, 2, 3, 4");
    for (int i = 0; i < 4; ++i) {
      sprite::Obj* o = sprite::ObjAlloc(e(), 60 + i);
      o->SrcSurf = 80;
      o->ColourKey = 0;
      o->PosX = 100 + 60 * i;
      o->PosY = 300;
      o->SrcW = 40;
      o->SrcH = 20;
    }
    PointAway();
  }
  void Define(int c, int kind, uint32_t flags) {
    Cmd("MenuCtrl -1, 0, 0x1000, " + std::to_string(c) + ", " + std::to_string(kind) + ", " + std::to_string(flags) +
        ", " + std::to_string(60 + c));
  }
  MenuCtrlItem& C(int c) { return e().ui.MenuCtrlMenus[0].Items[c]; }
  uint32_t St(int c) { return static_cast<uint32_t>(C(c).w[MiState]); }
  void PointAt(int c) { e().input.PointerPos = {100 + 60 * c + 10, 305}; }
  void PointAway() { e().input.PointerPos = {700, 10}; }
  void Update(uint32_t pressed = 0) {
    e().input.KeyMasks.Current[input::KmPressed] = pressed;
    MenuCtrlUpdate(e());
  }
  input::Point Warped() {
    int x = 0, y = 0;
    e().sys.GetPointer(x, y);
    return {x, y};
  }
  display::Cell cells_[8];
};

TEST_F(MenuCtrlTest, AnimationRunsEachFrameForItsDurationAndAClosingEntryOnce) {
  Define(0, 2, CfActive);
  C(0).w[MiPicture] = 81;
  // (not hovered, state 0): frames 0-2 of cells 5, 6, 7, durations 10, 10, 0.
  Cmd("MenuCtrl -1, 0, 0x1011, 0, 111, 12, 5, 0, 10, 0, 6, 0, 10, 0, 7, 0, 0, 0");
  std::string seen;
  for (int f = 0; f < 42; ++f) {
    Update();
    seen += static_cast<char>('0' + O(60).SrcX / 4);
  }
  const std::string cycle = std::string(10, '5') + std::string(10, '6') + "7";
  EXPECT_EQ(seen, cycle + cycle);
  EXPECT_EQ(O(60).Show, 1);
  EXPECT_EQ(O(60).SrcSurf, 81);
  // No picture: the object is hidden.
  C(0).w[MiPicture] = 0;
  Update();
  EXPECT_EQ(O(60).Show, 0);
}

TEST_F(MenuCtrlTest, HoverOnlyPressBindingConfirmsInThatFrameOnly) {
  Define(0, 2, CfActive | CfSeOk);
  C(0).w[MiBindings + 4 * 4] = static_cast<int32_t>(kPressed | kHoverOnly | 0x01);
  Update(0x10);
  EXPECT_EQ(St(0) & CsConfirmed, 0u);  // not hovered
  PointAt(0);
  Update();
  EXPECT_EQ(St(0) & CsHovered, CsHovered);
  EXPECT_EQ(C(0).w[MiHit], 0x123456);
  EXPECT_EQ(St(0) & CsConfirmed, 0u);
  Update(0x10);
  EXPECT_EQ(St(0) & CsConfirmed, CsConfirmed);
  EXPECT_STREQ(e().ui.LastSound, "SEok");
  Update();
  EXPECT_EQ(St(0) & CsConfirmed, 0u);
}

TEST_F(MenuCtrlTest, AnyActedExclusionLetsOnlyTheFirstControlAct) {
  Define(0, 2, CfActive);
  Define(1, 2, CfActive);
  C(0).w[MiBindings + 4 * 4] = static_cast<int32_t>(kPressed | 0x01);
  C(1).w[MiBindings + 4 * 4] = static_cast<int32_t>(kPressed | 0x200000 | 0x01);
  Update(0x10);
  EXPECT_EQ(St(0) & CsConfirmed, CsConfirmed);
  EXPECT_EQ(St(1) & CsConfirmed, 0u);
  // Without the exclusion both act.
  C(1).w[MiBindings + 4 * 4] = static_cast<int32_t>(kPressed | 0x01);
  Update(0x10);
  EXPECT_EQ(St(1) & CsConfirmed, CsConfirmed);
  // Inactive controls and menus take no input.
  C(1).w[MiFlags] |= static_cast<int32_t>(CfInactive);
  Update(0x10);
  EXPECT_EQ(St(1) & CsConfirmed, 0u);
}

TEST_F(MenuCtrlTest, FocusMoveWithinTheGroupWrapsFromTheRightmostControl) {
  for (int c = 0; c < 4; ++c) {
    Define(c, 2, CfActive | CfFocusable);
    C(c).w[MiGroup] = c < 3 ? 1 : 2;  // control 3 is in another group
    C(c).w[MiX] = 10 * c;
  }
  int used = 0;
  EXPECT_EQ(RunControlAction(e(), 0, 2, 0xFF, std::array<int32_t, 1>{0x21}.data(), 1, used), 1);
  EXPECT_EQ(used, 1);
  EXPECT_EQ(Warped().x, 100 + 20);  // the centre of control 0
  EXPECT_EQ(Warped().y, 310);
  // Without the wrap bit there is nothing to the right: the pointer stays.
  e().sys.WarpPointer(1, 1);
  RunControlAction(e(), 0, 2, 0xFF, std::array<int32_t, 1>{0x01}.data(), 1, used);
  EXPECT_EQ(Warped().x, 1);
  // Reversed: left from control 2 is control 1; a disabled one is skipped.
  C(1).w[MiFlags] |= static_cast<int32_t>(CfDisabled);
  RunControlAction(e(), 0, 2, 0xFF, std::array<int32_t, 1>{0x11}.data(), 1, used);
  EXPECT_EQ(Warped().x, 100 + 20);
  // Code 8: other groups only.
  RunControlAction(e(), 0, 0, 0xFF, std::array<int32_t, 1>{0x08}.data(), 1, used);
  EXPECT_EQ(Warped().x, 100 + 180 + 20);
}

TEST_F(MenuCtrlTest, TakeOverHidesAndRestoreGivesTheShownStateBack) {
  Define(0, 2, CfActive);
  C(0).w[MiPicture] = 81;
  Update();
  EXPECT_EQ(O(60).Show, 1);
  Cmd("MenuCtrl -1, 0, 0x10, 75, 0x400000, 1");
  Update();
  EXPECT_EQ(O(50).Show, -1);
  EXPECT_EQ(O(60).Show, 0);  // a taken-over control is hidden
  EXPECT_EQ(static_cast<uint32_t>(e().ui.MenuCtrlMenus[0].h[MhState]) & CmsTakenOver, CmsTakenOver);
  Update();
  EXPECT_EQ(O(50).Show, -1);
  Cmd("MenuCtrl -1, 0, 0x10, 75, 0x200000, 1");
  Update();
  EXPECT_EQ(O(50).Show, 1);
  EXPECT_EQ(O(50).ShowDepth, 0);
  EXPECT_EQ(O(60).Show, 1);
  EXPECT_EQ(static_cast<uint32_t>(e().ui.MenuCtrlMenus[0].h[MhFlags]) & (CmTakeOverReq | CmRestoreReq), 0u);
}

TEST_F(MenuCtrlTest, ValueAndRegisterActionsStopAtTheirBounds) {
  Define(0, 2, CfActive);
  C(0).w[MiValuesB] = 3;
  int used = 0;
  const int32_t five[1] = {5}, three[1] = {3};
  EXPECT_EQ(RunControlAction(e(), 0, 0, 0x14, five, 1, used), 1);
  EXPECT_EQ(C(0).w[MiValuesB], 4);
  EXPECT_EQ(St(0) & CsValueB, CsValueB);
  C(0).w[MiState] = 0;
  RunControlAction(e(), 0, 0, 0x13, three, 1, used);
  RunControlAction(e(), 0, 0, 0x13, three, 1, used);
  EXPECT_EQ(C(0).w[MiValuesB], 3);
  C(0).w[MiState] = 0;
  RunControlAction(e(), 0, 0, 0x13, three, 1, used);
  EXPECT_EQ(St(0) & CsValueB, 0u);  // unchanged: no state bit
  const int32_t reg[2] = {3400, 2};
  RunControlAction(e(), 0, 0, 0xF2, reg, 2, used);
  RunControlAction(e(), 0, 0, 0xF2, reg, 2, used);
  RunControlAction(e(), 0, 0, 0xF2, reg, 2, used);
  EXPECT_EQ(Reg(3400), 2);
  const int32_t set[2] = {3400, -9}, bad[2] = {5000, 1};
  RunControlAction(e(), 0, 0, 0xF3, set, 2, used);
  EXPECT_EQ(Reg(3400), -9);
  EXPECT_EQ(RunControlAction(e(), 0, 0, 0xF3, bad, 2, used), 1);
  EXPECT_EQ(RunControlAction(e(), 0, 0, 0x55, bad, 2, used), 0);
  EXPECT_EQ(RunControlAction(e(), 0, 64, 0x01, bad, 2, used), 0);
  // A binding with two actions hands the second the arguments after the first's.
  C(0).w[MiBindings + 4 * 5] = static_cast<int32_t>(kPressed | 0x1214);  // B1 up to a1, then A1 up to a2
  C(0).w[MiBindings + 4 * 5 + 1] = 10;
  C(0).w[MiBindings + 4 * 5 + 2] = 0;
  Update(0x20);
  EXPECT_EQ(C(0).w[MiValuesB], 4);
  EXPECT_EQ(C(0).w[MiValuesA], 0);  // -1 at the frame start, stepped to 0
  EXPECT_EQ(St(0) & (CsValueA | CsValueB), CsValueA | CsValueB);
}

TEST_F(MenuCtrlTest, CommandResultsAndBounds) {
  struct Case {
    const char* line;
    int32_t result;
  } cases[] = {
      {"MenuCtrl 3401, 0, 0x10, 1, 5, 16", 12},           // 7 + 5
      {"MenuCtrl 3401, 0, 0x10, 1, 0, 19", 12},           // division by 0 leaves it
      {"MenuCtrl 3401, 0, 0x10, 1, 0, 20", 12},
      {"MenuCtrl 3401, 0, 0x10, 1, 3, 99", 12},           // no such op
      {"MenuCtrl 3401, 0, 0x10, 285, 3, 0", 0},           // header words 0-284
      {"MenuCtrl 3401, 0, 0x1010, 0, 499, 3, 0", 0},      // control words 0-498
      {"MenuCtrl 3401, 0, 0x1010, 64, 1, 3, 0", 0},       // controls 0-63
      {"MenuCtrl 3401, 0, 0x1010, 63, 498, -4, 0", -4},
      {"MenuCtrl 3401, 64, 0x10, 1, 5, 0", 0},            // menus 0-63
      {"MenuCtrl 3401, -1, 0x10, 1, 5, 0", 0},
      {"MenuCtrl 3401, 0, 0x1234", 0x1234},
      {"MenuCtrl 3401, 0, 0x1100, 0, 0x0F", 1},
      {"MenuCtrl 3401, 0, 0x1100, 0, 0x77", 0},
  };
  for (const Case& c : cases) {
    script::RegSet(e(), 3401, 555);
    Cmd(c.line);
    EXPECT_EQ(Reg(3401), c.result) << c.line;
  }
  // Copies stop at the end of the words and refuse counts over their maximum.
  Cmd("MenuCtrl -1, 0, 0x11, 283, 3, 1, 2, 3");
  EXPECT_EQ(e().ui.MenuCtrlMenus[0].h[283], 1);
  EXPECT_EQ(e().ui.MenuCtrlMenus[0].h[284], 2);
  Cmd("MenuCtrl -1, 0, 0x11, 20, 15, 1, 2, 3");
  EXPECT_EQ(e().ui.MenuCtrlMenus[0].h[20], 0);
  Cmd("MenuCtrl -1, 0, 0x1011, 5, 497, 13, 8, 9, 10");
  EXPECT_EQ(C(5).w[498], 9);
  // Strings are cut to their fields.
  Cmd("MenuCtrl -1, 0, 1, \"0123456789012345678901234567890123456789\"");
  char text[33] = {};
  std::memcpy(text, &e().ui.MenuCtrlMenus[0].h[MhStringA], 32);
  EXPECT_EQ(std::string(text), "0123456789012345678901234567890");
  script::RegSet(e(), 3401, 0);
  Cmd("MenuCtrl 3401, 0, 0xFFFF");
  EXPECT_EQ(Reg(3401), 0xFFFF);
  EXPECT_EQ(e().ui.MenuCtrlMenus[0].h[MhFlags], 0);
}

TEST_F(MenuCtrlTest, StatesFollowTheMenuAndLenderFlags) {
  Cmd("MenuCtrl -1, 0, 0x10, 75, 0x1000000, 1");  // states enabled
  Define(0, 2, CfActive | CfFocusable | CfState3);
  Define(1, 2, CfActive | CfLender);
  C(1).w[MiLender] = 0;
  Define(2, 99, CfActive);
  C(0).w[MiGroup] = 4;
  C(0).w[MiX] = 44;
  PointAt(0);
  Update();
  EXPECT_EQ((St(0) >> 24) & 3, 3u);
  EXPECT_EQ((St(1) >> 24) & 3, 3u);  // the lender's state and hover
  EXPECT_EQ(St(1) & CsHovered, CsHovered);
  EXPECT_EQ(C(2).w[MiGroup], 0);  // kind 99 is not under the pointer
  // Kind 99 under the pointer copies the geometry and values of the hovered
  // controls before it (not of the borrowing one).
  O(62).PosX = 100;
  C(1).w[MiGroup] = 9;
  Update();
  EXPECT_EQ(St(2) & CsHovered, CsHovered);
  EXPECT_EQ(C(2).w[MiGroup], 4);
  EXPECT_EQ(C(2).w[MiX], 44);
  EXPECT_EQ(C(2).w[MiHit], 0x123456);
  Cmd("MenuCtrl -1, 0, 0x10, 75, 0x10000000, 1");  // states off
  Update();
  EXPECT_EQ((St(0) >> 24) & 3, 0u);
}

TEST_F(MenuCtrlTest, TheFrameDriverRunsControlMenusAfterTheScripts) {
  Define(0, 2, CfActive);
  C(0).w[MiPicture] = 81;
  C(0).w[MiAnim + 2] = 100;  // frame 0 lasts 100 frames
  // The script sets the frame counter; the control frame that follows it
  // in the same logic frame counts on from there.
  UseScript("MenuCtrl -1, 0, 0x1011, 0, 368, 1, 5\r\nTick\r\n");
  e().core.InputMuteRequest = 0;
  e().core.PrevAppActive = e().core.AppActive;
  ASSERT_EQ(core::EngineFrame(e(), 1), 0);
  EXPECT_EQ(C(0).w[MiCounter], 6);
}

}  // namespace
}  // namespace tavo::ui
