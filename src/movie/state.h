// State of the movie subsystem, owned by the engine instance.
#pragma once

namespace tavo::movie {

struct State {};

}  // namespace tavo::movie
