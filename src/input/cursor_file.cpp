/*
 * Turns the bytes of a cursor or icon file, still or animated, into top-down 0xAARRGGBB pictures
 * plus a list of steps. ParseCursorFile sends a file without a RIFF header to ParseIconFile and
 * wraps the result as one frame; otherwise it collects the chunks of the animation and runs
 * ParseIconFile on each frame. That function picks one picture, has ReadDib check its header and
 * sizes, and DecodeDib then converts the pixels relying on those checks. A failure returns false
 * and, if the caller gave why, a reason; the output may then be partly filled.
 */
#include "input/cursor_file.h"

#include <cstring>

namespace tavo::input {

namespace {

using platform::CursorImage;

// Both readers take little-endian values byte by byte, so p needs no alignment; the caller must
// have checked that the bytes are there.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
bool Tag(const uint8_t* p, const char* t) { return std::memcmp(p, t, 4) == 0; }

bool Fail(const char** why, const char* reason) {
  if (why) *why = reason;
  return false;
}

constexpr size_t kDirSize = 6, kEntrySize = 16, kInfoSize = 40;
const uint8_t kPngMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// What an image's bitmap header says, once every field is known to be usable.
struct DibLayout {
  uint32_t width, height;  // height of the picture (the header counts colour and mask rows)
  uint32_t bpp, paletteCount;
  size_t palette, colour, mask;  // offsets of the parts
  size_t colourStride, maskStride;
};

// DecodeDib reads the rows without bounds checks of its own, so its layout must come from a
// successful call here on the same data.
bool ReadDib(const uint8_t* d, size_t n, DibLayout& l, const char** why) {
  if (n < kInfoSize) return Fail(why, "cursor picture shorter than its header");
  const uint32_t hdr = U32(d);
  const int32_t w = static_cast<int32_t>(U32(d + 4)), h2 = static_cast<int32_t>(U32(d + 8));
  const uint16_t planes = U16(d + 12), bpp = U16(d + 14);
  const uint32_t compression = U32(d + 16), used = U32(d + 32);
  if (hdr < kInfoSize || hdr > n) return Fail(why, "bad cursor picture header size");
  if (w < 1 || w > kCursorMaxSide) return Fail(why, "bad cursor picture width");
  // The height counts the colour rows and the mask rows, bottom row first.
  if (h2 < 2 || h2 > 2 * kCursorMaxSide || h2 % 2) return Fail(why, "bad cursor picture height");
  if (planes != 1) return Fail(why, "bad cursor picture plane count");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return Fail(why, "unsupported cursor colour depth");
  if (compression != 0) return Fail(why, "compressed cursor pictures are not supported");
  l.width = static_cast<uint32_t>(w);
  l.height = static_cast<uint32_t>(h2 / 2);
  l.bpp = bpp;
  if (bpp <= 8) {
    const uint32_t full = 1u << bpp;
    if (used > full) return Fail(why, "cursor palette larger than its colour depth");
    l.paletteCount = used ? used : full;
  } else {
    if (used > 256) return Fail(why, "bad cursor palette size");
    l.paletteCount = used;  // an optional palette, not used for the colours
  }
  l.palette = hdr;
  // Rows are padded to 32 bits: 10 pixels of 24 bits are 240 bits, so (240 + 31) / 32 * 4 = 32
  // bytes.
  l.colourStride = (static_cast<size_t>(l.width) * bpp + 31) / 32 * 4;
  l.maskStride = (static_cast<size_t>(l.width) + 31) / 32 * 4;
  l.colour = l.palette + static_cast<size_t>(l.paletteCount) * 4;
  l.mask = l.colour + l.colourStride * l.height;
  // The mask comes last, so this one test covers the palette and the colours too. With a 40-byte
  // header and a full palette, a 32 by 32 picture of 4 bits has its colours at 40 + 64 = 104, its
  // mask at 104 + 512 = 616 and its end at 616 + 128 = 744.
  if (l.mask + l.maskStride * l.height > n) return Fail(why, "cursor picture data cut short");
  return true;
}

bool DecodeDib(const uint8_t* d, const DibLayout& l, CursorImage& out, const char** why) {
  out.width = static_cast<int>(l.width);
  out.height = static_cast<int>(l.height);
  out.pixels.assign(static_cast<size_t>(l.width) * l.height, 0);
  // A 32-bit picture with any alpha is drawn by its alpha; otherwise the mask
  // says which pixels are the picture's.
  bool alpha = false;
  if (l.bpp == 32) {
    for (uint32_t y = 0; y < l.height && !alpha; ++y)
      for (uint32_t x = 0; x < l.width && !alpha; ++x) alpha = d[l.colour + y * l.colourStride + x * 4 + 3] != 0;
  }
  for (uint32_t y = 0; y < l.height; ++y) {
    const uint8_t* row = d + l.colour + y * l.colourStride;
    const uint8_t* mrow = d + l.mask + y * l.maskStride;
    // The file stores the bottom row first, so its row 0 goes to the last row of the output.
    uint32_t* dst = out.pixels.data() + static_cast<size_t>(l.height - 1 - y) * l.width;
    for (uint32_t x = 0; x < l.width; ++x) {
      uint32_t rgb;  // 0x00RRGGBB
      uint32_t a = 0;
      if (l.bpp <= 8) {
        const uint32_t bit = x * l.bpp;
        // The leftmost pixel sits in the highest bits: at 4 bits per pixel, x = 1 gives bit 4 and
        // a shift of 0, the low half of the byte.
        const uint32_t index = (row[bit / 8] >> (8 - l.bpp - bit % 8)) & ((1u << l.bpp) - 1);
        if (index >= l.paletteCount) return Fail(why, "cursor pixel outside its palette");
        // Palette entries are stored as blue, green, red and a spare byte; read little-endian,
        // that is already 0x00RRGGBB once the spare byte is masked off.
        rgb = U32(d + l.palette + index * 4) & 0xFFFFFF;
      } else if (l.bpp == 24) {
        const uint8_t* p = row + x * 3;
        rgb = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
      } else {
        const uint8_t* p = row + x * 4;
        rgb = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
        a = p[3];
      }
      if (alpha) {
        dst[x] = a << 24 | rgb;
        continue;
      }
      // A clear mask bit draws the pixel opaque. A set bit with black leaves the screen as it is,
      // so the transparent 0 from the initial fill stays.
      const bool maskSet = (mrow[x / 8] >> (7 - x % 8)) & 1;
      if (!maskSet) {
        dst[x] = 0xFF000000u | rgb;
      } else if (rgb != 0) {
        // A pixel that inverts the screen: the host's colour cursors cannot,
        // so it is shown black, as hosts do for monochrome cursors.
        dst[x] = 0xFF000000u;
      }
    }
  }
  return true;
}

}  // namespace

bool ParseIconFile(const uint8_t* data, size_t size, CursorImage& out, const char** why) {
  if (!data || size < kDirSize) return Fail(why, "cursor file too short");
  const uint16_t reserved = U16(data), type = U16(data + 2), count = U16(data + 4);
  if (reserved != 0 || (type != 1 && type != 2)) return Fail(why, "not a cursor or icon file");
  if (count == 0) return Fail(why, "cursor file without pictures");
  if (kDirSize + static_cast<size_t>(count) * kEntrySize > size) return Fail(why, "cursor directory cut short");

  int best = -1;
  uint32_t bestDist = 0, bestBpp = 0;
  for (int i = 0; i < count; ++i) {
    const uint8_t* en = data + kDirSize + static_cast<size_t>(i) * kEntrySize;
    const uint32_t bytes = U32(en + 8), offset = U32(en + 12);
    // Comparing with size - offset, after offset is known to fit, avoids a sum that could wrap
    // around in 32 bits.
    if (offset < kDirSize || offset > size || bytes > size - offset) return Fail(why, "cursor picture outside the file");
    // Pictures stored as PNG are left to hosts that read them; the others of
    // the file may still serve.
    if (bytes >= sizeof kPngMagic && std::memcmp(data + offset, kPngMagic, sizeof kPngMagic) == 0) continue;
    DibLayout l;
    // One malformed picture rejects the whole file, even if another would have been chosen.
    if (!ReadDib(data + offset, bytes, l, why)) return false;
    // This is the distance from 32 by 32: 16 by 16 and 48 by 48 both give 32. Equal distances go
    // to the greater colour depth, and a full tie to the earlier picture.
    const uint32_t dist = (l.width > 32 ? l.width - 32 : 32 - l.width) + (l.height > 32 ? l.height - 32 : 32 - l.height);
    if (best < 0 || dist < bestDist || (dist == bestDist && l.bpp > bestBpp)) {
      best = i;
      bestDist = dist;
      bestBpp = l.bpp;
    }
  }
  // Reached only when each picture was skipped as PNG, since there is at least one and other
  // problems have returned already.
  if (best < 0) return Fail(why, "PNG cursor pictures are not supported");
  const uint8_t* en = data + kDirSize + static_cast<size_t>(best) * kEntrySize;
  const uint32_t bytes = U32(en + 8), offset = U32(en + 12);
  DibLayout l;
  if (!ReadDib(data + offset, bytes, l, why) || !DecodeDib(data + offset, l, out, why)) return false;
  // In a cursor file these two entry fields hold the hot spot; an icon uses them for other data,
  // so its centre is taken instead.
  if (type == 2) {
    // A hot spot outside the picture is put on its nearest edge.
    const uint32_t hx = U16(en + 4), hy = U16(en + 6);
    out.hotX = static_cast<int>(hx < l.width ? hx : l.width - 1);
    out.hotY = static_cast<int>(hy < l.height ? hy : l.height - 1);
  } else {
    out.hotX = static_cast<int>(l.width / 2);
    out.hotY = static_cast<int>(l.height / 2);
  }
  return true;
}

namespace {

constexpr uint32_t kAnihSize = 36;
constexpr uint32_t kAnihIconFrames = 0x1;  // frames are ICO/CUR files (not raw bitmaps)

// A view into the caller's file data, valid only as long as that is. A null data pointer marks a
// chunk that did not occur; one that occurred but is empty has a non-null pointer.
struct Chunk {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

// Walks the chunks of [p, end): calls visit(tag, chunk) for each; false when
// a chunk runs past the end or visit fails.
template <typename Visit>
bool WalkChunks(const uint8_t* p, const uint8_t* end, const char** why, Visit visit) {
  while (end - p >= 8) {
    const uint8_t* tag = p;
    const uint32_t n = U32(p + 4);
    p += 8;
    if (n > static_cast<size_t>(end - p)) return Fail(why, "animated cursor chunk cut short");
    if (!visit(tag, Chunk{p, n})) return false;
    p += n;
    // A chunk of 5 bytes takes 6, but the pad byte may be absent at the very end.
    if ((n & 1) && p < end) ++p;  // chunks are padded to an even size
  }
  return true;
}

}  // namespace

bool ParseCursorFile(const uint8_t* data, size_t size, CursorAnimation& out, const char** why) {
  out = {};
  if (!data) return Fail(why, "cursor file too short");
  if (size < 12 || !Tag(data, "RIFF")) {
    CursorImage img;
    if (!ParseIconFile(data, size, img, why)) return false;
    out.Frames.push_back(std::move(img));
    out.Seq.push_back(0);
    out.Rate.push_back(1);
    return true;
  }
  if (!Tag(data + 8, "ACON")) return Fail(why, "RIFF file that is no animated cursor");
  const uint32_t riff = U32(data + 4);
  if (riff < 4) return Fail(why, "bad animated cursor size");
  // A file longer than its RIFF size keeps the rest to itself; a shorter one is cut.
  if (riff > size - 8) return Fail(why, "animated cursor cut short");
  const uint8_t* end = data + 8 + riff;

  Chunk anih, rate, seq;
  bool haveAnih = false, haveFrames = false;
  std::vector<Chunk> icons;
  // The walk only collects chunks and leaves the checks between them for later, so header, rates,
  // sequence and frames may come in any order. A repeated rate or sequence chunk replaces the
  // earlier one, while a second header or frame list is an error. Unknown chunks are skipped.
  const bool walked = WalkChunks(data + 12, end, why, [&](const uint8_t* tag, Chunk c) {
    if (Tag(tag, "anih")) {
      if (haveAnih) return Fail(why, "animated cursor with two headers");
      anih = c;
      haveAnih = true;
    } else if (Tag(tag, "rate")) {
      rate = c;
    } else if (Tag(tag, "seq ")) {
      seq = c;
    } else if (Tag(tag, "LIST") && c.size >= 4 && Tag(c.data, "fram")) {
      if (haveFrames) return Fail(why, "animated cursor with two frame lists");
      haveFrames = true;
      return WalkChunks(c.data + 4, c.data + c.size, why, [&](const uint8_t* t, Chunk f) {
        if (!Tag(t, "icon")) return true;
        if (icons.size() >= static_cast<size_t>(kCursorMaxFrames)) return Fail(why, "animated cursor with too many frames");
        icons.push_back(f);
        return true;
      });
    }
    return true;
  });
  if (!walked) return false;
  if (!haveAnih || anih.size < kAnihSize) return Fail(why, "animated cursor without a usable header");
  const uint32_t hdr = U32(anih.data), frames = U32(anih.data + 4), steps = U32(anih.data + 8);
  const uint32_t dispRate = U32(anih.data + 28), flags = U32(anih.data + 32);
  if (hdr != kAnihSize) return Fail(why, "bad animated cursor header size");
  if (frames < 1 || frames > static_cast<uint32_t>(kCursorMaxFrames)) return Fail(why, "bad animated cursor frame count");
  if (steps < 1 || steps > static_cast<uint32_t>(kCursorMaxSteps)) return Fail(why, "bad animated cursor step count");
  if (!(flags & kAnihIconFrames)) return Fail(why, "animated cursor of raw bitmaps is not supported");
  // Frames beyond the header's count are tolerated and not decoded.
  if (icons.size() < frames) return Fail(why, "animated cursor with fewer frames than its header");
  if (rate.data && rate.size < steps * 4) return Fail(why, "animated cursor rates cut short");
  if (seq.data && seq.size < steps * 4) return Fail(why, "animated cursor sequence cut short");
  // Without a sequence, step i shows frame i, so there must be a frame for each step.
  if (!seq.data && steps > frames) return Fail(why, "animated cursor with more steps than frames");

  for (uint32_t i = 0; i < frames; ++i) {
    CursorImage img;
    if (!ParseIconFile(icons[i].data, icons[i].size, img, why)) return false;
    out.Frames.push_back(std::move(img));
  }
  for (uint32_t i = 0; i < steps; ++i) {
    const uint32_t f = seq.data ? U32(seq.data + i * 4) : i;
    if (f >= frames) return Fail(why, "animated cursor sequence names a missing frame");
    // A rate chunk overrides the header's common rate step by step. FrameNow counts these in
    // sixtieths of a second, so a rate of 6 lasts 100 ms.
    const uint32_t r = rate.data ? U32(rate.data + i * 4) : dispRate;
    out.Seq.push_back(static_cast<uint16_t>(f));
    out.Rate.push_back(r ? r : 1);  // a step of no time would never end
  }
  return true;
}

}  // namespace tavo::input
