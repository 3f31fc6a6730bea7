// Every effect mode at full screen, 800 x 600, in the four arrays (plain and
// MMX, 24 and 32 bpp; map blend and mask range exist in the MMX 32-bpp array
// only), with the settings a game uses for a full-screen transition. Each
// iteration runs the kernel and then memcpy of the destination's bytes, timed
// apart, so both see the same machine: the counters give the kernel's
// milliseconds, its share of the 16 ms tick and the memcpy's milliseconds.
// Where a peer does the same work (pixman's transformed composite for the
// rotation, a separable box blur for the blur) it runs in
// the same iteration and the ratio (peer time / kernel time) is printed too.
//
// The line and floor modes are measured in floor_lines_bench.cpp.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "display/blit.h"
#include "display/surface.h"
#include "engine.h"
#include "kernels/dispatch.h"
#include "platform/system.h"
#include "sprite/compositor.h"
#include "sprite/effect_generators.h"
#include "sprite/effect_tables.h"
#include "sprite/objects.h"
#include "sprite/state.h"

namespace {

using namespace tavo;
using display::BltRequest;
using display::Rect;
using display::Weight4;

constexpr int kW = 800, kH = 600;
constexpr double kTickMs = 16.0;
constexpr int32_t kAngle30 = 65536 * 30 / 360;

// Surfaces: 1 the screen, 2 the picture, 3 a mask, 4 a double-size picture
// (the half-size reduction's source). Effect-table slots: 0 a radial map and
// 1 a circle map (map warps), 2 a parameter map of 64 entries (index warp),
// 3 a palette of 256 entries, 4 a 16-pixel grid over the screen, 5 a raster
// table of one line per row, 6 a parameter map of one cell per pixel (map
// blend). Object 9 is the drawn object, the whole picture at (0, 0).
enum Slot { kMapA = 0, kMapB, kIndexPrm, kPalette, kGrid, kRaster, kCells };

struct Rig {
  std::unique_ptr<platform::System> sys;
  std::unique_ptr<Engine> eng;
  display::BltObject drawn{};  // the object the kernels draw for
  explicit Rig(int bits) {
    std::string error;
    sys = platform::CreateHeadlessSystem({}, error);
    eng = MakeEngine(*sys);
    Engine& e = *eng;
    e.display.ScreenBits = bits;
    std::mt19937 rng(7);
    const int sizes[4][2] = {{kW, kH}, {kW, kH}, {kW, kH}, {2 * kW, 2 * kH}};
    for (int id = 1; id <= 4; ++id) {
      display::DXGLcreateSurf(e, id, sizes[id - 1][0], sizes[id - 1][1], 0);
      display::SurfRec* s = display::SurfGet(e, id);
      uint8_t* p = display::DXGLlock(e, id, 1);
      for (int i = 0; i < s->ByteSize; ++i) p[i] = static_cast<uint8_t>(rng());
      display::DXGLlock(e, id, 0);
    }
    sprite::AxisMapBuildRadial(e, kMapA, kW, kH, 64, 64);
    sprite::AxisMapBuildCircle(e, kMapB, kW, kH, 64, 64);
    sprite::PrmMapBuild(e, kIndexPrm, 2, 2, 2, 0);
    if (sprite::PrmMapView v; sprite::FxPrmMap(e, kIndexPrm, v)) {
      uint8_t* p = const_cast<uint8_t*>(v.Entries);
      for (uint32_t i = 0; i < v.Count; ++i) {
        const int16_t d[2] = {static_cast<int16_t>(i % 8 - 4), static_cast<int16_t>(i / 8 % 8 - 4)};
        p[i * 8 + 3] = static_cast<uint8_t>(128 + i);
        std::memcpy(p + i * 8 + 4, d, 4);
      }
    }
    uint32_t* pal = sprite::PalAllocSlot(e, kPalette, 256);
    for (int i = 0; pal && i < 256; ++i) pal[i] = static_cast<uint32_t>(i * 0x010101) ^ 0x204080u;
    if (sprite::PDiv16AllocSlot(e, kGrid, kW / 16 + 2, kH / 16 + 3)) {
      sprite::PDiv16Grid g;
      sprite::FxGridMut(e, kGrid, g);
      for (uint32_t i = 0; i < g.Width * g.Height; ++i) {
        g.Nodes[2 * i] = static_cast<int16_t>(8 * std::sin(i * 0.7));
        g.Nodes[2 * i + 1] = static_cast<int16_t>(8 * std::cos(i * 0.3));
      }
    }
    if (int16_t* rows = sprite::RstExAllocSlot(e, kRaster, kH)) {
      for (int y = 0; y < kH; ++y) {
        rows[3 * y] = static_cast<int16_t>(12 * std::sin(y * 0.05));
        rows[3 * y + 1] = static_cast<int16_t>(y % 3 - 1);
        rows[3 * y + 2] = static_cast<int16_t>(1 + y % 2);
      }
    }
    if (uint8_t* cells = sprite::FxSlotAlloc(e, kCells, uint64_t{8} * kW * kH)) {
      for (int i = 0; i < kW * kH; ++i) {
        const uint32_t colour = rng() & 0x00FFFFFFu;
        std::memcpy(cells + 8 * i, &colour, 3);
        cells[8 * i + 3] = static_cast<uint8_t>(rng());
        const int16_t d[2] = {static_cast<int16_t>(rng() % 5 - 2), static_cast<int16_t>(rng() % 5 - 2)};
        std::memcpy(cells + 8 * i + 4, d, 4);
      }
    }
    sprite::Obj* o = sprite::ObjAlloc(e, 9);
    o->SrcX = 0, o->SrcY = 0, o->SrcW = kW, o->SrcH = kH, o->PosX = 0, o->PosY = 0, o->Alpha = 255;
    drawn = sprite::BltObjectOf(*o);
  }
};

Rig& RigFor(int bits) {
  static Rig r24(24), r32(32);
  return bits == 24 ? r24 : r32;
}

const Rect kWhole{0, 0, kW, kH};
const Weight4 kSrc{255, 255, 255, 0}, kZero{0, 0, 0, 0};
const Weight4 kHalfSrc{128, 128, 128, 128}, kHalfDst{127, 127, 127, 127};

// One mode's request: the slot, its effect values and the request's set-up.
struct Mode {
  int slot;
  std::vector<int32_t> k;
  bool half = false;  // a cross-fade at 128 in place of the opaque source
  int32_t ext0 = 0;
  Rect src = kWhole;
};

using Clock = std::chrono::steady_clock;

// Runs the kernel, then `peer` when there is one, then memcpy of the
// destination's bytes, each timed apart, and prints the counters.
void Measure(benchmark::State& st, int bits, const std::function<void()>& kernel,
             const std::function<void()>& peer = nullptr) {
  const size_t bytes = size_t{kW} * kH * static_cast<size_t>(bits / 8);
  std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
  double tKernel = 0, tPeer = 0, tCopy = 0;
  for (auto _ : st) {
    const Clock::time_point a = Clock::now();
    kernel();
    benchmark::ClobberMemory();
    const Clock::time_point b = Clock::now();
    if (peer) peer();
    benchmark::ClobberMemory();
    const Clock::time_point c = Clock::now();
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    const Clock::time_point d = Clock::now();
    tKernel += std::chrono::duration<double, std::milli>(b - a).count();
    tPeer += std::chrono::duration<double, std::milli>(c - b).count();
    tCopy += std::chrono::duration<double, std::milli>(d - c).count();
  }
  const double n = static_cast<double>(st.iterations());
  if (n == 0) return;
  st.counters["ms"] = tKernel / n;
  st.counters["tick_share"] = tKernel / n / kTickMs;
  st.counters["memcpy_ms"] = tCopy / n;
  if (peer) {
    st.counters["peer_ms"] = tPeer / n;
    st.counters["ratio"] = tPeer / tKernel;
  }
}

BltRequest RequestFor(const Mode& m) {
  BltRequest r{};
  r.DstSurf = 1, r.SrcSurf = 2, r.ExtValue0 = m.ext0, r.DstRect = kWhole, r.SrcRect = m.src;
  r.DstClip = &kWhole, r.ColourKey = 0xFFFFFFFFu, r.Params = m.k.data();
  r.SrcWeights = m.half ? &kHalfSrc : &kSrc, r.DstWeights = m.half ? &kHalfDst : &kZero, r.AddOffsets = &kZero;
  return r;
}

void RunMode(benchmark::State& st, int array, int bits, const Mode& m,
             const std::function<void()>& peer = nullptr) {
  Rig& rig = RigFor(bits);
  BltRequest r = RequestFor(m);
  r.Obj = &rig.drawn;
  const display::BltFunc f = kernels::BltArrayTable(array)[m.slot];
  Measure(st, bits, [&] { f(*rig.eng, r); }, peer);
}

// ---- the modes, with a full-screen transition's settings ----

// Fade toward grey: half the screen, half the colour.
const Mode kOverlay{32, {0x808080}, true};
// Rows swinging by 8 pixels, 4 rows up and down.
const Mode kWave{33, {8, 0, 700, 4, 0, 300}};
// Every pixel partly shown through the mask's weighted channels.
const Mode kMaskBlend{34, {1, 2, 1, -255}, false, 3};
const Mode kRotate{35, {kAngle30, kW / 2, kH / 2}};
const Mode kRotateAlpha{35, {kAngle30, kW / 2, kH / 2}, true};
const Mode kMapWarp{36, {kMapA, 0, 0, 0, 0}};
const Mode kMapWarp2{37, {kMapA, 0, 0, 0, 0, kMapB, 0, 0, 0, 0}};
const Mode kHalf{49, {}, false, 0, Rect{0, 0, 2 * kW, 2 * kH}};
// Two bits per channel of the mask pick one of 64 pushes.
const Mode kIndexWarp{50, {kIndexPrm, 2, 2, 2, 0, 0, 0}, false, 3};
// The blue channel through a 256-entry palette, cross-faded.
const Mode kLut{51, {kPalette, 256, 0xFF, 0, 0}, true};
// 16-pixel cells, 16 samples each, drawn from the picture.
const Mode kMosaic{52, {0, 0, 16, 16, 0, -1, 0, 0, 16, 16, 4, 4}, false, 2};
const Mode kGridWarp{53, {kGrid, 0, 0, kW / 16, kH / 16 + 1, 0, 0}};
const Mode kRowShift{54, {kRaster, 0, 0, 3, 1, 2}};
const Mode kBlur{55, {0, 1800, 1800}};
const Mode kMapBlend{56, {kCells, 255}};
const Mode kMaskRange{66, {0, 96, 160}, true, 3};

void Fx(benchmark::State& st, int array, int bits, const Mode* m) {
  // The half-size source is surface 4.
  if (m->slot == 49) {
    Mode h = *m;
    Rig& rig = RigFor(bits);
    BltRequest r = RequestFor(h);
    r.SrcSurf = 4;
    r.Obj = &rig.drawn;
    const display::BltFunc f = kernels::BltArrayTable(array)[h.slot];
    Measure(st, bits, [&] { f(*rig.eng, r); });
    return;
  }
  RunMode(st, array, bits, *m);
}

// ---- peers ----

std::vector<uint32_t> PeerPicture() {
  std::vector<uint32_t> px(size_t{kW} * kH);
  std::mt19937 rng(7);
  for (auto& p : px) p = rng() | 0xFF000000u;
  return px;
}

// pixman turning the picture 30 degrees about its centre, nearest sampling;
// `alpha`: composited OVER through a constant 50% mask.
struct PixmanTurn {
  std::vector<uint32_t> src = PeerPicture(), dst = PeerPicture();
  pixman_image_t *s, *d, *mask = nullptr;
  explicit PixmanTurn(bool alpha) {
    s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, src.data(), kW * 4);
    d = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, dst.data(), kW * 4);
    pixman_transform_t t;
    const double a = -30.0 * M_PI / 180.0;
    pixman_transform_init_identity(&t);
    pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(-kW / 2), pixman_int_to_fixed(-kH / 2));
    pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(std::cos(a)), pixman_double_to_fixed(std::sin(a)));
    pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(kW / 2), pixman_int_to_fixed(kH / 2));
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
    if (alpha) {
      const pixman_color_t half{0, 0, 0, 0x8000};
      mask = pixman_image_create_solid_fill(&half);
    }
  }
  ~PixmanTurn() {
    pixman_image_unref(s);
    pixman_image_unref(d);
    if (mask) pixman_image_unref(mask);
  }
  void Run() {
    pixman_image_composite32(mask ? PIXMAN_OP_OVER : PIXMAN_OP_SRC, s, mask, d, 0, 0, 0, 0, 0, 0, kW, kH);
  }
};

// A separable box blur of radius 2 on the same bytes: a running sum along
// each row, then along each column, per channel; the usual fast smoothing
// that a game engine without this effect would use for a blurred screen.
struct BoxBlur {
  static constexpr int kRadius = 2, kTaps = 2 * kRadius + 1;
  std::vector<uint32_t> src = PeerPicture(), tmp = PeerPicture(), dst = PeerPicture();
  static void Pass(const uint32_t* in, uint32_t* out, int n, ptrdiff_t step) {
    uint32_t sum[3] = {0, 0, 0};
    auto at = [&](int i) { return in[std::clamp(i, 0, n - 1) * step]; };
    for (int i = -kRadius - 1; i < kRadius; ++i) {
      for (int c = 0; c < 3; ++c) sum[c] += at(i) >> (8 * c) & 0xFF;
    }
    for (int i = 0; i < n; ++i) {
      const uint32_t add = at(i + kRadius), drop = at(i - kRadius - 1);
      uint32_t v = 0;
      for (int c = 0; c < 3; ++c) {
        sum[c] += (add >> (8 * c) & 0xFF) - (drop >> (8 * c) & 0xFF);
        v |= sum[c] / kTaps << (8 * c);
      }
      out[i * step] = v;
    }
  }
  void Run() {
    for (int y = 0; y < kH; ++y) Pass(&src[size_t(y) * kW], &tmp[size_t(y) * kW], kW, 1);
    for (int x = 0; x < kW; ++x) Pass(&tmp[x], &dst[x], kH, kW);
  }
};

void Rotate_vs_pixman(benchmark::State& st, int array, int bits, const Mode* m) {
  PixmanTurn peer(m->half);
  RunMode(st, array, bits, *m, [&] { peer.Run(); });
}

void Blur_vs_box(benchmark::State& st, int array, int bits, const Mode* m) {
  BoxBlur peer;
  RunMode(st, array, bits, *m, [&] { peer.Run(); });
}

// Registers one row per array: Fx/<mode>/<array>.
struct Row {
  const char* name;
  const Mode* mode;
  void (*run)(benchmark::State&, int, int, const Mode*);
  bool mmx32Only;
};

const Row kRows[] = {
    {"Overlay", &kOverlay, Fx, false},
    {"Wave", &kWave, Fx, false},
    {"MaskBlend", &kMaskBlend, Fx, false},
    {"Rotate30", &kRotate, Rotate_vs_pixman, false},
    {"Rotate30Alpha", &kRotateAlpha, Rotate_vs_pixman, false},
    {"MapWarp", &kMapWarp, Fx, false},
    {"MapWarp2", &kMapWarp2, Fx, false},
    {"Half", &kHalf, Fx, false},
    {"IndexWarp", &kIndexWarp, Fx, false},
    {"PaletteLookup", &kLut, Fx, false},
    {"Mosaic", &kMosaic, Fx, false},
    {"GridWarp", &kGridWarp, Fx, false},
    {"RowShift", &kRowShift, Fx, false},
    {"Blur", &kBlur, Blur_vs_box, false},
    {"MapBlend", &kMapBlend, Fx, true},
    {"MaskRange", &kMaskRange, Fx, true},
};

struct ArrayName {
  int array, bits;
  const char* name;
};
const ArrayName kArrayNames[] = {
    {display::BltArr24, 24, "plain24"},
    {display::BltArr32, 32, "plain32"},
    {display::BltArrM24, 24, "mmx24"},
    {display::BltArrM32, 32, "mmx32"},
};

const bool kRegistered = [] {
  for (const Row& row : kRows) {
    for (const ArrayName& a : kArrayNames) {
      if (row.mmx32Only && a.array != display::BltArrM32) continue;
      const std::string name = std::string("Fx/") + row.name + "/" + a.name;
      benchmark::RegisterBenchmark(name.c_str(), [row, a](benchmark::State& st) { row.run(st, a.array, a.bits, row.mode); })
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
