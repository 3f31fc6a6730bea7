/*
 * Keeps the table of owned object records and hands out raw pointers that last until the id is
 * freed or allocated again. Replacing an object runs the full release, so its thread and any
 * CurContext reference go before the new record is stored. Cell selection and the sweep of effect
 * records both rely on the checked lookup.
 */
#include "sprite/objects.h"

#include "display/cells.h"
#include "display/surface.h"
#include "engine.h"
#include "sprite/object_threads.h"

namespace tavo::sprite {

Obj* ObjAlloc(Engine& e, int id) {
  if (id < 0 || id >= kObjCount) return nullptr;
  ObjFree(e, id);
  auto o = std::make_unique<Obj>();
  *o = Obj{};
  o->TargetSurf = 1002;
  o->InvalGroups = 0xFFFFFFFF;
  o->RedrawGroups = 0xFFFFFFFF;
  o->ZoomX = 0x10000;
  o->ZoomY = 0x10000;
  o->Tone = 255;
  o->Alpha = 255;
  o->ColourKey = 0xFFFFFFFF;
  e.sprite.ObjTable[id] = std::move(o);
  return e.sprite.ObjTable[id].get();
}

void ObjFree(Engine& e, int id) {
  if (id < 0 || id >= kObjCount || !e.sprite.ObjTable[id]) return;
  ObjThreadStop(e, id);
  // A script context still pointing at this record would dangle after the reset below.
  if (e.script.CurContext == e.sprite.ObjTable[id].get()) e.script.CurContext = nullptr;
  e.sprite.ObjTable[id].reset();
}

Obj* ObjGet(Engine& e, int id) {
  if (id < 0 || id >= kObjCount) return nullptr;
  return e.sprite.ObjTable[id].get();
}

int ObjSetCell(Engine& e, int objId, int n, int surface) {
  Obj* o = ObjGet(e, objId);
  if (!o) return 0;
  display::SurfRec* r = display::SurfGet(e, surface < 0 ? o->SrcSurf : surface);
  if (!r || !r->CellTable || n < 0 || n >= r->CellCount) return 0;
  const display::Cell& c = r->CellTable[n];
  o->SrcX = c.x;
  o->SrcY = c.y;
  o->SrcW = c.w;
  o->SrcH = c.h;
  o->AnchorX = c.ax;
  o->AnchorY = c.ay;
  if (o->Show) o->Dirty = 1;
  return 1;
}

void ExtPrmPurge(Engine& e) {
  for (display::ExtPrm& r : e.display.ExtPrmBank) {
    // Owner 0 marks a free record, so object 0 never counts as an owner here.
    if (r.Owner == 0) continue;
    if (r.Owner >= static_cast<uint32_t>(kObjCount) || !ObjGet(e, static_cast<int>(r.Owner))) r.Owner = 0;
  }
}

}  // namespace tavo::sprite
