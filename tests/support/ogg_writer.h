// Encodes small Ogg Vorbis files in memory for the sound tests.
#pragma once

#include <cstdint>
#include <vector>

namespace tavo::support {

// Interleaved 16-bit samples (frames x channels) as an Ogg Vorbis file; an
// empty vector when the encoder refuses the format.
std::vector<uint8_t> OggFile(int channels, long rate, const std::vector<int16_t>& samples);

}  // namespace tavo::support
