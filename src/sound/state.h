// State of the sound subsystem, owned by the engine instance.
#pragma once

namespace tavo::sound {

struct State {};

}  // namespace tavo::sound
