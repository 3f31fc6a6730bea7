// Running single object commands and whole script frames in a fresh engine.
#pragma once

#include <string>
#include <vector>

#include "core/driver.h"
#include "display/display.h"
#include "display/surface.h"
#include "engine.h"
#include "kernels/dispatch.h"
#include "script/command_table.h"
#include "script/executor.h"
#include "script/registers.h"
#include "sprite/objects.h"
#include "support/engine_fixture.h"

namespace tavo::test {

// The contexts in the order their "Tick" ran (Tick yields for the frame).
inline std::vector<int>* gTicks = nullptr;
inline void CmdTick(Engine& e, const char*) {
  if (gTicks) gTicks->push_back(e.script.CurContextIndex);
  e.script.CmdStatus = script::CmdStYield;
}
inline const script::CmdEntry kTickCommand[] = {{"Tick", CmdTick}};

class ObjectTest : public EngineTest {
 protected:
  ObjectTest() {
    gTicks = &ticks;
    e().script.ExtraCommands = kTickCommand;
    UseScript("Tick\r\n");
  }
  ~ObjectTest() override { gTicks = nullptr; }

  void Up() {
    ASSERT_EQ(display::DXGLinit(e(), 800, 600, 32, 0x300), 1);
    kernels::BltSelectTable(e(), platform::CpuHasMmx() ? 1 : 0);
  }

  // Runs one command line in the running context and answers CmdStatus.
  uint32_t Cmd(const std::string& line) {
    const script::CmdEntry* c = script::CommandAt(e(), script::FindCommand(e(), line.c_str()));
    EXPECT_NE(c, nullptr) << line;
    if (!c) return 0;
    const char* p = line.c_str();
    while (script::IsIdentChar(*p) || *p == ':') ++p;
    while (*p == ' ' || *p == '\t') ++p;
    e().script.CmdStatus = 0;
    c->Handler(e(), p);
    return e().script.CmdStatus;
  }
  // Makes the object the running context, as the scheduler does for a thread.
  void RunAs(int id) {
    e().script.CurContextIndex = id;
    e().script.CurContext = sprite::ObjGet(e(), id);
  }
  // Puts `text` in the main context and runs `frames` logic frames.
  void Frames(int frames) {
    for (int i = 0; i < frames; ++i) ASSERT_EQ(core::ScriptRun(e()), 0) << "frame " << i;
  }
  int32_t Reg(int n) { return script::RegGet(e(), n); }
  sprite::Obj& O(int id) { return *sprite::ObjGet(e(), id); }

  std::vector<int> ticks;
};

}  // namespace tavo::test
