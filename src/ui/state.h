// State of the ui subsystem, owned by the engine instance.
#pragma once

namespace tavo::ui {

struct State {};

}  // namespace tavo::ui
