// Effect mode 3 (slot 35): the object's source rectangle turned about a pivot
// and scaled onto the destination rectangle. k0 angle (1/65536 turn,
// clockwise on screen), k1 and k2 the pivot from the source rectangle's
// top-left corner, in source pixels.
#pragma once

#include <cstdint>

#include "display/blit.h"

namespace tavo::display {
struct Layer;
}

namespace tavo::kernels {

uint32_t Ext24Rotate(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32Rotate(display::Layer& e, const display::BltRequest& r);
uint32_t Ext24MRotate(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32MRotate(display::Layer& e, const display::BltRequest& r);

}  // namespace tavo::kernels
