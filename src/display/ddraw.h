// Our stand-in for the parts of DirectDraw the display layer uses: plain
// system-memory surfaces, whole-surface locks, colour fills and opaque copies
// that refuse rectangles not lying wholly inside their surfaces, and a fixed
// list of display modes.
#pragma once

#include <cstdint>
#include <memory>

#include "display/surface.h"

namespace tavo::display {

struct DDSurface {
  int32_t Width = 0, Height = 0;
  int32_t BitsPerPixel = 0, BytesPerPixel = 0;
  int32_t Pitch = 0;
  uint8_t* Mem = nullptr;  // 32-byte aligned; see the guarantee in surface.h
  size_t Size = 0;         // usable bytes from Mem
  void* Raw = nullptr;     // the allocation Mem lies in
  bool Locked = false;
  DDSurface() = default;
  DDSurface(const DDSurface&) = delete;
  DDSurface& operator=(const DDSurface&) = delete;
  ~DDSurface();
};

// Pitch for a row of `rowBytes`: a multiple of 32 with at least 32 bytes of slack.
int32_t DDPitchFor(int32_t rowBytes);
// A zero-filled surface; null for sizes outside 1-32767 or when memory is short.
std::unique_ptr<DDSurface> DDCreateSurface(int width, int height, int bitsPerPixel);
uint8_t* DDLock(DDSurface& s);
void DDUnlock(DDSurface& s);
// Fill and copy answer false (and change nothing) for a rectangle that is
// empty or not wholly inside its surface, or a surface that is locked.
bool DDColorFill(DDSurface& s, const Rect& r, uint32_t colour);
bool DDBltFast(DDSurface& dst, int x, int y, const DDSurface& src, const Rect& sr);

// One display mode of the fixed list.
struct DDMode {
  int32_t Width, Height, Refresh, Bits;
};

}  // namespace tavo::display
