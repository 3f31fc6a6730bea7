// State of the input subsystem, owned by the engine instance: the devices, the
// slot arrays they fill, the virtual-button masks folded from them, the
// pointer, and the key, mouse and cursor settings of the scripts.
#pragma once

#include <cstdint>

namespace tavo::input {

constexpr int kSlotCount = 336;
constexpr int kJoyCount = 16;
constexpr int kEventBufSize = 256;
constexpr int kKeyMapRows = 32;
constexpr int kKeyMapWidth = 8;

// Slot numbers of InputSlots beside the keyboard's 0x00-0xFF.
enum : int {
  SlotMouseLeft = 0x101,
  SlotMouseRight = 0x102,
  SlotMouseMiddle = 0x104,
  SlotMouseX1 = 0x105,
  SlotMouseX2 = 0x106,
  SlotJoy0 = 0x110,  // +0 left, +1 right, +2 up, +3 down, +4 + b button b (0-9)
  SlotJoy1 = 0x120,
  SlotWheelUp = 0x140,
  SlotWheelDown = 0x141,
};

// The five words of a KeyMasks group.
enum : int { KmPressed = 0, KmReleased = 1, KmHeld = 2, KmRepeatA = 3, KmRepeatB = 4, KmWords = 5 };

// Entries of MsgKeyMasks and bits of MsgKeyFlags.
enum : int { MkCharSkip = 0, MkPageAdvance, MkSkipToggle, MkSkipStop, MkAutoToggle, MkAutoStop };
enum : uint32_t {
  MkfCharSkip = 0x1,
  MkfPageAdvance = 0x2,
  MkfSkipToggle = 0x4,
  MkfSkipStop = 0x8,
  MkfAutoToggle = 0x40,
  MkfAutoStop = 0x80,
};

// Per-slot bytes: 0x80 down or event, 0 up or none.
struct InputSlots {
  uint8_t Current[kSlotCount];
  uint8_t Previous[kSlotCount];
  uint8_t Pressed[kSlotCount];
  uint8_t Released[kSlotCount];
};

// The two groups of masks InputUpdate writes each frame: Current after the
// priority masking (other subsystems may change it between frames), Raw before it.
struct KeyMaskGroups {
  uint32_t Current[KmWords];
  uint32_t Raw[KmWords];
};

struct RepeatCounter {
  int32_t Delay;
  int32_t Interval;
  uint32_t PrevHeld;
};

struct Point {
  int32_t x, y;
};

struct ClipRect {
  int32_t x, y, w, h;
};

// One buffered device event, as a device reports it: which control (a key
// code, a mouse control or a joystick control) and its data.
struct DeviceEvent {
  uint16_t Control;
  int32_t Data;
};

// Mouse controls of DeviceEvent: buttons 0-4, then the wheel.
enum : uint16_t { MouseCtlButton0 = 0, MouseCtlWheel = 8 };
// Joystick controls: the axes, then button b at JoyCtlButton0 + b.
enum : uint16_t { JoyCtlX = 0, JoyCtlY = 1, JoyCtlButton0 = 0x30 };

struct Device {
  uint32_t Exists;
  uint32_t Acquired;
  uint32_t EventCount;
  DeviceEvent Events[kEventBufSize];
};

// Limits of a cursor file's animation.
constexpr int kCursorMaxFrames = 128;  // pictures
constexpr int kCursorMaxSteps = 256;   // steps of its sequence
constexpr int kCursorMaxSide = 256;    // pixels
constexpr int kCursorNameSize = 32;

// What CursorLoad left loaded.
enum : uint32_t { CursorNothing = 0, CursorSysArrow = 1, CursorFromFile = 2 };

// The mouse cursor the scripts chose.
struct CursorState {
  uint32_t Loaded = CursorNothing;
  uint32_t Handle = 0;                  // the host's cursor of a loaded file
  // The path of the file last loaded, cut to 31 bytes; "_arrow_" for the
  // system arrow; empty for none. Saved with the game.
  char FileName[kCursorNameSize] = {};
  int32_t Mode = 0;                     // non-zero: shown while the message window is
  int32_t Forced = 0;                   // non-zero: shown always
  int32_t LastShown[2] = {};            // {loaded cursor shown, system arrow shown}
  // The loaded file's animation, run from LoadTick (host milliseconds): step
  // i shows frame StepFrame[i] for StepRate[i] sixtieths of a second.
  uint32_t StepCount = 0;
  uint16_t StepFrame[kCursorMaxSteps] = {};
  uint32_t StepRate[kCursorMaxSteps] = {};
  uint32_t LoadTick = 0;
};

struct State {
  InputSlots Slots{};
  KeyMaskGroups KeyMasks{};
  RepeatCounter KeyRepeat[2] = {{41, 6, 0}, {62, 20, 0}};
  Point PointerPos{};
  uint32_t MouseButtons = 0;  // bit 0 left, 1 right, 2 middle, 3 X1, 4 X2
  // {button word, client x, client y, screen x, screen y} of the last poll.
  int32_t MouseState[5] = {};
  Point PolledPointer{};      // the client position of the last mouse read
  ClipRect MouseClip{};
  uint32_t MouseClipOn = 0;
  uint32_t DiEnable[3] = {1, 1, 1};  // keyboard, mouse, joysticks

  // The devices. The host's input service stands for the device object;
  // events reach a device's buffer only while it is acquired.
  uint32_t DiObject = 0;
  Device Keyboard{};
  Device Mouse{};
  Device Joy[kJoyCount]{};
  uint32_t JoyFound = 0;
  // {X low, X high, Y low, Y high} of joysticks 0 and 1.
  uint16_t JoyThresholds[2][4] = {{0x4000, 0xC000, 0x4000, 0xC000}, {0x4000, 0xC000, 0x4000, 0xC000}};

  // What the host reports as down right now (the devices' own state) and
  // whether the window has the input focus (devices can be acquired only then).
  uint8_t HostKeys[256] = {};
  uint32_t HostButtons = 0;
  uint32_t WindowFocused = 1;

  // Script settings of the key, mouse and cursor commands.
  uint32_t MsgKeyMasks[6] = {0xA010, 0xA010, 0x8000, 0xA03F, 0x2000, 0xA03F};
  uint32_t MsgKeyFlags = 0xCF;
  uint32_t KeyMouseFlag = 0;
  CursorState Cursor{};
};

}  // namespace tavo::input
