// The demo game's pictures, drawn by formula: the demo's data recipe writes
// them (tools/tavo_demo_pics.cpp) and the end-to-end tests compute from the
// same formulas what the screen must show.
#pragma once

#include <cstdint>
#include <vector>

#include "support/bmp_writer.h"

namespace tavo::support::demo {

// "bg": 800 x 600 at 24 bits, a soft gradient in steps of 8 columns with a
// faint checker.
constexpr int kBgWidth = 800, kBgHeight = 600;
inline uint32_t Background(int x, int y) {
  const uint32_t r = 40 + static_cast<uint32_t>(x / 8) * 120 / 99;
  const uint32_t g = 60 + static_cast<uint32_t>(y) * 150 / 599;
  const uint32_t b = 150 + (((x / 40) + (y / 40)) & 1) * 24;
  return r << 16 | g << 8 | b;
}

// "tile": nine 8 x 8 tiles side by side at 8 bits with a palette, the pieces
// of a window frame (corners, edges, middle).
constexpr int kTile = 8, kTileCount = 9;
inline uint32_t PaletteEntry(int i) {
  // Byte 3 is set as a palette's reserved byte may be; screens show only RGB.
  return 0xFF000000u | uint32_t((i * 37) & 255) << 16 | uint32_t((i * 91 + 40) & 255) << 8 | uint32_t((i * 53 + 17) & 255);
}
inline int TileIndex(int tile, int x, int y) {
  if (tile == 4) return 4 * 16 + 2;  // the middle is flat
  const bool edge = x == 0 || y == 0 || x == kTile - 1 || y == kTile - 1;
  return tile * 16 + (edge ? 1 : 2 + ((x + y) & 1));
}

// "mark": 31 x 21 at 15 bits (odd width: padded rows), an ellipse on the
// key colour magenta.
constexpr int kMarkWidth = 31, kMarkHeight = 21;
constexpr uint32_t kMarkKey15 = 0x7C1F;     // as stored
constexpr uint32_t kMarkKey = 0x00FF00FF;   // as converted
inline uint32_t Mark(int x, int y) {
  const int dx = 2 * x - 30, dy = 2 * y - 20;
  if (dx * dx * 100 + dy * dy * 225 > 22500) return kMarkKey15;
  return uint32_t(x) << 10 | uint32_t(y + 5) << 5 | uint32_t(31 - x / 2);
}

// "face01": the demo speaker's face picture, two cells of 96 x 120 side by
// side at 24 bits: a face on a dark ground, its mouth open in cell 1. No pixel
// is white or the window's key colour green.
constexpr int kFaceCellW = 96, kFaceCellH = 120, kFaceCells = 2;
inline uint32_t Face(int x, int y) {
  const int cell = x / kFaceCellW, cx = x % kFaceCellW;
  const int dx = 2 * cx - 95, dy = 2 * y - 125;
  if (dx * dx * 36 + dy * dy * 25 > 80 * 80 * 36) return 0x283C64;  // the ground
  auto in = [&](int ex, int ey, int rx, int ry) {
    const int u = cx - ex, v = y - ey;
    return u * u * ry * ry + v * v * rx * rx <= rx * rx * ry * ry;
  };
  if (in(34, 52, 6, 8) || in(62, 52, 6, 8)) return 0x302820;              // the eyes
  if (cell == 0 ? in(48, 88, 14, 2) : in(48, 88, 10, 8)) return 0xA03040;  // the mouth
  return 0xF0C8A0;
}

inline std::vector<uint8_t> FaceBmp() {
  std::vector<uint32_t> px;
  for (int y = 0; y < kFaceCellH; ++y)
    for (int x = 0; x < kFaceCellW * kFaceCells; ++x) px.push_back(Face(x, y));
  return BmpFile(kFaceCellW * kFaceCells, kFaceCellH, 24, px);
}

inline std::vector<uint8_t> BackgroundBmp() {
  std::vector<uint32_t> px;
  for (int y = 0; y < kBgHeight; ++y)
    for (int x = 0; x < kBgWidth; ++x) px.push_back(Background(x, y));
  return BmpFile(kBgWidth, kBgHeight, 24, px);
}
inline std::vector<uint8_t> TileBmp() {
  std::vector<uint32_t> px, pal;
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile * kTileCount; ++x) px.push_back(uint32_t(TileIndex(x / kTile, x % kTile, y)));
  for (int i = 0; i < 256; ++i) pal.push_back(PaletteEntry(i));
  return BmpFile(kTile * kTileCount, kTile, 8, px, pal);
}
inline std::vector<uint8_t> MarkBmp() {
  std::vector<uint32_t> px;
  for (int y = 0; y < kMarkHeight; ++y)
    for (int x = 0; x < kMarkWidth; ++x) px.push_back(Mark(x, y));
  return BmpFile(kMarkWidth, kMarkHeight, 16, px);
}

}  // namespace tavo::support::demo
