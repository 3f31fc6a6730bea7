// The command table: every script command of every subsystem. Each subsystem
// lists its commands in a table of its own (in the order the command table
// keeps them); command_table.cpp strings the tables together.
#pragma once

#include <cstdint>
#include <span>

namespace tavo {
struct Engine;
}

namespace tavo::script {

// A handler gets the text behind the command name and its blanks.
using CmdHandler = void (*)(Engine& e, const char* args);

struct CmdEntry {
  const char* Name;
  CmdHandler Handler;
};

constexpr uint32_t kNoCommand = 65535;

// Index of the first command whose name the text begins with as a whole
// identifier, kNoCommand when none. The engine's extra commands follow the table.
uint32_t FindCommand(const Engine& e, const char* text);
// The entry of an index returned by FindCommand (nullptr when out of range).
const CmdEntry* CommandAt(const Engine& e, uint32_t index);
// Number of commands in the table.
uint32_t CommandCount();

// The empty handler of the commands without effect (their arguments are not read).
void CmdNop(Engine& e, const char* args);

// Tables of the subsystems, in command table order.
std::span<const CmdEntry> NopCommands();

}  // namespace tavo::script
