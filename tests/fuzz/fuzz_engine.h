// One engine serves every input of a fuzz target. A fresh engine is 28 MB of
// tables, and building one per input costs a hundred times the input's own
// work; the targets renew instead only the subsystems an input can change, in
// place, so every input still starts from the state of a fresh engine there.
#pragma once

#include <memory>
#include <string>

#include "engine.h"
#include "platform/system.h"

namespace tavo::fuzz {

// The part as a fresh engine has it.
template <class Part>
void Renew(Part& part) {
  std::destroy_at(&part);
  std::construct_at(&part);
}

// Every subsystem.
inline void RenewAll(Engine& e) {
  Renew(e.core);
  Renew(e.script);
  Renew(e.files);
  Renew(e.display);
  Renew(e.sprite);
  Renew(e.text);
  Renew(e.input);
  Renew(e.ui);
  Renew(e.ime);
  Renew(e.sound);
  Renew(e.movie);
  Renew(e.saves);
  Renew(e.calendar);
}

// The target's engine on a headless system, made once.
inline Engine& TheEngine() {
  static std::unique_ptr<platform::System> sys = [] {
    std::string error;
    return platform::CreateHeadlessSystem({}, error);
  }();
  static std::unique_ptr<Engine> engine = MakeEngine(*sys);
  return *engine;
}

}  // namespace tavo::fuzz
