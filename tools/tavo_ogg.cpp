// tavo_ogg OUT.ogg SECONDS
// Writes the demo's background music: a slow two-voice tune at 44.1 kHz
// stereo, SECONDS long, as an Ogg Vorbis file.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "support/ogg_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tavo_ogg OUT.ogg SECONDS\n");
    return 2;
  }
  const long seconds = std::atol(argv[2]);
  // Text that is not a number reads as 0 and is refused here too. The upper limit keeps the sample
  // buffer at 2,646,000 stereo frames or fewer.
  if (seconds <= 0 || seconds > 60) {
    std::fprintf(stderr, "tavo_ogg: SECONDS must be 1-60\n");
    return 2;
  }
  constexpr long kRate = 44100;
  // Half-second notes of a pentatonic tune over a held fifth.
  static const double kNotes[] = {440.0, 523.25, 587.33, 659.25, 783.99, 659.25, 587.33, 523.25};
  const size_t frames = static_cast<size_t>(kRate * seconds);
  std::vector<int16_t> samples(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // A note lasts 22050 frames and the eight notes repeat every 4 seconds: frame 88200 falls in
    // note 4, frame 176400 is back at note 0.
    const size_t note = (i / (kRate / 2)) % (sizeof kNotes / sizeof kNotes[0]);
    const double inNote = static_cast<double>(i % (kRate / 2)) / (kRate / 2);
    // Each note starts at full volume and fades to 0.3 of it by its end.
    const double melody = std::sin(2 * M_PI * kNotes[note] * t) * (1.0 - 0.7 * inNote);
    const double bass = 0.5 * std::sin(2 * M_PI * 110.0 * t) + 0.3 * std::sin(2 * M_PI * 164.81 * t);
    // Melody and bass together stay within 1.8, so the peak is at most 10800 and fits 16 bits. The
    // right channel carries a quieter melody, which sets the voices apart in stereo.
    samples[2 * i] = static_cast<int16_t>(std::lround(6000.0 * (melody + bass)));
    samples[2 * i + 1] = static_cast<int16_t>(std::lround(6000.0 * (0.6 * melody + bass)));
  }
  const std::vector<uint8_t> file = tavo::support::OggFile(2, kRate, samples);
  if (file.empty()) {
    std::fprintf(stderr, "tavo_ogg: the encoder refused the format\n");
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  if (!out) {
    std::fprintf(stderr, "tavo_ogg: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
