// Effect mode 6 (slot 38): one thick anti-aliased line box in a solid colour,
// drawn straight onto the destination (the source is not read). Effect mode 7
// (slot 39): rows of a line table, moved, scaled and turned by the object
// being drawn, each handed to slot 38 of the array in use.
#pragma once

#include <cstdint>

#include "display/blit.h"

namespace tavo::display {
struct Layer;
}

namespace tavo::kernels {

uint32_t Ext24Line(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32Line(display::Layer& e, const display::BltRequest& r);
uint32_t Ext24MLine(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32MLine(display::Layer& e, const display::BltRequest& r);
uint32_t ExtLineList(display::Layer& e, const display::BltRequest& r);

}  // namespace tavo::kernels
