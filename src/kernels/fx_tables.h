// The layouts of the effect tables the kernels read, and checked views of
// them. A slot records no kind: the command that filled it last decides what
// the block holds, and a reader asks for the kind it expects. Each view
// checks a block against its own header and byte size, so that a kernel
// never reads outside it; a view of an empty slot or of a block that does not
// fit its kind answers false.
#pragma once

#include <cstdint>

#include "display/fx_slot.h"
#include "display/layer.h"

namespace tavo::display {
struct Layer;
}

namespace tavo::kernels {

using display::FxSlot;

// Header of an AxisMap block: sizes, then the byte offsets of the map and the
// two axis tables inside the block.
struct AxisMapHeader {
  int16_t Width, Height, CountU, CountV;
  uint32_t MapOffset, UOffset, VOffset;
};
static_assert(sizeof(AxisMapHeader) == 20);
constexpr uint32_t kPDiv16Header = 4;  // u16 width, u16 height
constexpr uint32_t kPrmMapEntry = 8;   // three zero bytes, alpha, i16 dx, i16 dy
constexpr uint32_t kLTblRow = 32;      // eight i32
constexpr uint32_t kRstExLine = 6;     // three i16

// Pal: entries 0x00RRGGBB.
struct PalView {
  const uint32_t* Entries = nullptr;
  uint32_t Count = 0;
};
// LTbl: rows of eight i32 (colour, x1, y1, x2, y2, width, start and end extension).
struct LTblView {
  const int32_t* Values = nullptr;
  uint32_t Rows = 0;
};
// PDiv16: Width x Height nodes {dx, dy}, row by row (Nodes[2 i], Nodes[2 i + 1]).
struct PDiv16View {
  uint32_t Width = 0, Height = 0;
  const int16_t* Nodes = nullptr;
};
// RstEx: lines of {shift x, shift y, tag} (Values[3 n] ...).
struct RstExView {
  const int16_t* Values = nullptr;
  uint32_t Lines = 0;
};
// AxisMap: Width x Height cells {u, v}; tables U and V of {x, y} pairs.
struct AxisMapView {
  int32_t Width = 0, Height = 0, CountU = 0, CountV = 0;
  const int16_t* Map = nullptr;
  const int16_t* U = nullptr;
  const int16_t* V = nullptr;
};
// PrmMap: 8-byte entries; byte 3 alpha, bytes 4-5 dx, bytes 6-7 dy.
struct PrmMapView {
  const uint8_t* Entries = nullptr;
  uint32_t Count = 0;
};

// The effect-table slots of the engine the kernel draws for.
inline const FxSlot* FxSlotsOf(display::Layer& e) { return e.display.Kernel.FxSlots; }

// Slot `slot` of the 32 at `slots`, or null for a number outside 0-31 (or no slots).
const FxSlot* FxSlotAt(const FxSlot* slots, int32_t slot);

bool FxPalette(const FxSlot* slots, int32_t slot, PalView& out);
bool FxLineTable(const FxSlot* slots, int32_t slot, LTblView& out);
bool FxGrid(const FxSlot* slots, int32_t slot, PDiv16View& out);
bool FxRaster(const FxSlot* slots, int32_t slot, RstExView& out);
bool FxAxisMap(const FxSlot* slots, int32_t slot, AxisMapView& out);
bool FxPrmMap(const FxSlot* slots, int32_t slot, PrmMapView& out);

// The checks of the grid and axis-map views, shared with the writable forms
// of the table commands: the grid's size (its nodes follow the header) and
// the axis map's header.
bool FxGridSize(const FxSlot* s, uint32_t& w, uint32_t& h);
bool FxAxisMapHeaderOf(const FxSlot* s, AxisMapHeader& h);

}  // namespace tavo::kernels
