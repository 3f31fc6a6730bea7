#include "sprite/objects.h"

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
  if (e.script.CurContext == e.sprite.ObjTable[id].get()) e.script.CurContext = nullptr;
  e.sprite.ObjTable[id].reset();
}

Obj* ObjGet(Engine& e, int id) {
  if (id < 0 || id >= kObjCount) return nullptr;
  return e.sprite.ObjTable[id].get();
}

}  // namespace tavo::sprite
