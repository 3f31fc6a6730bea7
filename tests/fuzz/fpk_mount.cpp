// Mounts any bytes as an archive, then looks names up and reads them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "engine.h"
#include "files/fpk.h"
#include "platform/system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<tavo::platform::System> sys = [] {
    std::string error;
    return tavo::platform::CreateHeadlessSystem({}, error);
  }();
  auto engine = tavo::MakeEngine(*sys);
  tavo::Engine& e = *engine;
  int slots = tavo::files::FpkMountImage(e, "fuzz.fpk", 0, data, size);
  for (int s = 0; s < slots; ++s) {
    const tavo::files::FpkSlot& slot = e.files.FpkSlots[s];
    for (uint32_t i = 0; i < slot.Count && i < 64; ++i) {
      char name[tavo::files::kFpkPathSize + tavo::files::kFpkNameSize + 1];
      size_t p = strnlen(slot.Prefix, sizeof slot.Prefix);
      memcpy(name, slot.Prefix, p);
      size_t n = strnlen(slot.Entries[i].Name, tavo::files::kFpkNameSize);
      memcpy(name + p, slot.Entries[i].Name, n);
      name[p + n] = 0;
      uint32_t index;
      tavo::files::FpkFind(e, name, &index, s);
    }
  }
  tavo::files::FpkUnmountAll(e);
  return 0;
}
