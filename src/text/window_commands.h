// The message-window commands: window definitions, the cells hidden and
// shown with the window, smoothing, the reader's speed settings and register
// access to the text boxes, the speaker and the page voice.
#pragma once

#include <cstdint>
#include <span>

#include "script/command_table.h"

namespace tavo {
struct Engine;
}

namespace tavo::text {

// The eight reader settings in order: text speed, auto wait and voice-wait
// bit of unread pages, the skip-unread bit, then the same three for read
// pages and the choice-stop bit. Mode 0 copies them into the registers, mode
// 1 from them; a register number below 0 skips its setting.
void MsgConfigAccess(Engine& e, int32_t mode, const int32_t regs[8]);

// A register operation on a small record: the shared operation codes act on
// each value with its argument (0 sets them all, -1 presets included; a zero
// divisor leaves the value); any other code copies the values into the
// registers the arguments name (each when >= 0).
void MsgRegOp(Engine& e, int32_t* values, int count, int32_t op, const int32_t* args);

void CmdTSet(Engine& e, const char* args);
void CmdMsgCSet(Engine& e, const char* args);
void CmdMsgCReset(Engine& e, const char* args);
void CmdMsgHideGet(Engine& e, const char* args);
void CmdMsgHideSet(Engine& e, const char* args);
void CmdMsgHideUpd(Engine& e, const char* args);
void CmdMsgHideReset(Engine& e, const char* args);
void CmdCurHideGet(Engine& e, const char* args);
void CmdCurHideSet(Engine& e, const char* args);
void CmdMsgSmooth(Engine& e, const char* args);
void CmdMsgConfig(Engine& e, const char* args);
void CmdMsgRect(Engine& e, const char* args);
void CmdMsgFace(Engine& e, const char* args);
void CmdMsgVoice(Engine& e, const char* args);
void CmdSEKWaitSet(Engine& e, const char* args);

std::span<const script::CmdEntry> MsgCommands();

}  // namespace tavo::text
