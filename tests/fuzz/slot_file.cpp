// Loads damaged slot files through the whole load: the file is read from the
// save folder and checked (size, trailer, sum, magic) before its block is
// restored. The first input byte chooses the damage: bit 0 patches the plain
// image and scrambles it again (else the stored bytes are patched), bit 1
// then sets the sum right, bit 2 cuts the file short. The patches follow.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/words.h"
#include "files/scrambler.h"
#include "fuzz/save_scene.h"
#include "saves/save_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavo;
  static const fuzz::ScratchDir dir;
  const std::vector<uint8_t>& scene = fuzz::SaveScene(dir.path());
  Engine& e = fuzz::TheEngine();
  // The images are patched in place and put back after each input, and the
  // file is rewritten over its own bytes: a fresh copy, or a truncated file
  // filled again, costs more than the load itself.
  static std::unique_ptr<fuzz::InPlaceFile> slot;
  static std::vector<uint8_t> stored, plain;
  if (!slot) {
    saves::WriteSlotFile(e, 1);
    std::string path;
    for (const auto& f : std::filesystem::recursive_directory_iterator(dir.path()))
      if (f.is_regular_file()) path = f.path().string();
    stored = fuzz::ReadWhole(path);
    // The plain image with room for the trailer behind it, zero there.
    std::vector<uint8_t> unscrambled = stored;
    uint32_t n = static_cast<uint32_t>(unscrambled.size());
    files::Unscramble(e, unscrambled.data(), &n);
    plain.assign(saves::kSlotFileSize, 0);
    std::memcpy(plain.data(), unscrambled.data(), n);
    slot = std::make_unique<fuzz::InPlaceFile>(path);
  }
  static fuzz::TrackedImage plainImage(plain), storedImage(stored);
  static std::vector<uint8_t> file(saves::kSlotFileSize);
  const uint8_t mode = size ? data[0] : 0;
  const uint8_t* bytes;
  if (mode & 1) {
    plainImage.PutPatches(data, size, 1, 0, saves::kSlotFileSize);
    if (mode & 2) {
      const uint32_t sum = plainImage.SumNow(Load32(plain.data()), saves::kSlotImage.SumAt, saves::kSlotPlainSize);
      uint8_t word[4];
      Store32(word, sum);
      plainImage.Put(0, word);
    }
    std::memcpy(file.data(), plainImage.image().data(), file.size());
    plainImage.Undo();
    uint32_t n = saves::kSlotPlainSize;
    files::WriteKeySet(e, 0);
    files::Scramble(e, file.data(), &n, saves::kSlotFileSize);
    bytes = file.data();
  } else {
    storedImage.PutPatches(data, size, 1, 0, saves::kSlotFileSize);
    bytes = storedImage.image().data();
  }
  slot->Write(bytes, saves::kSlotFileSize - (mode & 4 ? 4 : 0));
  if (!(mode & 1)) storedImage.Undo();
  e.script.RequestWord = saves::kLoadRequestBit | 1;
  // A refused file leaves the scene as it was.
  if (saves::RunPendingLoad(e)) saves::RestoreSaveBlock(e, scene);
  return 0;
}
