// One engine serves every input of a fuzz target. A fresh engine is 28 MB of
// tables, and building one per input costs a hundred times the input's own
// work; the targets renew instead only the subsystems an input can change, in
// place, so every input still starts from the state of a fresh engine there.
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <string>

#include "engine.h"
#include "platform/system.h"

// The renewal is the target's own bookkeeping: its branches, instrumented,
// would cost time and tell the fuzzer nothing.
#define TAVO_FUZZ_PLAIN __attribute__((no_sanitize("coverage")))

namespace tavo::fuzz {

// The part as a fresh engine has it.
template <class Part>
TAVO_FUZZ_PLAIN void Renew(Part& part) {
  std::destroy_at(&part);
  std::construct_at(&part);
}

// Frees what each owning pointer of a table holds, looking at the pointers'
// bytes: the pointers' own functions, built in a fuzz target with coverage,
// cost more than the rest of the loop, for every entry of every input. A
// pointer with a deleter of no state is the bare address.
template <class T, size_t N>
TAVO_FUZZ_PLAIN void FreeOwned(std::unique_ptr<T> (&table)[N]) {
  static_assert(sizeof(std::unique_ptr<T>) == sizeof(T*), "an owning pointer is no bare address here");
  for (std::unique_ptr<T>& p : table) {
    T* raw;
    std::memcpy(&raw, static_cast<const void*>(&p), sizeof raw);
    if (raw) p.reset();
  }
}

// One member of a part as `from`, the member of a fresh part: plain data is
// copied; a member holding more (a vector, a string, an owning pointer) is
// made again, copied from the fresh one where it can be, so that its old
// blocks are freed now.
template <class Member>
TAVO_FUZZ_PLAIN void RenewMember(Member& to, const Member& from) {
  if constexpr (std::is_trivially_copyable_v<Member>) {
    std::memcpy(static_cast<void*>(&to), static_cast<const void*>(&from), sizeof to);
  } else if constexpr (std::is_array_v<Member>) {
    for (size_t i = 0; i < std::extent_v<Member>; ++i) RenewMember(to[i], from[i]);
  } else if constexpr (std::is_copy_constructible_v<Member>) {
    std::destroy_at(&to);
    std::construct_at(&to, from);
  } else {
    std::destroy_at(&to);
    std::construct_at(&to);
  }
}

// Bytes of a part that keep what they hold: one member, or the members from
// `first` to `last` side by side.
struct Kept {
  const void* At;
  size_t Size;
};
template <class Member>
Kept Keep(const Member& m) {
  return {&m, sizeof m};
}
template <class First, class Last>
Kept Keep(const First& first, const Last& last) {
  const char* at = reinterpret_cast<const char*>(&first);
  return {at, static_cast<size_t>(reinterpret_cast<const char*>(&last) + sizeof last - at)};
}

// The part as a fresh engine has it but for the `kept` bytes (in the order of
// the part's members; an entry with no bytes keeps nothing): for tables of many megabytes whose stale contents the
// caller knows to be out of reach. Parts that hold more than plain data are
// renewed whole.
template <class Part, size_t N>
TAVO_FUZZ_PLAIN void RenewBut(Part& part, const Kept (&kept)[N]) {
  if constexpr (!std::is_trivially_copyable_v<Part>) {
    Renew(part);
  } else {
    static const std::unique_ptr<Part> fresh = std::make_unique<Part>();
    char* to = reinterpret_cast<char*>(&part);
    const char* from = reinterpret_cast<const char*>(fresh.get());
    size_t done = 0;
    for (const Kept& k : kept) {
      if (!k.At) continue;  // nothing kept
      const size_t begin = static_cast<size_t>(static_cast<const char*>(k.At) - to);
      if (begin < done || begin + k.Size > sizeof(Part)) std::abort();  // out of order or not the part's
      std::memcpy(to + done, from + done, begin - done);
      done = begin + k.Size;
    }
    std::memcpy(to + done, from + done, sizeof(Part) - done);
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
  e.Connect();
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
