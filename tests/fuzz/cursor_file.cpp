// Reads any bytes as a cursor file (ICO/CUR or animated RIFF), the way
// CursorLoad does, and checks what a successful read promises the host.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "input/cursor_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavo::input;
  CursorAnimation a;
  const char* why = nullptr;
  if (!ParseCursorFile(data, size, a, &why)) {
    if (!why) std::abort();
    return 0;
  }
  if (a.Frames.empty() || a.Seq.empty() || a.Seq.size() != a.Rate.size()) std::abort();
  if (a.Seq.size() > static_cast<size_t>(kCursorMaxSteps)) std::abort();
  for (const auto& f : a.Frames) {
    if (f.width < 1 || f.height < 1 || f.width > kCursorMaxSide || f.height > kCursorMaxSide) std::abort();
    if (f.pixels.size() != static_cast<size_t>(f.width) * f.height) std::abort();
    if (f.hotX < 0 || f.hotY < 0 || f.hotX >= f.width || f.hotY >= f.height) std::abort();
  }
  for (size_t i = 0; i < a.Seq.size(); ++i)
    if (a.Seq[i] >= a.Frames.size() || a.Rate[i] == 0) std::abort();
  return 0;
}
