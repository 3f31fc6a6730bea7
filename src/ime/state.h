// State of the ime subsystem, owned by the engine instance.
#pragma once

namespace tavo::ime {

struct State {};

}  // namespace tavo::ime
