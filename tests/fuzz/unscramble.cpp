// Unscrambles any bytes; a buffer that passes must scramble back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/scrambler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavo::files;
  if (size > 0xFFFFFFF0u) return 0;
  std::vector<uint8_t> buf(data, data + size);
  uint32_t n = uint32_t(size);
  if (UnscrambleWithKeys(buf.data(), &n, kStartReaderKey)) {
    if (n > size) std::abort();
    // Writer key and padding are not checked by the reader; re-scrambling
    // with the recorded writer key gives the input back when the padding is zero.
    uint32_t writer;
    std::memcpy(&writer, buf.data() + size - 4, 4);
    bool zeroPad = true;
    for (size_t i = n; i < size - 8; ++i) zeroPad = zeroPad && buf[i] == 0;
    std::vector<uint8_t> again(buf.begin(), buf.begin() + long(n));
    again.resize(size);
    if (ScrambleWithKeys(again.data(), n, uint32_t(size), kStartReaderKey, writer) != size) std::abort();
    if (zeroPad && std::memcmp(again.data(), data, size) != 0) std::abort();
  }
  return 0;
}
