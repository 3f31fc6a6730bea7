// Writes small test movies with FFmpeg's own encoders: MPEG-1 video (and MP2
// sound) in an MPEG program stream. Frame i is one flat grey whose level is
// LevelOf(i, frames), so a test can tell which frame is on screen.
#pragma once

#include <string>

namespace tavo::test {

struct MovieSpec {
  int Width = 64, Height = 48;
  int Fps = 25;
  int Frames = 25;
  bool Audio = true;  // a 440 Hz tone, 44.1 kHz stereo
};

// The luma level of frame i (16-235 range, rising through the movie).
inline int LevelOf(int i, int frames) { return 16 + (frames > 1 ? i * 200 / (frames - 1) : 0); }

// False (with a reason) when the encoders or the file fail.
bool WriteTestMovie(const std::string& path, const MovieSpec& spec, std::string& error);

}  // namespace tavo::test
