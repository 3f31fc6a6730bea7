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

  // The engine mode word (bits in saves/pages.h; both toggle keys may act at
  // start) and the context a history replay runs in.
  uint32_t SysState = 0x3000000;
  sprite::Obj* ReplayContext = nullptr;
};

}  // namespace tavo::saves
