// Mouse cursor files: still cursors and icons (the ICO/CUR layout) and
// animated cursors (RIFF "ACON" with its frames, rates and sequence), read
// into colour pictures the host can show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "input/state.h"
#include "platform/system.h"

namespace tavo::input {

struct CursorAnimation {
  std::vector<platform::CursorImage> Frames;
  // One entry per step: the frame shown and for how long, in 1/60 s.
  std::vector<uint16_t> Seq;
  std::vector<uint32_t> Rate;
};

// Reads one picture of an ICO/CUR file: the entry nearest 32 x 32 pixels
// (the most colours among equals). Cursors carry their hot spot, icons get
// theirs at the centre. False and a reason on any fault.
bool ParseIconFile(const uint8_t* data, size_t size, platform::CursorImage& out, const char** why);
// Reads a cursor file of either kind by its contents; a still cursor is an
// animation of one step. False and a reason on any fault.
bool ParseCursorFile(const uint8_t* data, size_t size, CursorAnimation& out, const char** why);

}  // namespace tavo::input
