// The object commands: creating objects and changing how they are drawn.
#pragma once

#include <cstdint>
#include <span>

#include "display/surface.h"
#include "script/command_table.h"

namespace tavo {
struct Engine;
}

namespace tavo::sprite {

std::span<const script::CmdEntry> ObjectCommands();

// Shows, hides or restores the selected objects 0-1499: which 0 selects by
// InvalGroups, 1 by RedrawGroups (each AND mask), anything else every object.
// show > 0 shows, 0 hides, < 0 pops the saved value; push saves the old value
// first (three deep). Answers 1.
int ObjShowGroupAll(Engine& e, int32_t which, uint32_t mask, int32_t show, int32_t push);
// Gives the object the clip rectangle, adding it to the shared table when it
// is new. The index, or -1 (the object keeps its clip) when the table is full.
int ObjClipRectSet(Engine& e, int obj, const display::Rect& rect);

}  // namespace tavo::sprite
