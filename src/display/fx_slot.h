// One effect-table slot: a heap block that the table commands fill and the
// effect kernels read. The sprite state holds the 32 slots; the kernels see
// them through the display's kernel view (display/blit.h).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace tavo::display {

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

}  // namespace tavo::display
