// Loads damaged slot files through the whole load: the file is read from the
// save folder and checked (size, trailer, sum, magic) before its block is
// restored. The first input byte chooses the damage: bit 0 patches the plain
// image and scrambles it again (else the stored bytes are patched), bit 1
// then sets the sum right, bit 2 cuts the file short. The patches follow.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/words.h"
#include "files/scrambler.h"
#include "fuzz/save_scene.h"
#include "saves/save_files.h"

namespace {

// Out of line, so that the coverage ignore list keeps this word loop
// uninstrumented as it does the engine's own sum.
[[gnu::noinline]] uint32_t WordSum(const uint8_t* p, size_t bytes) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 4 <= bytes; i += 4) sum += tavo::Load32(p + i);
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavo;
  static const fuzz::ScratchDir dir;
  const std::vector<uint8_t>& scene = fuzz::SaveScene(dir.path());
  Engine& e = fuzz::TheEngine();
  static std::string path;
  static std::vector<uint8_t> stored, plain;
  if (path.empty()) {
    saves::WriteSlotFile(e, 1);
    for (const auto& f : std::filesystem::recursive_directory_iterator(dir.path()))
      if (f.is_regular_file()) path = f.path().string();
    stored = fuzz::ReadWhole(path);
    plain = stored;
    uint32_t n = static_cast<uint32_t>(plain.size());
    files::Unscramble(e, plain.data(), &n);
    plain.resize(n);
  }
  const uint8_t mode = size ? data[0] : 0;
  // Buffers kept from input to input: a block this large is a fresh mapping
  // (and its page faults) at every allocation.
  static std::vector<uint8_t> file(saves::kSlotFileSize);
  if (mode & 1) {
    std::memcpy(file.data(), plain.data(), plain.size());
    std::memset(file.data() + plain.size(), 0, file.size() - plain.size());
    fuzz::ApplyPatches(file, data, size, 1);
    if (mode & 2) {
      const uint32_t sum = WordSum(file.data() + 24, saves::kSlotPlainSize - 24);
      std::memcpy(file.data(), &sum, 4);
    }
    uint32_t n = saves::kSlotPlainSize;
    files::WriteKeySet(e, 0);
    files::Scramble(e, file.data(), &n, saves::kSlotFileSize);
  } else {
    std::memcpy(file.data(), stored.data(), file.size());
    fuzz::ApplyPatches(file, data, size, 1);
  }
  fuzz::WriteWhole(path, file.data(), file.size() - (mode & 4 ? 4 : 0));
  e.script.RequestWord = saves::kLoadRequestBit | 1;
  // A refused file leaves the scene as it was.
  if (saves::RunPendingLoad(e)) saves::RestoreSaveBlock(e, scene);
  return 0;
}
