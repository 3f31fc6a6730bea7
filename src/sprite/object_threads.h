// Object threads: script threads that run in objects beside the main script,
// the cell-table definitions written as script blocks, the work and local
// register commands and the hit test of the pointer against an object.
#pragma once

#include <cstdint>
#include <span>

#include "script/command_table.h"

namespace tavo {
struct Engine;
}

namespace tavo::sprite {

std::span<const script::CmdEntry> ObjThreadCommands();

// Gives an existing object 0-1499 a thread at linePos of the running script
// slot (CurScriptSlot), with an empty call stack; an object that already runs
// one is restarted in its entry of ThreadIds. False (nothing changed) when
// the object is missing or all 50 entries are taken.
bool ObjThreadStart(Engine& e, int obj, const char* scriptName, uint32_t linePos);
// Loads file (extension replaced by ".gks") and starts the object's thread
// at label there (its first label when label is empty). The position, or 0
// with nothing changed. A name that does not fit a script name is refused.
uint32_t ObjThreadStartFile(Engine& e, int obj, const char* file, const char* label, bool mustExist);
// Ends the thread of an object, or of every object 0-1499 for -1; the later
// entries of ThreadIds move down with their call stacks.
void ObjThreadStop(Engine& e, int obj);
// 0 when the pointer is not over the object or is over a pixel equal to its
// colour key; else the pixel minus the key.
uint32_t ObjPixelAtMouse(Engine& e, int obj);

// The entry of an object in ThreadIds, -1.
int ThreadIndexOf(const Engine& e, int obj);

}  // namespace tavo::sprite
