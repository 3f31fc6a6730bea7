// The character table the message text reads: each character's voice flag,
// name style and four {name, reading} pairs.
#pragma once

#include <span>

#include "script/command_table.h"

namespace tavo::text {

// VoiceChrSet.
std::span<const script::CmdEntry> CharCommands();

}  // namespace tavo::text
