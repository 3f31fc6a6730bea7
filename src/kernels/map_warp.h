// Effect modes 4 and 5 (slots 36 and 37), map warp and two-map warp: every
// destination pixel samples the source where one coordinate map (or two in a
// row) of the effect tables sends it, wrapped within the clipped source.
// Effect mode 18 (slot 50), index warp: the colour of a mask surface picks a
// parameter-table entry whose vector and alpha push the source pixel onto
// the destination.
//
// Map cells, axis-table entries and parameter entries outside their blocks
// are never read: a pixel that would need one is left alone.
#pragma once

#include <cstdint>

#include "display/blit.h"

namespace tavo::display {
struct Layer;
}

namespace tavo::kernels {

uint32_t Ext24MapWarp(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32MapWarp(display::Layer& e, const display::BltRequest& r);
uint32_t Ext24MMapWarp(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32MMapWarp(display::Layer& e, const display::BltRequest& r);
uint32_t Ext24MapWarp2(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32MapWarp2(display::Layer& e, const display::BltRequest& r);
uint32_t Ext24MMapWarp2(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32MMapWarp2(display::Layer& e, const display::BltRequest& r);
uint32_t Ext24IndexWarp(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32IndexWarp(display::Layer& e, const display::BltRequest& r);
uint32_t Ext24MIndexWarp(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32MIndexWarp(display::Layer& e, const display::BltRequest& r);

}  // namespace tavo::kernels
