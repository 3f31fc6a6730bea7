/*
 * Hangs cell tables on surfaces, either borrowed from the caller or copied. The kCellOwned flag
 * alone decides whether DXGLresetCells frees the table.
 */
#include "display/cells.h"

#include <new>

#include "display/layer.h"
#include "display/surface.h"

namespace tavo::display {

int CellTableCount(const Cell* cells, int capacity) {
  if (!cells) return 0;
  int n = 0;
  while (n < capacity) {
    if (cells[n].h == 0) break;
    // A first cell of width 0 still counts, so a borrowed table may begin with one; the copying
    // path refuses it.
    if (n > 0 && cells[n].w == 0) break;
    ++n;
  }
  return n;
}

void DXGLresetCells(Layer& e, int id) {
  SurfRec* r = SurfGet(e, id);
  if (!r) return;
  if (r->CellFlags & kCellOwned) delete[] r->CellTable;
  r->CellFlags &= ~kCellOwned;
  r->CellTable = nullptr;
  r->CellCount = 0;
}

int DXGLsetCells(Layer& e, int id, const Cell* cells, int capacity, int copy) {
  SurfRec* r = SurfGet(e, id);
  if (!r || !cells) return 0;
  // The old table is dropped before the new one is judged, so a refused copy leaves the surface
  // with none.
  DXGLresetCells(e, id);
  const int count = CellTableCount(cells, capacity);
  if (!copy) {
    r->CellTable = cells;
    r->CellCount = count;
    return 1;
  }
  if (capacity < 1 || cells[0].w == 0 || count < 1) return 0;
  // The copy keeps a terminating empty cell, as a table read without its count would expect.
  Cell* own = new (std::nothrow) Cell[static_cast<size_t>(count) + 1];
  if (!own) return 0;
  for (int i = 0; i < count; ++i) own[i] = cells[i];
  own[count] = Cell{0, 0, 0, 0, 0, 0};
  r->CellTable = own;
  r->CellCount = count;
  r->CellFlags |= kCellOwned;
  return 1;
}

}  // namespace tavo::display
