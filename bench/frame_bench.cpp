// A whole composed frame: an 800 x 600 background copy, three keyed sprites
// and a half-transparent message window, composed and presented as one tick
// of the engine does it; beside it memcpy of the same bytes, measured in the
// same run, as the floor any composition is measured against. A heavy frame
// beside it: the background, 20 keyed sprites (half of them blended), a
// message window with a full page of 2x text shown through the half-size
// reduction, and a full-screen blur over it all; it must stay under a
// quarter of the tick.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/blit.h"
#include "display/display.h"
#include "display/ext_prm.h"
#include "engine.h"
#include "kernels/dispatch.h"
#include "platform/system.h"
#include "sprite/compositor.h"
#include "sprite/objects.h"
#include "text/fonts.h"
#include "text/text_draw.h"

namespace {

using namespace tavo;

constexpr int kSpriteW = 200, kSpriteH = 400;
constexpr int kWindowW = 760, kWindowH = 160;
// Bytes a frame reads and writes at 32 bits: every drawn pixel once.
constexpr size_t kFrameBytes = size_t{4} * (800 * 600 + 3 * kSpriteW * kSpriteH + kWindowW * kWindowH);

struct Scene {
  std::unique_ptr<platform::System> sys;
  std::unique_ptr<Engine> e;

  bool Build() {
    std::string error;
    sys = platform::CreateHeadlessSystem({}, error);
    if (!sys) return false;
    e = MakeEngine(*sys);
    if (!display::DXGLinit(*e, 800, 600, 32, 0x300)) return false;
    kernels::BltSelectTable(*e, platform::CpuHasMmx() ? 1 : 0);
    display::DXGLcreateSurf(*e, 10, 800, 600, 0);
    display::DXGLcreateSurf(*e, 11, kSpriteW, kSpriteH, 0);
    display::DXGLcreateSurf(*e, 12, kWindowW, kWindowH, 0);
    display::DXGLfill(*e, 10, nullptr, 0x3060A0);
    display::DXGLfill(*e, 11, nullptr, 0x00FF00);  // the key colour
    const display::Rect body{20, 20, kSpriteW - 20, kSpriteH - 20};
    display::DXGLfill(*e, 11, &body, 0xC08040);
    display::DXGLfill(*e, 12, nullptr, 0x202020);
    Add(0, 10, 0, 0, 800, 600, 0);
    for (int i = 0; i < 3; ++i) {
      sprite::Obj* o = Add(1 + i, 11, 60 + i * 250, 150, kSpriteW, kSpriteH, 10 + i);
      o->ColourKey = 0x00FF00;
    }
    sprite::Obj* w = Add(4, 12, 20, 420, kWindowW, kWindowH, 100);
    w->AlphaMode = 1;
    w->Alpha = 128;
    return true;
  }
  sprite::Obj* Add(int id, int src, int x, int y, int w, int h, int prio) {
    sprite::Obj* o = sprite::ObjAlloc(*e, id);
    o->SrcSurf = src;
    o->PosX = x;
    o->PosY = y;
    o->SrcW = w;
    o->SrcH = h;
    o->Priority = prio;
    o->Show = 1;
    o->Dirty = 1;
    return o;
  }
};

using Clock = std::chrono::steady_clock;

// Milliseconds per frame and the share of the 16 ms tick they take, from the
// wall time of the whole timed loop.
void Report(benchmark::State& state, Clock::duration spent) {
  const double n = static_cast<double>(state.iterations());
  const double ms = n > 0 ? std::chrono::duration<double, std::milli>(spent).count() / n : 0.0;
  state.counters["ms_per_frame"] = ms;
  state.counters["tick_share"] = ms / 16.0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrameBytes));
}

void BM_ComposedFrame(benchmark::State& state) {
  Scene s;
  if (!s.Build()) {
    state.SkipWithError("the display did not come up");
    return;
  }
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    s.e->sprite.ForceRedraw = 1;  // every object drawn, as after a scene change
    sprite::ComposeAndPresent(*s.e);
  }
  Report(state, Clock::now() - start);
}
BENCHMARK(BM_ComposedFrame)->Unit(benchmark::kMillisecond);

// The heavy frame's scene on its own engine.
struct HeavyScene : Scene {
  static constexpr int kSprites = 20, kTextSurf = 64, kPageW = 760, kPageH = 160;
  static constexpr int kPanelObj = 30, kTextObj = 31, kBlurObj = 40;

  bool BuildHeavy() {
    if (!Build()) return false;
    Engine& en = *e;
    // 20 keyed sprites over the background, every other one blended.
    for (int i = 0; i < kSprites; ++i) {
      sprite::Obj* o = Add(1 + i, 11, (i % 5) * 150, (i / 5) * 50, kSpriteW, kSpriteH, 10 + i);
      o->ColourKey = 0x00FF00;
      if (i % 2) o->AlphaMode = 1, o->Alpha = 160;
    }
    // The window's panel at half opacity, then its page of 2x text reduced onto it.
    sprite::Obj* panel = Add(kPanelObj, 12, 20, 420, kWindowW, kWindowH, 100);
    panel->AlphaMode = 1;
    panel->Alpha = 128;
    text::ScriptFontInit(en);
    display::DXGLcreateSurf(en, kTextSurf, 2 * kPageW, 2 * kPageH, 0);
    display::DXGLfill(en, kTextSurf, nullptr, 0x00FF00);
    sprite::Obj* t = Add(kTextObj, kTextSurf, 20, 420, 2 * kPageW, 2 * kPageH, 101);
    t->ExtMode = 18;  // half size
    t->ColourKey = 0x00FF00;
    text::MsgWin& w = en.text.MsgWins[0];
    w.ObjId = kTextObj;
    w.Font = text::MsgFont{12, 24, 24, 24, 30};
    for (int i = 0; i < text::kColourSlots; ++i) w.Colours[i] = w.RubyColours[i] = -1;
    w.Colours[text::ColText] = 15;
    w.Colours[text::ColShadow] = 0;
    w.Flags = 1;
    en.text.CurMsgWin = &w;
    en.text.CurMsgObj = kTextObj;
    std::string line;
    for (int i = 0; i < 30; ++i) {
      line += static_cast<char>(0x82);
      line += static_cast<char>(0xA0 + 2 * (i % 40));
    }
    for (int l = 0; l < 4; ++l) {
      w.CursorX = 0;
      w.CursorY = l * 60;
      text::MsgDrawChars(en, line.c_str());
    }
    // The transition: the background blurred over everything.
    sprite::Obj* b = Add(kBlurObj, 10, 0, 0, 800, 600, 200);
    b->ExtMode = 24;  // blur
    const int rec = display::ExtPrmAlloc(en, kBlurObj);
    display::ExtPrm* p = display::ExtPrmGet(en, rec);
    if (!p) return false;
    p->Value[1] = 0, p->Value[2] = 1800, p->Value[3] = 1800;
    b->ExtPrmRec = rec;
    return true;
  }
};

void BM_HeavyComposedFrame(benchmark::State& state) {
  HeavyScene s;
  if (!s.BuildHeavy()) {
    state.SkipWithError("the display did not come up");
    return;
  }
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    s.e->sprite.ForceRedraw = 1;
    sprite::ComposeAndPresent(*s.e);
  }
  const double n = static_cast<double>(state.iterations());
  const double ms = n > 0 ? std::chrono::duration<double, std::milli>(Clock::now() - start).count() / n : 0.0;
  state.counters["ms_per_frame"] = ms;
  state.counters["tick_share"] = ms / 16.0;
  state.counters["goal_share"] = 0.25;
}
BENCHMARK(BM_HeavyComposedFrame)->Unit(benchmark::kMillisecond);

void BM_MemcpySameBytes(benchmark::State& state) {
  std::vector<uint8_t> src(kFrameBytes, 0x5A), dst(kFrameBytes);
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kFrameBytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  Report(state, Clock::now() - start);
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
