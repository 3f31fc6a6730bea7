// Host folders and deletes for the save files.
#pragma once

#include <string>

namespace tavo::platform {

// Creates the host folder; true when it exists afterwards (an existing one is
// left as it is).
bool MakeHostDir(const std::string& hostPath);
// Deletes a host file; true when it is gone afterwards.
bool RemoveHostFile(const std::string& hostPath);

}  // namespace tavo::platform
