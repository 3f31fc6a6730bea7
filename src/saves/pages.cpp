#include "saves/pages.h"

#include "engine.h"

namespace tavo::saves {

void SetModeFlags(Engine& e, uint32_t mask, int op) {
  uint32_t& s = e.saves.SysState;
  if (op == 1) {
    s |= mask;
  } else if (op == 2) {
    s &= ~mask;
  } else {
    s = mask;
  }
  uint32_t active = 0;
  if (s & SysSkipRequested) active |= SysSkipActive;
  if (s & SysAutoRequested) active |= SysAutoActive;
  s = (s & ~static_cast<uint32_t>(SysSkipActive | SysAutoActive)) | active;
}

}  // namespace tavo::saves
