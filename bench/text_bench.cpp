// A full message page: four lines of 30 double-byte characters drawn at 2x
// with a drop shadow into a window's text surface, through the pixel
// rasteriser with the installed fonts (glyphs come from the cache after the
// first page). The half-size reduction that shows the page is measured with
// the kernels.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "display/display.h"
#include "display/surface.h"
#include "engine.h"
#include "platform/system.h"
#include "sprite/objects.h"
#include "text/fonts.h"
#include "text/text_draw.h"

namespace {

using namespace tavo;

void BM_MessagePage2x(benchmark::State& state) {
  std::string error;
  auto sys = platform::CreateHeadlessSystem({}, error);
  auto e = MakeEngine(*sys);
  display::DXGLinit(*e, 800, 600, 32, 0x300);
  text::ScriptFontInit(*e);
  display::DXGLcreateSurf(*e, 64, 1520, 320, 0);
  sprite::Obj* o = sprite::ObjAlloc(*e, 40);
  o->SrcSurf = 64;
  o->ExtMode = 18;
  text::MsgWin& w = e->text.MsgWins[0];
  w.ObjId = 40;
  w.Font = text::MsgFont{12, 24, 24, 24, 30};
  for (int i = 0; i < text::kColourSlots; ++i) w.Colours[i] = w.RubyColours[i] = -1;
  w.Colours[text::ColText] = 15;
  w.Colours[text::ColShadow] = 0;
  w.Colours[text::ColShadowFirst] = 0;
  w.Colours[text::ColShadowLast] = 0;
  w.Flags = 1;
  e->text.CurMsgWin = &w;
  e->text.CurMsgObj = 40;
  std::string line;
  for (int i = 0; i < 30; ++i) {
    line += static_cast<char>(0x82);
    line += static_cast<char>(0xA0 + 2 * (i % 40));
  }
  display::DXGLfill(*e, 64, nullptr, 0x00FF00);
  for (auto _ : state) {
    for (int l = 0; l < 4; ++l) {
      w.CursorX = 0;
      w.CursorY = l * 60;
      text::MsgDrawChars(*e, line.c_str());
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MessagePage2x)->Unit(benchmark::kMicrosecond);

}  // namespace
