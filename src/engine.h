// The engine instance: every subsystem's fixed tables in one place, so that a
// test can create a fresh engine and look at any of them. The low layers'
// tables (the host, files, display) sit in the base structs it derives from,
// which those layers take in place of the whole engine.
#pragma once

#include <memory>

#include "calendar/state.h"
#include "core/command_table.h"
#include "core/state.h"
#include "display/layer.h"
#include "ime/state.h"
#include "input/state.h"
#include "kernels/dispatch.h"
#include "movie/state.h"
#include "saves/state.h"
#include "script/state.h"
#include "sound/state.h"
#include "sprite/state.h"
#include "text/state.h"
#include "ui/state.h"

namespace tavo {

struct Engine : display::Layer {
  explicit Engine(platform::System& s) : display::Layer(s) { Connect(); }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  core::State core;
  script::State script;
  sprite::State sprite;
  text::State text;
  input::State input;
  ui::State ui;
  ime::State ime;
  sound::State sound;
  movie::State movie;
  saves::State saves;
  calendar::State calendar;

  // The links between the parts that a fresh engine has: the parts' own
  // defaults leave them unset. Made again by whoever renews a part in place.
  void Connect() {
    files.ErrorCaption = core.AppInfoText[0];
    script.Commands = core::CommandTable();
    kernels::BltUseStartArray(*this);
    display.Kernel.FxSlots = sprite.FxSlotTable;
    display.Kernel.RandomState = &script.RandomState;
  }
};

// The tables are large: engines live on the heap.
inline std::unique_ptr<Engine> MakeEngine(platform::System& sys) { return std::make_unique<Engine>(sys); }

}  // namespace tavo
