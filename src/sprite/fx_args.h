// The argument reader of the effect-table commands.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/args.h"

namespace tavo::sprite {

// Reads a handler's arguments in order. An argument the script leaves out
// keeps the handler's preset, as with every other command.
struct FxArgs {
  Engine& e;
  const char* p;
  FxArgs& Arg(int32_t& v) {
    p = script::Calc(e, p, v);
    return *this;
  }
  FxArgs& Text(char* buf, size_t size) {
    p = script::GetStrArg(e, p, buf, size);
    return *this;
  }
};

}  // namespace tavo::sprite
