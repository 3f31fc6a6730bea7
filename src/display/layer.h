// The engine as the display layer sees it: the file layer and the surface
// store. Engine derives from it, so a caller's Engine& converts implicitly.
#pragma once

#include "display/state.h"
#include "files/layer.h"

namespace tavo::display {

struct Layer : files::Layer {
  explicit Layer(platform::System& s) : files::Layer(s) {}

  State display;
};

}  // namespace tavo::display
