#include "text/fonts.h"

#include "engine.h"
#include "script/loader.h"
#include "sprite/objects.h"

namespace tavo::text {

void ScriptFontInit(Engine& e) {
  script::ScriptCacheReset(e);
  sprite::ObjAlloc(e, sprite::kMainContextId);
}

void ScriptFontExit(Engine& e) { script::ScriptCacheReset(e); }

}  // namespace tavo::text
