// The engine as the file layer sees it: the host and the file tables. The
// engine is built on this struct (display::Layer, then Engine), so a caller's
// Layer& is a files::Layer& without a cast, and nothing here reaches the
// subsystems above.
#pragma once

#include "files/state.h"
#include "platform/system.h"

namespace tavo::files {

struct Layer {
  explicit Layer(platform::System& s) : sys(s) {}
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  platform::System& sys;
  State files;
};

}  // namespace tavo::files
