// The per-tick composition: listing, sorting and drawing the objects, the
// overlay and capture passes, and the software cursors.
#pragma once

#include <cstdint>

#include "display/blit.h"
#include "display/surface.h"
#include "sprite/state.h"

namespace tavo {
struct Engine;
}

namespace tavo::sprite {

// What the effect kernels need of an object (the request carries it).
display::BltObject BltObjectOf(const Obj& o);

// Draws one object into dst now; clip null means the whole destination.
void ObjDraw(Engine& e, int dst, int id, const display::Rect* clip);

void LayerListBuild(Engine& e);
void LayerListSort(Engine& e);
// 1 when plain objects were listed (and drawn).
int LayerDrawPlain(Engine& e);
void LayerDrawKinds(Engine& e, uint32_t kindMask);
// 1 when anything was drawn.
int LayerDrawOverlay(Engine& e, uint32_t plainDrawn);
void LayerClearDirty(Engine& e);

// What the cursor step needs from the message windows, the cursor commands
// and the input layer.
struct CursorInputs {
  int WaitWindow = -1;      // first message window waiting for a page, -1 = none
  int WaitKind = 0;         // its wait-cursor kind
  int32_t WaitX = 0, WaitY = 0;
  uint32_t HideWord = 0;    // bits 0-7 hide the mouse cursor, bits 8-15 the wait cursor
  uint32_t Hidden = 0;      // the message windows' hidden flag
  bool CursorFileLoaded = false;
  bool SystemCursorShown = true;
  bool ForcedOn = false;
  bool CursorModeOn = false;
  int32_t PointerX = 0, PointerY = 0;
};
// Gathers the inputs from the subsystems that own them.
CursorInputs CursorGatherInputs(Engine& e);
// 1 when a cursor was composed into CursorFrameSurf.
int CursorDraw(Engine& e);
int CursorDrawWith(Engine& e, const CursorInputs& in);
// Advances the animation of cursor index i by `frames` logic frames; false
// when the index has no animation (it must then not be drawn).
bool CursorAdvance(Engine& e, int i, int frames);
const CursorFrame& CursorAnimFrameRec(int index, int frame);

// Steps 1-7 of the composition; answers whether the frame must be presented.
bool LayerCompose(Engine& e);
// Shows back buffer `index` (0 the drawing target, 1 the frame with the
// cursors) on the screen; nothing, and 0, while drawing is stopped.
int PresentFrame(Engine& e, int index);
// The whole composition of a tick: compose, present when anything was drawn,
// and settle the flags for the next tick.
void ComposeAndPresent(Engine& e);

}  // namespace tavo::sprite
