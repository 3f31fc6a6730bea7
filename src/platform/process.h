#pragma once

#include <string>
#include <vector>

namespace tavo::platform {

// Starts the program args[0] (a host path; a relative one is taken from the
// engine's current folder) with args as its arguments, in workDir (empty: the
// engine's own), without a shell and without waiting for it. The engine never
// becomes its parent, so no ended program is left unreaped. False when it
// cannot be started.
bool SpawnProgram(const std::vector<std::string>& args, const std::string& workDir);

}  // namespace tavo::platform
