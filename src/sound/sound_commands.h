// The sound script commands: PCM channels, format levels and master volumes.
#pragma once

#include <span>

#include "script/command_table.h"

namespace tavo::sound {

std::span<const script::CmdEntry> SoundCommands();

}  // namespace tavo::sound
