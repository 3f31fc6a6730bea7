// Loads damaged quick-save files: a file holding two entries of the captured
// scene, whose counts and entries the input changes, is checked (size, sum,
// magic, counts) and each entry the counts name is loaded. The trailer in
// front of these checks is the scrambler's, fuzzed by fuzz_unscramble.
// The first input byte chooses: bit 0 takes the three count words from the
// next 12 bytes, bit 1 sets the sum right. The patches {offset, word} that
// follow land in the two entries.
//
// The image is 9.8 MB, and a real load sums it all and copies it all into the
// ring: that would be the whole cost of every input. So the engine loads the
// real image once, which puts the part no input changes (the other 48 entries
// and the times) into the ring, and for each input:
// - the file checks (SaveImageChecked) run on a small image of the same form,
//   the header and the counts, whose sum word is the full image's less the
//   sum of the words left out: it passes exactly where the full image would;
// - the counts are read and checked by the engine's own QSaveCountsRead;
// - the patches go straight into the two entries in the ring, where the take
//   of the patched image would have put them, and are undone afterwards.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/words.h"
#include "engine.h"
#include "files/scrambler.h"
#include "fuzz/save_scene.h"
#include "saves/save_block.h"
#include "saves/save_files.h"

namespace {

using tavo::saves::kQSaveImage;
constexpr size_t kRingAt = kQSaveImage.SumAt;                  // the first entry
constexpr size_t kCountsAt = tavo::saves::kQSavePlainSize - 12;  // end, position, lock
constexpr size_t kEntries = 2 * sizeof(tavo::saves::SaveBlock);
// The small image: sum, magic, then the counts.
constexpr tavo::saves::SaveImageForm kHeadForm{24, kQSaveImage.SumAt, kQSaveImage.MagicAt};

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
  saves::State& s = e.saves;
  // What the real image holds: its sum word, its magic and counts, and the
  // sums of its two entries and of the words no input changes.
  static uint32_t storedSum, entriesSum, fixedSum;
  static uint8_t head[kHeadForm.Size], realCounts[12];
  static bool built = false;
  if (!built) {
    s.PageCaptured = 1;
    saves::QSavePush(e);
    s.QSaveLock = 0;
    saves::QSavePush(e);
    saves::SaveQSaveFile(e);
    std::vector<uint8_t> image;
    for (const auto& f : std::filesystem::recursive_directory_iterator(dir.path()))
      if (f.is_regular_file() && f.file_size() == saves::kQSaveFileSize) image = fuzz::ReadWhole(f.path().string());
    uint32_t n = static_cast<uint32_t>(image.size());
    files::Unscramble(e, image.data(), &n);
    image.resize(n);
    if (!saves::QSaveImageLoad(e, image)) __builtin_trap();
    storedSum = Load32(image.data());
    entriesSum = WordSum(image.data() + kRingAt, kEntries);
    fixedSum = storedSum - entriesSum - WordSum(image.data() + kCountsAt, 12);
    std::memcpy(head + kHeadForm.MagicAt, image.data() + kQSaveImage.MagicAt, 8);
    std::memcpy(realCounts, image.data() + kCountsAt, 12);
    built = true;
  }
  static fuzz::TrackedImage ring({reinterpret_cast<uint8_t*>(s.QSaveRing), kEntries});

  const uint8_t mode = size ? data[0] : 0;
  size_t from = size ? 1 : 0;
  uint8_t* counts = head + kHeadForm.SumAt;
  std::memcpy(counts, realCounts, 12);
  if ((mode & 1) && size >= from + 12) {
    std::memcpy(counts, data + from, 12);
    from += 12;
  }
  ring.PutPatches(data, size, from, 0, kEntries);
  const uint32_t entriesNow = ring.SumNow(entriesSum, 0, kEntries);
  const uint32_t sumWord = mode & 2 ? fixedSum + entriesNow + WordSum(counts, 12) : storedSum;
  Store32(head, sumWord - fixedSum - entriesNow);

  // QSaveImageLoad on the patched image, but for the copy into the ring.
  uint8_t magic[8];
  std::string path;
  saves::SaveFilePath(e, path, magic, saves::kQSaveFileNumber, false);
  int32_t end = 0, pos = 0, lock = 0;
  const bool taken = saves::SaveImageChecked(head, kHeadForm, magic) && saves::QSaveCountsRead(counts, end, pos, lock);
  s.QSaveEnd = taken ? end : 0;
  s.QSavePos = taken ? pos : 0;
  s.QSaveLock = taken ? lock : 0;
  if (taken) {
    bool replaced = false;
    for (uint32_t k = 0; k < 3; ++k) {
      e.script.RequestWord = saves::kLoadRequestBit | saves::kQSaveEntryBit | k;
      replaced = saves::RunPendingLoad(e) || replaced;
    }
    if (replaced) saves::RestoreSaveBlock(e, scene);
  }
  ring.Undo();
  return 0;
}
