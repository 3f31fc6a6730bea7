// libvorbisfile's data source over a file image in memory.
#pragma once

#include <vorbis/vorbisfile.h>

#include <cstdint>

namespace tavo {
struct Engine;
}

namespace tavo::sound {

struct OggMemSource {
  const uint8_t* Data = nullptr;
  uint32_t Size = 0;
  uint32_t Pos = 0;
};

// The four callbacks over an OggMemSource (the datasource pointer).
ov_callbacks OggMemCallbacks();

// Decodes an open stream from its start into channel ch (see OggDecodeImage).
int OggDecodeToChannel(Engine& e, int ch, OggVorbis_File& vf);

}  // namespace tavo::sound
