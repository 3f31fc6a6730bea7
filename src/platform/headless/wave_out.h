// A WAVE file of 16-bit stereo frames written as they come: the header is
// written first with the sizes of an empty file and mended when it closes, so
// that a run cut short still leaves a file that reads up to its last header.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tavo::platform {

class WaveOut {
 public:
  WaveOut() = default;
  WaveOut(const WaveOut&) = delete;
  WaveOut& operator=(const WaveOut&) = delete;
  ~WaveOut() { Close(); }

  // Creates (or empties) the file; false with the reason in `error`.
  bool Open(const std::string& path, uint32_t rate, std::string& error);
  // Appends interleaved stereo frames.
  void Write(const int16_t* frames, uint64_t count);
  // Appends silence until the file holds `frames` frames.
  void PadTo(uint64_t frames);
  uint64_t Frames() const { return frames_; }
  // Writes the final sizes and closes the file.
  void Close();

 private:
  void PatchSizes();
  std::FILE* f_ = nullptr;
  uint64_t frames_ = 0;
};

}  // namespace tavo::platform
