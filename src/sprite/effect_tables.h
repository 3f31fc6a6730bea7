// Effect tables: the 32 slots of palettes, line tables, 16-pixel grids, raster
// tables, coordinate maps and parameter maps that the effect kernels read
// while they draw, the operations that fill them and their script commands.
// The views of the engine's slots below are those of kernels/fx_tables.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "script/command_table.h"
#include "display/fx_slot.h"
#include "kernels/fx_tables.h"

namespace tavo {
struct Engine;
}

namespace tavo::sprite {

// The largest block a script may ask for. Every kernel reads its table per
// pixel of an 800 x 600 screen, so the useful tables are far smaller (a map
// of every screen pixel is 1.9 MB; a parameter map is indexed by at most
// three 8-bit channels), while filling one huge block stalls the frame and
// takes the memory of the whole game. A larger request leaves the slot empty
// and says why on the debug output.
constexpr uint64_t kFxScriptBlockMax = uint64_t{8} << 20;

// The table layouts and views are the kernels' (kernels/fx_tables.h).
using display::FxSlot;
using display::kFxSlotCount;
using kernels::AxisMapHeader;
using kernels::AxisMapView;
using kernels::kPDiv16Header;
using kernels::kPrmMapEntry;
using kernels::LTblView;
using kernels::PalView;
using kernels::PDiv16View;
using kernels::PrmMapView;
using kernels::RstExView;

// --- Read API ----------------------------------------------------------------------

// The slot, or null for a number outside 0-31. Data may be null (empty slot).
const FxSlot* FxSlotGet(const Engine& e, int32_t slot);

bool FxPalette(const Engine& e, int32_t slot, PalView& out);
bool FxLineTable(const Engine& e, int32_t slot, LTblView& out);
bool FxGrid(const Engine& e, int32_t slot, PDiv16View& out);
bool FxRaster(const Engine& e, int32_t slot, RstExView& out);
bool FxAxisMap(const Engine& e, int32_t slot, AxisMapView& out);
bool FxPrmMap(const Engine& e, int32_t slot, PrmMapView& out);

// --- Operations ----------------------------------------------------------------

// Releases the slot's block and gives it a zero-filled one of `bytes` bytes
// (byte size = bytes cut to 32 bits). Null when the slot number is out of
// range, the size is over kFxScriptBlockMax or the block cannot be had (the
// slot then keeps the byte size and no data).
uint8_t* FxSlotAlloc(Engine& e, int32_t slot, uint64_t bytes);
// Releases the slot's block and clears the slot; nothing for an empty slot.
void FxSlotFree(Engine& e, int32_t slot);

uint32_t* PalAllocSlot(Engine& e, int32_t slot, int32_t count);
// Reads a palette file ("Graph"); null (and "Palette Load Error:[%s]") when it
// cannot be found or is empty, the slot then unchanged. count (optional)
// receives the entry count.
uint32_t* PalLoadFile(Engine& e, int32_t slot, const char* name, int32_t* count);
void PalSetEntry(Engine& e, int32_t slot, int32_t index, uint32_t colour, int32_t mode, int32_t weight);
void PalSetEntries(Engine& e, int32_t slot, uint32_t andMask, uint32_t orMask, uint32_t eq, uint32_t colour,
                   int32_t mode, int32_t weight);

int32_t* LTblAllocSlot(Engine& e, int32_t slot, int32_t rows);
// Reads a line-table text file ("Dat") into the slot. A file that cannot be
// read leaves the slot with no rows. rows (optional) receives the row count.
int32_t* LTblLoadFile(Engine& e, int32_t slot, const char* name, int32_t* rows);
// Reads line-table text (len bytes; a NUL ends it early) into rows of eight
// values appended to `values`.
void LTblParse(const char* text, size_t len, std::vector<int32_t>& values);

// Width and height must fit the block's u16 header (0-65535); otherwise
// nothing happens and null is answered.
uint8_t* PDiv16AllocSlot(Engine& e, int32_t slot, int32_t width, int32_t height);
void PDiv16SetPoint(Engine& e, int32_t slot, int32_t x, int32_t y, int32_t mode, int32_t a, int32_t b, int32_t c,
                    int32_t d);

int16_t* RstExAllocSlot(Engine& e, int32_t slot, int32_t lines);

// Writable forms of the views, for the generators (the same checks).
struct PDiv16Grid {
  uint32_t Width = 0, Height = 0;
  int16_t* Nodes = nullptr;
};
struct RstExTable {
  int16_t* Values = nullptr;
  uint32_t Lines = 0;
};
struct AxisMapTables {
  int32_t Width = 0, Height = 0, CountU = 0, CountV = 0;
  int16_t* Map = nullptr;
  int16_t* U = nullptr;
  int16_t* V = nullptr;
};
bool FxGridMut(Engine& e, int32_t slot, PDiv16Grid& out);
bool FxRasterMut(Engine& e, int32_t slot, RstExTable& out);
bool FxAxisMapMut(Engine& e, int32_t slot, AxisMapTables& out);

std::span<const script::CmdEntry> FxTableCommands();

}  // namespace tavo::sprite
