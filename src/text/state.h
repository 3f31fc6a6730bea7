// State of the text subsystem, owned by the engine instance.
#pragma once

namespace tavo::text {

struct State {};

}  // namespace tavo::text
