// One effect-table slot: a heap block that the table commands fill and the
// effect kernels read. Kept apart so that the sprite state can hold the slot
// store without pulling in the commands.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace tavo::sprite {

constexpr int kFxSlotCount = 32;

struct FxBlockFree {
  void operator()(uint8_t* p) const { std::free(p); }
};

struct FxSlot {
  // Size of the block in bytes, as set by the command that last filled the
  // slot. It stays set when the block could not be had (Data is then null).
  uint32_t ByteSize = 0;
  std::unique_ptr<uint8_t[], FxBlockFree> Data;
};

}  // namespace tavo::sprite
