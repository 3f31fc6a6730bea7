// The command list: every script command of every subsystem. Each subsystem
// lists its commands in a table of its own; command_table.cpp strings them
// together in the order the scripts' command indices follow. The engine hands
// the list to the executor as a span (script::State::Commands).
#pragma once

#include <span>

#include "script/command_table.h"

namespace tavo::core {

// Every command, in order; built once on first use.
std::span<const script::CmdEntry> CommandTable();

// The commands without effect (their arguments are not read).
std::span<const script::CmdEntry> NopCommands();

}  // namespace tavo::core
