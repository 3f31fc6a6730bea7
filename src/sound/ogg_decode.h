// Ogg Vorbis sounds decoded whole into a channel of the sound layer, through
// the platform's Vorbis decoder reading from the file image in memory.
#pragma once

#include <cstdint>

namespace tavo {
struct Engine;
}

namespace tavo::sound {

// Decodes an Ogg Vorbis image of `size` bytes into a 16-bit stream buffer of
// channel ch: 1, or 0 when it is no Vorbis stream, has more than two channels
// or the buffer cannot be made. Rates other than 11025, 16000, 22050 and
// 44100 Hz are converted to 44.1 kHz. The channel is left without a playing
// sound either way.
int OggDecodeImage(Engine& e, int ch, const uint8_t* data, uint32_t size);
// The same for a file read through the file layer.
int OggDecodeFile(Engine& e, int ch, const char* name);

}  // namespace tavo::sound
