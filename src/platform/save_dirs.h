// Host folders and deletes for the save files.
#pragma once

#include <string>

namespace tavo::platform {

// Creates the host folder; true when it exists afterwards (an existing one is
// left as it is).
bool MakeHostDir(const std::string& hostPath);
// Creates the host folder and every missing folder on its way.
bool MakeHostDirs(const std::string& hostPath);
// Deletes a host file; true when it is gone afterwards.
bool RemoveHostFile(const std::string& hostPath);
// True when hostDir is a folder this process may create files in (false on a
// read-only mount, for a file, or without write permission).
bool HostDirWritable(const std::string& hostDir);
// The player's data folder: $XDG_DATA_HOME when it is an absolute path, else
// ~/.local/share; empty when no home folder is known.
std::string UserDataHome();
// The name of a folder (the last part of its full path; "" for the root).
std::string HostDirName(const std::string& hostDir);

}  // namespace tavo::platform
