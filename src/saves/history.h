// The backlog: access to the page trail, the replay of a past page's text,
// cutting the trail back, and the ready-made backlog controls.
#pragma once

#include <span>

#include "script/command_table.h"

namespace tavo::saves {

std::span<const script::CmdEntry> HistoryCommands();

}  // namespace tavo::saves
