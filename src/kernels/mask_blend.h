// Effect mode 2 (slot 34), mask blend: each pixel's opacity is a weighted sum
// of the channels of a mask surface laid over the source rectangle (effect
// value 0 names it; k0-k2 weigh blue, green and red, k3 is a bias). Mode 34
// (slot 66 of the MMX 32-bpp array), mask range: a pixel is drawn when the
// mask's green lies in k0 .. 255 outside the band k1 .. k2 - 1.
//
// A mask that does not exist, or does not cover the area read, draws nothing.
#pragma once

#include <cstdint>

#include "display/blit.h"

namespace tavo::display {
struct Layer;
}

namespace tavo::kernels {

uint32_t Ext24MaskBlend(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32MaskBlend(display::Layer& e, const display::BltRequest& r);
uint32_t Ext24MMaskBlend(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32MMaskBlend(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32MMaskRange(display::Layer& e, const display::BltRequest& r);

// The mask value of mode 2 from a mask pixel's blue, green and red, as the
// plain form (32-bit sums) and the MMX form (16-bit products and saturating
// sums) form it, before any clamp.
int32_t MaskSumPlain(const uint8_t* bgr, const int32_t* k);
int32_t MaskSumMmx(const uint8_t* bgr, const int32_t* k);

}  // namespace tavo::kernels
