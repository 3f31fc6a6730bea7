// Object records: allocation, release and checked lookup.
#pragma once

#include "sprite/object.h"

namespace tavo {
struct Engine;
}

namespace tavo::sprite {

// Frees the id first, then allocates a zero-filled record with the defaults of
// a fresh object. nullptr for an id outside 0-1500.
Obj* ObjAlloc(Engine& e, int id);
void ObjFree(Engine& e, int id);
// The object of an id, nullptr when the id is out of range or holds none.
Obj* ObjGet(Engine& e, int id);

// Copies cell n of a surface's table (surface < 0: the object's SrcSurf) into
// the object's source rectangle and anchor, marking a shown object dirty.
// 0 when the object, the surface, its table or the cell is missing.
int ObjSetCell(Engine& e, int objId, int n, int surface);
// Frees every owned effect record whose owner object no longer exists.
void ExtPrmPurge(Engine& e);

}  // namespace tavo::sprite
