// The clipped frame and the clip walk: sampling, clipping, locking and the
// bounds on rectangles that leave their surfaces.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "display/blit.h"
#include "display/surface.h"
#include "kernels/base_kernels.h"
#include "kernels/dispatch.h"
#include "support/engine_fixture.h"

namespace tavo::kernels {
namespace {

using display::BltRequest;
using display::Rect;
using display::Weight4;

// The members these tests name, as the arrays hold them.
display::BltFunc Member(int array, int slot) { return BltArrayTable(array)[slot]; }
const display::BltFunc Blt24Zoom = Member(display::BltArrM32, display::BltBitZoom);
const display::BltFunc Blt32Alpha = Member(display::BltArr32, display::BltBitAlpha);
const display::BltFunc Blt32MAlpha = Member(display::BltArrM32, display::BltBitAlpha);
const display::BltFunc Blt32MToneKey = Member(display::BltArrM32, display::BltBitTone | display::BltBitKey);
const display::BltFunc Blt32ZoomAlpha = Member(display::BltArr32, display::BltBitZoom | display::BltBitAlpha);
const display::BltFunc Blt32ZoomTone = Member(display::BltArr32, display::BltBitZoom | display::BltBitTone);
const display::BltFunc Blt32MZoomAlpha = Member(display::BltArrM32, display::BltBitZoom | display::BltBitAlpha);

constexpr uint32_t kUntouched = 0xEEEEEEu;
const Weight4 kFull{255, 255, 255, 255}, kZero{0, 0, 0, 0};

class KernelFrame : public test::EngineTest {
 protected:
  void Make(int id, int w, int h, int bits = 32) {
    e().display.ScreenBits = bits;
    ASSERT_EQ(display::DXGLcreateSurf(e(), id, w, h, 0), 1);
  }
  uint32_t* Row32(int id, int y = 0) {
    display::SurfRec* s = display::SurfGet(e(), id);
    return reinterpret_cast<uint32_t*>(display::DXGLlock(e(), id, 1) + y * s->Pitch);
  }
  // Source pixels hold their column index plus `base`; the destination is
  // filled with kUntouched.
  void Ramp(int id, int w, uint32_t base = 0) {
    for (int x = 0; x < w; ++x) Row32(id)[x] = base + uint32_t(x);
  }
  void Clear(int id) {
    display::SurfRec* s = display::SurfGet(e(), id);
    for (int y = 0; y < s->Height; ++y)
      for (int x = 0; x < s->Width; ++x) Row32(id, y)[x] = kUntouched;
  }
  std::vector<uint32_t> Row(int id, int w, int y = 0) { return std::vector<uint32_t>(Row32(id, y), Row32(id, y) + w); }
  bool Locked(int id) { return display::SurfGet(e(), id)->Pixels != nullptr; }
  void UnlockAll() {
    for (int id : {1, 2}) display::DXGLlock(e(), id, 0);
  }
  static BltRequest Req(Rect dst, Rect src, const Rect* clip) {
    BltRequest r{};
    r.DstSurf = 1, r.SrcSurf = 2, r.DstRect = dst, r.SrcRect = src, r.DstClip = clip;
    r.SrcWeights = &kFull, r.DstWeights = &kZero, r.AddOffsets = &kZero;
    r.ColourKey = 0xFFFFFFFFu;
    return r;
  }
};

TEST_F(KernelFrame, StretchSamplesTheDocumentedColumns) {
  struct Case {
    const char* name;
    int srcW;
    Rect src;
    int dstW;
    std::vector<std::pair<int, uint32_t>> want;  // destination column -> source column
  };
  const Case cases[] = {
      {"100 to 50", 100, {0, 0, 100, 1}, 50, {{0, 0}, {1, 2}, {2, 4}, {25, 50}, {49, 98}}},
      {"100 to 150", 100, {0, 0, 100, 1}, 150, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {149, 99}}},
      {"3 to 6", 3, {0, 0, 3, 1}, 6, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      {"mirror at -1", 4, {3, 0, -1, 1}, 4, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
  };
  // The stretched copy and the MMX stretched blend at full alpha (an exact
  // copy of each sampled pixel) sample alike.
  const display::BltFunc kernels[] = {Blt24Zoom, Blt32MZoomAlpha, Blt32ZoomAlpha};
  for (const Case& c : cases) {
    for (display::BltFunc k : kernels) {
      SCOPED_TRACE(c.name);
      Make(1, c.dstW, 1);
      Make(2, c.srcW, 1);
      Ramp(2, c.srcW, 0x100);
      const Rect clip{0, 0, c.dstW, 1};
      EXPECT_EQ(k(e(), Req({0, 0, c.dstW, 1}, c.src, &clip)), 1u);
      const std::vector<uint32_t> got = Row(1, c.dstW);
      for (auto [x, col] : c.want) EXPECT_EQ(got[x], 0x100 + col) << "column " << x;
      if (c.dstW == 50) {
        for (int x = 0; x < 50; ++x) EXPECT_EQ(got[x], 0x100u + 2 * x);
      }
    }
  }
}

TEST_F(KernelFrame, ClippingNeverChangesWhatLandsWhere) {
  std::mt19937 rng(99);
  auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int bits : {24, 32}) {
    const display::BltFunc* table = kernels::BltArrayTable(bits == 24 ? display::BltArrM24 : display::BltArrM32);
    Make(1, 40, 20, bits);
    Make(2, 30, 20, bits);
    display::SurfRec* d = display::SurfGet(e(), 1);
    display::SurfRec* s = display::SurfGet(e(), 2);
    uint8_t* sp = display::DXGLlock(e(), 2, 1);
    for (int i = 0; i < s->Pitch * s->Height; ++i) sp[i] = uint8_t(rng());
    const size_t bytes = size_t(d->Pitch) * d->Height;
    for (int slot = 1; slot <= 15; ++slot) {
      for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(testing::Message() << bits << " bpp, slot " << slot << ", round " << round);
        Weight4 ws{in(-257, 256), in(-257, 256), in(-257, 256), in(-257, 256)};
        Weight4 wd{in(-257, 256), in(-257, 256), in(-257, 256), in(-257, 256)};
        const Weight4 add{in(-300, 300), in(-300, 300), in(-300, 300), in(-300, 300)};
        const Rect whole{0, 0, 40, 20};
        const Rect clip{in(-2, 25), in(-2, 12), in(10, 42), in(8, 22)};
        const int dl = in(-8, 20), dt = in(-8, 10);
        Rect src{in(0, 10), in(0, 8), in(12, 30), in(10, 20)};
        if (in(0, 1)) std::swap(src.left, src.right);
        BltRequest r = Req({dl, dt, dl + in(1, 45), dt + in(1, 25)}, src, &whole);
        r.SrcWeights = &ws, r.DstWeights = &wd, r.AddOffsets = &add;
        r.ColourKey = uint32_t(in(0, 0xFFFFFF));
        uint8_t* dp = display::DXGLlock(e(), 1, 1);
        std::vector<uint8_t> start(bytes);
        for (auto& b : start) b = uint8_t(rng());
        std::memcpy(dp, start.data(), bytes);
        table[slot](e(), r);
        dp = display::DXGLlock(e(), 1, 1);
        const std::vector<uint8_t> full(dp, dp + bytes);
        std::memcpy(dp, start.data(), bytes);
        r.DstClip = &clip;
        table[slot](e(), r);
        dp = display::DXGLlock(e(), 1, 1);
        for (int y = 0; y < 20; ++y) {
          for (int x = 0; x < 40 * d->BytesPerPixel; ++x) {
            const size_t i = size_t(y) * d->Pitch + x;
            const bool inside = y >= clip.top && y < clip.bottom && x / d->BytesPerPixel >= clip.left &&
                                x / d->BytesPerPixel < clip.right;
            ASSERT_EQ(dp[i], inside ? full[i] : start[i]) << "x " << x / d->BytesPerPixel << " y " << y;
          }
        }
      }
    }
  }
}

TEST_F(KernelFrame, FullyClippedRequestsLockNothing) {
  for (int array : {display::BltArr24, display::BltArr32, display::BltArrM24, display::BltArrM32}) {
    const int bits = array == display::BltArr24 || array == display::BltArrM24 ? 24 : 32;
    Make(1, 16, 16, bits);
    Make(2, 16, 16, bits);
    const display::BltFunc* table = kernels::BltArrayTable(array);
    const Rect clip{0, 0, 8, 8}, srcClip{0, 0, 4, 4};
    for (int slot = 1; slot <= 15; ++slot) {
      SCOPED_TRACE(testing::Message() << "array " << array << " slot " << slot);
      UnlockAll();
      e().display.CurSurf = nullptr;
      BltRequest r = Req({8, 8, 12, 12}, {0, 0, 4, 4}, &clip);  // placed wholly right of and below the clip
      if (slot >= 8) r.DstRect = Rect{3, 3, 3, 9};               // the walk: an empty destination rectangle
      EXPECT_EQ(table[slot](e(), r), 1u);
      r = Req({0, 0, 4, 4}, {6, 0, 10, 4}, &clip);  // source wholly outside the source clip
      r.SrcClip = &srcClip;
      if (slot >= 8) r.DstRect = Rect{5, 3, 2, 9};  // reversed
      EXPECT_EQ(table[slot](e(), r), 1u);
      EXPECT_FALSE(Locked(1));
      EXPECT_FALSE(Locked(2));
      EXPECT_EQ(e().display.CurSurf, nullptr);
    }
  }
}

TEST_F(KernelFrame, SoftwareMembersLeaveBothLockedAndStandInsUnlockBoth) {
  Make(1, 8, 8);
  Make(2, 8, 8);
  const Rect clip{0, 0, 8, 8};
  const display::BltFunc* table = kernels::BltArrayTable(display::BltArrM32);
  for (int slot = 1; slot <= 15; ++slot) {
    SCOPED_TRACE(testing::Message() << "slot " << slot);
    UnlockAll();
    e().display.CurSurf = nullptr;
    table[slot](e(), Req({0, 0, slot >= 8 ? 6 : 4, 4}, {0, 0, 4, 4}, &clip));
    // The keyed copy and both stretched copies stand in for the hardware
    // layer's blits, which take the surfaces unlocked.
    const bool standIn = slot == 1 || slot == 8 || slot == 9;
    EXPECT_EQ(Locked(1), !standIn);
    EXPECT_EQ(Locked(2), !standIn);
    EXPECT_EQ(e().display.CurSurf, standIn ? nullptr : display::SurfGet(e(), 1));
  }
}

// The walk bounds its reads by the source surface: a source rectangle that
// reaches past it draws what lies inside and leaves the rest alone.
TEST_F(KernelFrame, StretchReadsStayInsideTheSourceSurface) {
  struct Case {
    const char* name;
    Rect src;
    int dstW;
    std::vector<uint32_t> want;
  };
  const uint32_t u = kUntouched;
  const Case cases[] = {
      {"reaching past both sides", {-2, 0, 6, 1}, 8, {u, u, 10, 11, 12, 13, u, u}},
      {"mirrored past both sides", {5, 0, -3, 1}, 8, {u, u, 13, 12, 11, 10, u, u}},
      {"huge steps: one pixel lands inside", {-100000, 0, 100000, 1}, 8, {u, u, u, u, 10, u, u, u}},
      {"wholly left of the surface", {-20, 0, -12, 1}, 8, {u, u, u, u, u, u, u, u}},
      {"a step too large for 32 bits draws nothing", {INT32_MIN / 2, 0, INT32_MAX / 2, 1}, 1, {u}},
  };
  for (const Case& c : cases) {
    for (display::BltFunc k : {Blt24Zoom, Blt32MZoomAlpha, Blt32ZoomTone}) {
      SCOPED_TRACE(c.name);
      Make(1, c.dstW, 1);
      Make(2, 4, 1);
      Ramp(2, 4, 10);
      Clear(1);
      EXPECT_EQ(k(e(), Req({0, 0, c.dstW, 1}, c.src, nullptr)), 1u);
      EXPECT_EQ(Row(1, c.dstW), c.want);
    }
  }
  // Rows are bounded the same way.
  Make(1, 1, 6);
  Make(2, 1, 2);
  Row32(2, 0)[0] = 10, Row32(2, 1)[0] = 11;
  Clear(1);
  Blt32MZoomAlpha(e(), Req({0, 0, 1, 6}, {0, -2, 1, 4}, nullptr));
  std::vector<uint32_t> col;
  for (int y = 0; y < 6; ++y) col.push_back(Row32(1, y)[0]);
  EXPECT_EQ(col, (std::vector<uint32_t>{u, u, 10, 11, u, u}));
}

// Without clips (as the plain surface copy sends them) the rectangles are
// still bounded by the surfaces, and a reversed rectangle draws nothing.
TEST_F(KernelFrame, RequestsWithoutClipsStayInsideBothSurfaces) {
  const uint32_t u = kUntouched;
  for (display::BltFunc k : {Blt32Key, Blt32MAlpha, Blt32Alpha, Blt32MToneKey}) {
    Make(1, 12, 1);
    Make(2, 4, 1);
    Ramp(2, 4, 10);
    Clear(1);
    // Source 5 pixels left of its surface: drawing starts 5 pixels right.
    BltRequest r = Req({0, 0, 0, 0}, {-5, 0, 10, 1}, nullptr);
    EXPECT_EQ(k(e(), r), 1u);
    EXPECT_EQ(Row(1, 12), (std::vector<uint32_t>{u, u, u, u, u, 10, 11, 12, 13, u, u, u}));
    // Placed past the destination's right edge: the part inside is drawn.
    Clear(1);
    r = Req({10, 0, 0, 0}, {0, 0, 4, 1}, nullptr);
    EXPECT_EQ(k(e(), r), 1u);
    EXPECT_EQ(Row(1, 12), (std::vector<uint32_t>{u, u, u, u, u, u, u, u, u, u, 10, 11}));
    // Reversed source rectangles: nothing drawn, nothing locked.
    Clear(1);
    UnlockAll();
    EXPECT_EQ(k(e(), Req({0, 0, 0, 0}, {4, 0, 0, 1}, nullptr)), 1u);
    EXPECT_EQ(k(e(), Req({0, 0, 0, 0}, {0, 1, 4, 0}, nullptr)), 1u);
    EXPECT_FALSE(Locked(1));
    EXPECT_FALSE(Locked(2));
    EXPECT_EQ(Row(1, 12), std::vector<uint32_t>(12, u));
  }
  // The walk without a clip: a destination rectangle larger than the
  // surface writes only the surface's pixels, never its row padding.
  Make(1, 4, 2);
  Make(2, 4, 2);
  Ramp(2, 4, 10);
  display::SurfRec* d = display::SurfGet(e(), 1);
  EXPECT_EQ(Blt32MZoomAlpha(e(), Req({-4, -2, 8, 4}, {0, 0, 4, 2}, nullptr)), 1u);
  const uint8_t* p = display::DXGLlock(e(), 1, 1);
  for (int y = 0; y < 2; ++y)
    for (int i = 16; i < d->Pitch; ++i) ASSERT_EQ(p[y * d->Pitch + i], 0) << "row " << y << " byte " << i;
  // Columns 4-7 of the 12-wide walk: 4 x 21845 >> 16 = 1 ... 7 x 21845 >> 16 = 2.
  EXPECT_EQ(Row(1, 4), (std::vector<uint32_t>{11, 11, 11, 12}));
}

}  // namespace
}  // namespace tavo::kernels
