/*
 * Drives the input layer a frame at a time and checks the button masks, pointer position and mode
 * word it leaves behind. Events normally go in through InputEvent, one InputUpdate folds them into
 * the pressed, released, held and repeat words, and the test reads those words back from the
 * engine's state. The hot key table skips that path and writes the masks itself before calling
 * InputHotKeys. Tests that need a clean start call InputInit and then InputAcquire again. The
 * joystick tests run on a host of their own whose sticks they set by hand, and the last test
 * checks the SDL scancode table against KeyMapTable without an engine.
 */
#include "input/input.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/sdl/sdl_keys.h"
#include "saves/pages.h"
#include "script/registers.h"
#include "support/engine_fixture.h"

namespace tavo::input {
namespace {

using platform::Event;
using platform::EventType;

// These codes also index Slots.Current, so a key's slot can be read by the same name. The extended
// keys lie 0x80 above their plain partner: right Ctrl is 0x1D + 0x80 = 0x9D.
enum : int {
  kEsc = 0x01, kTab = 0x0F, kReturn = 0x1C, kLCtrl = 0x1D, kLShift = 0x2A, kSpace = 0x39, kRCtrl = 0x9D,
  kUp = 0xC8, kPgUp = 0xC9, kLeft = 0xCB, kRight = 0xCD, kDown = 0xD0,
};

// Builds a mask from button numbers, which must lie in 0 to 31 to fit the shift. Bits({4, 8, 27}),
// the buttons of Return, is 0x10 + 0x100 + 0x8000000 = 0x8000110.
constexpr uint32_t Bits(std::initializer_list<int> buttons) {
  uint32_t m = 0;
  for (int b : buttons) m |= 1u << b;
  return m;
}

class InputTest : public test::EngineTest {
 protected:
  // The tests count on this state: the input layer holds the focus and the pointer is inside the
  // 800 x 600 frame. Without either of them the masks stay empty whatever keys are sent. The
  // desktop is larger than the frame so that it does not limit pointer moves unless a test shrinks
  // it.
  InputTest() {
    e().core.DesktopWidth = 1920;
    e().core.DesktopHeight = 1080;
    InputInit(e());
    InputAcquire(e(), 1);
    e().sys.WarpPointer(400, 300);
  }
  void Send(const Event& ev) { InputEvent(e(), ev); }
  void Key(int code, bool down) { Send({down ? EventType::KeyDown : EventType::KeyUp, code}); }
  void Button(int b, bool down) { Send({EventType::MouseButton, b, down ? 1 : 0}); }
  void Frame() { InputUpdate(e()); }
  // Current holds the masks after priority masking, Raw the same words before it. Both are indexed
  // by the Km constants and point into the live engine, so their contents change with the next
  // Frame().
  const uint32_t* Cur() { return e().input.KeyMasks.Current; }
  const uint32_t* Raw() { return e().input.KeyMasks.Raw; }
};

TEST_F(InputTest, KeyPressedAndReleasedWithinOneFrameCountsAsBoth) {
  Key(kReturn, true);
  Key(kReturn, false);
  Frame();
  const uint32_t ret = Bits({4, 8, 27});
  EXPECT_EQ(Cur()[KmPressed], ret);
  EXPECT_EQ(Cur()[KmReleased], ret);
  EXPECT_EQ(Cur()[KmHeld], ret);  // held includes pressed
  // The slot already reads up at the end of the frame, so the press can only have come from the
  // events, not from comparing slots between frames.
  EXPECT_EQ(e().input.Slots.Current[kReturn], 0);
  Frame();
  EXPECT_EQ(Cur()[KmPressed] | Cur()[KmReleased] | Cur()[KmHeld], 0u);
}

TEST_F(InputTest, ClickWithinOneFrameCountsAsBoth) {
  Button(0, true);
  Button(0, false);
  Frame();
  EXPECT_EQ(Cur()[KmPressed], Bits({4, 8, 16}));
  EXPECT_EQ(Cur()[KmReleased], Bits({4, 8, 16}));
  Button(1, true);
  Frame();
  EXPECT_EQ(Cur()[KmHeld], Bits({5, 9, 17}));
  // A slot holds 0x80 while its key or button is down and 0 otherwise.
  EXPECT_EQ(e().input.Slots.Current[SlotMouseRight], 0x80);
  Frame();
  EXPECT_EQ(Cur()[KmPressed], 0u);
  EXPECT_EQ(Cur()[KmHeld], Bits({5, 9, 17}));
  Button(1, false);
  Frame();
  EXPECT_EQ(Cur()[KmReleased], Bits({5, 9, 17}));
}

// Frames (counted from the press) at which repeat A and repeat B are non-zero.
struct Rhythm {
  std::vector<int> a, b;
};

// Repeat A fires on the press, waits 41 frames, then counts down from 6: the count is 5 at frame
// 41 and reaches 0 at 46, and from there it fires every 6 frames. Repeat B has a longer rhythm, 81
// frames to its second firing and 20 between later ones.
TEST_F(InputTest, HeldReturnRepeatsAfterTheDelayThenAtTheInterval) {
  Key(kReturn, true);
  Rhythm r;
  for (int f = 0; f < 110; ++f) {
    Frame();
    if (Cur()[KmRepeatA]) {
      EXPECT_EQ(Cur()[KmRepeatA], Bits({4, 8, 27}));
      r.a.push_back(f);
    }
    if (Cur()[KmRepeatB]) r.b.push_back(f);
  }
  std::vector<int> wantA = {0};
  for (int f = 46; f < 110; f += 6) wantA.push_back(f);
  EXPECT_EQ(r.a, wantA);
  EXPECT_EQ(r.b, (std::vector<int>{0, 81, 101}));
}

// The delay restarts when the held mask changes, not when a key does. Space gives the same buttons
// as Return, so releasing it at frame 30 goes unnoticed, while Escape at 44 brings new buttons.
// Frames 41 to 43 had already run the interval count from 6 down to 3, and the restart leaves it
// there.
TEST_F(InputTest, ChangeOfHeldRestartsTheDelayButNotTheInterval) {
  Key(kReturn, true);
  Key(kSpace, true);
  std::vector<int> at;
  for (int f = 0; f < 100; ++f) {
    if (f == 30) Key(kSpace, false);  // Return still holds the same buttons
    if (f == 44) Key(kEsc, true);     // the interval count stands at 3 here
    Frame();
    if (Cur()[KmRepeatA]) at.push_back(f);
  }
  // 44 + 41 frames of delay, then the interval runs down from 3, not from 6.
  EXPECT_EQ(at, (std::vector<int>{0, 44, 87, 93, 99}));

  // Letting go of Escape changes held: repeat A carries what is left at once.
  Key(kEsc, false);
  // This is frame 100, one after a regular repeat at 99, so only the changed held mask can make
  // repeat A fire here.
  Frame();
  EXPECT_EQ(Cur()[KmRepeatA], Bits({4, 8, 27}));
  Key(kReturn, false);
  Frame();
  EXPECT_EQ(Cur()[KmRepeatA], 0u);
  EXPECT_EQ(Cur()[KmReleased], Bits({4, 8, 27}));
}

TEST_F(InputTest, PriorityMaskingClearsTheCurrentGroupOnly) {
  struct Case {
    std::vector<int> keys;
    uint32_t raw, current;
  } cases[] = {
      // Escape (5, 6, 7, 9, 28) with Return (4, 8, 27): 5 goes, as 4 is there.
      {{kEsc, kReturn}, Bits({4, 5, 6, 7, 8, 9, 27, 28}), Bits({4, 6, 7, 8, 9, 27, 28})},
      // Up (2) with Page Up (15): 14 and 15 go.
      {{kUp, kPgUp}, Bits({2, 15}), Bits({2})},
      // The second rule looks at the masks as the first left them: Page Up is
      // gone, so Escape's 5 stays.
      {{kUp, kPgUp, kEsc}, Bits({2, 5, 6, 7, 9, 15, 28}), Bits({2, 5, 6, 7, 9, 28})},
      // Escape's own 5 hides Page Up, and 5 stays.
      {{kPgUp, kEsc}, Bits({5, 6, 7, 9, 15, 28}), Bits({5, 6, 7, 9, 28})},
  };
  for (const Case& c : cases) {
    // Starting afresh makes this the first frame of the press, when pressed, held and both repeats
    // carry the same buttons. That is why one expected value serves for all the words below.
    InputInit(e());
    InputAcquire(e(), 1);
    for (int k : c.keys) Key(k, true);
    Frame();
    for (int w = 0; w < KmWords; ++w) {
      SCOPED_TRACE(w);
      // No key has been let go yet, so the released word is empty and cannot match the others.
      if (w == KmReleased) continue;
      EXPECT_EQ(Raw()[w], c.raw);
      EXPECT_EQ(Cur()[w], c.current);
    }
    for (int k : c.keys) Key(k, false);
    Frame();
  }
}

// A wheel turn has no release event, so its button is held for a single frame and drops by itself.
// The sign picks the button, 30 for up and 31 for down, and the size does not matter: -240 still
// gives one bit.
TEST_F(InputTest, WheelSetsHeldButNotPressed) {
  Send({EventType::Wheel, 120});
  Frame();
  EXPECT_EQ(Cur()[KmHeld], Bits({30}));
  EXPECT_EQ(Cur()[KmPressed], 0u);
  EXPECT_EQ(Cur()[KmRepeatA], Bits({30}));
  Send({EventType::Wheel, -240});
  Frame();
  EXPECT_EQ(Cur()[KmHeld], Bits({31}));
  Frame();
  EXPECT_EQ(Cur()[KmHeld], 0u);
}

TEST_F(InputTest, NothingCountsWithoutTheFocus) {
  Key(kReturn, true);
  Frame();
  ASSERT_EQ(Cur()[KmHeld], Bits({4, 8, 27}));
  Send({EventType::Focus, 0});
  InputAcquire(e(), 0);
  Key(kTab, true);
  Key(kTab, false);
  Button(0, true);
  Button(0, false);
  Frame();
  // The released word is empty too: losing the focus drops the held Return without reporting it as
  // let go.
  for (int w = 0; w < KmWords; ++w) EXPECT_EQ(Cur()[w], 0u);
  // Back in focus: the Return held before does not count, a new press does.
  Send({EventType::Focus, 1});
  InputAcquire(e(), 1);
  Frame();
  EXPECT_EQ(Cur()[KmHeld], 0u);
  Key(kTab, true);
  Frame();
  EXPECT_EQ(Cur()[KmPressed], Bits({26}));
}

// The frame covers 0 to 799 by 0 to 599, so each pair is one step or more outside on one axis. The
// position is still reported as it is; only the buttons are suppressed.
TEST_F(InputTest, PointerOutsideTheFrameEmptiesBothGroups) {
  for (auto [x, y] : {std::pair{800, 10}, std::pair{10, 600}, std::pair{-1, 10}, std::pair{10, -1}}) {
    e().sys.WarpPointer(x, y);
    Key(kReturn, true);
    Frame();
    for (int w = 0; w < KmWords; ++w) {
      EXPECT_EQ(Cur()[w], 0u) << x << "," << y;
      EXPECT_EQ(Raw()[w], 0u) << x << "," << y;
    }
    int px, py;
    PointerPos(e(), px, py);
    EXPECT_EQ(px, x);
    EXPECT_EQ(py, y);
    Key(kReturn, false);
  }
  e().sys.WarpPointer(799, 599);
  Key(kReturn, true);
  Frame();
  EXPECT_EQ(HeldMask(e()), Bits({4, 8, 27}));
}

// The step is 12 pixels, 4 with Shift and 36 with Ctrl, and the result is clamped to the desktop.
// Up with Ctrl from y 30 would reach -6 and stops at 0; right from 790 would reach 802 and stops
// at 799 on a desktop 800 wide. Opposite keys are clamped one after the other, so 5 goes to 0 and
// then to 12, not back to 5.
TEST_F(InputTest, CursorKeysMoveThePointerWithClamps) {
  struct Case {
    std::vector<int> keys;
    int x, y, wantX, wantY;
    int deskW = 1920, deskH = 1080;
  } cases[] = {
      {{kLeft}, 100, 100, 88, 100},
      {{kLeft, kLShift}, 100, 100, 96, 100},
      {{kLeft, kLShift}, 3, 100, 0, 100},
      {{kLeft, kLShift, kLCtrl}, 100, 100, 64, 100},  // the fast step wins
      {{kUp, kRCtrl}, 100, 30, 100, 0},
      {{kRight, kDown}, 790, 595, 799, 599, 800, 600},
      {{kRight}, 787, 10, 799, 10, 800, 600},
      {{kRight}, 786, 10, 798, 10, 800, 600},
      {{kLeft, kRight}, 5, 10, 12, 10},  // left first, then right from 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    InputInit(e());
    InputAcquire(e(), 1);
    e().input.KeyMouseFlag = 1;
    e().core.DesktopWidth = c.deskW;
    e().core.DesktopHeight = c.deskH;
    e().sys.WarpPointer(c.x, c.y);
    for (int k : c.keys) Key(k, true);
    Frame();
    int px, py, sx, sy;
    PointerPos(e(), px, py);
    e().sys.GetPointer(sx, sy);
    EXPECT_EQ(px, c.wantX);
    EXPECT_EQ(py, c.wantY);
    EXPECT_EQ(sx, c.wantX);  // the host pointer follows
    EXPECT_EQ(sy, c.wantY);
    for (int k : c.keys) Key(k, false);
    Frame();
  }
  // The next move comes with the next repeat A, not every frame.
  InputInit(e());
  InputAcquire(e(), 1);
  e().sys.WarpPointer(400, 300);
  Key(kLeft, true);
  Key(kLShift, true);
  // Repeat A fires at frames 0 and 46 of these 47, so the pointer moves twice by the Shift step:
  // 400 - 2 * 4 = 392.
  for (int f = 0; f < 47; ++f) Frame();
  int px, py;
  PointerPos(e(), px, py);
  EXPECT_EQ(px, 392);
  // Without the switch the keys leave the pointer alone.
  e().input.KeyMouseFlag = 0;
  // These frames include the repeat due at frame 52, which would move the pointer to 388 if the
  // switch were still on.
  for (int f = 0; f < 10; ++f) Frame();
  PointerPos(e(), px, py);
  EXPECT_EQ(px, 392);
}

TEST_F(InputTest, MouseClipHoldsThePointerInFullScreenOnly) {
  // Left, top, width and height: the last row inside is 100 + 50 - 1 = 149.
  ClipRect r{100, 100, 200, 50};
  MouseClipSet(e(), &r, 1);
  e().sys.WarpPointer(20, 500);
  Frame();
  int x, y;
  PointerPos(e(), x, y);
  EXPECT_EQ(x, 20);
  e().core.FullScreen = 1;
  Frame();
  PointerPos(e(), x, y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 149);
  MouseClipSet(e(), nullptr, 0);
  Frame();
  PointerPos(e(), x, y);
  // The old y comes back without another warp, so the clip limited the position the engine reports
  // and left the host's pointer where it was.
  EXPECT_EQ(y, 500);
}

// The skip and auto hot keys, from the mode word, the masks and the window's
// hidden state to the mode word they leave.
TEST_F(InputTest, HotKeysChangeTheModeWord) {
  // In the mode word, 0x10000 and 0x100 are skip requested and active, 0x20000 and 0x200 the same
  // for auto. 0x100000 and 0x200000 mark a pending stop of skip and auto, 0x1000000 makes skip
  // usable, and 0x10000000 and 0x20000000 block the two toggles. So 0x3020200 with the skip key
  // released becomes 0x3010100: auto's pair goes and skip's pair comes.
  struct Case {
    const char* what;
    uint32_t state;
    uint32_t held, released;
    uint32_t want;
    int32_t hidden = 0, curHide = 0, breakOff = 0;
    // Each reduced value below drops one bit from 0xCF: 0xCB lacks 0x04, the skip toggle; 0xC7
    // lacks 0x08, the auto toggle; 0x4F lacks 0x80, the auto stop.
    uint32_t flags = 0xCF;
  } cases[] = {
      {"skip toggle on release", 0x3000000, 0, 0x8000, 0x3010100},
      {"skip toggle not on press", 0x3000000, 0x8000, 0, 0x3000000},
      {"skip toggle not while hidden", 0x3000000, 0, 0x8000, 0x3000000, 1},
      {"CurHide bits 8-15 hide", 0x3000000, 0, 0x8000, 0x3000000, 0, 0x100},
      {"CurHide bits 0-7 do not", 0x3000000, 0, 0x8000, 0x3010100, 0, 0xFF},
      {"skip toggle blocked", 0x13000000, 0, 0x8000, 0x13000000},
      {"skip toggle not usable", 0x2000000, 0, 0x8000, 0x2000000},
      {"skip toggle flag off", 0x3000000, 0, 0x8000, 0x3000000, 0, 0, 0, 0xCB},
      {"skip toggle ends auto", 0x3020200, 0, 0x8000, 0x3010100},
      {"skip stop on held", 0x3010100, 0x10, 0, 0x3110100},
      {"skip stop on release", 0x3010100, 0, 0x10, 0x3110100},
      {"skip stop blocked by register 280", 0x3010100, 0x10, 0, 0x3010100, 0, 0, 1},
      {"skip stop already pending", 0x3110100, 0x10, 0, 0x3110100},
      {"toggle key while skipping asks no stop", 0x3010100, 0, 0x8000, 0x3010100},
      {"toggle key stops when hidden", 0x3010100, 0x8000, 0, 0x3110100, 1},
      {"auto toggle on release", 0x3000000, 0, 0x2000, 0x3020200},
      {"auto toggle not while hidden", 0x3000000, 0, 0x2000, 0x3000000, 1},
      {"auto toggle blocked", 0x23000000, 0, 0x2000, 0x23000000},
      {"auto key while skipping is a skip stop", 0x3010100, 0, 0x2000, 0x3110100},
      {"auto key ends skip without starting auto", 0x3010100, 0, 0x2000, 0x3000000, 0, 0, 0, 0xC7},
      {"auto stop on held", 0x3020200, 0x10, 0, 0x3220200},
      {"auto stop also when hidden", 0x3020200, 0x10, 0, 0x3220200, 1},
      {"auto key while auto is a stop", 0x3020200, 0, 0x2000, 0x3220200},
      {"auto stop flag off", 0x3020200, 0x10, 0, 0x3020200, 0, 0, 0, 0x4F},
      {"no key", 0x3010100, 0, 0, 0x3010100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e().core.SysState = c.state;
    e().input.MsgKeyFlags = c.flags;
    e().text.MsgHideState[text::HideHidden] = c.hidden;
    e().text.MsgHideState[text::HideCurHide] = c.curHide;
    script::RegSet(e(), RegKeyBreakOff, c.breakOff);
    e().input.KeyMasks.Current[KmHeld] = c.held;
    e().input.KeyMasks.Current[KmReleased] = c.released;
    InputHotKeys(e());
    EXPECT_EQ(e().core.SysState, c.want) << std::hex << e().core.SysState;
  }
}

// Page Up gives button 15, the 0x8000 of the table above. Here the whole path runs, from key event
// through masks to mode word, and the toggle waits for the release.
TEST_F(InputTest, SkipToggleKeyActsOnReleaseThroughTheFrame) {
  ASSERT_EQ(e().core.SysState, 0x3000000u);
  Key(kPgUp, true);
  Frame();
  EXPECT_EQ(e().core.SysState, 0x3000000u);
  Key(kPgUp, false);
  Frame();
  EXPECT_EQ(e().core.SysState, 0x3010100u);
}

// The last argument selects the operation: 0 replaces the word, 1 adds bits, 2 removes them.
// Afterwards the active bits 0x100 and 0x200 are derived anew from the requested bits 0x10000 and
// 0x20000. Adding 0x300 to 0x20200 therefore changes nothing, since skip was not requested, and
// removing 0x100 alone has no effect while 0x10000 stands.
TEST(SetModeFlags, ActiveBitsFollowRequestedOnes) {
  std::string error;
  auto sys = platform::CreateHeadlessSystem({}, error);
  auto e = MakeEngine(*sys);
  saves::SetModeFlags(*e, 0x10000, 1);
  EXPECT_EQ(e->core.SysState, 0x3010100u);
  saves::SetModeFlags(*e, 0x100, 2);  // the active bit alone cannot go
  EXPECT_EQ(e->core.SysState, 0x3010100u);
  saves::SetModeFlags(*e, 0x20200, 0);  // a set: auto only
  EXPECT_EQ(e->core.SysState, 0x20200u);
  saves::SetModeFlags(*e, 0x300, 1);
  EXPECT_EQ(e->core.SysState, 0x20200u);
}

// A host with joysticks, for the joystick path: everything else does nothing.
class JoystickHost final : public platform::System {
 public:
  int count = 0;
  bool attached[16] = {};
  bool opened[16] = {};
  platform::JoyState state[16];

  const char* Name() const override { return "joystick test"; }
  uint32_t Ticks() override { return 0; }
  void Sleep(uint32_t) override {}
  platform::SystemTime LocalTime() override { return {}; }
  platform::SystemTime UtcTime() override { return {}; }
  bool CreateMainWindow(const std::string&, int, int) override { return true; }
  void DestroyMainWindow() override {}
  void ShowMainWindow(bool) override {}
  void SetFullScreen(bool) override {}
  void SetWindowTitle(const std::string&) override {}
  void SetWindowPosition(int, int) override {}
  bool GetWindowPosition(int&, int&) override { return false; }
  platform::Rect DesktopBounds() override { return {0, 0, 800, 600}; }
  platform::Rect DesktopWorkArea() override { return {0, 0, 800, 600}; }
  int DesktopBitsPerPixel() override { return 32; }
  bool PollEvent(Event&) override { return false; }
  void PostEvent(const Event&) override {}
  // A point inside the frame, as the masks would be emptied otherwise.
  void GetPointer(int& x, int& y) override { x = y = 10; }
  void WarpPointer(int, int) override {}
  void Present(const uint8_t*, int, int, int, int) override {}
  bool WriteScreenshot(const std::string&) override { return false; }
  int MessageBox(const std::string&, const std::string&, unsigned) override { return platform::IdOk; }

  int JoystickCount() override { return count; }
  bool JoystickPresent(int i) override { return i >= 0 && i < 16 && attached[i]; }
  bool JoystickOpen(int i) override { return opened[i] = attached[i]; }
  void JoystickClose(int i) override { opened[i] = false; }
  // Reading fails unless the stick is both opened and still attached, so a stick pulled out while
  // open stops giving data at once.
  bool JoystickRead(int i, platform::JoyState& out) override {
    if (!opened[i] || !attached[i]) return false;
    out = state[i];
    return true;
  }
};

// An axis counts as pushed below 0x4000 or above 0xC000, with both limits themselves neutral. A
// stick's slots begin with its four directions, down being the fourth, and its buttons follow, so
// button 9 of the second stick is SlotJoy1 + 4 + 9. That stick gets no events here, which shows
// that slots are filled by reading its state.
TEST(Joysticks, AxesAndButtonsDriveTheFirstJoysticksSlots) {
  JoystickHost host;
  host.count = 2;
  host.attached[0] = host.attached[1] = true;
  auto e = MakeEngine(host);
  InputInit(*e);
  InputAcquire(*e, 1);
  ASSERT_TRUE(host.opened[0] && host.opened[1]);
  // Joystick 0 pushed left with button 0 down, each with its event.
  host.state[0].x = 0x3FFF;
  host.state[0].buttons = 1;
  InputEvent(*e, {EventType::JoyAxis, 0, 0, 0x3FFF});
  InputEvent(*e, {EventType::JoyButton, 0, 0, 1});
  // Joystick 1 down and button 9: its own slots, which no button reads.
  host.state[1].y = 0xC001;
  host.state[1].buttons = 1u << 9;
  InputUpdate(*e);
  // Used again after the second InputUpdate without being fetched anew, so the masks must be
  // updated in place.
  const uint32_t* cur = e->input.KeyMasks.Current;
  EXPECT_EQ(cur[KmPressed], Bits({0, 4, 8}));
  EXPECT_EQ(cur[KmHeld], Bits({0, 4, 8}));
  EXPECT_EQ(e->input.Slots.Current[SlotJoy1 + 3], 0x80);
  EXPECT_EQ(e->input.Slots.Current[SlotJoy1 + 4 + 9], 0x80);
  // The thresholds themselves are not beyond them; back to the centre
  // releases left.
  host.state[0].x = 0x4000;
  InputEvent(*e, {EventType::JoyAxis, 0, 0, 0x4000});
  InputUpdate(*e);
  EXPECT_EQ(cur[KmReleased], Bits({0}));
  EXPECT_EQ(cur[KmHeld], Bits({4, 8}));
}

TEST(Joysticks, PluggingAndUnpluggingRecreatesThem) {
  JoystickHost host;
  auto e = MakeEngine(host);
  InputInit(*e);
  InputAcquire(*e, 1);
  InputUpdate(*e);
  EXPECT_EQ(e->input.JoyFound, 0u);
  host.count = 1;
  host.attached[0] = true;
  host.state[0].buttons = 1u << 1;
  InputUpdate(*e);  // found and opened; read from the next frame on
  EXPECT_EQ(e->input.JoyFound, 1u);
  EXPECT_TRUE(host.opened[0]);
  InputUpdate(*e);
  // Button 1 maps to the same buttons 5 and 9 as the right mouse button, without 17.
  EXPECT_EQ(e->input.KeyMasks.Current[KmHeld], Bits({5, 9}));
  host.attached[0] = false;
  // Both the count and the attached flag change, as a real unplugging would show. The held button
  // must vanish in the same frame, or it would stay stuck with no stick left to release it.
  host.count = 0;
  InputUpdate(*e);
  EXPECT_EQ(e->input.JoyFound, 0u);
  EXPECT_FALSE(host.opened[0]);
  EXPECT_EQ(e->input.KeyMasks.Current[KmHeld], 0u);
}

TEST(SdlKeys, ScancodesMapToDistinctKeyCodesCoveringTheKeyMap) {
  // SDL scancodes are USB HID usage numbers.
  struct Known {
    int scancode, code;
  } known[] = {
      {4, 0x1E},    {29, 0x2C},  {27, 0x2D},  {6, 0x2E},   {40, 0x1C},  {41, 0x01},  {42, 0x0E},
      {43, 0x0F},   {44, 0x39},  {58, 0x3B},  {69, 0x58},  {73, 0xD2},  {74, 0xC7},  {75, 0xC9},
      {76, 0xD3},   {77, 0xCF},  {78, 0xD1},  {79, 0xCD},  {80, 0xCB},  {81, 0xD0},  {82, 0xC8},
      {84, 0xB5},   {85, 0x37},  {86, 0x4A},  {87, 0x4E},  {88, 0x9C},  {89, 0x4F},  {98, 0x52},
      {224, 0x1D},  {225, 0x2A}, {226, 0x38}, {228, 0x9D}, {229, 0x36}, {230, 0xB8},
  };
  for (const Known& k : known) EXPECT_EQ(platform::KeyFromSdlScancode(k.scancode), k.code) << k.scancode;
  std::set<int> codes;
  // 512 is the size of SDL's scancode range. A result of 0 means that the scancode has no key
  // code.
  for (int sc = 0; sc < 512; ++sc) {
    int code = platform::KeyFromSdlScancode(sc);
    if (!code) continue;
    EXPECT_TRUE(code > 0 && code < 0x100) << sc;
    // Two scancodes with one code would share a slot, and releasing one key would lift the other.
    EXPECT_TRUE(codes.insert(code).second) << "two scancodes give " << code;
  }
  for (const auto& row : KeyMapTable)
    for (uint16_t slot : row)
      if (slot && slot < 0x100) {
        // Empty entries and slots from 0x100 up, which are not keys, are skipped. A key slot that
        // no scancode yields could never be pressed.
        EXPECT_TRUE(codes.count(slot)) << "no key gives " << slot;
      }
}

}  // namespace
}  // namespace tavo::input
