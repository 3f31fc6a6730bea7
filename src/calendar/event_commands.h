// EvtCtrl, the one script command of the calendar and its events.
#pragma once

#include <span>

#include "script/command_table.h"

namespace tavo::calendar {

void CmdEvtCtrl(Engine& e, const char* args);

std::span<const script::CmdEntry> EventCommands();

}  // namespace tavo::calendar
