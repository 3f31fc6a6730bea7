#include "display/cells.h"

#include <new>

#include "display/surface.h"
#include "engine.h"
#include "sprite/objects.h"

namespace tavo::display {

int CellTableCount(const Cell* cells, int capacity) {
  if (!cells) return 0;
  int n = 0;
  while (n < capacity) {
    if (cells[n].h == 0) break;
    if (n > 0 && cells[n].w == 0) break;
    ++n;
  }
  return n;
}

void DXGLresetCells(Engine& e, int id) {
  SurfRec* r = SurfGet(e, id);
  if (!r) return;
  if (r->CellFlags & kCellOwned) delete[] r->CellTable;
  r->CellFlags &= ~kCellOwned;
  r->CellTable = nullptr;
  r->CellCount = 0;
}

int DXGLsetCells(Engine& e, int id, const Cell* cells, int capacity, int copy) {
  SurfRec* r = SurfGet(e, id);
  if (!r || !cells) return 0;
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

int ObjSetCell(Engine& e, int objId, int n, int surface) {
  sprite::Obj* o = sprite::ObjGet(e, objId);
  if (!o) return 0;
  SurfRec* r = SurfGet(e, surface < 0 ? o->SrcSurf : surface);
  if (!r || !r->CellTable || n < 0 || n >= r->CellCount) return 0;
  const Cell& c = r->CellTable[n];
  o->SrcX = c.x;
  o->SrcY = c.y;
  o->SrcW = c.w;
  o->SrcH = c.h;
  o->AnchorX = c.ax;
  o->AnchorY = c.ay;
  if (o->Show) o->Dirty = 1;
  return 1;
}

}  // namespace tavo::display
