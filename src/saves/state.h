// State of the saves subsystem: the persistent global data and the mode word.
#pragma once

#include <cstdint>

#include "sprite/object.h"

namespace tavo::saves {

constexpr int kGlobalFlagCount = 1024;
constexpr int kGlobalValueCount = 1280;

struct State {
  uint32_t GlobalFlags[kGlobalFlagCount / 32] = {};
  int32_t GlobalValues[kGlobalValueCount] = {};

  // The engine mode word (bit 0x800: a history page is being replayed) and the
  // context the replay runs in.
  uint32_t SysState = 0;
  sprite::Obj* ReplayContext = nullptr;
};

}  // namespace tavo::saves
