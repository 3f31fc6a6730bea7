/*
 * Runs the menu and hover-button script commands against a test engine and checks what they leave
 * behind: the command status, the result register, object visibility, sounds and the engine's menu
 * tables. A test sets the pointer position and, for menus, the key masks by hand, then issues a
 * command that stands for one frame. Choosing an item takes a press in one frame and a release in
 * a later one, so calls within a test build on each other and their order matters. Two fixtures
 * prepare the scene: one with four menu items, the other with three buttons found through the
 * pixels of a hit map.
 */
#include "ui/menus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "display/cells.h"
#include "display/surface.h"
#include "input/state.h"
#include "sprite/object_test_support.h"
#include "text/state.h"

namespace tavo::ui {
namespace {

constexpr uint32_t kClick = 0x10110;     // buttons 4, 8 and 16: the left button
constexpr uint32_t kReturn = 0x08000110;  // buttons 4, 8 and 27
constexpr uint32_t kDown = 0x8;
constexpr uint32_t kUp = 0x4;
constexpr int kReg = 3300;

// Four items: objects 10-13, 40 x 20 at (100 + 60 i, 200), hidden; values 100 + i.
class MenuTest : public test::ObjectTest {
 protected:
  // The items start at x = 100, 160, 220 and 280 and are 40 wide, which leaves gaps of 20 between
  // them. They start hidden, so a Show of 1 later means that the menu highlighted them.
  MenuTest() {
    for (int i = 0; i < 4; ++i) {
      sprite::Obj* o = sprite::ObjAlloc(e(), 10 + i);
      o->PosX = 100 + 60 * i;
      o->PosY = 200;
      o->SrcW = 40;
      o->SrcH = 20;
      o->Show = 0;
      Cmd("SetMenu " + std::to_string(i) + ", " + std::to_string(10 + i) + ", " + std::to_string(100 + i));
    }
    // 77 marks the register as unwritten. The menus here answer 0 to 3, -1 or -2, so a 77 that is
    // still there means no result was stored.
    script::RegSet(e(), kReg, 77);
  }
  // Five pixels inside the item's corner, for example (225, 205) for item 2. The cursor keys warp
  // to this same spot, which lets the key tests compare exact positions.
  void PointAt(int item) { e().input.PointerPos = {100 + 60 * item + 5, 205}; }
  void PointAway() { e().input.PointerPos = {700, 500}; }
  // Where the menu put the system pointer (warped, read by the next input frame).
  input::Point Warped() {
    int x = 0, y = 0;
    e().sys.GetPointer(x, y);
    return {x, y};
  }
  // One menu frame with these masks; answers the command's status.
  uint32_t Frame(const std::string& cmd, uint32_t pressed = 0, uint32_t released = 0, uint32_t repeatA = 0) {
    // All three masks are overwritten on each call, so a press from the previous frame does not
    // linger when the arguments are left out.
    uint32_t* km = e().input.KeyMasks.Current;
    km[input::KmPressed] = pressed;
    km[input::KmReleased] = released;
    km[input::KmRepeatA] = repeatA;
    return Cmd(cmd);
  }
};

TEST_F(MenuTest, ClickOnAnItemChoosesItsNumberAndHidesTheItems) {
  PointAt(2);
  EXPECT_EQ(Frame("Menu 4, 3300, 3"), script::CmdStWait);
  EXPECT_EQ(O(12).Show, 1);
  EXPECT_EQ(e().ui.Menu.Items[2].Status, MsDefined | MsHover | MsShownNow);
  EXPECT_EQ(e().ui.Menu.Items[1].Status, MsDefined | MsNotShown);
  EXPECT_STREQ(e().ui.LastSound, "SEcmove");
  // The press alone decides nothing: the menu still waits, and the release over the same item in
  // the next frame completes the choice.
  EXPECT_EQ(Frame("Menu 4, 3300, 3", kClick), script::CmdStWait);
  EXPECT_EQ(Frame("Menu 4, 3300, 3", 0, kClick), 0u);
  EXPECT_EQ(Reg(kReg), 2);  // the item number, not its value
  EXPECT_EQ(O(12).Show, 0);
  EXPECT_STREQ(e().ui.LastSound, "SEok");
  EXPECT_EQ(e().ui.LastSoundChannel, 30);
  // Ending the run also forgets the pressed item. The empty value is -1 because 0 is a valid item
  // number.
  EXPECT_EQ(e().ui.Menu.Pressed, -1);
  EXPECT_EQ(e().ui.Menu.FirstFrame, 0);
  // The items stay defined: the next run chooses again without SetMenu.
  EXPECT_EQ(e().ui.Menu.Items[2].Status & MsDefined, MsDefined);
  PointAt(1);
  Frame("Menu 4, 3300, 0", kReturn);
  EXPECT_EQ(Frame("Menu 4, 3300, 0", 0, kReturn), 0u);
  EXPECT_EQ(Reg(kReg), 1);
}

TEST_F(MenuTest, PressOnOneItemAndReleaseOnAnotherChoosesNothing) {
  // Flags 0 must come first: that pass leaves the register at 77, while the pass with 0x40 writes
  // -1 and would spoil the check for 77.
  for (int32_t flags : {0, 0x40}) {
    PointAt(2);
    Frame("Menu 4, 3300, " + std::to_string(flags), kClick);
    PointAt(3);
    const uint32_t st = Frame("Menu 4, 3300, " + std::to_string(flags), 0, kClick);
    if (flags == 0) {
      EXPECT_EQ(st, script::CmdStWait);
      EXPECT_EQ(Reg(kReg), 77);
    } else {
      EXPECT_EQ(st, 0u);
      EXPECT_EQ(Reg(kReg), -1);
    }
  }
  // Without a press during the menu the release does not cancel.
  PointAt(3);
  EXPECT_EQ(Frame("Menu 4, 3300, 0x40", 0, kClick), script::CmdStWait);
}

TEST_F(MenuTest, HoverButtonTakesTheLeftButtonButReturnStillChooses) {
  // The register holds one bit per hover button, so 1 means that button 0 is under the pointer.
  script::RegSet(e(), RegMwbtHover, 1);
  PointAt(1);
  Frame("Menu 4, 3300, 0", kClick);
  EXPECT_EQ(Frame("Menu 4, 3300, 0", 0, kClick), script::CmdStWait);
  Frame("Menu 4, 3300, 0", kReturn);
  EXPECT_EQ(Frame("Menu 4, 3300, 0", 0, kReturn), 0u);
  EXPECT_EQ(Reg(kReg), 1);
  // SMenu's presses are not blocked.
  Cmd("SetSMenu 0, 10, 1");
  PointAt(0);
  Frame("SMenu 1, 3300, 0", kClick);
  EXPECT_EQ(Frame("SMenu 1, 3300, 0", 0, kClick), 0u);
  // Menu left 1 in the register, so the 0 was written by SMenu.
  EXPECT_EQ(Reg(kReg), 0);
}

TEST_F(MenuTest, DisabledItemIsHighlightedButNeitherChosenNorReachedByKeys) {
  Cmd("MenuStsSet 1, 0x40000000, 1");
  PointAt(1);
  Frame("Menu 4, 3300, 0");
  EXPECT_EQ(O(11).Show, 1);
  Frame("Menu 4, 3300, 0", kClick);
  EXPECT_EQ(Frame("Menu 4, 3300, 0", 0, kClick), script::CmdStWait);
  EXPECT_EQ(Reg(kReg), 77);
  // From item 0 the cursor down key skips item 1.
  PointAt(0);
  // Cursor keys are read from the repeat mask, not from the pressed or released masks.
  Frame("Menu 4, 3300, 0", 0, 0, kDown);
  EXPECT_EQ(Warped().x, 220 + 5);  // item 2 at (220, 200); a quarter of 20
  EXPECT_EQ(Warped().y, 205);
  // The warp moves only the system pointer. The test copies it into PointerPos, as an input frame
  // would, before the menu can see the new position.
  e().input.PointerPos = Warped();
  Frame("Menu 4, 3300, 0");
  EXPECT_EQ(O(12).Show, 1);  // the highlight follows on the next frame
  EXPECT_EQ(O(11).Show, 0);
}

TEST_F(MenuTest, CursorKeysWrapAroundAndStartFromTheEndsWhenNothingIsHovered) {
  // With nothing hovered, down goes to item 0 and up to item 3. Both keys together go to item 1,
  // which neither key reaches alone from there.
  struct Case {
    int hovered;  // -1: the pointer is away
    uint32_t keys;
    int target;   // -1: the pointer stays
  } cases[] = {
      {-1, kDown, 0}, {-1, kUp, 3}, {3, kDown, 0}, {0, kUp, 3}, {1, kDown, 2}, {-1, kUp | kDown, 1},
  };
  for (const Case& c : cases) {
    if (c.hovered < 0) {
      PointAway();
    } else {
      PointAt(c.hovered);
    }
    // Parks the system pointer where no item is, so a warp can be told from no warp. Hovering
    // depends on PointerPos, which this leaves alone.
    e().sys.WarpPointer(1, 1);
    Frame("Menu 4, 3300, 0", 0, 0, c.keys);
    const input::Point want = c.target < 0 ? input::Point{1, 1} : input::Point{100 + 60 * c.target + 5, 205};
    EXPECT_EQ(Warped().x, want.x) << c.hovered << " " << c.keys;
    EXPECT_EQ(Warped().y, want.y) << c.hovered << " " << c.keys;
  }
  // Only undefined items besides the hovered one: the pointer stays.
  Cmd("MenuInit");
  // MenuInit dropped the fixture's items, so with only item 1 defined again the search for a next
  // item finds no other.
  Cmd("SetMenu 1, 11, 1");
  PointAt(1);
  e().sys.WarpPointer(1, 1);
  Frame("Menu 4, 3300, 0", 0, 0, kDown);
  EXPECT_EQ(Warped().x, 1);
}

TEST_F(MenuTest, NoWaitFlagGivesMinusTwoEveryFrame) {
  PointAway();
  for (int i = 0; i < 3; ++i) {
    // Cleared in each round, so that a -2 left from the round before cannot pass for a new one.
    script::RegSet(e(), kReg, 0);
    EXPECT_EQ(Frame("Menu 4, 3300, 0x8000"), 0u);
    EXPECT_EQ(Reg(kReg), -2);
  }
}

TEST_F(MenuTest, HiddenMessageWindowStopsHighlightAndClicks) {
  e().text.MsgHideState[text::HideHidden] = 1;
  PointAt(2);
  // The first round presses and the second releases over item 2. Even with flag 0x40, the hidden
  // menu neither chooses nor cancels.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Frame("Menu 4, 3300, 0x40", i ? 0 : kClick, i ? kClick : 0), script::CmdStWait);
  EXPECT_EQ(O(12).Show, 0);
  EXPECT_EQ(Reg(kReg), 77);
  // A CurHide bit outside bits 8-15 hides the menu too; bits 8-15 do not.
  e().text.MsgHideState[text::HideHidden] = 0;
  e().text.MsgHideState[text::HideCurHide] = 0x1;
  Frame("Menu 4, 3300, 0");
  EXPECT_EQ(O(12).Show, 0);
  e().text.MsgHideState[text::HideCurHide] = 0x100;
  Frame("Menu 4, 3300, 0");
  EXPECT_EQ(O(12).Show, 1);
}

TEST_F(MenuTest, MessageWindowHideAndShowRequestsHideAndShowTheMenu) {
  sprite::Obj* extra = sprite::ObjAlloc(e(), 20);
  extra->Show = 1;
  // Object 20 is not an item. Being on the extra list makes it disappear and return together with
  // the menu.
  Cmd("MenuCSet 20");
  Cmd("MenuStsSet 3, 0x08000000, 1");  // item 3 is kept shown
  PointAt(2);
  Frame("Menu 4, 3300, 0");
  EXPECT_EQ(O(13).Show, 1);
  int32_t* h = e().text.MsgHideState;
  h[text::HideRequest] = 1;
  // The 5 is only a recognisable value: hiding moves it to Saved and showing puts it back. Current
  // is set to 0 in between so that the restoring is visible.
  e().text.MsgSmoothSwitch.Current = 5;
  EXPECT_EQ(Frame("Menu 4, 3300, 0", kClick), script::CmdStWait);
  EXPECT_EQ(O(20).Show, 0);
  EXPECT_EQ(O(12).Show, 0);
  EXPECT_EQ(O(13).Show, 0);
  EXPECT_EQ(h[text::HideHidden], 1);
  EXPECT_EQ(h[text::HideRequest], 0);
  EXPECT_EQ(e().text.MsgSmoothSwitch.Saved, 5);
  // The click arrived in the same frame as the hide request and must not leave an item pressed for
  // when the menu returns.
  EXPECT_EQ(e().ui.Menu.Pressed, -1);
  h[text::HideShowRequest] = 1;
  e().text.MsgSmoothSwitch.Current = 0;
  Frame("Menu 4, 3300, 0");
  EXPECT_EQ(O(20).Show, 1);
  EXPECT_EQ(O(13).Show, 1);
  EXPECT_EQ(O(12).Show, 1);  // under the pointer again
  EXPECT_EQ(h[text::HideHidden], 0);
  EXPECT_EQ(e().text.MsgSmoothSwitch.Current, 5);
}

TEST_F(MenuTest, CancelsByTheCancelButtonAndOutsideTheArea) {
  PointAt(0);
  EXPECT_EQ(Frame("Menu 4, 3300, 0", 0, 0x20), script::CmdStWait);
  // The same release as in the call before. Only the flags differ, and they decide whether it
  // cancels.
  EXPECT_EQ(Frame("Menu 4, 3300, 0xC", 0, 0x20), 0u);
  EXPECT_EQ(Reg(kReg), -1);
  EXPECT_STREQ(e().ui.LastSound, "SEcancel");
  // The area spans x 90 to 389 and y 190 to 229, so the pointer at (105, 205) is inside and the
  // menu keeps waiting.
  Cmd("SetMenuRect 90, 190, 300, 40");
  script::RegSet(e(), kReg, 77);
  EXPECT_EQ(Frame("Menu 4, 3300, 0x10"), script::CmdStWait);
  e().input.PointerPos = {390, 205};  // x1 = 390 is outside
  EXPECT_EQ(Frame("Menu 4, 3300, 0x10"), 0u);
  EXPECT_EQ(Reg(kReg), -1);
}

TEST_F(MenuTest, SMenuForcesTheCursorAndCancelsOutsideItsEmptyArea) {
  Cmd("SetSMenu 0, 10, 1");
  PointAt(0);
  EXPECT_EQ(Frame("SMenu 1, 3300, 0"), script::CmdStWait);
  EXPECT_EQ(e().input.Cursor.Forced, 1);
  // No rectangle was set for SMenu, so its area is empty and even a pointer on item 0 counts as
  // outside. Ending the run also releases the forced cursor.
  EXPECT_EQ(Frame("SMenu 1, 3300, 0x10"), 0u);
  EXPECT_EQ(Reg(kReg), -1);
  EXPECT_EQ(e().input.Cursor.Forced, 0);
  // Flag 0x40 cancels on a decide release without any press.
  script::RegSet(e(), kReg, 77);
  PointAway();
  EXPECT_EQ(Frame("SMenu 1, 3300, 0x40", 0, kReturn), 0u);
  EXPECT_EQ(Reg(kReg), -1);
  // No no-wait flag for SMenu; Menu's tables stay untouched.
  EXPECT_EQ(Frame("SMenu 1, 3300, 0x8000"), script::CmdStWait);
  EXPECT_EQ(e().ui.Menu.Items[0].Obj, 10);
  EXPECT_EQ(e().ui.SMenu.Items[1].Obj, 0);
}

TEST_F(MenuTest, IdsFromScriptsOutsideTheirRangesDoNothing) {
  PointAt(0);
  EXPECT_EQ(Frame("Menu 33, 3300, 0"), 0u);
  EXPECT_EQ(Frame("Menu -1, 3300, 0"), 0u);
  EXPECT_EQ(Frame("Menu 4, 4050, 0"), 0u);
  EXPECT_EQ(Frame("Menu 4, -1, 0"), 0u);
  // The pointer is on item 0, so a rejected call that still ran the highlight would have shown
  // object 10.
  EXPECT_EQ(O(10).Show, 0);
  EXPECT_EQ(Frame("Menu 32, 3300, 0"), script::CmdStWait);  // 32 items is the most
  // Copied before the bad ids are used, so that a stray write into the item slots shows up in the
  // byte comparison.
  const MenuTables before = e().ui.Menu;
  Cmd("SetMenu 32, 5, 5");
  Cmd("SetMenu -1, 5, 5");
  Cmd("MenuStsSet 32, 1, 0");
  Cmd("MenuStsSet -5, 1, 0");
  Cmd("SMenuStsSet 99, 1, 0");
  EXPECT_EQ(0, std::memcmp(&before.Items, &e().ui.Menu.Items, sizeof before.Items));
  script::RegSet(e(), kReg, 77);
  Cmd("MenuStsGet 32, 3300");
  EXPECT_EQ(Reg(kReg), 77);
  Cmd("MenuStsGet 0, 3300");
  EXPECT_EQ(static_cast<uint32_t>(Reg(kReg)) & MsDefined, MsDefined);
  Cmd("MWBTSet 32, 1, 2, 3");
  Cmd("MWBTSet -1, 1, 2, 3");
  for (const MwbtButton& b : e().ui.Mwbt) EXPECT_EQ(b.Obj, 0);
  script::RegSet(e(), RegMwbtHover, 9);
  // A count of 33 is refused before the hover register is touched, so the 9 survives.
  Cmd("MWBTUpdate 33, -1, -1, -1, -1, 0");
  EXPECT_EQ(Reg(RegMwbtHover), 9);
}

TEST_F(MenuTest, ExtraListHoldsSixteenDistinctObjects) {
  // The ids run 0 to 17 and then 0 and 1 again. The list is full after 0 to 15, so 16 and 17 are
  // dropped, and the repeats add nothing.
  for (int i = 0; i < 20; ++i) Cmd("MenuCSet " + std::to_string(i % 18));
  EXPECT_EQ(e().ui.Menu.ExtraCount, 16);
  Cmd("MenuCReset 3");
  EXPECT_EQ(e().ui.Menu.ExtraCount, 15);
  // Removing object 3 closes the gap: object 4 moves down into slot 3.
  EXPECT_EQ(e().ui.Menu.Extra[3], 4);
  Cmd("MenuCReset 99");
  EXPECT_EQ(e().ui.Menu.ExtraCount, 15);
  Cmd("SMenuCSet 7");
  // An id of -1 empties the whole list, but only Menu's; SMenu keeps its own.
  Cmd("MenuCReset -1");
  EXPECT_EQ(e().ui.Menu.ExtraCount, 0);
  EXPECT_EQ(e().ui.SMenu.ExtraCount, 1);
}

// Hover buttons 0-2: objects 30-32 on sheet 70 (cells 10..17), found through
// hit-map object 40 over surface 71, whose pixels name the button in bits 2-7.
class MwbtTest : public test::ObjectTest {
 protected:
  MwbtTest() {
    Up();
    display::DXGLcreateSurf(e(), 70, 80, 10, 0);
    // Cell i starts at x = 4 i, which is why CellOf can recover the cell number by dividing SrcX
    // by 4.
    for (int i = 0; i < 20; ++i) cells_[i] = display::Cell{4 * i, 0, 4, 10, 0, 0};
    display::DXGLsetCells(e(), 70, cells_, 20, 1);
    display::DXGLcreateSurf(e(), 71, 300, 50, 0);
    for (int i = 0; i < 3; ++i) {
      sprite::Obj* o = sprite::ObjAlloc(e(), 30 + i);
      o->SrcSurf = 70;
      Cmd("MWBTSet " + std::to_string(i) + ", " + std::to_string(30 + i) + ", 10, 40");
      const display::Rect r{100 * i, 0, 100 * i + 100, 50};
      // Button i is stored as i + 1, so button 0 gives pixel value 4 and the value 0 stays free
      // for no button.
      display::DXGLfill(e(), 71, &r, static_cast<uint32_t>((i + 1) << 2));
    }
    sprite::Obj* map = sprite::ObjAlloc(e(), 40);
    map->SrcSurf = 71;
    map->SrcW = 300;
    map->SrcH = 50;
    map->ColourKey = 0;
    script::RegSet(e(), RegMwbtEnable, 0x7);
  }
  void PointAt(int button) { e().input.PointerPos = {100 * button + 50, 25}; }
  int CellOf(int button) { return O(30 + button).SrcX / 4; }
  display::Cell cells_[20];
};

// The expected cell is 10 + 2 * state, plus 1 when hovered: state 1 gives 12 or 13, state 2 gives
// 14 or 15.
TEST_F(MwbtTest, HoveredEnabledButtonShowsItsHoverFrame) {
  PointAt(1);
  Cmd("MWBTUpdate 3, -1, -1, -1, -1, 0x40000");
  // The hover register is a bit mask, so button 1 reads as 2.
  EXPECT_EQ(Reg(RegMwbtHover), 2);
  EXPECT_EQ(CellOf(0), 10 + 2);      // state 1, not hovered
  EXPECT_EQ(CellOf(1), 10 + 3);      // state 1, hovered
  EXPECT_STREQ(e().ui.LastSound, "SEcmove");
  const uint32_t sounds = e().ui.SoundCount;
  Cmd("MWBTUpdate 3, -1, -1, -1, -1, 0x40000");
  EXPECT_EQ(Reg(RegMwbtHoverPrev), 2);
  EXPECT_EQ(e().ui.SoundCount, sounds);  // not a new hover
  // Disabled: state 0 and no hover.
  script::RegSet(e(), RegMwbtDisable, 0x2);
  Cmd("MWBTUpdate 3, -1, -1, -1, -1, 0");
  EXPECT_EQ(Reg(RegMwbtHover), 0);
  EXPECT_EQ(CellOf(1), 10);
}

TEST_F(MwbtTest, StateMaskWithoutTheButtonNeverDrawsItHovered) {
  script::RegSet(e(), RegMwbtState2, 0x1);
  script::RegSet(e(), RegMwbtState3, 0x4);
  PointAt(0);
  // Button 0 is in state 2, and the third mask leaves it out, so the pointer on it has no effect.
  // The later call with -1 there lets it hover.
  Cmd("MWBTUpdate 3, -1, -1, 0, -1, 0");
  EXPECT_EQ(Reg(RegMwbtHover), 0);
  EXPECT_EQ(CellOf(0), 10 + 4);  // state 2, not hovered
  EXPECT_EQ(CellOf(2), 10 + 6);  // state 3 wins
  Cmd("MWBTUpdate 3, -1, -1, -1, -1, 0");
  EXPECT_EQ(Reg(RegMwbtHover), 1);
  EXPECT_EQ(CellOf(0), 10 + 5);
}

TEST_F(MwbtTest, UnchangedCellKeepsTheDirtyFlag) {
  PointAt(2);
  Cmd("MWBTUpdate 3, -1, -1, -1, -1, 0");
  // Cleared by hand so that the next update has to raise it. Button 0 keeps cell 12 while the
  // pointer is on button 2, and changes to 13 once hovered.
  O(30).Dirty = 0;
  O(30).Show = 1;
  Cmd("MWBTUpdate 3, -1, -1, -1, -1, 0");
  EXPECT_EQ(O(30).Dirty, 0);
  PointAt(0);
  Cmd("MWBTUpdate 3, -1, -1, -1, -1, 0");
  EXPECT_EQ(O(30).Dirty, 1);
}

TEST_F(MwbtTest, HitColourNamingNoButtonOfTheRowHoversNone) {
  // Bits 2-7 can name 63 buttons, the row has 32: 33 and above hover none.
  const display::Rect r{0, 0, 100, 50};
  display::DXGLfill(e(), 71, &r, 40u << 2);
  // Enables all 32 bits, so a missing hover comes from the colour's range and not from a disabled
  // button.
  script::RegSet(e(), RegMwbtEnable, -1);
  PointAt(0);
  Cmd("MWBTUpdate 3, -1, -1, -1, -1, 0");
  EXPECT_EQ(Reg(RegMwbtHover), 0);
  display::DXGLfill(e(), 71, &r, 32u << 2);
  Cmd("MWBTUpdate 3, -1, -1, -1, -1, 0");
  // Colour 32 names button 31, the last of the row, whose bit is the sign bit; hence the unsigned
  // comparison.
  EXPECT_EQ(static_cast<uint32_t>(Reg(RegMwbtHover)), 0x80000000u);
}

}  // namespace
}  // namespace tavo::ui
