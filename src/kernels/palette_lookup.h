// Effect mode 19 (slot 51 of every array), palette look-up: bits of each
// source pixel pick an entry of the palette in effect-table slot k0, and the
// entry is blended onto the destination as if it were the source pixel.
// Mode 24 (slot 56 of the MMX 32-bpp array), map blend: a table of 8-byte
// cells, one per source pixel, gives each destination pixel a colour, an
// opacity and a displacement; the source's pixels are never read.
//
// A slot without a block draws nothing. Indices are held within the block as
// well as within the count the request names, so no table is read outside.
#pragma once

#include <cstdint>

#include "display/blit.h"

namespace tavo::display {
struct Layer;
}

namespace tavo::kernels {

uint32_t Ext24Lut(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32Lut(display::Layer& e, const display::BltRequest& r);
uint32_t Ext24MLut(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32MLut(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32MMapBlend(display::Layer& e, const display::BltRequest& r);

// The palette index of one source pixel (24 bpp: 0x00RRGGBB) before it is
// held within the palette: ((p AND mask) >> shift) + add. `arith` shifts the
// masked word as a signed value; `mmx` shifts as the 64-bit lane shift does
// (a count above 31 clears the value), the plain kernels as the processor's
// 32-bit shift does (the count taken modulo 32).
int32_t LutIndex(uint32_t p, int32_t mask, int32_t shift, int32_t add, bool arith, bool mmx);

}  // namespace tavo::kernels
