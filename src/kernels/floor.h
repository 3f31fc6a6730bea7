// Effect modes 8 and 9 (slots 40 and 41): the object's picture drawn as a
// plane in perspective between two destination rows, each row one source
// row resampled to its depth's width and darkened toward a fog colour. Mode 8
// tiles the row across the surface and fills the horizon with fog; mode 9
// places one copy per row and keeps key pixels transparent. The destination
// rectangle comes from k4-k7, not from the request.
#pragma once

#include <cstdint>

#include "display/blit.h"

namespace tavo::display {
struct Layer;
}

namespace tavo::kernels {

uint32_t Ext24FloorTile(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32FloorTile(display::Layer& e, const display::BltRequest& r);
uint32_t Ext24MFloorTile(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32MFloorTile(display::Layer& e, const display::BltRequest& r);
uint32_t Ext24Floor(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32Floor(display::Layer& e, const display::BltRequest& r);
uint32_t Ext24MFloor(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32MFloor(display::Layer& e, const display::BltRequest& r);

}  // namespace tavo::kernels
