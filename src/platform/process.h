#pragma once

#include <string>

namespace tavo::platform {

// Starts the program at hostPath (no shell, no arguments) in workDir and does
// not wait for it; false when it cannot be started.
bool SpawnProgram(const std::string& hostPath, const std::string& workDir);

}  // namespace tavo::platform
