// A smoothed message page as the player sees it: four lines of 30
// double-byte characters drawn at 2x with a drop shadow into the window's
// keyed text surface through the pixel rasteriser (glyphs from the cache
// after the first page), then the window object drawn into the back buffer
// through the half-size effect. Target: under 1 ms a page. The reduction
// alone is measured beside it. The erase of the text surface is done once,
// outside the timing, as in text_bench.cpp.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "display/blit.h"
#include "display/display.h"
#include "display/surface.h"
#include "engine.h"
#include "kernels/dispatch.h"
#include "platform/system.h"
#include "sprite/compositor.h"
#include "sprite/objects.h"
#include "text/fonts.h"
#include "text/text_draw.h"

namespace {

using namespace tavo;

constexpr int kTextSurf = 64, kWinObj = 40;
constexpr int kPageW = 760, kPageH = 160;  // the window's text area, at 1x

struct SmoothPage {
  std::unique_ptr<platform::System> sys;
  std::unique_ptr<Engine> eng;
  std::string line;

  SmoothPage() {
    std::string error;
    sys = platform::CreateHeadlessSystem({}, error);
    eng = MakeEngine(*sys);
    Engine& e = *eng;
    display::DXGLinit(e, 800, 600, 32, 0x300);
    kernels::BltSelectTable(e, platform::CpuHasMmx() ? 1 : 0);
    text::ScriptFontInit(e);
    display::DXGLcreateSurf(e, kTextSurf, 2 * kPageW, 2 * kPageH, 0);
    sprite::Obj* o = sprite::ObjAlloc(e, kWinObj);
    o->SrcSurf = kTextSurf;
    o->TargetSurf = display::BackSurf;
    o->PosX = 20;
    o->PosY = 420;
    o->SrcW = 2 * kPageW;
    o->SrcH = 2 * kPageH;
    o->Show = 1;
    o->ExtMode = 18;  // half size
    o->ColourKey = 0x00FF00;
    text::MsgWin& w = e.text.MsgWins[0];
    w.ObjId = kWinObj;
    w.Font = text::MsgFont{12, 24, 24, 24, 30};
    for (int i = 0; i < text::kColourSlots; ++i) w.Colours[i] = w.RubyColours[i] = -1;
    w.Colours[text::ColText] = 15;
    w.Colours[text::ColShadow] = 0;
    w.Colours[text::ColShadowFirst] = 0;
    w.Colours[text::ColShadowLast] = 0;
    w.Flags = 1;
    e.text.CurMsgWin = &w;
    e.text.CurMsgObj = kWinObj;
    for (int i = 0; i < 30; ++i) {
      line += static_cast<char>(0x82);
      line += static_cast<char>(0xA0 + 2 * (i % 40));
    }
  }

  void Erase() { display::DXGLfill(*eng, kTextSurf, nullptr, 0x00FF00); }
  void DrawText() {
    Engine& e = *eng;
    text::MsgWin& w = e.text.MsgWins[0];
    for (int l = 0; l < 4; ++l) {
      w.CursorX = 0;
      w.CursorY = l * 60;
      text::MsgDrawChars(e, line.c_str());
    }
  }
  void Reduce() { sprite::ObjDraw(*eng, display::BackSurf, kWinObj, nullptr); }
};

void BM_SmoothedMessagePage(benchmark::State& state) {
  SmoothPage page;
  page.Erase();
  for (auto _ : state) {
    page.DrawText();
    page.Reduce();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SmoothedMessagePage)->Unit(benchmark::kMicrosecond);

void BM_HalfSizeReduction(benchmark::State& state) {
  SmoothPage page;
  page.Erase();
  page.DrawText();
  for (auto _ : state) {
    page.Reduce();
    benchmark::ClobberMemory();
  }
  state.counters["px/s"] =
      benchmark::Counter(double(state.iterations()) * kPageW * kPageH, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HalfSizeReduction)->Unit(benchmark::kMicrosecond);

}  // namespace
