/*
 * Everything is appended little-endian to byte vectors, innermost part first, because the
 * enclosing headers need the finished sizes. For an icon file, each picture becomes a bitmap, then
 * the directory is written with sizes and offsets, then the bitmaps in the same order. An animated
 * cursor wraps complete icon files, passed in as frames, in nested chunks under one RIFF header.
 */
#include "support/cursor_writer.h"

namespace tavo::support {

namespace {

void Put16(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back(static_cast<uint8_t>(v));
  o.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& o, uint32_t v) {
  Put16(o, v & 0xFFFF);
  Put16(o, v >> 16);
}
void PutTag(std::vector<uint8_t>& o, const char* t) {
  for (int i = 0; i < 4; ++i) o.push_back(static_cast<uint8_t>(t[i]));
}

// The size field holds the unpadded length; the zero after odd data only keeps the next chunk on
// an even offset.
void PutChunk(std::vector<uint8_t>& o, const char* tag, const std::vector<uint8_t>& data) {
  PutTag(o, tag);
  Put32(o, static_cast<uint32_t>(data.size()));
  o.insert(o.end(), data.begin(), data.end());
  if (data.size() & 1) o.push_back(0);
}

// The bitmap of one picture: header, palette, colour rows and mask rows, bottom row first.
std::vector<uint8_t> Bitmap(const CursorPicture& p) {
  std::vector<uint8_t> o;
  // Rows are rounded up to whole 32-bit words: 31 pixels at 24 bits are 744 bits, so (744 + 31) /
  // 32 * 4 = 96 bytes.
  const size_t stride = (static_cast<size_t>(p.width) * p.bpp + 31) / 32 * 4;
  const size_t maskStride = (static_cast<size_t>(p.width) + 31) / 32 * 4;
  Put32(o, 40);
  Put32(o, static_cast<uint32_t>(p.width));
  // The height counts colour and mask rows together, hence twice the picture's.
  Put32(o, static_cast<uint32_t>(p.height * 2));
  Put16(o, 1);
  Put16(o, static_cast<uint32_t>(p.bpp));
  Put32(o, 0);
  Put32(o, static_cast<uint32_t>((stride + maskStride) * p.height));
  Put32(o, 0);
  Put32(o, 0);
  Put32(o, p.bpp == 1 ? 2 : 0);
  Put32(o, 0);
  if (p.bpp == 1) {
    Put32(o, 0x000000);
    Put32(o, 0xFFFFFF);
  }
  for (int y = p.height - 1; y >= 0; --y) {
    std::vector<uint8_t> row(stride, 0);
    for (int x = 0; x < p.width; ++x) {
      const uint32_t c = p.argb[static_cast<size_t>(y) * p.width + x];
      if (p.bpp == 1) {
        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Masked-out pixels
        // stay 0, since a set colour bit under a set mask bit would invert the screen.
        if ((c & 0xFFFFFF) && (c >> 24)) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      } else {
        const int n = p.bpp / 8;
        for (int k = 0; k < n; ++k) row[x * n + k] = static_cast<uint8_t>(c >> (8 * k));
        // 24-bit pixels carry no alpha, so masked-out ones are blacked for the same reason; 32-bit
        // ones keep their colour.
        if (p.bpp == 24 && !(c >> 24)) row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = 0;
      }
    }
    o.insert(o.end(), row.begin(), row.end());
  }
  for (int y = p.height - 1; y >= 0; --y) {
    std::vector<uint8_t> row(maskStride, 0);
    for (int x = 0; x < p.width; ++x)
      if (!(p.argb[static_cast<size_t>(y) * p.width + x] >> 24)) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    o.insert(o.end(), row.begin(), row.end());
  }
  return o;
}

}  // namespace

std::vector<uint8_t> MakeIconFile(const std::vector<CursorPicture>& pictures, uint16_t type) {
  std::vector<uint8_t> o;
  Put16(o, 0);
  Put16(o, type);
  Put16(o, static_cast<uint32_t>(pictures.size()));
  std::vector<std::vector<uint8_t>> bitmaps;
  for (const CursorPicture& p : pictures) bitmaps.push_back(Bitmap(p));
  // Bitmaps start after the 6-byte header and 16 bytes per entry: at 38 for two pictures.
  uint32_t offset = static_cast<uint32_t>(6 + 16 * pictures.size());
  for (size_t i = 0; i < pictures.size(); ++i) {
    const CursorPicture& p = pictures[i];
    // The size fields are single bytes, where 0 stands for 256.
    o.push_back(static_cast<uint8_t>(p.width >= 256 ? 0 : p.width));
    o.push_back(static_cast<uint8_t>(p.height >= 256 ? 0 : p.height));
    o.push_back(p.bpp == 1 ? 2 : 0);
    o.push_back(0);
    // These two fields hold the hot spot in a cursor, but planes and bit depth in an icon.
    Put16(o, type == 2 ? static_cast<uint32_t>(p.hotX) : 1);
    Put16(o, type == 2 ? static_cast<uint32_t>(p.hotY) : static_cast<uint32_t>(p.bpp));
    Put32(o, static_cast<uint32_t>(bitmaps[i].size()));
    Put32(o, offset);
    offset += static_cast<uint32_t>(bitmaps[i].size());
  }
  for (const auto& b : bitmaps) o.insert(o.end(), b.begin(), b.end());
  return o;
}

std::vector<uint8_t> MakeAniFile(const AniSpec& s) {
  uint32_t steps = s.steps;
  if (!steps) steps = static_cast<uint32_t>(!s.seq.empty() ? s.seq.size() : !s.rates.empty() ? s.rates.size() : s.frames.size());
  std::vector<uint8_t> body;
  PutTag(body, "ACON");
  if (s.withInfo) {
    std::vector<uint8_t> info;
    PutTag(info, "INFO");
    PutChunk(info, "INAM", {'d', 'e', 'm', 'o', 0});  // odd: padded
    PutChunk(body, "LIST", info);
  }
  std::vector<uint8_t> anih;
  Put32(anih, 36);
  Put32(anih, static_cast<uint32_t>(s.frames.size()));
  Put32(anih, steps);
  for (int i = 0; i < 4; ++i) Put32(anih, 0);  // width, height, bit count, planes
  Put32(anih, s.dispRate);
  // Written as given: supplying seq does not set bit 1.
  Put32(anih, s.flags);
  PutChunk(body, "anih", anih);
  if (!s.rates.empty()) {
    std::vector<uint8_t> r;
    for (uint32_t v : s.rates) Put32(r, v);
    PutChunk(body, "rate", r);
  }
  if (!s.seq.empty()) {
    std::vector<uint8_t> q;
    for (uint32_t v : s.seq) Put32(q, v);
    PutChunk(body, "seq ", q);
  }
  std::vector<uint8_t> fram;
  PutTag(fram, "fram");
  for (const auto& f : s.frames) PutChunk(fram, "icon", f);
  PutChunk(body, "LIST", fram);
  std::vector<uint8_t> o;
  PutTag(o, "RIFF");
  // Counts the "ACON" tag but not the 8 bytes of tag and size before it.
  Put32(o, static_cast<uint32_t>(body.size()));
  o.insert(o.end(), body.begin(), body.end());
  return o;
}

}  // namespace tavo::support
