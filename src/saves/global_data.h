// The persistent global flags and values.
#pragma once

#include <cstdint>

namespace tavo {
struct Engine;
}

namespace tavo::saves {

// Out-of-range numbers read 0 and change nothing. A change writes the global
// file (once writing is enabled); setting the value already held writes nothing.
bool GblFlagTest(const Engine& e, int32_t n);
void GblFlagSet(Engine& e, int32_t n);
void GblFlagClear(Engine& e, int32_t n);
int32_t GblValueGet(const Engine& e, int32_t n);
void GblValueSet(Engine& e, int32_t n, int32_t value);

}  // namespace tavo::saves
