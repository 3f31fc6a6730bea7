// Script commands for surfaces (create, load, size, release, fill, copy, tiled
// frames) and the display (overlays, forced redraws, suppressed composition,
// waiting for a composed frame, blanking, the screen offset).
#pragma once

#include <span>

#include "script/command_table.h"

namespace tavo {
struct Engine;
}

namespace tavo::sprite {

// Writes the file part of `name` into slot `slot` (16 bytes each) of the
// surface's picture-name row; a longer name runs on into the following slots
// but never past the row. Nothing for a surface outside 0-999 or a slot below 0.
void SurfPicNamePut(Engine& e, int surface, int slot, const char* name);
void SurfPicNameClear(Engine& e, int surface);

// Draws the tiled frame of PartsBuilt (both surfaces must exist).
void PartsBuild(Engine& e, int dst, int32_t dstX, int32_t dstY, int src, int32_t srcX, int32_t srcY, int32_t tileW,
                int32_t tileH, uint32_t mask, int32_t columns, int32_t rows);

std::span<const script::CmdEntry> SurfaceCommands();

}  // namespace tavo::sprite
