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

}  // namespace tavo::sprite
