// A script command: its name and its handler. Each subsystem lists its
// commands in a table of its own (`std::span<const CmdEntry>`); the executor
// looks names up in the command list it is handed (script::State::Commands,
// strung together in core/command_table.cpp) and then in the extra commands.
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
// identifier, kNoCommand when none. The engine's extra commands follow the list.
uint32_t FindCommand(const Engine& e, const char* text);
// The entry of an index returned by FindCommand (nullptr when out of range).
const CmdEntry* CommandAt(const Engine& e, uint32_t index);

// The empty handler of the commands without effect (their arguments are not read).
void CmdNop(Engine& e, const char* args);

}  // namespace tavo::script
