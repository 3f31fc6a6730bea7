// Builds cursor files in memory: ICO/CUR files of 1-, 24- or 32-bit pictures
// and RIFF "ACON" animated cursors made of them. Used by the tests and by the
// demo's cursor tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavo::support {

// A picture: pixels 0xAARRGGBB, top row first. Alpha 0 is left out by the
// mask; at 1 bit a pixel is white when any colour bit is set, else black.
struct CursorPicture {
  int width = 0, height = 0, hotX = 0, hotY = 0;
  int bpp = 32;  // 1, 24 or 32
  std::vector<uint32_t> argb;
};

// An ICO (type 1) or CUR (type 2) file holding the pictures.
std::vector<uint8_t> MakeIconFile(const std::vector<CursorPicture>& pictures, uint16_t type = 2);

struct AniSpec {
  std::vector<std::vector<uint8_t>> frames;  // ICO/CUR files
  std::vector<uint32_t> rates;               // empty: no "rate" chunk
  std::vector<uint32_t> seq;                 // empty: no "seq " chunk
  uint32_t steps = 0;                        // 0: seq, rates or frames, whichever is given first
  uint32_t dispRate = 10;
  uint32_t flags = 0x1;                      // bit 0: frames are ICO/CUR files; bit 1: has a sequence
  bool withInfo = true;                      // a LIST "INFO" chunk of odd size before the frames
};
std::vector<uint8_t> MakeAniFile(const AniSpec& spec);

}  // namespace tavo::support
