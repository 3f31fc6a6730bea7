// Three small per-object effects, each in the four arrays: overlay (mode 0,
// slot 32) tints the object's rectangle with a solid colour; wave (mode 1,
// slot 33) shifts every row sideways and feeds it from a displaced source row,
// each by its own sine; half size (mode 17, slot 49) averages 2 x 2 blocks of
// non-key pixels, which is how text drawn at double size is shown smoothed.
#pragma once

#include <cstdint>

#include "display/blit.h"

namespace tavo::display {
struct Layer;
}

namespace tavo::kernels {

// k0 colour 0x00RRGGBB (byte 3: the fourth lane of the MMX 32-bpp member).
uint32_t Ext24Overlay(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32Overlay(display::Layer& e, const display::BltRequest& r);
uint32_t Ext24MOverlay(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32MOverlay(display::Layer& e, const display::BltRequest& r);

// k0 horizontal amplitude (pixels), k1 its phase at the first row, k2 its
// phase step per row; k3-k5 the same for the vertical displacement (rows).
uint32_t Ext24Wave(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32Wave(display::Layer& e, const display::BltRequest& r);
uint32_t Ext24MWave(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32MWave(display::Layer& e, const display::BltRequest& r);

// While message smoothing is switched off the text sits at normal size in the
// top-left quarter of the source, and the request goes to the keyed copy.
uint32_t Ext24Half(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32Half(display::Layer& e, const display::BltRequest& r);
uint32_t Ext24MHalf(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32MHalf(display::Layer& e, const display::BltRequest& r);

// The half-size placement after clipping: destination pixel (DstX + i, DstY
// + j), 0 <= i < Width, 0 <= j < Height, reduces the source block at
// (SrcX + 2 i, SrcY + 2 j). Clipping never changes which block lands on a
// destination pixel: a cut of n destination pixels moves the source by 2 n,
// and a block that reaches past the source clip or surface is not drawn.
struct HalfPlace {
  int64_t DstX, DstY, SrcX, SrcY, Width, Height;
};
// False when nothing is left to draw.
bool HalfPlacement(const display::BltRequest& r, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
                   HalfPlace& out);

}  // namespace tavo::kernels
