// The backlog: access to the page trail, the replay of a past page's text,
// cutting the trail back, and the ready-made backlog controls.
#pragma once

#include <span>

#include "script/command_table.h"

namespace tavo {
struct Engine;
}

namespace tavo::saves {

// A replay keeps the registers and the replaying context's local registers as
// they are when it begins, and puts them back when it returns.
void ReplayRegsKeep(Engine& e);
void ReplayRegsPutBack(Engine& e);

std::span<const script::CmdEntry> HistoryCommands();

}  // namespace tavo::saves
