// Scripts and "Dat" files are found through the search path (archives first,
// then the loose folders and the install disc) and read whole, unscrambled and
// unpacked, by the file layer.
#include "script/data_files.h"

#include <cstring>

#include "engine.h"
#include "files/file_access.h"

namespace tavo::script {

bool ReadCategoryFile(Engine& e, const char* name, const char* category, std::vector<uint8_t>& data,
                      std::string& path) {
  char found[260] = {};
  path = name;
  if (!name || !*name) return false;
  if (!files::PathResolve(e, found, sizeof found, nullptr, name, category, files::PathModeScript)) return false;
  path = found;
  uint32_t size = 0;
  uint8_t* block = files::FileLoad(e, found, &size, 0, 0);
  if (!block) return false;
  data.assign(block, block + size);
  files::FileFree(block);
  return true;
}

}  // namespace tavo::script
