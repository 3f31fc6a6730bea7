// State of the files subsystem, owned by the engine instance.
#pragma once

namespace tavo::files {

struct State {};

}  // namespace tavo::files
