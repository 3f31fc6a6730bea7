/*
 * Surfaces live in zeroed heap blocks, and the fill and the copy check their rectangles against
 * the bounds before they reach rows through Mem and Pitch. DDCreateSurface works out the pitch,
 * the size and the aligned start that those address sums rely on. Locked is a plain flag: between
 * DDLock and DDUnlock the fill and the copy answer false, so a caller must unlock before using
 * them.
 */
#include "display/ddraw.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace tavo::display {

namespace {

constexpr int32_t kAlign = 32;
constexpr size_t kTailSlack = 64;

bool Inside(const Rect& r, int32_t w, int32_t h) {
  // Right and bottom are exclusive, so right may equal w.
  return r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h && r.left < r.right && r.top < r.bottom;
}

}  // namespace

DDSurface::~DDSurface() { std::free(Raw); }

// Adds a full 32 bytes before rounding up: 2560 gives 2592, and 100 gives 160.
int32_t DDPitchFor(int32_t rowBytes) { return (rowBytes + kAlign + kAlign - 1) / kAlign * kAlign; }

std::unique_ptr<DDSurface> DDCreateSurface(int width, int height, int bitsPerPixel) {
  if (width < 1 || height < 1 || width > 32767 || height > 32767) return nullptr;
  if (bitsPerPixel != 15 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) return nullptr;
  auto s = std::make_unique<DDSurface>();
  s->Width = width;
  s->Height = height;
  s->BitsPerPixel = bitsPerPixel;
  s->BytesPerPixel = (bitsPerPixel + 7) / 8;
  s->Pitch = DDPitchFor(width * s->BytesPerPixel);
  // Widened before multiplying, because the largest 32-bit surface needs more than 4 billion
  // bytes.
  size_t size = static_cast<size_t>(s->Pitch) * static_cast<size_t>(height) + kTailSlack;
  size = (size + kAlign - 1) / kAlign * kAlign;
  // calloc hands out zero pages lazily, so a large surface costs nothing
  // until it is drawn; the start is aligned by hand.
  s->Raw = std::calloc(1, size + kAlign);
  if (!s->Raw) return nullptr;
  // Rounding up skips at most 31 bytes, which the extra kAlign in the allocation covers. Raw keeps
  // the original address, the only one that may be freed.
  const uintptr_t at = (reinterpret_cast<uintptr_t>(s->Raw) + kAlign - 1) / kAlign * kAlign;
  s->Mem = reinterpret_cast<uint8_t*>(at);
  s->Size = size;
  return s;
}

uint8_t* DDLock(DDSurface& s) {
  s.Locked = true;
  return s.Mem;
}

void DDUnlock(DDSurface& s) { s.Locked = false; }

bool DDColorFill(DDSurface& s, const Rect& r, uint32_t colour) {
  if (s.Locked || !Inside(r, s.Width, s.Height)) return false;
  const int bpp = s.BytesPerPixel;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint8_t* p = s.Mem + static_cast<size_t>(y) * s.Pitch + static_cast<size_t>(r.left) * bpp;
    for (int32_t x = r.left; x < r.right; ++x, p += bpp) {
      // Low byte first; on a 2-byte surface the upper 16 bits of the colour are dropped.
      for (int b = 0; b < bpp; ++b) p[b] = static_cast<uint8_t>(colour >> (8 * b));
    }
  }
  return true;
}

bool DDBltFast(DDSurface& dst, int x, int y, const DDSurface& src, const Rect& sr) {
  if (dst.Locked || src.Locked || dst.BytesPerPixel != src.BytesPerPixel) return false;
  if (!Inside(sr, src.Width, src.Height)) return false;
  const int32_t w = sr.right - sr.left, h = sr.bottom - sr.top;
  // Summed in 64 bits so that a huge x or y cannot wrap past the test.
  if (x < 0 || y < 0 || int64_t{x} + w > dst.Width || int64_t{y} + h > dst.Height) return false;
  const size_t row = static_cast<size_t>(w) * src.BytesPerPixel;
  // Within one surface, a copy downwards runs bottom-up so no row is read
  // after it was overwritten.
  const bool up = &dst == &src && y > sr.top;
  for (int32_t n = 0; n < h; ++n) {
    const int32_t i = up ? h - 1 - n : n;
    const uint8_t* sp = src.Mem + static_cast<size_t>(sr.top + i) * src.Pitch + static_cast<size_t>(sr.left) * src.BytesPerPixel;
    uint8_t* dp = dst.Mem + static_cast<size_t>(y + i) * dst.Pitch + static_cast<size_t>(x) * dst.BytesPerPixel;
    std::memmove(dp, sp, row);  // source and destination may be one surface
  }
  return true;
}

}  // namespace tavo::display
