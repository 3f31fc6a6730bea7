// The RIFF WAVE reader of the sound layer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavo::sound {

struct WaveInfo {
  uint16_t Channels = 0;
  uint32_t Rate = 0;
  uint16_t BlockAlign = 0;
  uint32_t BytesPerSample = 0;  // BlockAlign / Channels
  uint32_t DataOffset = 0;      // of the PCM data in the file image
  uint32_t DataBytes = 0;
};

// Reads the format and finds the PCM data of a WAVE image of `size` bytes:
// "RIFF", "WAVE" at 8, then the chunks from 12 on up to "fmt " and from there
// up to "data". Every chunk, the format body and the data lie inside the
// image; the channel count is not 0 and the rate is 11025, 16000, 22050 or
// 44100 Hz. False otherwise, with `why` (optional) saying what was wrong.
bool ParseWave(const uint8_t* data, size_t size, WaveInfo& out, const char** why = nullptr);

}  // namespace tavo::sound
