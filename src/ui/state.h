// State of the ui subsystem, owned by the engine instance: the two object
// menus (Menu and its twin SMenu), the hover-button row and the control menus.
#pragma once

#include <cstdint>

namespace tavo::ui {

constexpr int kMenuItems = 32;
constexpr int kMenuExtras = 16;
constexpr int kMwbtButtons = 32;

// Item status bits.
enum : uint32_t {
  MsDefined = 0x80000000u,
  MsDisabled = 0x40000000u,
  MsKeepShown = 0x08000000u,
  MsKeepHidden = 0x04000000u,
  MsHover = 0x2000u,
  MsShownNow = 0x800u,
  MsNotShown = 0x400u,
  MsFrameBits = 0x8000u | MsHover | MsShownNow,  // cleared at the start of each item's frame
};

// Menu flags (third argument of Menu and SMenu).
enum : int32_t {
  MfSeMove = 0x1,
  MfSeOk = 0x2,
  MfCancelKey = 0x4,
  MfCancelKeySe = 0x8,
  MfCancelOutside = 0x10,
  MfCancelOutsideSe = 0x20,
  MfCancelRelease = 0x40,
  MfCancelReleaseSe = 0x80,
  MfNoWait = 0x8000,
};

struct MenuItem {
  int32_t Obj;
  int32_t Value;  // non-zero: the item takes part
  uint32_t Status;
};

// One menu engine's tables. Menu's items, extra list and area go into the
// save block; the pressed item and first-frame flag do not.
struct MenuTables {
  MenuItem Items[kMenuItems] = {};
  int32_t Extra[kMenuExtras] = {};
  int32_t ExtraCount = 0;
  int32_t Area[4] = {};     // x0, y0, x1, y1
  int32_t Pressed = -1;     // -1 none, 255 a press that was not over an item
  int32_t FirstFrame = 0;   // 1 while a run is going on
};

struct MwbtButton {
  int32_t Obj;
  int32_t Base;   // base cell
  int32_t Group;  // hit-map object
};

// Hover-button registers.
enum : int32_t {
  RegMwbtEnable = 220,
  RegMwbtHover = 224,
  RegMwbtHoverPrev = 225,
  RegMwbtDisable = 226,
  RegMwbtState2 = 227,
  RegMwbtState3 = 228,
};

// --- control menus -------------------------------------------------------------

constexpr int kCtrlMenus = 64;
constexpr int kCtrlItems = 64;
constexpr int kCtrlHeaderWords = 285;
constexpr int kCtrlItemWords = 499;
constexpr int kCtrlLabelSlots = 8;
constexpr int kCtrlBindings = 32;

// Words of a control menu's header.
enum : int {
  MhNumber = 0,
  MhValue = 1,
  MhStringA = 2,   // char[32]
  MhStringB = 10,  // char[32]
  MhFlags = 75,
  MhValues = 77,   // four
  MhState = 81,
  MhObject = 92,
  MhSlotNames = 93,    // 8 x char[32]
  MhSlotLabels = 157,  // 8 x char[64]
};

// Words of a control.
enum : int {
  MiNumber = 0,
  MiKind = 1,
  MiStringA = 2,
  MiStringB = 10,
  MiFlags = 74,
  MiLender = 75,
  MiGroup = 76,
  MiX = 77,
  MiY = 78,
  MiZ = 79,
  MiValuesB = 80,  // four
  MiState = 84,
  MiValuesA = 85,  // three; the hit value at 88 is value A 4
  MiHit = 88,
  MiPrev = 89,     // words 85-88 of the previous frame
  MiObject = 109,
  MiPicture = 110,
  MiAnim = 111,    // 64 entries of {cell, free, duration, skip}
  MiFrame = 367,
  MiCounter = 368,
  MiHitMap = 369,
  MiHitCell = 370,
  MiBindings = 371,  // 32 x {control word, argument 1, 2, 3}
};

// Menu flags (header word 75), menu state (word 81).
enum : uint32_t {
  CmDefined = 0x1,
  CmActive = 0x2,
  CmInactive = 0x20,
  CmRestoreReq = 0x200000,
  CmTakeOverReq = 0x400000,
  CmLabelReq = 0x800000,
  CmStates = 0x1000000,
  CmStatesOff = 0x10000000,
  CmsTakenOver = 0x400000,
};

// Control flags (word 74) and control state (word 84).
enum : uint32_t {
  CfDefined = 0x1,
  CfActive = 0x2,
  CfInactive = 0x20,
  CfBlue = 0x100,
  CfGreen = 0x200,
  CfRed = 0x400,
  CfSeOk = 0x10000,
  CfSeCancel = 0x20000,
  CfSeMove = 0x40000,
  CfFocusable = 0x1000000,
  CfState2 = 0x2000000,
  CfState3 = 0x4000000,
  CfLender = 0x8000000,
  CfDisabled = 0x10000000,
  CfLenderFrame = 0x80000000u,
  CsConfirmed = 0x1,
  CsCancelled = 0x2,
  CsValueA = 0x4,
  CsValueB = 0x8,
  CsTakenOver = 0x400000,
  CsHovered = 0x10000000,
  CsFrameReset = 0x1 | 0x2 | 0x8 | 0x100 | 0x200 | 0x3000000 | 0x10000000,
};

struct MenuCtrlItem {
  int32_t w[kCtrlItemWords];
};

struct MenuCtrlMenu {
  int32_t h[kCtrlHeaderWords];
  MenuCtrlItem Items[kCtrlItems];
};

// Hands a sub-command's parameters from MenuCtrl to MenuCtrlSet.
struct MenuCtrlParamBlock {
  int32_t n[16];
  char s[2][1024];
};

struct State {
  MenuTables Menu;
  MenuTables SMenu;
  MwbtButton Mwbt[kMwbtButtons] = {};

  MenuCtrlMenu MenuCtrlMenus[kCtrlMenus] = {};
  MenuCtrlParamBlock MenuCtrlParams = {};

  // The menus' sounds asked for, for the sound layer (and the tests) to see:
  // how many so far and the last one's name and channel.
  uint32_t SoundCount = 0;
  const char* LastSound = nullptr;
  int32_t LastSoundChannel = -1;
};

}  // namespace tavo::ui
