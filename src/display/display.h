// The display layer: bringing the display up and down, the copies through the
// blit dispatch array, presenting a frame, and keeping every surface's pixels
// across a switch between window and full screen.
#pragma once

#include <cstdint>

#include "display/surface.h"

namespace tavo::display {
struct Layer;
}

namespace tavo::display {

// DXGLflags bits.
enum : uint32_t {
  DxFullScreen = 0x4,
  DxFlipChain = 0x8,
  DxDirect3D = 0x20,
  DxEmulation = 0x100,
  DxEnumDrivers = 0x200,
};

int DXGLinit(Layer& e, int width, int height, int bpp, uint32_t flags);
int DXGLcreate(Layer& e, uint32_t flags);
// Index of the first listed mode with exactly that size and depth, or -2.
int DXGLfindMode(Layer& e, int width, int height, int bits);
int DXGLsetMode(Layer& e, int width, int height, int bpp);
int DXGLcreatePrimary(Layer& e, int width, int height);
int DXGLcreateTargets(Layer& e, int width, int height);
void DXGLrelease(Layer& e);
void DXGLreleaseAll(Layer& e);

// Copies through slot 0 (no key, key = 0xFFFFFFFF) or slot 1 (keyed). A null
// rectangle means the whole surface. DXGLcopyClip clips both rectangles to
// their surfaces first and answers 0 without calling the kernel when either
// empties; DXGLcopy hands the rectangles to the kernel unchanged.
uint32_t DXGLcopyClip(Layer& e, int srcId, const Rect* srcRect, int dstId, const Rect* dstRect, uint32_t key);
uint32_t DXGLcopy(Layer& e, int srcId, const Rect* srcRect, int dstId, const Rect* dstRect, uint32_t key);

// Presents surface 1002 + index, shifted by the screen offset with the
// uncovered strips black. 0 while nothing may be drawn or a surface is missing.
int DXGLpresent(Layer& e, int index);

int DXGLsaveSurf(Layer& e, int id);
int DXGLsaveSurfs(Layer& e);
int DXGLreinit(Layer& e, int width, int height, int bpp, uint32_t flags);
int DXGLrestoreSurf(Layer& e, int id);
int DXGLrestoreSurfs(Layer& e);
// The display switch: save, re-create with the new flags, restore.
int DXGLreset(Layer& e, int width, int height, int bpp, uint32_t flags);

}  // namespace tavo::display
