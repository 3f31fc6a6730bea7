// Base kernels on 800 x 600 at 32 bpp against a peer doing the same work:
// memcpy for the opaque copy, SDL2's colour-keyed blit for the keyed copy,
// pixman for the cross-fade and the stretched cross-fade. Each pair runs in
// the same process; a table of speed ratios is printed at the end.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "display/blit.h"
#include "display/surface.h"
#include "engine.h"
#include "kernels/base_kernels.h"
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

void Pixels(benchmark::State& st, int64_t perIter = int64_t{kW} * kH) {
  st.SetItemsProcessed(st.iterations() * perIter);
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

// ---- copy ----

void Copy_tavo_BltCopy(benchmark::State& st) {
  std::vector<uint32_t> px;
  Picture(px, kW, kH, false);
  Load(2, px, kW, kH);
  const BltRequest r = Request(kWhole, kWhole);
  for (auto _ : st) display::BltCopy(B().e(), r);
  Pixels(st);
}
void Copy_peer_memcpy(benchmark::State& st) {
  std::vector<uint32_t> a(size_t{kW} * kH, 1), b(size_t{kW} * kH, 2);
  for (auto _ : st) {
    std::memcpy(b.data(), a.data(), b.size() * 4);
    benchmark::DoNotOptimize(b.data());
  }
  Pixels(st);
}

// ---- keyed copy ----

void Key_tavo_Blt32MKey(benchmark::State& st) {
  std::vector<uint32_t> px;
  Picture(px, kW, kH, true);
  Load(2, px, kW, kH);
  BltRequest r = Request(kWhole, kWhole);
  r.ColourKey = kKey;
  const display::BltFunc k = display::BltArrayTable(display::BltArrM32)[display::BltBitKey];
  for (auto _ : st) k(B().e(), r);
  Pixels(st);
}
void Key_peer_SDL2(benchmark::State& st) {
  std::vector<uint32_t> px;
  Picture(px, kW, kH, true);
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGB888);
  SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGB888);
  for (int y = 0; y < kH; ++y)
    std::memcpy(static_cast<uint8_t*>(src->pixels) + y * src->pitch, &px[size_t(y) * kW], size_t{kW} * 4);
  SDL_SetColorKey(src, SDL_TRUE, kKey);
  for (auto _ : st) SDL_BlitSurface(src, nullptr, dst, nullptr);
  SDL_FreeSurface(src);
  SDL_FreeSurface(dst);
  Pixels(st);
}

// ---- cross-fade at 128 ----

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
};

void Fade_tavo_Blt32MAlpha(benchmark::State& st) {
  std::vector<uint32_t> px;
  Picture(px, kW, kH, false);
  Load(2, px, kW, kH);
  const BltRequest r = Request(kWhole, kWhole);
  const display::BltFunc k = display::BltArrayTable(display::BltArrM32)[display::BltBitAlpha];
  for (auto _ : st) k(B().e(), r);
  Pixels(st);
}
void Fade_peer_pixman(benchmark::State& st) {
  PixmanPair p(kW, kH);
  for (auto _ : st) pixman_image_composite32(PIXMAN_OP_OVER, p.src, p.mask, p.dst, 0, 0, 0, 0, 0, 0, kW, kH);
  Pixels(st);
}

// ---- stretched cross-fade: the source is sized so the destination is 800 x 600 ----

int SrcW(double zoom) { return static_cast<int>(kW / zoom); }
int SrcH(double zoom) { return static_cast<int>(kH / zoom); }

void ZoomFade_tavo(benchmark::State& st, double zoom) {
  const int sw = SrcW(zoom), sh = SrcH(zoom);
  display::DXGLcreateSurf(B().e(), 3, sw, sh, 0);
  std::vector<uint32_t> px;
  Picture(px, sw, sh, false);
  Load(3, px, sw, sh);
  BltRequest r = Request(kWhole, Rect{0, 0, sw, sh});
  r.SrcSurf = 3;
  const display::BltFunc k = display::BltArrayTable(display::BltArrM32)[display::BltBitZoom | display::BltBitAlpha];
  for (auto _ : st) k(B().e(), r);
  display::DXGLreleaseSurf(B().e(), 3);
  Pixels(st);
}
void ZoomFade_peer_pixman(benchmark::State& st, double zoom) {
  const int sw = SrcW(zoom), sh = SrcH(zoom);
  PixmanPair p(sw, sh);
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(double(sw) / kW), pixman_double_to_fixed(double(sh) / kH));
  pixman_image_set_transform(p.src, &t);
  pixman_image_set_filter(p.src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  for (auto _ : st) pixman_image_composite32(PIXMAN_OP_OVER, p.src, p.mask, p.dst, 0, 0, 0, 0, 0, 0, kW, kH);
  Pixels(st);
}

void Zoom075_tavo_Blt32MZoomAlpha(benchmark::State& st) { ZoomFade_tavo(st, 0.75); }
void Zoom075_peer_pixman(benchmark::State& st) { ZoomFade_peer_pixman(st, 0.75); }
void Zoom150_tavo_Blt32MZoomAlpha(benchmark::State& st) { ZoomFade_tavo(st, 1.5); }
void Zoom150_peer_pixman(benchmark::State& st) { ZoomFade_peer_pixman(st, 1.5); }

BENCHMARK(Copy_tavo_BltCopy);
BENCHMARK(Copy_peer_memcpy);
BENCHMARK(Key_tavo_Blt32MKey);
BENCHMARK(Key_peer_SDL2);
BENCHMARK(Fade_tavo_Blt32MAlpha);
BENCHMARK(Fade_peer_pixman);
BENCHMARK(Zoom075_tavo_Blt32MZoomAlpha);
BENCHMARK(Zoom075_peer_pixman);
BENCHMARK(Zoom150_tavo_Blt32MZoomAlpha);
BENCHMARK(Zoom150_peer_pixman);

// Collects the pixel rates of the "<group>_tavo_..." and "<group>_peer_..."
// runs and prints each group's ratio against its goal.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const std::string name = r.benchmark_name();
      const size_t t = name.find("_tavo_"), p = name.find("_peer_");
      auto it = r.counters.find("items_per_second");
      if (it == r.counters.end()) continue;
      if (t != std::string::npos) groups_[name.substr(0, t)].tavo = {name.substr(t + 6), it->second.value};
      if (p != std::string::npos) groups_[name.substr(0, p)].peer = {name.substr(p + 6), it->second.value};
    }
  }
  void PrintRatios() const {
    const std::map<std::string, std::pair<const char*, double>> goals = {
        {"Copy", {"opaque copy, 800 x 600", 0.9}},
        {"Key", {"keyed copy, 40% key pixels in runs", 1.5}},
        {"Fade", {"cross-fade at 128", 1.5}},
        {"Zoom075", {"stretched cross-fade at 0.75", 1.5}},
        {"Zoom150", {"stretched cross-fade at 1.5", 1.5}},
    };
    std::printf("\n%-40s %-26s %10s %-10s %10s %8s %6s\n", "case", "tavo", "Mpx/s", "peer", "Mpx/s", "ratio", "goal");
    for (const auto& [g, v] : groups_) {
      if (v.tavo.second <= 0 || v.peer.second <= 0) continue;
      const auto goal = goals.count(g) ? goals.at(g) : std::pair<const char*, double>{g.c_str(), 0};
      const double ratio = v.tavo.second / v.peer.second;
      std::printf("%-40s %-26s %10.1f %-10s %10.1f %7.2fx %5.2fx %s\n", goal.first, v.tavo.first.c_str(),
                  v.tavo.second / 1e6, v.peer.first.c_str(), v.peer.second / 1e6, ratio, goal.second,
                  ratio >= goal.second ? "met" : "NOT MET");
    }
  }

 private:
  struct Pair {
    std::pair<std::string, double> tavo, peer;
  };
  std::map<std::string, Pair> groups_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
