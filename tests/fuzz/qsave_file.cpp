// Loads damaged quick-save files: the plain image of a file holding two
// entries of the captured scene is checked (size, sum, magic, counts) and its
// ring taken, and then each entry the counts name is loaded. The trailer in
// front of these checks is the scrambler's, fuzzed by fuzz_unscramble; the
// image is 9.8 MB, so it is patched and put back in place instead of copied.
// The first input byte chooses: bit 0 takes the three count words from the
// next 12 bytes, bit 1 sets the sum right. The patches {offset, word} that
// follow land in the two entries.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/words.h"
#include "files/scrambler.h"
#include "fuzz/save_scene.h"
#include "saves/save_block.h"
#include "saves/save_files.h"

namespace {

constexpr size_t kRingAt = 12;                                 // the first entry
constexpr size_t kCountsAt = tavo::saves::kQSavePlainSize - 12;  // end, position, lock
constexpr size_t kEntries = 2 * sizeof(tavo::saves::SaveBlock);

uint32_t WordAt(const std::vector<uint8_t>& image, size_t at) { return tavo::Load32(image.data() + at); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavo;
  static const fuzz::ScratchDir dir;
  const std::vector<uint8_t>& scene = fuzz::SaveScene(dir.path());
  Engine& e = fuzz::TheEngine();
  static std::vector<uint8_t> image;
  if (image.empty()) {
    e.saves.PageCaptured = 1;
    saves::QSavePush(e);
    e.saves.QSaveLock = 0;
    saves::QSavePush(e);
    saves::SaveQSaveFile(e);
    for (const auto& f : std::filesystem::recursive_directory_iterator(dir.path()))
      if (f.is_regular_file() && f.file_size() == saves::kQSaveFileSize) image = fuzz::ReadWhole(f.path().string());
    uint32_t n = static_cast<uint32_t>(image.size());
    files::Unscramble(e, image.data(), &n);
    image.resize(n);
  }
  const uint8_t mode = size ? data[0] : 0;
  size_t from = size ? 1 : 0;
  // The words the input changes (aligned, in the summed part), to put back.
  std::vector<size_t> words;
  std::vector<uint8_t> saved;
  struct Patch {
    size_t at;
    uint8_t bytes[4];
  };
  std::vector<Patch> patches;
  if ((mode & 1) && size >= from + 12) {
    for (int i = 0; i < 3; ++i) {
      Patch p{kCountsAt + 4 * static_cast<size_t>(i), {}};
      std::memcpy(p.bytes, data + from + 4 * i, 4);
      patches.push_back(p);
    }
    from += 12;
  }
  for (size_t i = from; i + 8 <= size; i += 8) {
    uint32_t at;
    std::memcpy(&at, data + i, 4);
    Patch p{kRingAt + at % (kEntries - 3), {}};
    std::memcpy(p.bytes, data + i + 4, 4);
    patches.push_back(p);
  }
  for (const Patch& p : patches) {
    words.push_back(p.at & ~size_t{3});
    if (p.at & 3) words.push_back((p.at & ~size_t{3}) + 4);
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  words.push_back(0);  // the sum
  for (size_t w : words) {
    const uint32_t v = WordAt(image, w);
    saved.insert(saved.end(), reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + 4);
  }
  uint32_t sum = WordAt(image, 0);
  for (size_t k = 0; k + 1 < words.size(); ++k) sum -= WordAt(image, words[k]);
  for (const Patch& p : patches) std::memcpy(image.data() + p.at, p.bytes, 4);
  for (size_t k = 0; k + 1 < words.size(); ++k) sum += WordAt(image, words[k]);
  if (mode & 2) std::memcpy(image.data(), &sum, 4);

  if (saves::QSaveImageLoad(e, image)) {
    bool replaced = false;
    for (uint32_t k = 0; k < 3; ++k) {
      e.script.RequestWord = saves::kLoadRequestBit | saves::kQSaveEntryBit | k;
      replaced = saves::RunPendingLoad(e) || replaced;
    }
    if (replaced) saves::RestoreSaveBlock(e, scene);
  }
  for (size_t k = 0; k < words.size(); ++k) std::memcpy(image.data() + words[k], saved.data() + 4 * k, 4);
  return 0;
}
