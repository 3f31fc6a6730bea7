// The script cache: scripts are loaded whole into slots and found by name.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavo {
struct Engine;
}

namespace tavo::script {

// Loads (or finds) the script `name` and answers its slot, -1 when it cannot
// be loaded (reported through ErrorBox).
int LoadScript(Engine& e, const char* name);
// Puts a script text into a slot (name, text, label table), replacing what it held.
void SlotSetText(Engine& e, int slot, const char* name, const char* text, size_t size);
// Empties every slot.
void ScriptCacheReset(Engine& e);

}  // namespace tavo::script
