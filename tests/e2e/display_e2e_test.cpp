// The engine brought up headless: the display comes up, composes each tick
// and a screenshot of the presented frame is an 800 x 600 picture, at the
// players' 32 bits and at the 24 bits the headless backend can be forced to.
#include <gtest/gtest.h>

#include "support/run_engine.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct PngHeader {
  uint32_t width = 0, height = 0;
  bool ok = false;
};

PngHeader ReadPngHeader(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  PngHeader h;
  static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (d.size() < 24 || !std::equal(sig, sig + 8, d.begin()) || std::string(d.begin() + 12, d.begin() + 16) != "IHDR")
    return h;
  auto be = [&](size_t o) { return uint32_t{d[o]} << 24 | uint32_t{d[o + 1]} << 16 | uint32_t{d[o + 2]} << 8 | d[o + 3]; };
  h.width = be(16);
  h.height = be(20);
  h.ok = true;
  return h;
}

int RunEngine(const std::string& env, const std::string& dir, const std::string& shot, const std::string& regs) {
  // The run's own folder holds its lock, so parallel runs never meet.
  const std::string cmd = "XDG_RUNTIME_DIR=" + tavo::test::ShellQuote(dir) + " " + env + " " + tavo::test::ShellQuote(TAVO_BIN) +
                          " --headless --frames 10 --screenshot " + tavo::test::ShellQuote(shot) + " --dump-registers " +
                          tavo::test::ShellQuote(regs) + " " + tavo::test::ShellQuote(TAVO_FEATURES_DIR);
  return std::system(cmd.c_str());
}

TEST(DisplayEndToEnd, AHeadlessRunPresentsAnEightHundredBySixHundredFrame) {
  tavo::test::TempDir dir;
  for (const char* env : {"TAVO_DEPTH=32", "TAVO_DEPTH=24", "TAVO_DEPTH=24 TAVO_KERNELS=plain"}) {
    const std::string shot = dir.file("display_e2e.png");
    const std::string regs = dir.file("display_e2e.regs");
    std::remove(shot.c_str());
    ASSERT_EQ(RunEngine(env, dir.path(), shot, regs), 0) << env;
    const PngHeader h = ReadPngHeader(shot);
    ASSERT_TRUE(h.ok) << env;
    EXPECT_EQ(h.width, 800u) << env;
    EXPECT_EQ(h.height, 600u) << env;
    std::ifstream r(regs);
    EXPECT_TRUE(r.good()) << env;
  }
}

}  // namespace
