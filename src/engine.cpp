// The engine's views for the low layers, which know the engine only by name.
#include "engine.h"

namespace tavo {

display::State& display::DisplayOf(Engine& e) { return e.display; }

}  // namespace tavo
