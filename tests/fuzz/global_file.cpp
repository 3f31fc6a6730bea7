// Reads any bytes as the global file, then asks the remembered choices of a
// few pages. The first input byte chooses: bit 0 puts a valid scrambled
// header in front (so the tables behind it are read), bit 1 pads or cuts the
// file to its exact size. The global tables are overwritten whole by every
// read that passes, and left alone by every other, so no reset is needed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/scrambler.h"
#include "fuzz/save_scene.h"
#include "saves/global_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavo;
  static const fuzz::ScratchDir dir;
  Engine& e = fuzz::TheEngine();
  static std::string path;
  static std::vector<uint8_t> header;
  if (path.empty()) {
    e.files.ExeDir = dir.path();
    e.saves.GlobalDataLoaded = 1;
    saves::WriteGlobal(e);
    for (const auto& f : std::filesystem::directory_iterator(dir.path()))
      if (f.is_regular_file()) path = f.path().string();
    header = fuzz::ReadWhole(path);
    header.resize(saves::kGlobalHeadSize);
  }
  const uint8_t mode = size ? data[0] : 0;
  std::vector<uint8_t> file(data + (size ? 1 : 0), data + size);
  if (mode & 1) file.insert(file.begin(), header.begin(), header.end());
  if (mode & 2) file.resize(saves::kGlobalFileSize);
  fuzz::WriteWhole(path, file.data(), file.size());
  saves::ReadGlobal(e);
  for (uint32_t page : {0u, 1u, 2u, 31999u, 0x0FFFFFFFu}) saves::SelectionFind(e, page);
  return 0;
}
