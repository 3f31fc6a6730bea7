// The engine instance: every subsystem's fixed tables in one place, so that a
// test can create a fresh engine and look at any of them.
#pragma once

#include <memory>

#include "calendar/state.h"
#include "core/state.h"
#include "display/state.h"
#include "files/state.h"
#include "ime/state.h"
#include "input/state.h"
#include "kernels/dispatch.h"
#include "movie/state.h"
#include "platform/system.h"
#include "saves/state.h"
#include "script/state.h"
#include "sound/state.h"
#include "sprite/state.h"
#include "text/state.h"
#include "ui/state.h"

namespace tavo {

struct Engine {
  explicit Engine(platform::System& s) : sys(s) {
    kernels::BltUseStartArray(*this);
    display.Kernel.FxSlots = sprite.FxSlotTable;
    display.Kernel.RandomState = &script.RandomState;
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  platform::System& sys;

  core::State core;
  script::State script;
  files::State files;
  display::State display;
  sprite::State sprite;
  text::State text;
  input::State input;
  ui::State ui;
  ime::State ime;
  sound::State sound;
  movie::State movie;
  saves::State saves;
  calendar::State calendar;
};

// The tables are large: engines live on the heap.
inline std::unique_ptr<Engine> MakeEngine(platform::System& sys) { return std::make_unique<Engine>(sys); }

}  // namespace tavo
