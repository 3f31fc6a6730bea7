// Reads any bytes as a WAVE file, the way the sound layer does, and touches
// the PCM data the reader points at.
#include <cstddef>
#include <cstdint>

#include "sound/wave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tavo::sound::WaveInfo w;
  if (!tavo::sound::ParseWave(data, size, w)) return 0;
  volatile uint8_t sum = 0;
  for (uint32_t i = 0; i < w.DataBytes; ++i) sum = static_cast<uint8_t>(sum + data[w.DataOffset + i]);
  return 0;
}
