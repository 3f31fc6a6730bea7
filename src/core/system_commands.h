// The system commands: the frame clock, running another program, the end of
// the game, message boxes, the window menu, configuration and the application
// information settings.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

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

// Splits a command line by the Windows rules: blanks (space, tab) part the
// words, double quotes group them and are dropped; in the first word (the
// program) nothing else is special, in the others 2n backslashes before a
// quote give n and the quote groups, 2n + 1 give n and a literal quote, and
// two quotes inside a group give one literal quote. Shift-JIS pairs are kept
// whole (a trail byte 0x5C is no backslash).
std::vector<std::string> SplitCommandLine(const char* line);

// The master volume of a volume step 0-100 (clamped): (attenuation + 10000) / 100.
int32_t VolumeStepMaster(int32_t step);

}  // namespace tavo::core
