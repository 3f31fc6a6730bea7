// The engine's views for the low layers, which know the engine only by name.
#include "engine.h"

namespace tavo {

display::State& display::DisplayOf(Engine& e) { return e.display; }
display::Layer& display::LayerOf(Engine& e) { return e; }
Engine& display::EngineOf(display::Layer& l) { return static_cast<Engine&>(l); }

}  // namespace tavo
