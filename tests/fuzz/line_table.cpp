// Reads any bytes as line-table text, the way LTblLoad does, and checks what
// the kernels rely on: whole rows, and never more rows than bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sprite/effect_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<int32_t> values;
  tavo::sprite::LTblParse(reinterpret_cast<const char*>(data), size, values);
  if (values.size() % 8 != 0) std::abort();
  if (values.size() / 8 > size) std::abort();
  // Rows read behind earlier ones are the same rows: "*" and the columns a
  // short row takes never look at rows that came before the text.
  const std::vector<int32_t> first = values;
  tavo::sprite::LTblParse(reinterpret_cast<const char*>(data), size, values);
  if (values.size() != 2 * first.size()) std::abort();
  for (size_t i = 0; i < first.size(); ++i)
    if (values[i] != first[i] || values[first.size() + i] != first[i]) std::abort();
  return 0;
}
