// Pieces of the feature game (tests/e2e/features) for end-to-end tests: blocks
// of its start script and the pixels of a screenshot.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tavo::test {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The block of the feature game's script between its two markers, markers included.
inline std::string DemoBlock(const std::string& from, const std::string& to) {
  const std::string s = ReadFile(TAVO_SOURCE_DIR "/tests/e2e/features/game/system.gks");
  const size_t a = s.find(from), b = s.find(to);
  if (a == std::string::npos || b == std::string::npos) return {};
  return s.substr(a, b + to.size() - a) + "\r\n";
}

// A PNG screenshot as rows of RGB bytes.
inline bool ReadRgb(const std::string& path, uint32_t& width, std::vector<uint8_t>& rgb) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_RGB;
  width = img.width;
  rgb.resize(PNG_IMAGE_SIZE(img));
  return png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr) != 0;
}

// A screenshot's pixels with 0x00RRGGBB lookup.
struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t At(uint32_t x, uint32_t y) const {
    const uint8_t* p = &rgb[(size_t{y} * width + x) * 3];
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  }
};

inline bool ReadPng(const std::string& path, Picture& pic) {
  if (!ReadRgb(path, pic.width, pic.rgb)) return false;
  pic.height = pic.width ? static_cast<uint32_t>(pic.rgb.size() / (size_t{pic.width} * 3)) : 0;
  return true;
}

}  // namespace tavo::test
