// Effect kernels on 800 x 600: the rotation at 30 degrees (plain and MMX,
// 24 and 32 bpp) against pixman's nearest-neighbour rotation of the same
// picture, plus the mask blend and the blur at their common settings.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "display/blit.h"
#include "display/surface.h"
#include "engine.h"
#include "platform/system.h"

namespace {

using namespace tavo;
using display::BltRequest;
using display::Rect;
using display::Weight4;

constexpr int kW = 800, kH = 600;
constexpr int32_t kAngle30 = 65536 * 30 / 360;

// One engine per depth with surfaces 1 (destination), 2 (source), 3 (mask).
struct Rig {
  std::unique_ptr<platform::System> sys;
  std::unique_ptr<Engine> eng;
  explicit Rig(int bits) {
    std::string error;
    sys = platform::CreateHeadlessSystem({}, error);
    eng = MakeEngine(*sys);
    eng->display.ScreenBits = bits;
    std::mt19937 rng(7);
    for (int id = 1; id <= 3; ++id) {
      display::DXGLcreateSurf(*eng, id, kW, kH, 0);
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

BltRequest Request(const int32_t* k) {
  BltRequest r{};
  r.DstSurf = 1, r.SrcSurf = 2, r.ExtValue0 = 3, r.DstRect = kWhole, r.SrcRect = kWhole;
  r.DstClip = &kWhole, r.ColourKey = 0xFFFFFFFFu, r.Params = k;
  r.SrcWeights = &kSrc, r.DstWeights = &kZero, r.AddOffsets = &kZero;
  return r;
}

const Weight4 kHalfSrc{128, 128, 128, 128}, kHalfDst{127, 127, 127, 127};

void Run(benchmark::State& st, int array, int bits, int slot, const int32_t* k, bool half = false) {
  Rig& rig = RigFor(bits);
  BltRequest r = Request(k);
  if (half) r.SrcWeights = &kHalfSrc, r.DstWeights = &kHalfDst;
  const display::BltFunc f = display::BltArrayTable(array)[slot];
  for (auto _ : st) {
    f(*rig.eng, r);
    benchmark::ClobberMemory();
  }
  st.counters["Mpx/s"] = benchmark::Counter(double{kW} * kH * static_cast<double>(st.iterations()) / 1e6,
                                            benchmark::Counter::kIsRate);
}

// The turned picture covers about as many destination pixels as the source.
void Rotate30(benchmark::State& st, int array, int bits) {
  const int32_t k[3] = {kAngle30, kW / 2, kH / 2};
  Run(st, array, bits, 35, k);
}

// The same turned over the destination at alpha 128.
void Rotate30Alpha(benchmark::State& st, int array, int bits) {
  const int32_t k[3] = {kAngle30, kW / 2, kH / 2};
  Run(st, array, bits, 35, k, true);
}

// pixman turning an x8r8g8b8 picture by 30 degrees about its centre, nearest.
void Rotate30_pixman(benchmark::State& st) {
  std::vector<uint32_t> src(size_t{kW} * kH), dst(size_t{kW} * kH);
  std::mt19937 rng(7);
  for (auto& p : src) p = rng();
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, src.data(), kW * 4);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, dst.data(), kW * 4);
  pixman_transform_t t;
  const double a = -30.0 * M_PI / 180.0;
  pixman_transform_init_identity(&t);
  pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(-kW / 2), pixman_int_to_fixed(-kH / 2));
  pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(std::cos(a)), pixman_double_to_fixed(std::sin(a)));
  pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(kW / 2), pixman_int_to_fixed(kH / 2));
  pixman_image_set_transform(s, &t);
  pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
  for (auto _ : st) {
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  st.counters["Mpx/s"] = benchmark::Counter(double{kW} * kH * static_cast<double>(st.iterations()) / 1e6,
                                            benchmark::Counter::kIsRate);
  pixman_image_unref(s);
  pixman_image_unref(d);
}

void MaskBlend(benchmark::State& st, int array, int bits) {
  const int32_t k[4] = {1, 2, 1, -255};  // every pixel partly shown
  Run(st, array, bits, 34, k);
}

void Blur(benchmark::State& st, int array, int bits) {
  const int32_t k[3] = {0, 1800, 1800};
  Run(st, array, bits, 55, k);
}

BENCHMARK_CAPTURE(Rotate30, Ext24Rotate, display::BltArr24, 24);
BENCHMARK_CAPTURE(Rotate30, Ext32Rotate, display::BltArr32, 32);
BENCHMARK_CAPTURE(Rotate30, Ext24MRotate, display::BltArrM24, 24);
BENCHMARK_CAPTURE(Rotate30, Ext32MRotate, display::BltArrM32, 32);
BENCHMARK(Rotate30_pixman);
BENCHMARK_CAPTURE(Rotate30Alpha, Ext32Rotate, display::BltArr32, 32);
BENCHMARK_CAPTURE(Rotate30Alpha, Ext32MRotate, display::BltArrM32, 32);
BENCHMARK_CAPTURE(MaskBlend, Ext32MaskBlend, display::BltArr32, 32);
BENCHMARK_CAPTURE(MaskBlend, Ext32MMaskBlend, display::BltArrM32, 32);
BENCHMARK_CAPTURE(Blur, Ext32Blur, display::BltArr32, 32);
BENCHMARK_CAPTURE(Blur, Ext32MBlur, display::BltArrM32, 32);

}  // namespace
