// The small captured scene the save targets damage: a page of a script in
// memory, one picture surface and one object, captured into the save block.
// A restore of the scene's own block is the engine's way back to it, so the
// targets reset with it between inputs instead of renewing the engine.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/surface.h"
#include "fuzz/fuzz_engine.h"
#include "saves/save_block.h"
#include "script/loader.h"
#include "sprite/objects.h"

namespace tavo::fuzz {

// A folder of the target's own, removed at exit.
class ScratchDir {
 public:
  // In memory where the machine has such a folder: a file system on disk
  // writes every rewritten file back at its close, a hundred times the cost
  // of the input's own work.
  ScratchDir() {
    std::error_code ec;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                      : std::filesystem::temp_directory_path();
    path_ = base / ("tavo-fuzz-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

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
