// Plays any bytes as a movie file through the decoder, the way the movie
// player does: opening fails cleanly or every call stays inside its buffers.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/movie_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char path[] = "/tmp/tavo-fuzz-movie-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  if (written) {
    std::string error;
    tavo::platform::MovieDecoder* d = tavo::platform::MovieDecoderOpen(path, error);
    if (d) {
      std::vector<uint8_t> px(32 * 24 * 4);
      std::vector<int16_t> pcm(2 * 4096);
      for (int64_t ms = 0; ms < 2000 && !tavo::platform::MovieDecoderFinished(d, ms); ms += 40) {
        if (tavo::platform::MovieDecoderVideoAt(d, ms, 32, 24, px.data()) < 0) break;
        if (tavo::platform::MovieDecoderReadAudio(d, pcm.data(), 4096) > 4096) std::abort();
        if (ms == 400) tavo::platform::MovieDecoderSeek(d, 0);
      }
      tavo::platform::MovieDecoderClose(d);
    } else if (error.empty()) {
      std::abort();
    }
  }
  unlink(path);
  return 0;
}
