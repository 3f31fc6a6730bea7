// The debugger output: one line of diagnostics that the player never sees.
#pragma once

namespace tavo::platform {

// Writes the text (which ends in its own newline) to the diagnostics stream.
void DebugOutput(const char* text);

}  // namespace tavo::platform
