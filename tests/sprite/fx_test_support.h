// An engine on a recording headless system whose program directory is a fresh
// folder, running effect-table commands as script lines.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine.h"
#include "script/executor.h"
#include "script/loader.h"
#include "script/registers.h"
#include "sprite/effect_tables.h"
#include "sprite/objects.h"
#include "support/recording_system.h"
#include "support/run_engine.h"

namespace tavo::test {

// The helpers after Run copy table contents out of the engine, so a result stays comparable after
// later commands change the slot. When the lookup fails they answer an empty vector, or a sentinel
// pair for a grid node.
class FxTest : public ::testing::Test {
 protected:
  FxTest() : engine_(MakeEngine(sys_)) {
    e().core.DriverActive = 1;
    e().files.ExeDir = game_.path();
  }
  Engine& e() { return *engine_; }

  // Runs the lines (CRLF added to each) as the main context's script.
  void Run(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    texts_.push_back(text);
    script::SlotSetText(e(), 0, "fx.gks", texts_.back().data(), texts_.back().size());
    // The current context is held as both a pointer and an index, so both are set, with the script
    // slot, before CmdExec runs.
    sprite::Obj* main = sprite::ObjAlloc(e(), sprite::kMainContextId);
    main->ScriptSlotNo = 0;
    e().script.CurScriptSlot = 0;
    e().script.CurContext = main;
    e().script.CurContextIndex = sprite::kMainContextId;
    uint32_t status = 0;
    script::CmdExec(e(), 0, status);
  }
  void Run(const char* line) { Run(std::vector<std::string>{line}); }

  int32_t Reg(int n) { return script::RegGet(e(), n); }
  const sprite::FxSlot& Slot(int n) { return e().sprite.FxSlotTable[n]; }

  std::vector<uint32_t> Palette(int slot) {
    sprite::PalView v;
    if (!sprite::FxPalette(e(), slot, v)) return {};
    return std::vector<uint32_t>(v.Entries, v.Entries + v.Count);
  }
  std::vector<int32_t> Lines(int slot) {
    sprite::LTblView v;
    if (!sprite::FxLineTable(e(), slot, v)) return {};
    // Eight values make one row, so 3 rows give 24 values.
    return std::vector<int32_t>(v.Values, v.Values + size_t{8} * v.Rows);
  }
  std::vector<int16_t> Raster(int slot) {
    sprite::RstExView v;
    if (!sprite::FxRaster(e(), slot, v)) return {};
    // Three values belong to each line: line n starts at 3 * n.
    return std::vector<int16_t>(v.Values, v.Values + size_t{3} * v.Lines);
  }
  // Node (x, y) of a grid as {dx, dy}.
  std::pair<int, int> Node(int slot, int x, int y) {
    sprite::PDiv16View g;
    // -99999 does not fit in an int16_t, so no real node can be mistaken for it.
    if (!sprite::FxGrid(e(), slot, g)) return {-99999, -99999};
    // Nodes lie row by row as pairs: (2, 1) in a grid of width 5 is node 7, at offset 14.
    const int16_t* n = g.Nodes + 2 * (size_t(y) * g.Width + x);
    return {n[0], n[1]};
  }

  // Must stay declared before engine_, which is built from it and is destroyed first.
  RecordingSystem sys_;
  std::unique_ptr<Engine> engine_;
  TempDir game_;
  std::vector<std::string> texts_;
};

}  // namespace tavo::test
