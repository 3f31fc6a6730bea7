// What the processor offers the pixel kernels.
#include <cstdlib>
#include <cstring>

#include "platform/system.h"

namespace tavo::platform {

bool CpuHasMmx() {
  // TAVO_KERNELS=plain forces the plain kernel arrays, so both stay reachable.
  if (const char* v = std::getenv("TAVO_KERNELS"); v && std::strcmp(v, "plain") == 0) return false;
#if defined(__x86_64__) || defined(_M_X64)
  return true;  // every x86-64 processor has MMX and SSE2
#else
  return false;
#endif
}

}  // namespace tavo::platform
