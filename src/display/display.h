// The display layer: bringing the display up and down, the copies through the
// blit dispatch array, presenting a frame, and keeping every surface's pixels
// across a switch between window and full screen.
#pragma once

#include <cstdint>

#include "display/surface.h"

namespace tavo {
struct Engine;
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

int DXGLinit(Engine& e, int width, int height, int bpp, uint32_t flags);
int DXGLcreate(Engine& e, uint32_t flags);
// Index of the first listed mode with exactly that size and depth, or -2.
int DXGLfindMode(Engine& e, int width, int height, int bits);
int DXGLsetMode(Engine& e, int width, int height, int bpp);
int DXGLcreatePrimary(Engine& e, int width, int height);
int DXGLcreateTargets(Engine& e, int width, int height);
void DXGLrelease(Engine& e);
void DXGLreleaseAll(Engine& e);

// Copies through slot 0 (no key, key = 0xFFFFFFFF) or slot 1 (keyed). A null
// rectangle means the whole surface. DXGLcopyClip clips both rectangles to
// their surfaces first and answers 0 without calling the kernel when either
// empties; DXGLcopy hands the rectangles to the kernel unchanged.
uint32_t DXGLcopyClip(Engine& e, int srcId, const Rect* srcRect, int dstId, const Rect* dstRect, uint32_t key);
uint32_t DXGLcopy(Engine& e, int srcId, const Rect* srcRect, int dstId, const Rect* dstRect, uint32_t key);

// Presents surface 1002 + index, shifted by the screen offset with the
// uncovered strips black. 0 while nothing may be drawn or a surface is missing.
int DXGLpresent(Engine& e, int index);

int DXGLsaveSurf(Engine& e, int id);
int DXGLsaveSurfs(Engine& e);
int DXGLreinit(Engine& e, int width, int height, int bpp, uint32_t flags);
int DXGLrestoreSurf(Engine& e, int id);
int DXGLrestoreSurfs(Engine& e);
// The display switch: save, re-create with the new flags, restore.
int DXGLreset(Engine& e, int width, int height, int bpp, uint32_t flags);

}  // namespace tavo::display
