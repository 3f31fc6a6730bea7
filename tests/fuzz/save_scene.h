// The small captured scene the save targets damage: a page of a script in
// memory, one picture surface and one object, captured into the save block.
// A restore of the scene's own block is the engine's way back to it, so the
// targets reset with it between inputs instead of renewing the engine.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/surface.h"
#include "fuzz/fuzz_engine.h"
#include "fuzz/scratch_dir.h"
#include "saves/save_block.h"
#include "script/loader.h"
#include "sprite/objects.h"

namespace tavo::fuzz {

// The scene's engine (game folder `dir`) and the block captured from it.
inline const std::vector<uint8_t>& SaveScene(const std::string& dir) {
  static const std::vector<uint8_t> block = [&] {
    Engine& e = TheEngine();
    e.core.DriverActive = 1;
    e.files.ErrQuiet = 1;
    e.files.ExeDir = dir;
    display::DXGLinit(e, 800, 600, 32, 0x300);
    const char text[] = "IPageStart 1, 0\r\nWait 1\r\n";
    script::SlotSetText(e, 0, "fuzz.gks", text, sizeof text - 1);
    sprite::Obj* main = sprite::ObjAlloc(e, sprite::kMainContextId);
    main->ScriptSlotNo = 0;
    std::strcpy(e.script.CurScriptName, "fuzz.gks");
    e.display.SavedSurfaces[0].Id = 6;
    display::DXGLcreateSurf(e, 5, 16, 16, 0);
    e.saves.SavedObjects[0] = 11;
    sprite::ObjAlloc(e, 10)->SrcSurf = 5;
    saves::CaptureSaveBlock(e, 0);
    std::vector<uint8_t> b(sizeof(saves::SaveBlock));
    std::memcpy(b.data(), &e.saves.Block, b.size());
    return b;
  }();
  return block;
}

// Applies the input's 8-byte patches {offset, word} to `image`, from byte
// `from` of the input on.
inline void ApplyPatches(std::vector<uint8_t>& image, const uint8_t* data, size_t size, size_t from) {
  for (size_t i = from; i + 8 <= size; i += 8) {
    uint32_t at, word;
    std::memcpy(&at, data + i, 4);
    std::memcpy(&word, data + i + 4, 4);
    at %= static_cast<uint32_t>(image.size() - 3);
    std::memcpy(image.data() + at, &word, 4);
  }
}

// Patches on an image kept from input to input: each word they touch is
// remembered on the way, so that the image's word sum can be brought up to
// date without reading the image and the image put back after the input.
class TrackedImage {
 public:
  explicit TrackedImage(std::span<uint8_t> image) : image_(image) {}
  std::span<uint8_t> image() const { return image_; }

  // Puts 4 bytes at `at` (any alignment).
  void Put(size_t at, const uint8_t* bytes) {
    Keep(at & ~size_t{3});
    if (at & 3) Keep((at & ~size_t{3}) + 4);
    std::memcpy(image_.data() + at, bytes, 4);
  }
  // The input's 8-byte patches {offset, word} from byte `from` on, each
  // offset taken modulo `span - 3` and counted from `base`, as ApplyPatches.
  void PutPatches(const uint8_t* data, size_t size, size_t from, size_t base, size_t span) {
    for (size_t i = from; i + 8 <= size; i += 8) {
      uint32_t at;
      std::memcpy(&at, data + i, 4);
      Put(base + at % static_cast<uint32_t>(span - 3), data + i + 4);
    }
  }
  // The sum of the words from `first` to `end`, given their sum before the
  // patches.
  uint32_t SumNow(uint32_t before, size_t first, size_t end) {
    // By offset, each word's first remembered value (its value before the input).
    std::vector<Kept> byAt = kept_;
    std::stable_sort(byAt.begin(), byAt.end(), [](const Kept& a, const Kept& b) { return a.at < b.at; });
    uint32_t sum = before;
    for (size_t k = 0; k < byAt.size(); ++k) {
      const Kept& w = byAt[k];
      if ((k > 0 && byAt[k - 1].at == w.at) || w.at < first || w.at + 4 > end) continue;
      sum += Word(w.at) - w.old;
    }
    return sum;
  }
  // Every touched word back as it was before the input.
  void Undo() {
    for (size_t k = kept_.size(); k-- > 0;) std::memcpy(image_.data() + kept_[k].at, &kept_[k].old, 4);
    kept_.clear();
  }

 private:
  struct Kept {
    size_t at;
    uint32_t old;
  };
  uint32_t Word(size_t at) const {
    uint32_t w;
    std::memcpy(&w, image_.data() + at, 4);
    return w;
  }
  void Keep(size_t at) {
    if (at + 4 <= image_.size()) kept_.push_back({at, Word(at)});
  }
  std::span<uint8_t> image_;
  std::vector<Kept> kept_;
};

inline std::vector<uint8_t> ReadWhole(const std::string& path) {
  // Read in one piece: a 9.8 MB quick-save file through a stream iterator
  // costs a second of every run.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

inline void WriteWhole(const std::string& path, const uint8_t* bytes, size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

}  // namespace tavo::fuzz
