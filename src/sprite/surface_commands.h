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

// The tiled frame of PartsBuilt: a grid of 4 x 4 tile slots drawn from
// (DstX, DstY) on, slot (r, c) present when Mask has bit 15 - (4r + c); the
// present tiles lie side by side in the source from (SrcX, SrcY) in slot
// order. Row 2 is drawn Rows times and column 2 Columns times.
struct PartsFrame {
  int32_t Dst, DstX, DstY;
  int32_t Src, SrcX, SrcY;
  int32_t TileW, TileH;
  uint32_t Mask;
  int32_t Columns, Rows;
};
// Draws the frame (both surfaces must exist).
void PartsBuild(Engine& e, const PartsFrame& f);

std::span<const script::CmdEntry> SurfaceCommands();

}  // namespace tavo::sprite
