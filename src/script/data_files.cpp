// The search path, the archives and the data-file unscrambling belong to the
// file layer (files/file_access.h: PathResolve, FileLoad, FileFree). Until it
// is in place, this reads the loose file from the game folder, trying the
// category's extensions, so that scripts and data files can already be used.
// Switching over touches only this file.
#include "script/data_files.h"

#include <cstring>

#include "engine.h"

namespace tavo::script {

namespace {

std::string HostName(const char* name) {
  std::string s(name);
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

bool TryRead(Engine& e, const std::string& rel, std::vector<uint8_t>& data, std::string& path) {
  std::string full = e.core.ExeDir.empty() ? rel : e.core.ExeDir + "/" + rel;
  if (!platform::ReadHostFile(full, data)) return false;
  path = full;
  return true;
}

}  // namespace

bool ReadCategoryFile(Engine& e, const char* name, const char* category, std::vector<uint8_t>& data,
                      std::string& path) {
  std::string rel = HostName(name);
  path = rel;
  if (rel.empty()) return false;
  if (TryRead(e, rel, data, path)) return true;
  if (std::strcmp(category, "Script") == 0) {
    for (const char* ext : {".GKS", ".gks", ".GKH", ".gkh", ".GKI", ".gki"})
      if (TryRead(e, rel + ext, data, path)) return true;
  }
  return false;
}

}  // namespace tavo::script
