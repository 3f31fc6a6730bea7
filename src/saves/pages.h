// The page model's mode word: skip, auto and history replay.
#pragma once

#include <cstdint>

namespace tavo {
struct Engine;
}

namespace tavo::saves {

// Bits of SysState.
enum : uint32_t {
  SysReadStopsAtChoice = 0x20,      // choices end skip mode
  SysSkipUnread = 0x40,             // skipping may run on through unread pages
  SysSkipActive = 0x100,            // always equal to SysSkipRequested after SetModeFlags
  SysAutoActive = 0x200,            // always equal to SysAutoRequested after SetModeFlags
  SysReplay = 0x800,                // a history page is being replayed
  SysSkipRequested = 0x10000,
  SysAutoRequested = 0x20000,
  SysSkipStopPending = 0x100000,    // a skip-stop key was pressed during skip
  SysAutoStopPending = 0x200000,    // an auto-stop key was pressed during auto
  SysSkipKeyUsable = 0x1000000,     // the skip toggle key may act
  SysAutoKeyUsable = 0x2000000,     // the auto toggle key may act
  SysSkipKeyBlocked = 0x10000000,
  SysAutoKeyBlocked = 0x20000000,
};

// op 1 ORs mask into SysState, op 2 clears its bits, any other op sets the
// word to mask; then the active bits follow the requested ones. The only way
// the requested and active bits change together.
void SetModeFlags(Engine& e, uint32_t mask, int op);

}  // namespace tavo::saves
