// Restores damaged save blocks: the input is a list of 8-byte patches
// {offset, word} applied to the block of a small captured scene, so every
// region of the 196624-byte block is reached. A block must be refused or
// restored, never crash or reach outside the tables. The scene's own block
// is restored after each input that replaced it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/save_scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavo;
  static const fuzz::ScratchDir dir;
  const std::vector<uint8_t>& scene = fuzz::SaveScene(dir.path());
  Engine& e = fuzz::TheEngine();
  static std::vector<uint8_t> block(scene.size());
  std::memcpy(block.data(), scene.data(), scene.size());
  fuzz::ApplyPatches(block, data, size, 0);
  // A refused block leaves the scene as it was.
  if (saves::RestoreSaveBlock(e, block)) saves::RestoreSaveBlock(e, scene);
  return 0;
}
