#include "input/input.h"

#include <cstring>

#include "core/state.h"
#include "engine.h"
#include "input/cursor.h"
#include "platform/system.h"
#include "saves/pages.h"
#include "script/registers.h"
#include "text/state.h"

namespace tavo::input {

using platform::Event;
using platform::EventType;

const uint16_t KeyMapTable[kKeyMapRows][kKeyMapWidth] = {
    {0xCB, 0x4B, 0x110},                       // 0 left
    {0xCD, 0x4D, 0x111},                       // 1 right
    {0xC8, 0x48, 0x112},                       // 2 up
    {0xD0, 0x50, 0x113},                       // 3 down
    {0x1C, 0x9C, 0x39, 0x114, 0x101, 0x2C},    // 4 Return, Enter, Space, joy 0, left button, Z
    {0x01, 0x52, 0x115, 0x102, 0x2D},          // 5 Escape, numpad 0, joy 1, right button, X
    {0x01, 0x11C},                             // 6
    {0x01, 0x11C},                             // 7
    {0x1C, 0x9C, 0x39, 0x114, 0x101, 0x2C},    // 8 as 4
    {0x01, 0x52, 0x115, 0x102, 0x2D},          // 9 as 5
    {0x107, 0xD3, 0x116, 0x2E},                // 10 Delete, joy 2, C
    {0xD2, 0x117, 0xB5, 0x1E},                 // 11 Insert, joy 3, numpad divide, A
    {0xCF, 0x37, 0x118, 0x1F},                 // 12 End, numpad multiply, joy 4, S
    {0x105, 0xC7, 0x119, 0x4A, 0x20},          // 13 X1, Home, joy 5, numpad minus, D
    {0x106, 0xD1, 0x11A, 0x11},                // 14 X2, Page Down, joy 6, W
    {0x104, 0xC9, 0x4E, 0x11B, 0x12},          // 15 middle button, Page Up, numpad plus, joy 7, E
    {0x101},                                   // 16 left button
    {0x102},                                   // 17 right button
    {}, {}, {}, {}, {}, {},                    // 18-23
    {0xD3},                                    // 24 Delete
    {0x0E},                                    // 25 Backspace
    {0x0F, 0x11B},                             // 26 Tab, joy 7
    {0x1C, 0x9C},                              // 27 Return, Enter
    {0x01},                                    // 28 Escape
    {},                                        // 29
    {0x140, 0xD3, 0x116, 0x2E},                // 30 wheel up, Delete, joy 2, C
    {0x141},                                   // 31 wheel down
};

namespace {

constexpr int kRepeatADelay = 41, kRepeatAInterval = 6;
constexpr int kRepeatBDelay = 62, kRepeatBInterval = 20;
constexpr uint32_t kMaskedByPriority = 0xC000202C;  // buttons 2, 3, 5, 13, 30, 31 hide 14 and 15
constexpr uint32_t kMaskedByConfirm = 0xC010;       // buttons 4, 14, 15 hide 5
constexpr int kMouseButtonSlots[5] = {SlotMouseLeft, SlotMouseRight, SlotMouseMiddle, SlotMouseX1, SlotMouseX2};

uint32_t Fold(const uint8_t* slots) {
  uint32_t mask = 0;
  for (int b = 0; b < kKeyMapRows; ++b) {
    for (int k = 0; k < kKeyMapWidth && KeyMapTable[b][k]; ++k) {
      if (slots[KeyMapTable[b][k]]) {
        mask |= 1u << b;
        break;
      }
    }
  }
  return mask;
}

// --- devices ---------------------------------------------------------------

void DeviceCreate(Device& d) {
  d.Exists = 1;
  d.Acquired = 0;
  d.EventCount = 0;
}

void DeviceRelease(Device& d) {
  d.Exists = 0;
  d.Acquired = 0;
  d.EventCount = 0;
}

void DeviceUnacquire(Device& d) {
  d.Acquired = 0;
  d.EventCount = 0;  // an unacquired device keeps no buffered data
}

// A device is read only while acquired; a read of one that is not acquires it
// first, which succeeds only while the window has the focus (the devices work
// in the foreground only). A device that cannot be read counts as all-up.
bool DeviceReady(Engine& e, Device& d) {
  if (!d.Exists) return false;
  if (!e.input.WindowFocused) {
    DeviceUnacquire(d);
    return false;
  }
  d.Acquired = 1;
  return true;
}

void Buffer(Device& d, uint16_t control, int32_t data) {
  if (!d.Exists || !d.Acquired || d.EventCount >= kEventBufSize) return;
  d.Events[d.EventCount++] = {control, data};
}

void KeyboardCreate(Engine& e) {
  State& s = e.input;
  if (s.DiObject && s.DiEnable[0]) DeviceCreate(s.Keyboard);
  InputRepeatReset(e);
}

void MouseCreate(Engine& e) {
  State& s = e.input;
  if (s.DiObject && s.DiEnable[1]) DeviceCreate(s.Mouse);
}

void JoystickRelease(Engine& e) {
  State& s = e.input;
  for (int i = 0; i < kJoyCount; ++i) {
    if (!s.Joy[i].Exists) continue;
    e.sys.JoystickClose(i);
    DeviceRelease(s.Joy[i]);
  }
}

// The host's input service stands for the device object and is always there,
// so joysticks always take this path; the host delivers their state on the
// main thread, so no polling thread is needed.
void JoystickCreate(Engine& e) {
  State& s = e.input;
  if (!s.DiObject || !s.DiEnable[2]) return;
  int n = e.sys.JoystickCount();
  if (n > kJoyCount) n = kJoyCount;
  if (n < 0) n = 0;
  s.JoyFound = static_cast<uint32_t>(n);
  for (int i = 0; i < kJoyCount; ++i) DeviceRelease(s.Joy[i]);
  for (int i = 0; i < n; ++i)
    if (e.sys.JoystickOpen(i)) DeviceCreate(s.Joy[i]);
}

void ReleaseAll(Engine& e) {
  JoystickRelease(e);
  DeviceRelease(e.input.Mouse);
  DeviceRelease(e.input.Keyboard);
}

void CreateAll(Engine& e) {
  KeyboardCreate(e);
  MouseCreate(e);
  JoystickCreate(e);
}

// --- the frame steps ---------------------------------------------------------

void PollKeyboard(Engine& e) {
  State& s = e.input;
  if (!DeviceReady(e, s.Keyboard)) return;
  std::memcpy(s.Slots.Current, s.HostKeys, sizeof s.HostKeys);
  // From the buffered events, so a key pressed and let go within one frame
  // is both pressed and released.
  for (uint32_t i = 0; i < s.Keyboard.EventCount; ++i) {
    const DeviceEvent& ev = s.Keyboard.Events[i];
    if (ev.Control > 0xFF) continue;
    (ev.Data & 0x80 ? s.Slots.Pressed : s.Slots.Released)[ev.Control] = 0x80;
  }
  s.Keyboard.EventCount = 0;
}

void ClampInto(int32_t& v, int32_t start, int32_t size) {
  int64_t lo = start, hi = static_cast<int64_t>(start) + size - 1;
  if (v < lo) v = static_cast<int32_t>(lo);
  if (v > hi) v = static_cast<int32_t>(hi);
}

void PollMouse(Engine& e) {
  State& s = e.input;
  if (!DeviceReady(e, s.Mouse)) return;
  int x = 0, y = 0;
  e.sys.GetPointer(x, y);
  s.PolledPointer = {x, y};
  if (e.core.FullScreen && s.MouseClipOn) {
    ClampInto(s.PolledPointer.x, s.MouseClip.x, s.MouseClip.w);
    ClampInto(s.PolledPointer.y, s.MouseClip.y, s.MouseClip.h);
  }
  // The wheel: a turn sets the slot while the frame lasts, with no edges.
  for (uint32_t i = 0; i < s.Mouse.EventCount; ++i) {
    const DeviceEvent& ev = s.Mouse.Events[i];
    if (ev.Control != MouseCtlWheel) continue;
    if (ev.Data < 0) s.Slots.Current[SlotWheelDown] = 0x80;
    if (ev.Data > 0) s.Slots.Current[SlotWheelUp] = 0x80;
  }
  // The buttons (the mouse is only readable while the window has the focus).
  s.MouseButtons = s.HostButtons & 0x1F;
  for (int b = 0; b < 5; ++b)
    if (s.MouseButtons & (1u << b)) s.Slots.Current[kMouseButtonSlots[b]] = 0x80;
  for (int slot = 0x100; slot < 0x110; ++slot) {
    if (s.Slots.Current[slot] && !s.Slots.Previous[slot]) s.Slots.Pressed[slot] = 0x80;
    if (!s.Slots.Current[slot] && s.Slots.Previous[slot]) s.Slots.Released[slot] = 0x80;
  }
  // A click that went down and up between two frames still counts, as a key does.
  for (uint32_t i = 0; i < s.Mouse.EventCount; ++i) {
    const DeviceEvent& ev = s.Mouse.Events[i];
    if (ev.Control >= MouseCtlButton0 + 5) continue;
    int slot = kMouseButtonSlots[ev.Control - MouseCtlButton0];
    (ev.Data & 0x80 ? s.Slots.Pressed : s.Slots.Released)[slot] = 0x80;
  }
  s.Mouse.EventCount = 0;
}

void JoystickHotPlug(Engine& e) {
  State& s = e.input;
  if (!s.DiObject || !s.DiEnable[2]) return;
  for (int i = 0; i < kJoyCount; ++i) {
    bool present = e.sys.JoystickPresent(i);
    const Device& d = s.Joy[i];
    if ((present && !d.Exists) || (d.Exists && d.Acquired && !present)) {
      JoystickRelease(e);
      JoystickCreate(e);
      for (uint8_t* a : {s.Slots.Current, s.Slots.Pressed, s.Slots.Released}) std::memset(a + 0x110, 0, 0x30);
      return;
    }
  }
}

void PollJoystick(Engine& e, int j) {
  State& s = e.input;
  Device& d = s.Joy[j];
  if (!DeviceReady(e, d)) return;
  platform::JoyState js;
  if (!e.sys.JoystickRead(j, js)) {
    d.EventCount = 0;
    return;
  }
  const uint16_t* th = s.JoyThresholds[j];
  const int base = j == 0 ? SlotJoy0 : SlotJoy1;
  uint8_t* cur = s.Slots.Current + base;
  const uint8_t* prev = s.Slots.Previous + base;
  uint8_t* pressed = s.Slots.Pressed + base;
  uint8_t* released = s.Slots.Released + base;
  if (js.x < th[0]) cur[0] = 0x80;
  if (js.x > th[1]) cur[1] = 0x80;
  if (js.y < th[2]) cur[2] = 0x80;
  if (js.y > th[3]) cur[3] = 0x80;
  for (int b = 0; b < 10; ++b)
    if (js.buttons & (1u << b)) cur[4 + b] = 0x80;
  for (uint32_t i = 0; i < d.EventCount; ++i) {
    const DeviceEvent& ev = d.Events[i];
    if (ev.Control == JoyCtlX || ev.Control == JoyCtlY) {
      const int lowSlot = ev.Control == JoyCtlX ? 0 : 2;  // left or up; +1 right or down
      const uint16_t lo = th[ev.Control * 2], hi = th[ev.Control * 2 + 1];
      if (ev.Data < lo) {
        if (!prev[lowSlot]) pressed[lowSlot] = 0x80;
      } else if (ev.Data > hi) {
        if (!prev[lowSlot + 1]) pressed[lowSlot + 1] = 0x80;
      } else {
        if (prev[lowSlot]) released[lowSlot] = 0x80;
        if (prev[lowSlot + 1]) released[lowSlot + 1] = 0x80;
      }
    } else if (ev.Control >= JoyCtlButton0 && ev.Control < JoyCtlButton0 + 10) {
      const int b = ev.Control - JoyCtlButton0;
      (ev.Data & 0x80 ? pressed : released)[4 + b] = 0x80;
    }
  }
  d.EventCount = 0;
}

uint32_t Repeat(RepeatCounter& r, uint32_t held, int32_t delay, int32_t interval) {
  uint32_t out = 0;
  r.Delay -= 1;
  if (held != r.PrevHeld) {
    out = held;
    r.Delay = delay;  // the interval count runs on where it was
  } else if (r.Delay <= 0) {
    r.Interval -= 1;
    if (r.Interval <= 0) {
      out = held;
      r.Interval = interval;
    }
    r.Delay += 1;
  }
  r.PrevHeld = held;
  return out;
}

void PriorityMask(uint32_t m[KmWords]) {
  auto any = [&] { return m[0] | m[1] | m[2] | m[3] | m[4]; };
  if (any() & kMaskedByPriority)
    for (int i = 0; i < KmWords; ++i) m[i] &= ~0xC000u;
  if (any() & kMaskedByConfirm)
    for (int i = 0; i < KmWords; ++i) m[i] &= ~0x20u;
}

void CursorKeyMoves(Engine& e) {
  State& s = e.input;
  const uint32_t held = s.KeyMasks.Current[KmHeld];
  const uint32_t rep = s.KeyMasks.Current[KmRepeatA];
  const uint8_t* cur = s.Slots.Current;
  int32_t step = 12;
  if ((held & 0x4000) || cur[0x2A] || cur[0x36]) step = 4;   // slow: Shift
  if ((held & 0x8000) || cur[0x1D] || cur[0x9D]) step = 36;  // fast: Ctrl
  const int32_t w = e.core.DesktopWidth, h = e.core.DesktopHeight;
  int32_t x = s.PointerPos.x, y = s.PointerPos.y;
  if (rep & 0x1) x = x < step ? 0 : x - step;
  if (rep & 0x4) y = y < step ? 0 : y - step;
  if (rep & 0x2) x = x > w - step - 1 ? w - 1 : x + step;
  if (rep & 0x8) y = y > h - step - 1 ? h - 1 : y + step;
  if (x == s.PointerPos.x && y == s.PointerPos.y) return;
  s.PointerPos = {x, y};
  CursorPosSet(e, x, y);
}

}  // namespace

// --- lifetime ----------------------------------------------------------------

int InputInit(Engine& e) {
  State& s = e.input;
  s.DiObject = (s.DiEnable[0] || s.DiEnable[1] || s.DiEnable[2]) ? 1 : 0;
  CreateAll(e);
  std::memset(s.Slots.Current, 0, sizeof s.Slots.Current);
  InputFrameBegin(e);
  // The host keeps the cursor it was given, so the window's cursor is chosen
  // once here and then whenever the choice changes; until a script loads a
  // cursor that is none (the software cursor's case).
  CursorUpdate(e, 1);
  return 1;
}

int InputReset(Engine& e) {
  ReleaseAll(e);
  CreateAll(e);
  std::memset(e.input.Slots.Current, 0, sizeof e.input.Slots.Current);
  InputFrameBegin(e);
  return 1;
}

int InputTerm(Engine& e) {
  ReleaseAll(e);
  CursorRelease(e);
  e.input.DiObject = 0;
  return 1;
}

void InputAcquire(Engine& e, int acquire) {
  State& s = e.input;
  auto one = [&](Device& d) {
    if (!d.Exists) return;
    if (acquire) {
      d.Acquired = 1;
    } else if (d.Acquired) {
      DeviceUnacquire(d);
    }
  };
  one(s.Keyboard);
  one(s.Mouse);
  for (Device& d : s.Joy) one(d);
}

void InputEvent(Engine& e, const Event& ev) {
  State& s = e.input;
  switch (ev.type) {
    case EventType::KeyDown:
      if (ev.a <= 0 || ev.a > 0xFF) break;
      s.HostKeys[ev.a] = 0x80;
      // A key's auto-repeat is no new press of it.
      if (!ev.c) Buffer(s.Keyboard, static_cast<uint16_t>(ev.a), 0x80);
      break;
    case EventType::KeyUp:
      if (ev.a <= 0 || ev.a > 0xFF) break;
      s.HostKeys[ev.a] = 0;
      Buffer(s.Keyboard, static_cast<uint16_t>(ev.a), 0);
      break;
    case EventType::MouseButton:
      if (ev.a < 0 || ev.a > 4) break;
      if (ev.b) {
        s.HostButtons |= 1u << ev.a;
      } else {
        s.HostButtons &= ~(1u << ev.a);
      }
      Buffer(s.Mouse, static_cast<uint16_t>(MouseCtlButton0 + ev.a), ev.b ? 0x80 : 0);
      break;
    case EventType::Wheel:
      if (ev.a) Buffer(s.Mouse, MouseCtlWheel, ev.a);
      break;
    case EventType::JoyAxis:
      if (ev.a < 0 || ev.a >= kJoyCount || (ev.b != JoyCtlX && ev.b != JoyCtlY)) break;
      Buffer(s.Joy[ev.a], static_cast<uint16_t>(ev.b), ev.c);
      break;
    case EventType::JoyButton:
      if (ev.a < 0 || ev.a >= kJoyCount || ev.b < 0 || ev.b >= 32) break;
      Buffer(s.Joy[ev.a], static_cast<uint16_t>(JoyCtlButton0 + ev.b), ev.c ? 0x80 : 0);
      break;
    case EventType::Focus:
      s.WindowFocused = ev.a ? 1 : 0;
      // Nothing stays down for a window that has lost the focus.
      if (!ev.a) {
        std::memset(s.HostKeys, 0, sizeof s.HostKeys);
        s.HostButtons = 0;
      }
      break;
    default:
      break;
  }
}

// --- the frame -----------------------------------------------------------------

void InputFrameBegin(Engine& e) {
  InputSlots& sl = e.input.Slots;
  std::memcpy(sl.Previous, sl.Current, sizeof sl.Current);
  std::memset(sl.Current, 0, sizeof sl.Current);
  std::memset(sl.Pressed, 0, sizeof sl.Pressed);
  std::memset(sl.Released, 0, sizeof sl.Released);
  e.input.MouseButtons = 0;
}

void InputRepeatReset(Engine& e) {
  e.input.KeyRepeat[0] = {kRepeatADelay, kRepeatAInterval, 0};
  e.input.KeyRepeat[1] = {kRepeatBDelay, kRepeatBInterval, 0};
}

void InputUpdate(Engine& e) {
  State& s = e.input;
  InputFrameBegin(e);
  PollKeyboard(e);
  PollMouse(e);
  e.core.WheelDelta = 0;
  JoystickHotPlug(e);
  for (int j = 0; j < 2; ++j) PollJoystick(e, j);
  s.Slots.Current[0] = s.Slots.Pressed[0] = s.Slots.Released[0] = 0;
  MouseStateGet(e, s.MouseState);

  const uint32_t pressed = KeyMaskPressed(e);
  const uint32_t released = KeyMaskReleased(e);
  const uint32_t held = KeyMaskHeld(e) | pressed;
  const uint32_t repA = Repeat(s.KeyRepeat[0], held, kRepeatADelay, kRepeatAInterval);
  const uint32_t repB = Repeat(s.KeyRepeat[1], held, kRepeatBDelay, kRepeatBInterval);
  const uint32_t words[KmWords] = {pressed, released, held, repA, repB};
  std::memcpy(s.KeyMasks.Raw, words, sizeof words);
  std::memcpy(s.KeyMasks.Current, words, sizeof words);
  PriorityMask(s.KeyMasks.Current);

  InputHotKeys(e);
  // Full screen shows the frame on the whole screen, so the client and the
  // screen position are the same point of the frame.
  s.PointerPos = s.PolledPointer;
  if (s.KeyMouseFlag) CursorKeyMoves(e);
  // A pointer outside the frame: neither keys nor buttons count this frame.
  if (s.PointerPos.x < 0 || s.PointerPos.x >= core::kClientWidth || s.PointerPos.y < 0 ||
      s.PointerPos.y >= core::kClientHeight)
    InputStateClear(e, 1, 1);
}

void InputHotKeys(Engine& e) {
  using namespace saves;
  const State& s = e.input;
  const uint32_t st = e.core.SysState;
  const uint32_t flags = s.MsgKeyFlags;
  const uint32_t* km = s.MsgKeyMasks;
  const uint32_t held = s.KeyMasks.Current[KmHeld], released = s.KeyMasks.Current[KmReleased];
  const uint32_t heldOrReleased = held | released;
  const int32_t* hide = e.text.MsgHideState;
  const bool hidden = hide[text::HideHidden] != 0 || (hide[text::HideCurHide] & 0xFF00) != 0;
  auto has = [&](uint32_t bits) { return (st & bits) == bits; };
  auto lacks = [&](uint32_t bits) { return (st & bits) == 0; };

  const bool skipToggleUsable = has(core::SysSkipKeyUsable) && lacks(core::SysSkipKeyBlocked) && (flags & MkfSkipToggle) &&
                                !hidden && (heldOrReleased & km[MkSkipToggle]);
  const bool autoToggleUsable = has(core::SysAutoKeyUsable) && lacks(core::SysAutoKeyBlocked) && has(core::SysAutoRequested) &&
                                (flags & MkfAutoToggle) && !hidden && (heldOrReleased & km[MkAutoToggle]);
  if (has(core::SysSkipRequested) && lacks(core::SysSkipStopPending) && (flags & MkfSkipStop) &&
      script::RegGet(e, RegKeyBreakOff) == 0 && (heldOrReleased & km[MkSkipStop]) && !skipToggleUsable &&
      !autoToggleUsable) {
    SetModeFlags(e, core::SysSkipStopPending, 1);
    return;
  }
  if (has(core::SysSkipKeyUsable) && lacks(core::SysSkipKeyBlocked | core::SysSkipRequested) && (flags & MkfSkipToggle) && !hidden &&
      (released & km[MkSkipToggle])) {
    if (has(core::SysAutoActive)) {
      SetModeFlags(e, core::SysAutoRequested, 2);
      SetModeFlags(e, core::SysAutoActive, 2);
    }
    SetModeFlags(e, core::SysSkipRequested, 1);
    return;
  }
  if (has(core::SysAutoRequested) && lacks(core::SysAutoStopPending) && (flags & MkfAutoStop) &&
      (heldOrReleased & km[MkAutoStop])) {
    SetModeFlags(e, core::SysAutoStopPending, 1);
    return;
  }
  // The blocked bit stops the auto toggle key as it stops the skip toggle key.
  if (has(core::SysAutoKeyUsable) && lacks(core::SysAutoKeyBlocked | core::SysAutoRequested) && (flags & MkfAutoToggle) && !hidden &&
      (released & km[MkAutoToggle])) {
    if (has(core::SysSkipActive)) {
      // Skipping ends; auto is not started by the same release.
      SetModeFlags(e, core::SysSkipRequested, 2);
      SetModeFlags(e, core::SysSkipActive, 2);
    } else {
      SetModeFlags(e, core::SysAutoRequested, 1);
    }
    return;
  }
}

void InputStateClear(Engine& e, int current, int raw) {
  if (current) std::memset(e.input.KeyMasks.Current, 0, sizeof e.input.KeyMasks.Current);
  if (raw) std::memset(e.input.KeyMasks.Raw, 0, sizeof e.input.KeyMasks.Raw);
}

// --- pointer -------------------------------------------------------------------

void MouseClipSet(Engine& e, const ClipRect* rect, int on) {
  if (rect) e.input.MouseClip = *rect;
  e.input.MouseClipOn = on ? 1 : 0;
}

void CursorPosSet(Engine& e, int x, int y) { e.sys.WarpPointer(x, y); }

void MouseStateGet(const Engine& e, int32_t out[5]) {
  const State& s = e.input;
  int32_t sx = s.PolledPointer.x, sy = s.PolledPointer.y;
  if (!e.core.FullScreen) {
    sx = static_cast<int32_t>(static_cast<uint32_t>(sx) + static_cast<uint32_t>(e.core.WinRectX));
    sy = static_cast<int32_t>(static_cast<uint32_t>(sy) + static_cast<uint32_t>(e.core.WinRectY));
  }
  out[0] = static_cast<int32_t>(s.MouseButtons);
  out[1] = s.PolledPointer.x;
  out[2] = s.PolledPointer.y;
  out[3] = sx;
  out[4] = sy;
}

uint32_t KeyMaskPressed(const Engine& e) { return Fold(e.input.Slots.Pressed); }
uint32_t KeyMaskReleased(const Engine& e) { return Fold(e.input.Slots.Released); }
uint32_t KeyMaskHeld(const Engine& e) { return Fold(e.input.Slots.Current); }

void PointerPos(const Engine& e, int& x, int& y) {
  x = e.input.PointerPos.x;
  y = e.input.PointerPos.y;
}

uint32_t HeldMask(const Engine& e) { return e.input.KeyMasks.Current[KmHeld]; }

}  // namespace tavo::input
