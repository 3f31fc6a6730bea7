// Floors through slots 40 and 41 of every array against a literal reference:
// per row the depth, step, source row and fog, the line buffer filled one
// source pixel at a time, then every destination pixel of the row placed by
// its byte offset into the buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/ext_prm.h"
#include "effect_fixture.h"
#include "kernels/dispatch.h"
#include "kernels/floor.h"
#include "sprite/compositor.h"
#include "sprite/object.h"
#include "sprite/objects.h"

namespace tavo::kernels {
namespace {

using display::BltRequest;
using display::Rect;
using test::Surf;

// Remainder in 0..b-1 for a positive b, where % alone keeps the sign of a: -3 % 10 is -3, Mod(-3,
// 10) is 7.
int64_t Mod(int64_t a, int64_t b) { return ((a % b) + b) % b; }

// `mmx`: the MMX model; `tile` mode 8, else mode 9.
void RefFloor(bool mmx, bool tile, Surf& dst, const Surf& src, const BltRequest& r) {
  const int32_t* k = r.Params;
  const int n = dst.bpp;
  const int64_t srcW = r.SrcRect.right - r.SrcRect.left, srcH = r.SrcRect.bottom - r.SrcRect.top;
  // Source pixels per floor unit, times 65536: a scale of 0x10000 gives 65536, and 0x8000 gives
  // 131072, which shows the texture at half size.
  const int64_t invX = (int64_t{1} << 32) / k[8], invY = (int64_t{1} << 32) / k[9];
  // The divisor is one texture period in floor units and must be at least 1. For a source 10 wide,
  // scale 6554 gives 65540 / 65536 = 1 while 6553 gives 0.
  const int64_t offX = tile ? (800 * srcW + k[0]) % (srcW * k[8] / 65536) : 0;
  const int64_t offY = tile ? (800 * srcH + k[1]) % (srcH * k[9] / 65536) : 0;
  // The step at depth 0 is the finest a row can have. It sets the length limit of the line buffer:
  // a 10 pixel source at step 65536 may fill up to 40 pixels.
  const int64_t minStep = std::min<int64_t>(int64_t{k[11]} * invX / k[10], srcW * invX);
  const int64_t capBytes = (srcW * invX / minStep) * 4 * n;
  const int64_t w = dst.w;
  const uint32_t key = r.ColourKey;
  auto put = [&](int64_t y, int64_t i, uint32_t v) {  // pixel i of the row from k4
    const int64_t x = k[4] + i;
    if (x >= 0 && x < w) std::memcpy(dst.At(x, y), &v, n);
  };
  const uint32_t fog = n == 4 ? uint32_t(k[14]) : uint32_t(k[14]) & 0xFFFFFF;
  for (int64_t y = std::max(k[5], r.DstClip->top); y < k[7] && y < r.DstClip->bottom && y < dst.h; ++y) {
    if (y < 0) continue;
    // The horizon row is handled apart because k[3] - y, the divisor of the depth, is zero there.
    if (y == k[3]) {
      if (tile)
        for (int64_t i = 0; i < w; ++i) put(y, i, fog);
      continue;
    }
    // The product is formed unsigned so that it wraps at 32 bits instead of overflowing a signed
    // type. Taking the absolute value makes rows above and below the horizon alike: with product
    // 12 and horizon 2, row 0 has depth 6, row 3 has 12 and row 5 has 4.
    const int64_t d = std::abs(int64_t{int32_t(uint32_t(k[10]) * uint32_t(k[2]))} / (k[3] - y));
    // Farther rows take longer steps. With k[11] = 2, k[10] = 4 and scale 0x10000, depth 4 gives 6
    // * 65536 / 4 = 98304, or 1.5 source pixels, and depth 12 gives 3.5.
    const int64_t step = std::min<int64_t>((k[11] + d) * invX / k[10], srcW * n * 65536);
    int64_t row;
    if (tile) {
      row = Mod((offY + d) * invY / 65536, srcH);
    } else {
      row = (k[1] + d) * invY / 65536;
      // Mode 9 does not repeat the texture, so a row outside it leaves the destination alone.
      if (row < 0 || row >= srcH) continue;
    }
    // Weight 128 with no offset stands for no fog. Between k[12] and k[13] the source fades and
    // the fog colour grows: for 0 and 40, depth 12 gives f = 178, weight 89, and an offset of 30
    // for a fog channel of 100. From k[13] on the row is pure fog.
    int32_t wt = 128, add[4] = {0, 0, 0, 0};
    if (d > k[12]) {
      const int64_t f = d >= k[13] ? 0 : (k[13] - d) * 255 / (k[13] - k[12]);
      wt = d >= k[13] ? 0 : int32_t((f + 1) >> 1);
      for (int c = 0; c < 4; ++c) {
        const int32_t ch = uint32_t(k[14]) >> (8 * c) & 0xFF;
        add[c] = d >= k[13] ? ch : int32_t(((256 - f) * ch) >> 8);
      }
    }
    std::vector<uint8_t> buf;
    int64_t pos = 0;
    uint32_t acc = 0;
    // Stops at the end of the source row or at the buffer limit, whichever comes first. The limit
    // also ends the loop if the step is too small to move on.
    while (int64_t(buf.size()) < capBytes && pos < srcW * n) {
      const uint8_t* s = src.At(r.SrcRect.left, r.SrcRect.top + row) + pos;
      uint32_t sv = 0;
      std::memcpy(&sv, s, n);
      uint8_t in[4], out[4] = {0, 0, 0, 0};
      std::memcpy(in, &sv, 4);
      const bool isKey = !tile && (n == 3 || mmx ? (sv & 0xFFFFFF) == key : sv == key);
      // Key pixels enter the buffer without fog, because the placing loop of mode 9 finds them by
      // comparing the buffered value with the key. A fogged key pixel would no longer match and
      // would be drawn.
      if (isKey) {
        std::memcpy(out, &sv, 4);
        if (n == 4 && mmx) out[3] = 0;
      } else {
        for (int c = 0; c < 3; ++c)
          out[c] = mmx ? ToneMmx(in[c], int16_t(wt), int16_t(add[c])) : TonePlain(in[c], wt, add[c]);
        if (n == 4 && mmx) out[3] = ToneMmx(0, int16_t(wt), int16_t(add[3]));
      }
      buf.insert(buf.end(), out, out + n);
      // Whole pixels move pos and the fraction gathers in acc, which adds one more pixel when it
      // passes 0xFFFF. A step of 98304 reads source pixels 0, 1, 3, 4, 6.
      pos += (step >> 16) * n;
      acc += step & 0xFFFF;
      if (acc > 0xFFFF) acc -= 0x10000, pos += n;
    }
    const int64_t count = int64_t(buf.size());
    auto at = [&](int64_t byte) {
      uint32_t v = 0;
      std::memcpy(&v, &buf[size_t(byte)], n);
      return v;
    };
    if (tile) {
      if (count == 0) {
        for (int64_t i = 0; i < w; ++i) put(y, i, fog);
        continue;
      }
      // Places the row so that scaling is centred on the surface's width. At 1:1 with offX = 3 and
      // w = 40, t and q are 46 and h is -3, so the phase is three pixels into the buffer. Count
      // and n * h are multiples of n, which keeps reads on whole pixels.
      const int64_t t = 2 * (offX * invY / 65536) + w, q = t * 65536 / step, h = (w - q) / 2;
      const int64_t phase = Mod(800 * count - n * h, count);
      for (int64_t i = 0; i < w; ++i) put(y, i, at((phase + i * n) % count));
    } else {
      if (count == 0) continue;
      const int64_t t = 2 * (k[0] * invY / 65536) + w, q = t * 65536 / step, h = (w - q) / 2;
      // A negative start leaves a gap before the texture. With a 10 pixel buffer at 1:1 and k[0] =
      // 3, h is -3 and start is -7 pixels, so the first buffered pixel lands at i = 7.
      const int64_t start = -count - n * h;
      // These rows lie wholly to one side: either the buffer is used up before the first pixel, or
      // it would begin past the last one.
      if (start >= count || start < -(n * w)) continue;
      for (int64_t i = 0; i < w; ++i) {
        const int64_t b = start + i * n;
        if (b < 0 || b >= count) continue;
        const uint32_t v = at(b);
        const bool isKey = n == 3 ? (v & 0xFFFFFF) == key : v == key;
        if (!isKey) put(y, i, v);
      }
    }
  }
}

class Floors : public test::EffectTest {
 protected:
  // k: the fifteen parameters.
  void Check(const test::ArrayCase& a, bool tile, const std::vector<int32_t>& k, const Rect& src, const Rect& clip,
             uint32_t key) {
    // The reference draws into a copy of the surface taken before the kernel changes it, and the
    // comparison covers the entire buffers.
    Surf want = Snap(1);
    const Surf s = Snap(2);
    BltRequest r{};
    r.DstSurf = 1, r.SrcSurf = 2, r.SrcRect = src, r.DstClip = &clip, r.Params = k.data(), r.ColourKey = key;
    RefFloor(a.mmx, tile, want, s, r);
    EXPECT_EQ(kernels::BltArrayTable(a.array)[tile ? 40 : 41](e(), r), 1u);
    Unlock({1, 2});
    const Surf got = Snap(1);
    ASSERT_EQ(got.mem, want.mem) << "array " << a.array << (tile ? " tile" : " single");
  }
  std::vector<int32_t> RandomParams(int w, int h) {
    const int32_t k3 = In(-5, h + 5);
    const int32_t k12 = In(0, 400);
    // Now and then a scroll far to the left, past 800 texture periods.
    auto scroll = [&] { return In(0, 4) ? In(-300, 300) : In(-2000000, -100000); };
    // k[13] is at least one more than k[12], so the fog ratio has a nonzero divisor. The lowest
    // step these ranges allow is 21845 / 64 = 341, so minStep cannot be zero either.
    return {scroll(), scroll(), In(-40, 40), k3, In(-8, 8), In(-4, h / 2), In(-4, w), In(h / 2, h + 6),
            In(0x4000, 0x30000), In(0x4000, 0x30000), In(1, 64), In(1, 300), k12, k12 + In(1, 500),
            int32_t(rng())};
  }
};

TEST_F(Floors, EveryArrayMatchesTheReferenceOnRandomRequests) {
  for (const test::ArrayCase& a : test::kArrays) {
    e().display.ScreenBits = a.bits;
    Make(1, 53, 37);
    Make(2, 29, 23);
    for (int i = 0; i < 120; ++i) {
      const uint32_t key = uint32_t(rng()) & 0xFFFFFF;
      Fill(1, key);
      Fill(2, key);
      const int l = In(0, 10), t = In(0, 8);
      // At least one pixel each way and inside the 29 x 23 surface, as the reference reads without
      // bounds checks.
      const Rect src{l, t, In(l + 1, 29), In(t + 1, 23)};
      const int ct = In(-3, 20);
      const Rect clip{0, ct, 53, In(ct, 45)};
      std::vector<int32_t> k = RandomParams(53, 37);
      const bool tile = i % 2 == 0;
      // The scales mode 8 needs: one texture period of at least a pixel.
      if (tile) k[8] = std::max(k[8], int32_t(65536 / (src.right - src.left)) + 1),
                k[9] = std::max(k[9], int32_t(65536 / (src.bottom - src.top)) + 1);
      Check(a, tile, k, src, clip, key);
    }
  }
}

// Depth 0 on every row at 1:1 without fog: mode 8 shows source row offY at
// texture column offX from x = k4; mode 9 shows row k1 once, its left edge at
// k4 + srcW - k0. The horizon row is fog in mode 8, untouched in mode 9.
TEST_F(Floors, FlatDepthDrawsTheSourceRowOneToOne) {
  for (const test::ArrayCase& a : test::kArrays) {
    e().display.ScreenBits = a.bits;
    Make(1, 40, 12);
    Make(2, 10, 6);
    Fill(1, 0xFFFFFFFF, 0);
    Fill(2, 0xFFFFFFFF, 0);
    const Surf src = Snap(2);
    const Surf before = Snap(1);
    const Rect clip{0, 0, 40, 12};
    for (bool tile : {true, false}) {
      // Each mode starts from the same picture, since mode 9 is checked for the pixels it leaves.
      Put(1, before);
      const std::vector<int32_t> k{3, 2, 0, 5, 0, 0, 40, 12, 0x10000, 0x10000, 1, 1, 0, 10, 0x00123456};
      BltRequest r{};
      r.DstSurf = 1, r.SrcSurf = 2, r.SrcRect = Rect{0, 0, 10, 6}, r.DstClip = &clip, r.Params = k.data();
      // A key with byte 3 set cannot equal a value masked to 24 bits, so the masked key tests skip
      // no pixel.
      r.ColourKey = 0xFFFFFFFF;
      kernels::BltArrayTable(a.array)[tile ? 40 : 41](e(), r);
      Unlock({1, 2});
      const Surf got = Snap(1);
      const int n = a.bits / 8;
      auto colour = [&](uint32_t v) { return a.bits == 32 && !a.mmx ? v & 0xFFFFFF : a.bits == 32 ? v & 0xFFFFFF : v; };
      for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 40; ++x) {
          uint32_t want;
          if (y == 5) {
            want = tile ? (n == 4 ? 0x00123456u : 0x123456u) : before.Value(x, y);
          } else if (tile) {
            // The offsets come from (8000 + 3) % 10 = 3 and (4800 + 2) % 6 = 2.
            want = colour(src.Value((x + 803 % 10) % 10, 2));  // offX = 3, offY = 2
          } else {
            const int sx = x - (10 - 3);
            want = sx >= 0 && sx < 10 ? colour(src.Value(sx, 2)) : before.Value(x, y);
          }
          ASSERT_EQ(got.Value(x, y), want) << "array " << a.array << " tile " << tile << " at " << x << "," << y;
        }
    }
  }
}

// Clipping rows only removes rows; a far scroll left stays inside the
// texture; a row is cut at the surface's right edge instead of running into
// the next row.
TEST_F(Floors, ClipRowsScrollAndRowEndsStayInside) {
  for (const test::ArrayCase& a : test::kArrays) {
    e().display.ScreenBits = a.bits;
    Make(1, 30, 20);
    Make(2, 12, 9);
    Fill(1, 0xFFFFFFFF, 0);
    Fill(2, 0xFFFFFFFF, 0);
    const Surf before = Snap(1);
    for (bool tile : {true, false}) {
      // The scroll exceeds the 800 added periods: 7200 - 100000 = -92800 leaves -1 after the
      // remainder by 9, which must wrap to a row inside the texture. Starting at column 7, a 30
      // pixel row would also run past the right edge.
      const std::vector<int32_t> k{-100000, -100000, 3, 2, 7, 0, 30, 20, 0x10000, 0x10000, 4, 2, 0, 40, 0x0};
      BltRequest r{};
      r.DstSurf = 1, r.SrcSurf = 2, r.SrcRect = Rect{0, 0, 12, 9}, r.Params = k.data(), r.ColourKey = 0xFFFFFFFF;
      const Rect whole{0, 0, 30, 20}, part{0, 6, 30, 11};
      r.DstClip = &whole;
      Put(1, before);
      kernels::BltArrayTable(a.array)[tile ? 40 : 41](e(), r);
      Unlock({1, 2});
      const Surf full = Snap(1);
      Put(1, before);
      r.DstClip = &part;
      kernels::BltArrayTable(a.array)[tile ? 40 : 41](e(), r);
      Unlock({1, 2});
      const Surf clipped = Snap(1);
      // Rows 6 to 10 must equal the full draw, as a row's result depends on its own y and not on
      // the rows drawn before it.
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
          ASSERT_EQ(clipped.Value(x, y), y >= 6 && y < 11 ? full.Value(x, y) : before.Value(x, y));
      // Columns left of k4 are never written.
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 7; ++x) ASSERT_EQ(full.Value(x, y), before.Value(x, y)) << x << "," << y;
    }
  }
}

// Scales, focal factors and near offsets that would divide by zero draw
// nothing.
TEST_F(Floors, ParametersThatWouldDivideByZeroDrawNothing) {
  for (const test::ArrayCase& a : test::kArrays) {
    e().display.ScreenBits = a.bits;
    Make(1, 16, 8);
    Make(2, 8, 8);
    Fill(1, 0xFFFFFFFF, 0);
    const Surf before = Snap(1);
    const Rect clip{0, 0, 16, 8};
    const std::vector<int32_t> base{0, 0, 3, 2, 0, 0, 16, 8, 0x10000, 0x10000, 1, 1, 0, 10, 0};
    // For an 8 pixel source, scale 0x100 gives a period of 8 * 256 / 65536 = 0. Only mode 8
    // divides by the period, so that case is left out for slot 41.
    for (auto [i, v] : {std::pair{8, 0}, {9, 0}, {10, 0}, {11, 0}, {8, -5}, {8, 0x100}}) {
      std::vector<int32_t> k = base;
      k[i] = v;
      BltRequest r{};
      r.DstSurf = 1, r.SrcSurf = 2, r.SrcRect = Rect{0, 0, 8, 8}, r.DstClip = &clip, r.Params = k.data();
      r.ColourKey = 0xFFFFFFFF;
      EXPECT_EQ(kernels::BltArrayTable(a.array)[40](e(), r), 1u);
      if (i != 8 || v != 0x100) { EXPECT_EQ(kernels::BltArrayTable(a.array)[41](e(), r), 1u); }
      Unlock({1, 2});
      EXPECT_EQ(Snap(1).mem, before.mem) << i << " = " << v;
    }
  }
}

// Any parameters: only rows inside the clip change, and nothing outside the
// surface's pixels (padding included).
TEST_F(Floors, ExtremeParametersWriteOnlyInsideTheClipRows) {
  for (const test::ArrayCase& a : test::kArrays) {
    e().display.ScreenBits = a.bits;
    Make(1, 40, 30);
    Make(2, 16, 16);
    Fill(2, 0xFFFFFFFF, 0);
    for (int i = 0; i < 60; ++i) {
      Fill(1, 0xFFFFFFFF, 0);
      const Surf before = Snap(1);
      auto any = [&] { return In(0, 2) ? int32_t(rng()) : In(-100, 100); };
      std::vector<int32_t> k(15);
      for (int32_t& v : k) v = any();
      // These four stay positive; the other parameters may be any 32-bit value. There is no
      // reference picture here, only a check of where bytes changed.
      k[8] = In(1, 0x80000), k[9] = In(1, 0x80000), k[10] = In(1, 0x7FFFFFFF), k[11] = In(1, 0x7FFFFFFF);
      const Rect src{In(-8, 8), In(-8, 8), In(-8, 24), In(-8, 24)};
      const Rect clip{0, In(-10, 20), 0, In(0, 40)};
      BltRequest r{};
      r.DstSurf = 1, r.SrcSurf = 2, r.SrcRect = src, r.DstClip = &clip, r.Params = k.data();
      r.ColourKey = uint32_t(rng());
      kernels::BltArrayTable(a.array)[40 + i % 2](e(), r);
      Unlock({1, 2});
      const Surf got = Snap(1);
      for (size_t b = 0; b < got.mem.size(); ++b) {
        // Padding after the last pixel of a row gives x >= got.w and so counts as outside, where
        // no byte may change.
        const int64_t y = int64_t(b) / got.pitch, x = (int64_t(b) % got.pitch) / got.bpp;
        const bool inside = x < got.w && y >= clip.top && y < clip.bottom;
        if (!inside) { ASSERT_EQ(got.mem[b], before.mem[b]) << "byte " << b << " case " << i; }
      }
    }
  }
}

TEST_F(Floors, AnEmptyRowRangeDrawsNothingAndAnswersOne) {
  for (const test::ArrayCase& a : test::kArrays) {
    e().display.ScreenBits = a.bits;
    Make(1, 16, 8);
    Make(2, 8, 8);
    Fill(1, 0xFFFFFFFF, 0);
    const Surf before = Snap(1);
    // Rows run from k[5] = 5 up to but not including k[7] = 5, so none is left.
    const std::vector<int32_t> k{0, 0, 0, 2, 0, 5, 16, 5, 0x10000, 0x10000, 1, 1, 0, 10, 0};
    const Rect clip{0, 0, 16, 8};
    BltRequest r{};
    r.DstSurf = 1, r.SrcSurf = 2, r.SrcRect = Rect{0, 0, 8, 8}, r.DstClip = &clip, r.Params = k.data();
    EXPECT_EQ(kernels::BltArrayTable(a.array)[40](e(), r), 1u);
    EXPECT_EQ(kernels::BltArrayTable(a.array)[41](e(), r), 1u);
    Unlock({1, 2});
    EXPECT_EQ(Snap(1).mem, before.mem);
  }
}

// Through the compositor: mode 9 takes its rows from the parameters, and the
// object's tone and alpha leave the texture as it is.
TEST_F(Floors, AnObjectDrawsItsFloorThroughTheCompositorUntinted) {
  e().display.ScreenBits = 32;
  // ObjDraw is given no array, so the table is chosen first. Either form must give the same pixels
  // here.
  kernels::BltSelectTable(e(), platform::CpuHasMmx() ? 1 : 0);
  Make(1, 24, 10);
  Make(2, 6, 4);
  Fill(1, 0xFFFFFFFF, 0);
  Fill(2, 0xFFFFFFFF, 0);
  const Surf before = Snap(1), src = Snap(2);
  sprite::Obj* o = sprite::ObjAlloc(e(), 3);
  o->SrcSurf = 2, o->SrcW = 6, o->SrcH = 4, o->Show = 1, o->Alpha = 100, o->AlphaMode = 1, o->Tone = 128;
  o->ColourKey = 0xFFFFFFFF;
  // ExtMode holds the mode plus one.
  o->ExtMode = 9 + 1;
  o->ExtPrmRec = display::ExtPrmAlloc(e(), 3);
  display::ExtPrm* p = display::ExtPrmGet(e(), o->ExtPrmRec);
  // Rows 2-5 at depth 0 and 1:1: source row 1, its left edge at 3 + 6 - 2.
  const int32_t k[15] = {2, 1, 0, 9, 3, 2, 24, 6, 0x10000, 0x10000, 1, 1, 0, 10, 0};
  // The parameters start at Value[1], so k[0] goes there and not into Value[0].
  std::memcpy(&p->Value[1], k, sizeof k);
  sprite::ObjDraw(e(), 1, 3, nullptr);
  Unlock({1, 2});
  const Surf got = Snap(1);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 24; ++x) {
      const bool drawn = y >= 2 && y < 6 && x >= 7 && x < 13;
      // Neither Alpha 100 nor Tone 128 may change the colours; drawn pixels differ from the source
      // only in byte 3, which is 0.
      ASSERT_EQ(got.Value(x, y), drawn ? src.Value(x - 7, 1) & 0xFFFFFFu : before.Value(x, y)) << x << "," << y;
    }
}

}  // namespace
}  // namespace tavo::kernels
