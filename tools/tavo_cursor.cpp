// tavo_cursor OUT.ANI
// Writes the demo game's mouse cursor: an arrow whose fill pulses between two
// colours, as a two-frame animated cursor.
#include <cstdio>
#include <string>
#include <vector>

#include "support/cursor_writer.h"

namespace {

constexpr int kSide = 32;

// The arrow: a wedge with a stem, hot spot at its tip.
bool Inside(int x, int y) {
  if (y < 0 || x < 0 || y >= 22) return false;
  if (y < 16) return x <= y * 2 / 3;
  return x >= 4 && x <= 7 && x <= y - 9;  // the stem, leaning to the right
}

tavo::support::CursorPicture Arrow(uint32_t fill) {
  tavo::support::CursorPicture p{kSide, kSide, 0, 0, 32, std::vector<uint32_t>(kSide * kSide, 0)};
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      if (!Inside(x, y)) continue;
      const bool edge = !Inside(x - 1, y) || !Inside(x + 1, y) || !Inside(x, y - 1) || !Inside(x, y + 1);
      p.argb[static_cast<size_t>(y) * kSide + x] = edge ? 0xFF101018u : fill;
    }
  }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tavo_cursor OUT.ANI\n");
    return 2;
  }
  tavo::support::AniSpec spec;
  spec.frames = {tavo::support::MakeIconFile({Arrow(0xFFF8F4E8u)}), tavo::support::MakeIconFile({Arrow(0xFFF0C860u)})};
  spec.rates = {30, 30};  // half a second each
  const std::vector<uint8_t> bytes = tavo::support::MakeAniFile(spec);
  const std::string out = argv[1], tmp = out + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok || std::rename(tmp.c_str(), out.c_str()) != 0) {
    std::fprintf(stderr, "tavo_cursor: cannot write %s\n", out.c_str());
    std::remove(tmp.c_str());
    return 1;
  }
  return 0;
}
