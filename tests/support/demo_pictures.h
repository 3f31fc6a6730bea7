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

// The map screen's panel pictures "mppos%03d": 96 x 64, a frame of one
// colour round a lighter inside; picture 999 is the empty panel of a fresh map.
constexpr int kMapPanelW = 96, kMapPanelH = 64;
inline uint32_t MapPanel(int n, int x, int y) {
  const bool edge = x < 4 || y < 4 || x >= kMapPanelW - 4 || y >= kMapPanelH - 4;
  if (n == 999) return edge ? 0x404040 : 0x202020;
  return edge ? 0x2060C0 : 0xC0E0FF;
}
inline std::vector<uint8_t> MapPanelBmp(int n) {
  std::vector<uint32_t> px;
  for (int y = 0; y < kMapPanelH; ++y)
    for (int x = 0; x < kMapPanelW; ++x) px.push_back(MapPanel(n, x, y));
  return BmpFile(kMapPanelW, kMapPanelH, 24, px);
}

// The story's scenes, 800 x 600 at 24 bits: "bgtitle" a dusk sky over a
// hill, "bgpark" a day sky over a lawn with a path, "bgroom" a room with a
// window at evening. Soft bands only: no pixel is the key colour green.
inline uint32_t SceneTitle(int x, int y) {
  const int hill = 430 + (x - 400) * (x - 400) / 1600;
  if (y >= hill) return uint32_t(30 + y / 40) << 16 | uint32_t(40 + y / 30) << 8 | 70;
  const uint32_t t = uint32_t(y) * 255 / 600;
  return (90 + t / 2) << 16 | (40 + t / 4) << 8 | (120 - t / 4);
}
inline uint32_t ScenePark(int x, int y) {
  if (y < 360) return uint32_t(120 + y / 6) << 16 | uint32_t(170 + y / 8) << 8 | 235;
  if (x > 360 - (y - 360) && x < 440 + (y - 360)) return 0xC8B48C;  // the path
  return uint32_t(60 + ((x / 16 + y / 16) & 1) * 10) << 16 | uint32_t(150 + y / 20) << 8 | 70;
}
inline uint32_t SceneRoom(int x, int y) {
  if (x >= 480 && x < 720 && y >= 90 && y < 330) {
    if (x < 488 || x >= 712 || y < 98 || y >= 322 || (x >= 596 && x < 604)) return 0xE0D8C8;
    return uint32_t(230 - (y - 98) / 3) << 16 | uint32_t(120 - (y - 98) / 4) << 8 | uint32_t(70 + (y - 98) / 4);
  }
  if (y >= 440) return uint32_t(110 + (x / 50 & 1) * 12) << 16 | 70 << 8 | 40;
  return uint32_t(200 - y / 10) << 16 | uint32_t(180 - y / 10) << 8 | uint32_t(150 - y / 12);
}
template <typename F>
inline std::vector<uint8_t> SceneBmp(F pixel) {
  std::vector<uint32_t> px;
  for (int y = 0; y < kBgHeight; ++y)
    for (int x = 0; x < kBgWidth; ++x) px.push_back(pixel(x, y));
  return BmpFile(kBgWidth, kBgHeight, 24, px);
}

}  // namespace tavo::support::demo
