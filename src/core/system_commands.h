// The system commands: the frame clock, running another program, the end of
// the game, message boxes, the window menu, configuration and the application
// information settings.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "script/command_table.h"

namespace tavo {
struct Engine;
}

namespace tavo::core {

std::span<const script::CmdEntry> SystemCommands();

// The settings' start-up values.
void AppInfoDefaults(Engine& e);
// A text setting by key (nullptr for a value key or an unknown one), a value
// setting by key (nullptr for a text key or an unknown one).
char* AppInfoText(Engine& e, int32_t key);
int32_t* AppInfoValue(Engine& e, int32_t key);

// The master volume of a volume step 0-100 (clamped): (attenuation + 10000) / 100.
int32_t VolumeStepMaster(int32_t step);

}  // namespace tavo::core
