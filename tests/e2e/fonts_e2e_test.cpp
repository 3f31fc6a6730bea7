// The engine on a machine without a Japanese font: it starts, runs, and says
// once at start-up which faces it looked for and which package has them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/run_engine.h"

namespace tavo::test {
namespace {

namespace fs = std::filesystem;

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(FontsEndToEnd, WithoutAJapaneseFontTheStartUpSaysSoOnce) {
  const fs::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!fs::exists(dejavu)) GTEST_SKIP() << "DejaVu Sans not installed";
  TempDir game, fonts, out;
  game.write("system.gks", ":start\r\n{\r\nHello.\r\n}\r\n:idle\r\nWait 1\r\nJump idle\r\n");
  fs::create_directories(fonts.file("dir"));
  fs::create_symlink(dejavu, fs::path(fonts.file("dir")) / dejavu.filename());
  fonts.write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + fonts.file("dir") + "</dir><cachedir>" +
                                fonts.file("cache") + "</cachedir></fontconfig>\n");
  setenv("FONTCONFIG_FILE", fonts.file("fonts.conf").c_str(), 1);
  RunResult r = RunTavo("--headless --frames 10 " + ShellQuote(game.path()), out.path());
  unsetenv("FONTCONFIG_FILE");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(Count(r.output, "fonts-ipafont"), 1u) << r.output;
  EXPECT_NE(r.output.find("no installed font covers Japanese"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace tavo::test
