// The script cache: scripts are loaded whole (with their #include files
// spliced in) into 52 slots, found by name, and dropped least recently used
// first. Also the defines, the numbered names and the labels.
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
// The slot of a cached script, -1.
int FindScriptSlot(const Engine& e, const char* name);
// Moves a cached script to the front of the recently-used list, or registers
// the name in the first empty slot.
void TouchScript(Engine& e, const char* name);
// The slot to reuse, -1 when every slot is run by a context ("Script Load Overflow").
int PickScriptVictim(Engine& e);
// Empties a slot (its text, labels and numbered names).
void FreeScriptSlot(Engine& e, int slot);
// Empties a slot and puts it last in the recently-used list, where the
// lookups that walk the list to the first empty slot do not stop at it.
void ReleaseScriptSlot(Engine& e, int slot);
// Reads the #define lines of a file into the global define table (each file once).
void IncDef(Engine& e, const char* name);
// Sets or adds a global define.
void DefineSet(Engine& e, const char* name, int32_t value);

// Looks the label named at `text` up in the running script. Found: target =
// the offset behind the label's name on its label line, and the answer is the
// position behind the label argument (and one ','). Not found: nullptr, and
// with report the message box "Label not found : ".
const char* FindLabel(Engine& e, const char* text, uint32_t& target, bool report);
// The same in `script` (loaded on demand). An empty label text gives the
// script's first label entry. nullptr when the script cannot be loaded or the
// label is missing ("ExtLabel not found" with report); slot receives the
// script's slot (-1 when it could not be loaded).
const char* FindExtLabel(Engine& e, const char* labelText, const char* script, uint32_t& target, bool report,
                         int* slot = nullptr);

// The part behind the last '\'.
const char* BaseName(const char* path);

// Puts a script text into a slot as LoadScript would have loaded it (its
// directives read, labels and numbered names built), replacing what the slot
// held, and makes it the most recent.
void SlotSetText(Engine& e, int slot, const char* name, const char* text, size_t size);
// Empties every slot.
void ScriptCacheReset(Engine& e);

}  // namespace tavo::script
