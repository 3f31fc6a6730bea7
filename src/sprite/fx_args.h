// The argument reader of the effect-table commands.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/args.h"

namespace tavo::sprite {

// Reads a handler's arguments in order. A required argument that the script
// leaves out makes the whole command do nothing (Ok = false).
struct FxArgs {
  Engine& e;
  const char* p;
  bool Ok = true;
  FxArgs& Need(int32_t& v) {
    bool read = false;
    p = script::Calc(e, p, v, &read);
    Ok = Ok && read;
    return *this;
  }
  FxArgs& Opt(int32_t& v) {
    p = script::Calc(e, p, v);
    return *this;
  }
  FxArgs& Text(char* buf, size_t size) {
    p = script::GetStrArg(e, p, buf, size);
    return *this;
  }
};

}  // namespace tavo::sprite
