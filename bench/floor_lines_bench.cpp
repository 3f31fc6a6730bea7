// A full-screen tiled floor (800 x 600, horizon at the top, fog toward it) and
// a single floor over the same rows, plain and MMX at 24 and 32 bpp; and a
// long thick line box.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "display/blit.h"
#include "display/surface.h"
#include "engine.h"
#include "kernels/dispatch.h"
#include "platform/system.h"

namespace {

using namespace tavo;
using display::BltRequest;
using display::Rect;
using display::Weight4;

constexpr int kW = 800, kH = 600;

// Surface 1 the screen, 2 a 256 x 256 texture.
struct Rig {
  std::unique_ptr<platform::System> sys;
  std::unique_ptr<Engine> eng;
  explicit Rig(int bits) {
    std::string error;
    sys = platform::CreateHeadlessSystem({}, error);
    eng = MakeEngine(*sys);
    eng->display.ScreenBits = bits;
    std::mt19937 rng(7);
    display::DXGLcreateSurf(*eng, 1, kW, kH, 0);
    display::DXGLcreateSurf(*eng, 2, 256, 256, 0);
    for (int id = 1; id <= 2; ++id) {
      display::SurfRec* s = display::SurfGet(*eng, id);
      uint8_t* p = display::DXGLlock(*eng, id, 1);
      for (int i = 0; i < s->ByteSize; ++i) p[i] = static_cast<uint8_t>(rng());
      display::DXGLlock(*eng, id, 0);
    }
  }
};

Rig& RigFor(int bits) {
  static Rig r24(24), r32(32);
  return bits == 24 ? r24 : r32;
}

const Rect kWhole{0, 0, kW, kH};
const Weight4 kSrc{255, 255, 255, 0}, kZero{0, 0, 0, 0};

// Horizon at row -1, viewer height 64, focal 256: depths 16384 .. 27, fog
// from depth 200 to 2000.
const int32_t kFloor[15] = {37, 11, 64, -1, 0, 0, kW, kH, 0x10000, 0x10000, 256, 256, 200, 2000, 0x00203040};

void Floor(benchmark::State& st, int array, int bits, int slot) {
  Rig& rig = RigFor(bits);
  BltRequest r{};
  r.DstSurf = 1, r.SrcSurf = 2, r.SrcRect = Rect{0, 0, 256, 256}, r.DstClip = &kWhole, r.Params = kFloor;
  r.ColourKey = 0x00000000u;
  const display::BltFunc f = kernels::BltArrayTable(array)[slot];
  for (auto _ : st) {
    f(*rig.eng, r);
    benchmark::ClobberMemory();
  }
  st.counters["Mpx/s"] = benchmark::Counter(double{kW} * kH * static_cast<double>(st.iterations()) / 1e6,
                                            benchmark::Counter::kIsRate);
}

// A line across the screen, 40 pixels wide, at half opacity.
void Line(benchmark::State& st, int array, int bits) {
  Rig& rig = RigFor(bits);
  const int32_t k[8] = {0x00FF8040, 20, 30, 780, 570, 40, 0, 0};
  const Weight4 ws{128, 0, 0, 0}, wd{127, 0, 0, 0};
  BltRequest r{};
  r.DstSurf = 1, r.DstClip = &kWhole, r.Params = k, r.SrcWeights = &ws, r.DstWeights = &wd, r.AddOffsets = &kZero;
  const display::BltFunc f = kernels::BltArrayTable(array)[38];
  for (auto _ : st) {
    f(*rig.eng, r);
    benchmark::ClobberMemory();
  }
}

BENCHMARK_CAPTURE(Floor, Ext24FloorTile, display::BltArr24, 24, 40);
BENCHMARK_CAPTURE(Floor, Ext32FloorTile, display::BltArr32, 32, 40);
BENCHMARK_CAPTURE(Floor, Ext24MFloorTile, display::BltArrM24, 24, 40);
BENCHMARK_CAPTURE(Floor, Ext32MFloorTile, display::BltArrM32, 32, 40);
BENCHMARK_CAPTURE(Floor, Ext32Floor, display::BltArr32, 32, 41);
BENCHMARK_CAPTURE(Floor, Ext32MFloor, display::BltArrM32, 32, 41);
BENCHMARK_CAPTURE(Line, Ext32Line, display::BltArr32, 32);
BENCHMARK_CAPTURE(Line, Ext32MLine, display::BltArrM32, 32);

}  // namespace
