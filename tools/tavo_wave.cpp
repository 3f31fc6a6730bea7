// tavo_wave OUT.WAV HZ MS
// Writes a demo sound effect: a sine tone of HZ hertz lasting MS
// milliseconds that fades out, as a 22.05 kHz 16-bit mono WAVE file.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "support/wave_writer.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: tavo_wave OUT.WAV HZ MS\n");
    return 2;
  }
  const double hz = std::atof(argv[2]);
  const long ms = std::atol(argv[3]);
  if (hz <= 0 || ms <= 0 || ms > 60000) {
    std::fprintf(stderr, "tavo_wave: HZ and MS (1-60000) must be positive\n");
    return 2;
  }
  constexpr uint32_t kRate = 22050;
  const size_t frames = static_cast<size_t>(kRate) * static_cast<size_t>(ms) / 1000;
  std::vector<int16_t> samples(frames);
  for (size_t i = 0; i < frames; ++i) {
    const double fade = 1.0 - static_cast<double>(i) / static_cast<double>(frames);
    samples[i] = static_cast<int16_t>(std::lround(12000.0 * fade * std::sin(2 * M_PI * hz * i / kRate)));
  }
  const std::vector<uint8_t> file = tavo::support::WaveFile(1, kRate, 16, tavo::support::Pcm16(samples));
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  if (!out) {
    std::fprintf(stderr, "tavo_wave: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
