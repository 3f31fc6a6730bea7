// Restores damaged save blocks: the input is a list of 8-byte patches
// {offset, word} applied to the block of a small captured scene, so every
// region of the 196624-byte block is reached. A block must be refused or
// restored, never crash or reach outside the tables.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/surface.h"
#include "engine.h"
#include "platform/system.h"
#include "saves/save_block.h"
#include "script/loader.h"
#include "sprite/objects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavo;
  std::string error;
  static auto sys = platform::CreateHeadlessSystem({}, error);
  auto e = MakeEngine(*sys);
  e->core.DriverActive = 1;
  e->core.ErrQuiet = 1;
  e->core.ExeDir = "/nonexistent-tavo-fuzz";
  display::DXGLinit(*e, 800, 600, 32, 0x300);
  const char text[] = "IPageStart 1, 0\r\nWait 1\r\n";
  script::SlotSetText(*e, 0, "fuzz.gks", text, sizeof text - 1);
  sprite::Obj* main = sprite::ObjAlloc(*e, sprite::kMainContextId);
  main->ScriptSlotNo = 0;
  std::strcpy(e->script.CurScriptName, "fuzz.gks");
  e->saves.SavedSurfaces[0].Id = 6;
  display::DXGLcreateSurf(*e, 5, 16, 16, 0);
  e->saves.SavedObjects[0] = 11;
  sprite::ObjAlloc(*e, 10)->SrcSurf = 5;
  saves::CaptureSaveBlock(*e, 0);

  std::vector<uint8_t> block(sizeof(saves::SaveBlock));
  std::memcpy(block.data(), &e->saves.Block, block.size());
  for (size_t i = 0; i + 8 <= size; i += 8) {
    uint32_t at, word;
    std::memcpy(&at, data + i, 4);
    std::memcpy(&word, data + i + 4, 4);
    at %= static_cast<uint32_t>(block.size() - 3);
    std::memcpy(block.data() + at, &word, 4);
  }
  saves::RestoreSaveBlock(*e, block);
  return 0;
}
