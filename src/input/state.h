// State of the input subsystem, owned by the engine instance.
#pragma once

namespace tavo::input {

struct State {};

}  // namespace tavo::input
