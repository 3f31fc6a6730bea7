// tavo_movie OUT.mpg W H FRAMES FPS
// Writes the demo's movie: FRAMES flat grey frames growing lighter (MPEG-1,
// with a 440 Hz tone as MP2 sound) in an MPEG program stream.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/movie_writer.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: tavo_movie OUT.mpg W H FRAMES FPS\n");
    return 2;
  }
  tavo::test::MovieSpec spec;
  spec.Width = std::atoi(argv[2]);
  spec.Height = std::atoi(argv[3]);
  spec.Frames = std::atoi(argv[4]);
  spec.Fps = std::atoi(argv[5]);
  if (spec.Width < 16 || spec.Width > 800 || spec.Height < 16 || spec.Height > 600 || spec.Width % 2 ||
      spec.Height % 2 || spec.Frames < 1 || spec.Frames > 1000 || spec.Fps < 1 || spec.Fps > 60) {
    std::fprintf(stderr, "tavo_movie: an even size of 16x16 to 800x600, 1-1000 frames at 1-60 fps\n");
    return 2;
  }
  std::string error;
  if (!tavo::test::WriteTestMovie(argv[1], spec, error)) {
    std::fprintf(stderr, "tavo_movie: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
