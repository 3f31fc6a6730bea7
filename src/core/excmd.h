// The extended-command queue: command words worked through once per logic
// frame ahead of the scripts, and the script-defined system windows they open.
#pragma once

#include <cstdint>
#include <span>

#include "script/command_table.h"

namespace tavo {
struct Engine;
}

namespace tavo::core {

// Entry codes (bits 0-7 of a queue word; bits 8-15 are its tag).
enum : uint32_t {
  ExCmdClose = 0x00,
  ExCmdOpen = 0x01,
  ExCmdCloseAll = 0xF0,
  ExCmdQuitVoice = 0xF1,
  ExCmdQuickSave = 0xF2,
  ExCmdQuit = 0xFF,
};

// Flag bits of a window's header word 0.
enum : uint32_t {
  ExwHoverMask = 0xF,
  ExwOverlayWas = 1u << 5,
  ExwForcedWas = 1u << 7,
  ExwNearPointer = 1u << 8,
  ExwPointerToRef = 1u << 9,
  ExwSoundOk = 1u << 16,
  ExwSoundCancel = 1u << 17,
  ExwSoundMove = 1u << 18,
  ExwStopQueue = 1u << 24,
  ExwPauseScripts = 1u << 25,
  ExwShieldHigher = 1u << 26,
  ExwHideHigher = 1u << 27,
  ExwOpen = 1u << 30,
  ExwInteractive = 1u << 31,
};

// Table and queue operations; `data` holds 16 words for op 1 and one for ops
// 2, 19 and 20 (it may be null for the others).
int32_t ExCmdQueueOp(Engine& e, int32_t op, int32_t a, int32_t b, const uint32_t* data);
// One logic frame of the queue and the open windows. Bit 0 of the result: the
// scripts, control menus and particles skip this frame.
uint32_t ExCmdFrame(Engine& e);
// Whether the scripts ever wrote window w's definition (all of it still zero: no).
bool ExCmdWindowDefined(const Engine& e, int w);
// Plays a system voice id with the selection of the system-voice setting.
void ExCmdPlaySysVoice(Engine& e, int32_t id);

std::span<const script::CmdEntry> ExCmdCommands();

}  // namespace tavo::core
