#include "saves/save_place.h"

#include <string>

#include "base/sjis.h"
#include "engine.h"
#include "files/paths.h"
#include "platform/debug_output.h"
#include "platform/host_files.h"
#include "platform/save_dirs.h"

namespace tavo::saves {

namespace {

// True when the folder of the engine path inside the game folder can take
// files: its deepest part that exists must be a folder that can be written
// (the missing parts below it are made when the file is written).
bool FolderWritable(Engine& e, const std::string& enginePath) {
  std::string deepest = e.files.ExeDir;
  for (size_t i = 0; i < enginePath.size(); i += static_cast<size_t>(sjis::CharLen(enginePath.c_str() + i))) {
    if (enginePath[i] != '\\' && enginePath[i] != '/') continue;
    const std::string host = files::HostLocate(e, enginePath.substr(0, i).c_str(), e.files.ExeDir);
    if (host.empty()) break;
    deepest = host;
  }
  return platform::HostDirWritable(deepest);
}

// The player's save folder for this game, decided once; empty when the host
// knows no data folder.
const std::string& UserSaveDir(Engine& e) {
  if (e.files.UserSaveDir.empty()) {
    const std::string home = platform::UserDataHome();
    const std::string game = platform::HostDirName(e.files.ExeDir);
    if (!home.empty() && !game.empty()) e.files.UserSaveDir = home + "/tavo/" + game;
  }
  if (!e.files.UserSaveDir.empty() && !e.files.UserSaveDirTold) {
    e.files.UserSaveDirTold = true;
    const std::string text = "tavo: the save files cannot be written in the game folder " + e.files.ExeDir +
                             ": saves go to " + e.files.UserSaveDir + "\n";
    platform::DebugOutput(text.c_str());
  }
  return e.files.UserSaveDir;
}

}  // namespace

std::string SavePlace(Engine& e, const std::string& enginePath, bool forWrite) {
  if (enginePath.empty() || files::IsDriveName(enginePath.c_str())) return enginePath;
  // A game folder that is not there holds no game: nothing to keep apart.
  if (!platform::HostIsDir(e.files.ExeDir) || FolderWritable(e, enginePath)) return enginePath;
  const std::string& dir = UserSaveDir(e);
  if (dir.empty()) return enginePath;
  const std::string moved = dir + "\\" + enginePath;
  if (forWrite) {
    platform::MakeHostDirs(dir);
    return moved;
  }
  return files::HostLocate(e, moved.c_str(), e.files.ExeDir).empty() ? enginePath : moved;
}

}  // namespace tavo::saves
