// The surface store: every picture, the back buffers and the screen live here
// under a small integer id, on top of the DirectDraw stand-in (ddraw.h).
//
// Memory guarantee for kernels: every surface's pixel buffer starts 32-byte
// aligned, its Pitch is a multiple of 32 and holds at least 32 bytes of slack
// after the last pixel of each row, and at least 64 more bytes follow the last
// row. A SIMD load or store of up to 32 bytes that starts at a pixel of a row
// therefore never leaves the buffer (stores into the slack change nothing that
// is shown). The slack is never part of the picture.
#pragma once

#include <cstdint>
#include <memory>

#include "display/cells.h"

namespace tavo::display {
struct Layer;
}

namespace tavo::display {

constexpr int kSurfCount = 1008;  // ids 0-1007

// Reserved surface ids.
enum : int {
  WorkSurf = 997,         // 800 x 600 scratch, made at start-up
  CursorSurf = 998,       // the cursor sheet "cur.fbx"
  CursorWorkSurf = 999,   // scratch copy for composing a cursor
  PrimarySurf = 1000,     // the screen
  FlipBackSurf = 1001,    // never created; borrowed by the alpha loader
  BackSurf = 1002,        // the default drawing target
  CursorFrameSurf = 1003, // the back buffer with the cursors composed in
  GdiConvSurf = 1004,     // only when the primary's format differs
  ZBufSurf = 1005,        // never created
};

// CreateFlags: the memory the surface was asked for.
constexpr uint32_t kCreateVideoMemory = 0x4000;
constexpr uint32_t kCreateSystemMemory = 0x800;
// Id flag bits of DXGLcreateSurf's first argument.
constexpr uint32_t kSurfIdVideoFlag = 0x80000000u;   // adds kCreateVideoMemory
constexpr uint32_t kSurfIdSystemFlag = 0x40000000u;  // adds kCreateSystemMemory
constexpr uint32_t kSurfIdMask = 0x00FFFFFFu;

// {left, top, right, bottom}; right and bottom are exclusive.
struct Rect {
  int32_t left, top, right, bottom;
};

struct DDSurface;  // the stand-in's surface (ddraw.h)

// One surface. Kernels read Pixels (valid while locked), Pitch and
// BytesPerPixel; everything else belongs to the display layer.
struct SurfRec {
  SurfRec();
  ~SurfRec();
  SurfRec(const SurfRec&) = delete;
  SurfRec& operator=(const SurfRec&) = delete;

  std::unique_ptr<DDSurface> DDSurf;  // null while released for a display re-creation
  uint32_t CreateFlags = 0;           // kCreateVideoMemory, kCreateSystemMemory
  uint32_t Serial = 0;                // new with every DXGLcreateSurf: tells one surface of an id from the next
  uint32_t ModeBits = 0;              // bits of SMode; bit 0 = a mask sits in byte 3
  uint32_t Reserved0[4] = {};
  int32_t Width = 0, Height = 0;
  int32_t AllocWidth = 0, AllocHeight = 0;
  int32_t BitsPerPixel = 0, BytesPerPixel = 0;
  int32_t Pitch = 0;     // bytes per row
  int32_t ByteSize = 0;  // Pitch x Height
  uint32_t Reserved1[2] = {};
  uint32_t CellFlags = 0;     // bit 31: the cell table is owned (freed with the surface)
  const Cell* CellTable = nullptr;  // owned when CellFlags bit 31 is set
  int32_t CellCount = 0;      // cells in CellTable, so a cell number can be bounded
  uint8_t* Pixels = nullptr;  // first pixel while locked, else null
  int32_t LockRect[4] = {};   // always empty
  std::unique_ptr<uint8_t[]> SavedPixels;  // rows packed tightly, kept across a display switch
};

// The bit count new surfaces get: the screen's (the session's while the
// display is re-created), or 32 before any mode was set.
int SurfaceBits(Layer& e);

// The checked lookup: null for an id outside 0-1007 or without a record.
SurfRec* SurfGet(Layer& e, int id);

// Creates an off-screen system-memory surface of width x height in the
// session's pixel format. The id may carry the flag bits above. 1 or 0.
int DXGLcreateSurf(Layer& e, uint32_t idAndFlags, int width, int height, uint32_t flags);
// A surface record of width x height in the session's pixel format that
// belongs to no table entry (and so records no building step): for a caller
// that swaps it into an entry for a moment and swaps the entry's own record
// back. Null when the surface cannot be made.
std::unique_ptr<SurfRec> SurfMakeDetached(Layer& e, int width, int height);
// Unlocks and frees the surface with its owned cell table and saved pixels.
// 0 when there was no record.
int DXGLreleaseSurf(Layer& e, int id);
// lock != 0: pixel pointer (the same pointer when already locked), null on
// failure. lock == 0: unlocks; answers null.
uint8_t* DXGLlock(Layer& e, int id, int lock);
// Fills rect (null = the whole surface) with a pixel value (0x00RRGGBB at 24
// and 32 bits). Like DirectDraw, a rectangle that does not lie wholly inside
// the surface, or is empty, is refused: nothing is filled and 0 is answered.
int DXGLfill(Layer& e, int id, const Rect* rect, uint32_t colour);

// Clips rect against bound (null = the back buffer's size) edge by edge; each
// edge of follower moves by the amount its edge of rect moved. 1 when rect is
// still non-empty.
int ClipRectPair(Layer& e, Rect& follower, Rect& rect, const Rect* bound);

}  // namespace tavo::display
