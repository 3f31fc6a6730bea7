// State of the sprite subsystem: the object table and the composition flags.
#pragma once

#include <memory>

#include "sprite/object.h"

namespace tavo::sprite {

struct State {
  // 0 = no object; every operation on such an id does nothing.
  std::unique_ptr<Obj> ObjTable[kObjCount];
};

}  // namespace tavo::sprite
