// Shared pieces of the effect-kernel tests: surfaces made and snapped whole
// (padding included, so a stray write shows), random pixels, and the blend
// rule of one pixel in both forms from the scalar rules of kernels/pixel.h.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "display/blit.h"
#include "display/surface.h"
#include "kernels/dispatch.h"
#include "kernels/pixel.h"
#include "sprite/compositor.h"
#include "support/engine_fixture.h"

namespace tavo::kernels::test {

struct Surf {
  std::vector<uint8_t> mem;  // the whole buffer, padding included
  int w, h, pitch, bpp;
  uint8_t* At(int64_t x, int64_t y) { return mem.data() + y * pitch + x * bpp; }
  const uint8_t* At(int64_t x, int64_t y) const { return mem.data() + y * pitch + x * bpp; }
  uint32_t Value(int64_t x, int64_t y) const {
    uint32_t v = 0;
    std::memcpy(&v, At(x, y), bpp);
    return v;
  }
};

// Weights and offsets of one request.
struct Weights {
  display::Weight4 ws{255, 255, 255, 0}, wd{0, 0, 0, 0}, add{0, 0, 0, 0};
};

// The blend rule on one pixel: plain (32 bpp: byte 3 written 0) or the MMX
// model (4 lanes at 32 bpp, the source's byte 3 as 0 when `src3Zero`).
inline void RefBlend(bool mmx, int bpp, bool src3Zero, const Weights& wt, uint8_t* d, const uint8_t* s) {
  uint8_t sv[4] = {}, dv[4] = {}, out[4] = {};
  std::memcpy(sv, s, bpp);
  std::memcpy(dv, d, bpp);
  if (src3Zero) sv[3] = 0;
  const int32_t ws[4] = {wt.ws.Blue, wt.ws.Green, wt.ws.Red, wt.ws.Alpha};
  const int32_t wd[4] = {wt.wd.Blue, wt.wd.Green, wt.wd.Red, wt.wd.Alpha};
  const int32_t ad[4] = {wt.add.Blue, wt.add.Green, wt.add.Red, wt.add.Alpha};
  for (int c = 0; c < 4; ++c) {
    if (!mmx) {
      out[c] = c == 3 ? 0 : BlendPlain(sv[c], dv[c], HalveWeight(ws[c]), HalveWeight(wd[c]), ad[c]);
    } else {
      out[c] = BlendMmx(sv[c], dv[c], HalveWeight16(ws[c]), HalveWeight16(wd[c]), Low16(ad[c]));
    }
  }
  std::memcpy(d, out, bpp);
}

class EffectTest : public tavo::test::EngineTest {
 protected:
  // The object the compositor would be drawing (null: a request from elsewhere).
  const sprite::Obj* drawn = nullptr;
  // Calls slot `slot` of array `array`, the drawn object's view in the request.
  uint32_t Blt(int array, int slot, display::BltRequest r) {
    display::BltObject view{};
    if (drawn) view = sprite::BltObjectOf(*drawn), r.Obj = &view;
    return kernels::BltArrayTable(array)[slot](e(), r);
  }
  std::mt19937 rng{4242};
  int32_t In(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); }

  display::SurfRec* Make(int id, int w, int h) {
    EXPECT_EQ(display::DXGLcreateSurf(e(), id, w, h, 0), 1);
    return display::SurfGet(e(), id);
  }
  Surf Snap(int id) {
    display::SurfRec* s = display::SurfGet(e(), id);
    uint8_t* p = display::DXGLlock(e(), id, 1);
    Surf out{std::vector<uint8_t>(p, p + size_t(s->Pitch) * s->Height), s->Width, s->Height, s->Pitch,
             s->BytesPerPixel};
    display::DXGLlock(e(), id, 0);
    return out;
  }
  void Put(int id, const Surf& s) {
    uint8_t* p = display::DXGLlock(e(), id, 1);
    std::memcpy(p, s.mem.data(), s.mem.size());
    display::DXGLlock(e(), id, 0);
  }
  // Random pixels, `keyShare` in ten of them the key's colour (byte 3 random).
  void Fill(int id, uint32_t key, int keyShare = 3) {
    display::SurfRec* s = display::SurfGet(e(), id);
    uint8_t* p = display::DXGLlock(e(), id, 1);
    for (int y = 0; y < s->Height; ++y)
      for (int x = 0; x < s->Width; ++x) {
        const uint32_t v = In(0, 9) < keyShare ? (key & 0xFFFFFFu) | (In(0, 1) ? uint32_t(In(0, 255)) << 24 : 0u)
                                               : uint32_t(rng());
        std::memcpy(p + y * s->Pitch + x * s->BytesPerPixel, &v, s->BytesPerPixel);
      }
    display::DXGLlock(e(), id, 0);
  }
  void Unlock(std::initializer_list<int> ids) {
    for (int id : ids) display::DXGLlock(e(), id, 0);
  }
  Weights RandomWeights() {
    auto w4 = [&](int lo, int hi) { return display::Weight4{In(lo, hi), In(lo, hi), In(lo, hi), In(lo, hi)}; };
    Weights wt;
    wt.ws = w4(-257, 256);
    wt.wd = w4(-257, 256);
    wt.add = In(0, 2) ? w4(-300, 300) : display::Weight4{0, 0, 0, 0};
    return wt;
  }
  display::Rect RandomRect(int w, int h) {
    const int l = In(-w / 3, w - 2), t = In(-h / 3, h - 2);
    return display::Rect{l, t, l + In(1, w), t + In(1, h)};
  }
};

// The four working arrays with their depth and form.
struct ArrayCase {
  int array, bits;
  bool mmx;
};
inline constexpr ArrayCase kArrays[] = {
    {display::BltArr24, 24, false},
    {display::BltArr32, 32, false},
    {display::BltArrM24, 24, true},
    {display::BltArrM32, 32, true},
};

}  // namespace tavo::kernels::test
