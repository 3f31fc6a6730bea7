// The scripts' key, mouse and cursor commands: reading and changing the
// virtual-button masks, jumping on buttons, the message keys, the cursor-key
// pointer switch, pointer placement, the full-screen pointer clip and the
// mouse cursor.
#pragma once

#include <span>

#include "script/command_table.h"

namespace tavo {
struct Engine;
}

namespace tavo::input {

// Puts the pointer at (x, y) of the frame; answers 1.
int SetMousePos(Engine& e, int x, int y);

void CmdKeyJump(Engine& e, const char* args);
void CmdKeyStsGet(Engine& e, const char* args);
void CmdKeyStsSet(Engine& e, const char* args);
void CmdKeyMouse(Engine& e, const char* args);
void CmdKeyReset(Engine& e, const char* args);
void CmdMouse(Engine& e, const char* args);
void CmdMPos(Engine& e, const char* args);
void CmdMClip(Engine& e, const char* args);
void CmdMouseReset(Engine& e, const char* args);
void CmdMsgKeySet(Engine& e, const char* args);
void CmdMsgKeySts(Engine& e, const char* args);

// In command table order.
std::span<const script::CmdEntry> KeyCommands();

}  // namespace tavo::input
