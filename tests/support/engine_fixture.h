// A fresh engine on the headless backend, with scripts put in from memory.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine.h"
#include "platform/system.h"
#include "script/loader.h"
#include "sprite/objects.h"

namespace tavo::test {

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() {
    std::string error;
    sys_ = platform::CreateHeadlessSystem({}, error);
    engine_ = MakeEngine(*sys_);
    e().core.DriverActive = 1;
  }
  Engine& e() { return *engine_; }

  // Puts `text` into script slot `slot` and makes it the running script of the
  // main context, positioned at offset 0.
  sprite::Obj* UseScript(const std::string& text, int slot = 0, const char* name = "test.gks") {
    script::SlotSetText(e(), slot, name, text.data(), text.size());
    sprite::Obj* main = sprite::ObjAlloc(e(), sprite::kMainContextId);
    main->ScriptSlotNo = slot;
    e().script.CurScriptSlot = slot;
    e().script.CurContext = main;
    e().script.CurContextIndex = sprite::kMainContextId;
    return main;
  }

  std::unique_ptr<platform::System> sys_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace tavo::test
