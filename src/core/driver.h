// The frame driver: brings the engine up and down and runs one tick of it.
#pragma once

#include <cstdint>

namespace tavo {
struct Engine;
}

namespace tavo::core {

int EngineInit(Engine& e, int noScript);
int EngineExit(Engine& e, int keepFonts);
// Runs up to `frames` logic frames, then composes and presents once. Answers 1
// when the engine is ending.
int EngineFrame(Engine& e, int frames);
void EngineRedraw(Engine& e);
int ScriptStart(Engine& e, const char* name);
// Runs the main context and every thread until each yields; 1 when the engine must end.
int ScriptRun(Engine& e);

}  // namespace tavo::core
