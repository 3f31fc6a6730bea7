// Cell tables: lists of sub-rectangles of a picture sheet with the anchor an
// object takes from each, hung on a surface so that objects can show one cell.
#pragma once

#include <cstdint>

namespace tavo::display {
struct Layer;
}

namespace tavo::display {

// One cell: a sub-rectangle of a sheet and its anchor point.
struct Cell {
  int32_t x, y, w, h, ax, ay;
};
static_assert(sizeof(Cell) == 24);

// CellFlags bit 31: the surface owns its table and frees it with itself.
constexpr uint32_t kCellOwned = 0x80000000u;

// The number of cells of a table, which stores no length: it ends at the first
// cell of height 0, or at a cell of width 0 after the first. Never looks at
// more than `capacity` entries.
int CellTableCount(const Cell* cells, int capacity);

// Attaches a cell table to surface id, dropping the old one first. copy != 0:
// the counted cells (the first must have a width, at least one must count) are
// copied into a block the surface owns. copy == 0: the caller's table is
// attached as it is and must outlive the surface's use of it. `capacity` is the
// number of entries the caller's array holds. 1 or 0 (no surface, no table).
int DXGLsetCells(Layer& e, int id, const Cell* cells, int capacity, int copy);
// Frees an owned table and detaches it.
void DXGLresetCells(Layer& e, int id);

}  // namespace tavo::display
