// Reads any bytes as a BMP file the way the picture loaders do, and converts
// what the reader accepts into 24- and 32-bit pixels, plain and keyed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/bmp.h"
#include "display/convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavo::display;
  BmpPicture bmp;
  if (!BmpParse(data, size, bmp) || !bmp.TopRow) return 0;
  for (int bytes : {2, 3, 4}) {
    const ptrdiff_t pitch = static_cast<ptrdiff_t>(bmp.Width) * bytes;
    std::vector<uint8_t> out(static_cast<size_t>(pitch) * static_cast<size_t>(bmp.Height));
    ConvertPixels(bmp.BytesPerPixel, bmp.TopRow, bmp.Width, bmp.Height, bmp.Pitch, bytes, out.data(), pitch,
                  0xFFFFFFFFu, bmp.Palette);
    ConvertPixels(bmp.BytesPerPixel, bmp.TopRow, bmp.Width, bmp.Height, bmp.Pitch, bytes, out.data(), pitch, 0,
                  bmp.Palette);
  }
  return 0;
}
