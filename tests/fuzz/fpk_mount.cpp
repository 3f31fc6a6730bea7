// Mounts any bytes as an archive, then looks names up and reads them. Only
// the archive tables change, so only they are renewed between inputs.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "files/fpk.h"
#include "fuzz/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tavo::Engine& e = tavo::fuzz::TheEngine();
  tavo::fuzz::Renew(e.files);
  e.Connect();  // the links into the files state a fresh engine has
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
