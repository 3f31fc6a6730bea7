// Save thumbnails (a box-averaged 112 x 84 copy of the 800 x 600 screen) and
// the colour filter: three two-segment tone curves, per channel or on grey,
// blended with the unfiltered pixels by an opacity.
#pragma once

#include <cstdint>
#include <span>

#include "script/command_table.h"

namespace tavo {
struct Engine;
}

namespace tavo::sprite {

std::span<const script::CmdEntry> ThumbnailCommands();

// Fills dst with a w x h thumbnail (3 bytes a pixel, blue, green, red) of the
// 800 x 600 area of the surface, each pixel the average of sx x sy samples.
// 1, or 0 with nothing written for bad arguments or a missing surface (or
// one smaller than the sampled area).
int ThumbMake(Engine& e, uint8_t* dst, int surface, int w, int h, int sx, int sy);
// Copies a w x h thumbnail into the surface at (x, y), clipped to it; the
// fourth byte of 32-bit pixels is kept. 1, or 0 for a null source.
int ThumbDraw(Engine& e, int surface, int x, int y, const uint8_t* src, int w, int h);
// Filters src into dst (may be the same surface) over the smaller of both
// sizes; mode 0 per channel, 1 on grey, others change nothing. A filter in
// place on a surface recorded for saving is recorded as a building step.
int ColFilterApply(Engine& e, int dst, int src, int32_t alpha, int32_t mode, const int32_t (&curve)[12]);

}  // namespace tavo::sprite
