// Plays any bytes as a movie file through the decoder, the way the movie
// player does: opening fails cleanly or every call stays inside its buffers.
// The input is one movie file, named as a game's movies are and rewritten in
// place for each input, as the player finds it; the picture is asked for at
// each 40 ms tick and the sound read as far ahead of it as the player keeps it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/scratch_dir.h"
#include "platform/movie_decoder.h"

namespace {

constexpr int64_t kTickMs = 40, kPlayMs = 2000, kSeekAtMs = 400;
constexpr int64_t kAudioLeadMs = 300, kAudioRate = 44100;  // the player's
constexpr int kAudioChunk = 2048;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace platform = tavo::platform;
  static const tavo::fuzz::ScratchDir dir;
  static tavo::fuzz::InPlaceFile file(dir.path() + "/MOVIE.MPG");
  file.Write(data, size);
  std::string error;
  platform::MovieDecoder* d = platform::MovieDecoderOpen(file.path(), error);
  if (!d) {
    if (error.empty()) std::abort();
    return 0;
  }
  std::vector<uint8_t> px(32 * 24 * 4);
  std::vector<int16_t> pcm(2 * kAudioChunk);
  int64_t fed = 0;
  for (int64_t ms = 0; ms < kPlayMs && !platform::MovieDecoderFinished(d, ms); ms += kTickMs) {
    if (platform::MovieDecoderVideoAt(d, ms, 32, 24, px.data()) < 0) break;
    for (const int64_t due = (ms + kAudioLeadMs) * kAudioRate / 1000; fed < due;) {
      const int n = static_cast<int>(std::min<int64_t>(due - fed, kAudioChunk));
      const int got = platform::MovieDecoderReadAudio(d, pcm.data(), n);
      if (got < 0 || got > n) std::abort();
      if (got == 0) break;
      fed += got;
    }
    if (ms == kSeekAtMs) {
      platform::MovieDecoderSeek(d, 0);
      fed = 0;
    }
  }
  platform::MovieDecoderClose(d);
  return 0;
}
