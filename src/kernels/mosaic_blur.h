// Effect mode 20 (slot 52), random-sample mosaic: a grid of cells over the
// object, each filled with one colour drawn at random (the engine's Random)
// among samples of a sample surface (effect value 0) near the cell. Effect
// mode 23 (slot 55), decay blur: every row smeared by a recursive exponential
// filter (k1 forward, k2 backward, in 1/2048) and blended like an unscaled
// blend.
//
// Mosaic requests the engine leaves undrawn: no object being drawn, a cell
// size or sample step of 0 or below, more than 256 samples per cell, or a
// sample surface that does not exist. Blur decays are held to 0..2047.
#pragma once

#include <cstdint>

#include "display/blit.h"

namespace tavo::display {
struct Layer;
}

namespace tavo::kernels {

uint32_t Ext24Mosaic(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32Mosaic(display::Layer& e, const display::BltRequest& r);

uint32_t Ext24Blur(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32Blur(display::Layer& e, const display::BltRequest& r);
uint32_t Ext24MBlur(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32MBlur(display::Layer& e, const display::BltRequest& r);

// Entry i of the blur's step table: half the number of steps after which a
// value decaying by i/2048 per step falls to two thirds,
// trunc(trunc(ln(2/3) / ln(i / 2048)) / 2); 0 for i <= 0. Each call needs two
// entries, so they are computed on demand instead of kept in a table.
int32_t BlurStepTable(int32_t i);

}  // namespace tavo::kernels
