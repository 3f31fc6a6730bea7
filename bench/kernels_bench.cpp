// Base kernels on 800 x 600 at 32 bpp against a peer doing the same work:
// memcpy for the opaque copy, SDL2's colour-keyed blit for the keyed copy,
// pixman for the cross-fade and the stretched cross-fade. Each iteration runs
// the kernel and then its peer, timed apart, so both see the same machine;
// the counters give both pixel rates, the ratio (kernel rate / peer rate)
// and the goal for that ratio.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "display/blit.h"
#include "display/surface.h"
#include "engine.h"
#include "kernels/base_kernels.h"
#include "kernels/dispatch.h"
#include "platform/system.h"

namespace {

using namespace tavo;
using display::BltRequest;
using display::Rect;
using display::Weight4;

constexpr int kW = 800, kH = 600;
constexpr uint32_t kKey = 0x00FF00FFu;

// One engine with two full-size surfaces (1 destination, 2 source) and a
// third for the stretch sources.
struct Bench {
  std::unique_ptr<platform::System> sys;
  std::unique_ptr<Engine> eng;
  Bench() {
    std::string error;
    sys = platform::CreateHeadlessSystem({}, error);
    eng = MakeEngine(*sys);
    eng->display.ScreenBits = 32;
    display::DXGLcreateSurf(*eng, 1, kW, kH, 0);
    display::DXGLcreateSurf(*eng, 2, kW, kH, 0);
  }
  Engine& e() { return *eng; }
  display::SurfRec* S(int id) { return display::SurfGet(*eng, id); }
  uint32_t* Px(int id, int y) {
    return reinterpret_cast<uint32_t*>(display::DXGLlock(*eng, id, 1) + static_cast<size_t>(y) * S(id)->Pitch);
  }
};

Bench& B() {
  static Bench b;
  return b;
}

// Pixels as a picture might hold them; with `keyed`, 40% of them are the key
// colour in runs of 1-32.
void Picture(std::vector<uint32_t>& px, int w, int h, bool keyed) {
  std::mt19937 rng(42);
  px.resize(static_cast<size_t>(w) * h);
  size_t i = 0;
  while (i < px.size()) {
    const size_t run = 1 + rng() % 32;
    const bool key = keyed && rng() % 10 < 4;
    for (size_t j = 0; j < run && i < px.size(); ++j, ++i) px[i] = key ? kKey : (rng() & 0x00FFFFFFu);
  }
}

void Load(int id, const std::vector<uint32_t>& px, int w, int h) {
  for (int y = 0; y < h; ++y) std::memcpy(B().Px(id, y), &px[static_cast<size_t>(y) * w], static_cast<size_t>(w) * 4);
}

const Rect kWhole{0, 0, kW, kH};
const Weight4 kHalfSrc{128, 128, 128, 128}, kHalfDst{127, 127, 127, 127}, kZero{0, 0, 0, 0};

BltRequest Request(Rect dst, Rect src) {
  BltRequest r{};
  r.DstSurf = 1, r.SrcSurf = 2, r.DstRect = dst, r.SrcRect = src;
  r.DstClip = &kWhole, r.ColourKey = 0xFFFFFFFFu;
  r.SrcWeights = &kHalfSrc, r.DstWeights = &kHalfDst, r.AddOffsets = &kZero;
  return r;
}

// Runs `tavo` and `peer` once per iteration and reports both rates and the ratio.
template <class Tavo, class Peer>
void Pair(benchmark::State& st, double goal, Tavo tavo, Peer peer) {
  using Clock = std::chrono::steady_clock;
  double tTavo = 0, tPeer = 0;
  for (auto _ : st) {
    const auto a = Clock::now();
    tavo();
    benchmark::ClobberMemory();
    const auto b = Clock::now();
    peer();
    benchmark::ClobberMemory();
    const auto c = Clock::now();
    tTavo += std::chrono::duration<double>(b - a).count();
    tPeer += std::chrono::duration<double>(c - b).count();
  }
  const double px = double{kW} * kH * static_cast<double>(st.iterations());
  st.counters["tavo_Mpx/s"] = px / tTavo / 1e6;
  st.counters["peer_Mpx/s"] = px / tPeer / 1e6;
  st.counters["ratio"] = tPeer / tTavo;
  st.counters["goal"] = goal;
}

// BltCopy against memcpy of the same bytes.
void BltCopy_vs_memcpy(benchmark::State& st) {
  std::vector<uint32_t> px;
  Picture(px, kW, kH, false);
  Load(2, px, kW, kH);
  const BltRequest r = Request(kWhole, kWhole);
  std::vector<uint32_t> a(size_t{kW} * kH, 1), b(size_t{kW} * kH, 2);
  Pair(st, 0.9, [&] { display::BltCopy(B().e(), r); },
       [&] {
         std::memcpy(b.data(), a.data(), b.size() * 4);
         benchmark::DoNotOptimize(b.data());
       });
}

// The keyed copy, 40% key pixels in runs, against SDL2's colour-keyed blit.
void Blt32MKey_vs_SDL2(benchmark::State& st) {
  std::vector<uint32_t> px;
  Picture(px, kW, kH, true);
  Load(2, px, kW, kH);
  BltRequest r = Request(kWhole, kWhole);
  r.ColourKey = kKey;
  const display::BltFunc k = kernels::BltArrayTable(display::BltArrM32)[display::BltBitKey];
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGB888);
  SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGB888);
  for (int y = 0; y < kH; ++y)
    std::memcpy(static_cast<uint8_t*>(src->pixels) + y * src->pitch, &px[size_t(y) * kW], size_t{kW} * 4);
  SDL_SetColorKey(src, SDL_TRUE, kKey);
  Pair(st, 1.5, [&] { k(B().e(), r); }, [&] { SDL_BlitSurface(src, nullptr, dst, nullptr); });
  SDL_FreeSurface(src);
  SDL_FreeSurface(dst);
}

struct PixmanPair {
  std::vector<uint32_t> srcBits, dstBits;
  pixman_image_t *src = nullptr, *dst = nullptr, *mask = nullptr;
  PixmanPair(int sw, int sh) {
    Picture(srcBits, sw, sh, false);
    for (auto& p : srcBits) p |= 0xFF000000u;
    Picture(dstBits, kW, kH, false);
    src = pixman_image_create_bits(PIXMAN_a8r8g8b8, sw, sh, srcBits.data(), sw * 4);
    dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, dstBits.data(), kW * 4);
    const pixman_color_t half{0, 0, 0, 0x8000};
    mask = pixman_image_create_solid_fill(&half);
  }
  ~PixmanPair() {
    pixman_image_unref(src);
    pixman_image_unref(dst);
    pixman_image_unref(mask);
  }
  void Over() { pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, kW, kH); }
};

// The cross-fade at 128 against pixman's OVER with a constant 50% mask.
void Blt32MAlpha_vs_pixman(benchmark::State& st) {
  std::vector<uint32_t> px;
  Picture(px, kW, kH, false);
  Load(2, px, kW, kH);
  const BltRequest r = Request(kWhole, kWhole);
  const display::BltFunc k = kernels::BltArrayTable(display::BltArrM32)[display::BltBitAlpha];
  PixmanPair p(kW, kH);
  Pair(st, 1.5, [&] { k(B().e(), r); }, [&] { p.Over(); });
}

// The stretched cross-fade at 128 against pixman's nearest-neighbour scale
// with the same mask; the source is sized so the destination is 800 x 600.
void Blt32MZoomAlpha_vs_pixman(benchmark::State& st, double zoom) {
  const int sw = static_cast<int>(kW / zoom), sh = static_cast<int>(kH / zoom);
  display::DXGLcreateSurf(B().e(), 3, sw, sh, 0);
  std::vector<uint32_t> px;
  Picture(px, sw, sh, false);
  Load(3, px, sw, sh);
  BltRequest r = Request(kWhole, Rect{0, 0, sw, sh});
  r.SrcSurf = 3;
  const display::BltFunc k = kernels::BltArrayTable(display::BltArrM32)[display::BltBitZoom | display::BltBitAlpha];
  PixmanPair p(sw, sh);
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(double(sw) / kW), pixman_double_to_fixed(double(sh) / kH));
  pixman_image_set_transform(p.src, &t);
  pixman_image_set_filter(p.src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  Pair(st, 1.5, [&] { k(B().e(), r); }, [&] { p.Over(); });
  display::DXGLreleaseSurf(B().e(), 3);
}

BENCHMARK(BltCopy_vs_memcpy);
BENCHMARK(Blt32MKey_vs_SDL2);
BENCHMARK(Blt32MAlpha_vs_pixman);
BENCHMARK_CAPTURE(Blt32MZoomAlpha_vs_pixman, zoom_0_75, 0.75);
BENCHMARK_CAPTURE(Blt32MZoomAlpha_vs_pixman, zoom_1_5, 1.5);

}  // namespace
