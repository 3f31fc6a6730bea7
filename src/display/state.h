// State of the display subsystem, owned by the engine instance.
#pragma once

namespace tavo::display {

struct State {};

}  // namespace tavo::display
