// One engine serves every input of a fuzz target. A fresh engine is 28 MB of
// tables, and building one per input costs a hundred times the input's own
// work; the targets renew instead only the subsystems an input can change, in
// place, so every input still starts from the state of a fresh engine there.
#pragma once

#include <cstring>
#include <memory>
#include <type_traits>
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

// The part as a fresh engine has it but for the members from `first` to
// `last`, which keep their bytes: for tables of many megabytes whose stale
// contents the caller knows to be out of reach. Parts that hold more than
// plain data are renewed whole.
template <class Part, class First, class Last>
void RenewBut(Part& part, const First& first, const Last& last) {
  if constexpr (!std::is_trivially_copyable_v<Part>) {
    Renew(part);
  } else {
    static const std::unique_ptr<Part> fresh = std::make_unique<Part>();
    char* to = reinterpret_cast<char*>(&part);
    const char* from = reinterpret_cast<const char*>(fresh.get());
    const size_t begin = static_cast<size_t>(reinterpret_cast<const char*>(&first) - to);
    const size_t end = static_cast<size_t>(reinterpret_cast<const char*>(&last) + sizeof last - to);
    std::memcpy(to, from, begin);
    std::memcpy(to + end, from + end, sizeof(Part) - end);
  }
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
