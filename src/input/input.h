// The input layer: keyboard, mouse, wheel and joysticks folded into the 32
// virtual buttons (pressed, released, held and two repeat rhythms), the
// pointer, the skip and auto hot keys and the cursor-key pointer moves.
#pragma once

#include <cstdint>

#include "input/state.h"

namespace tavo {
struct Engine;
}
namespace tavo::platform {
struct Event;
}

namespace tavo::input {

// The fixed key map: for each virtual button the slots that set it, ended by 0.
extern const uint16_t KeyMapTable[kKeyMapRows][kKeyMapWidth];

// Device lifetime, following the window.
int InputInit(Engine& e);
int InputReset(Engine& e);
int InputTerm(Engine& e);
void InputAcquire(Engine& e, int acquire);
// Hands every window event to the layer; the input events among them fill
// the devices' state and buffers.
void InputEvent(Engine& e, const platform::Event& ev);

// Once per logic frame, before the scripts run.
void InputUpdate(Engine& e);
// A non-zero current zeroes the current group of KeyMasks, a non-zero raw the raw group.
void InputStateClear(Engine& e, int current, int raw);

// With a rectangle stores it and the switch; with none only the switch.
void MouseClipSet(Engine& e, const ClipRect* rect, int on);
// Moves the pointer (frame coordinates) and the layer's idea of it.
void CursorPosSet(Engine& e, int x, int y);
// {button word, client x, client y, screen x, screen y}.
void MouseStateGet(const Engine& e, int32_t out[5]);

// Folds the pressed, released or current slots into a virtual-button mask.
uint32_t KeyMaskPressed(const Engine& e);
uint32_t KeyMaskReleased(const Engine& e);
uint32_t KeyMaskHeld(const Engine& e);

// Read by other subsystems: the pointer and the current (masked) held word.
void PointerPos(const Engine& e, int& x, int& y);
uint32_t HeldMask(const Engine& e);

// Internal steps, public for the tests.
void InputFrameBegin(Engine& e);
void InputRepeatReset(Engine& e);
void InputHotKeys(Engine& e);

// Register that blocks the skip-stop key while non-zero.
constexpr int RegKeyBreakOff = 280;

}  // namespace tavo::input
