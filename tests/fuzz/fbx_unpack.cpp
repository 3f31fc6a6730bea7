// Unpacks any bytes as an FBX container, the way the file layer does.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "files/fbx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavo::files;
  uint32_t total = FbxSize(data, size);
  if (total == 0 || uint64_t(total) > uint64_t(size) * kFbxMaxRatio) return 0;
  std::vector<uint8_t> out(total);
  char ext[4];
  FbxUnpack(out.data(), out.size(), data, size, ext);
  return 0;
}
