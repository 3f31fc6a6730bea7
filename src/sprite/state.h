// State of the sprite subsystem: the object table and the composition flags.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "display/cells.h"
#include "display/surface.h"
#include "display/fx_slot.h"
#include "sprite/object.h"
#include "sprite/particle_math.h"
#include "sprite/particles.h"

namespace tavo::sprite {

using display::FxSlot;
using display::kFxSlotCount;

constexpr int kLayerMax = 1500;      // ids 0-1499 can be listed
constexpr int kClipRectCount = 16;
constexpr int kCursorIndexCount = 4; // mouse, then the three page-wait kinds
constexpr int kCursorFrames = 16;
constexpr int kPicNameRows = 1000;   // picture surfaces 0-999
constexpr int kPicNameRowSize = 128;
constexpr int kPicNameSlotSize = 16;  // one name per building step
constexpr int kThumbW = 112;
constexpr int kThumbH = 84;
constexpr int kThumbBytes = kThumbW * kThumbH * 3;  // blue, green, red; rows packed

// One frame of a cursor animation.
struct CursorFrame {
  int32_t Duration, Step, SheetX, SheetY, Width, Height, HotX, HotY;
};

struct State {
  // 0 = no object; every operation on such an id does nothing.
  std::unique_ptr<Obj> ObjTable[kObjCount];

  // The composition's lists (valid within one composition).
  int32_t LayerList[kLayerMax] = {};
  int32_t LayerListCount = 0;
  int32_t LayerOvlCount = 0;
  uint32_t LayerGroupMask = 0;
  Obj OvlSave = {};

  // Shared clip rectangles; entry 0 is the whole frame.
  display::Rect ObjClipRects[kClipRectCount] = {{0, 0, 800, 600}};
  int32_t ObjClipCount = 1;

  // Composition flags.
  uint32_t ForceRedraw = 0;
  uint32_t OverlayOff = 0;
  uint32_t NoDrawFlag = 0;
  uint32_t BackBufIndex = 0;
  uint32_t FramePresented = 0;
  // Set by the cursor step when a vanished cursor needs every object redrawn.
  uint32_t CursorRedrawAsked = 0;

  // Cursor animation.
  int32_t CursorAnimTime[kCursorIndexCount] = {};
  int32_t CursorAnimFrame[kCursorIndexCount] = {};
  uint32_t SoftCursorDrawn = 0;

  // The scheduler's place in ThreadIds while it runs the threads (-1 while the
  // main context runs). Stopping a thread moves it, so that removing an entry
  // before or at the running one neither skips nor repeats a thread.
  int32_t ThreadRunPos = -1;
  // Set when the running thread's own entry was removed: ThreadRunPos then
  // already names the thread to run next.
  uint32_t ThreadRunGone = 0;

  // The cell table being defined by CellTSet ... CellI (target -1 = none).
  int32_t CellDefSurf = -1;
  std::vector<display::Cell> CellDefList;

  // The names of the pictures loaded into each picture surface: a whole load
  // at the row's start, placed and pair loads in the 16-byte slot of the
  // surface's newest building step.
  char SurfPicNames[kPicNameRows][kPicNameRowSize] = {};

  // ---- Thumbnails ----
  // The current save thumbnail, a preview one (a save read without loading
  // it), and the surface the save code takes thumbnails from (-1 none).
  uint8_t Thumbnail[kThumbBytes] = {};
  uint8_t ThumbPreview[kThumbBytes] = {};
  int32_t ThumbSrcSurf = -1;
  // ---- end of thumbnails ----

  // ---- Effect tables ----
  // Palettes, line tables, grids, raster tables and maps for the effect
  // kernels; all empty at start-up and not part of a save.
  FxSlot FxSlotTable[kFxSlotCount];
  // ---- end of effect tables ----
  // ---- Particles and their 3-D view ----
  // Chip records by id; 1-4096 are used, record 0 never. A free record is all
  // zero (OwnerId 0 or less counts as free).
  Chip ChipTable[kChipCount + 1] = {};
  // The lowest id that may be free.
  int32_t ChipFreeHint = 1;
  // One past the highest id ChipNew gave out since the table was last wholly
  // freed: no record from here on is in use, so the walks of the table (each
  // frame's update, freeing every chip on a load, the save capture) stop here
  // instead of reading all 4096 records of 408 bytes.
  int32_t ChipUsedEnd = 1;
  // 1: every place that shows a chip's object pushes the flag on its show
  // stack and hides it instead.
  int32_t ChipHideMode = 0;
  View3D View;
  // ---- end of particles ----
};

}  // namespace tavo::sprite
