// Stand-ins until the map screen is built: there are no map objects, so a
// build makes none, an update only moves the phase as with no entries and
// animations cut short, and the input finds nothing under the pointer.
#include "calendar/map.h"

#include "engine.h"
#include "script/registers.h"

namespace tavo::calendar {

void EvtMapBuild(Engine&) {}

void EvtMapUpdate(Engine& e, int32_t regState, int32_t, int32_t, int32_t, int32_t) {
  if (regState < 0) return;
  const uint32_t word = static_cast<uint32_t>(script::RegGet(e, regState));
  uint32_t phase = word >> 16;
  switch (phase) {
    case 0: phase = 1; break;
    case 2: case 4: phase = 3; break;
    case 0x100: phase = 0x101; break;
    case 0x102: case 0x104: phase = 0x103; break;
    case 0x200: phase = 0x201; break;
    case 0x202: case 0x204: case 0x205: phase = 0x203; break;
    case 0x300: phase = 0x301; break;
    case 0x302: case 0x304: phase = 0x303; break;
    case 0x400: phase = 0x401; break;
    case 0x402: case 0x404: phase = 0x403; break;
    default: return;  // phases without a move keep the word
  }
  script::RegSet(e, regState, static_cast<int32_t>(phase << 16));
}

void EvtMapInput(Engine& e, const int32_t regs[6]) {
  const int32_t mode = regs[0] >= 0 ? script::RegGet(e, regs[0]) : -1;
  if (regs[0] >= 0) script::RegSet(e, regs[0], mode);
  for (int k = 1; k < 6; ++k)
    if (regs[k] >= 0) script::RegSet(e, regs[k], -1);
}

}  // namespace tavo::calendar
