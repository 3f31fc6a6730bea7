// Line boxes through slot 38 of every array against a literal reference (the
// corner sort, edge walks and per-pixel steps one step at a time with
// DdaInit, every row and pixel of the box visited and tested against the
// clip), and the line list through slot 39.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "base/trig.h"
#include "effect_fixture.h"
#include "kernels/dispatch.h"
#include "kernels/lines.h"
#include "sprite/effect_tables.h"
#include "sprite/object.h"
#include "sprite/objects.h"

namespace tavo::kernels {
namespace {

using display::BltRequest;
using display::DdaStep;
using display::Rect;
using test::Surf;
using test::Weights;

// One step of a DDA: the whole part is added at once, the fraction gathers in Acc, and when Acc
// passes 0xFFFF one more unit is carried in the direction of Sign. With Frac 0x8000 and Acc 0, the
// second step takes Acc to 0x10000, so v moves one unit further and Acc falls back to 0.
void Step(int64_t& v, DdaStep& d) {
  v += d.Step;
  d.Acc += d.Frac;
  if (d.Acc > 0xFFFF) d.Acc -= 0x10000, v += d.Sign;
}
// Returned by value because Step changes Acc: a walk that is restarted, as on each row, needs a
// fresh copy.
DdaStep Dda(int64_t num, int64_t den) {
  DdaStep d;
  display::DdaInit(d, static_cast<int32_t>(num), static_cast<int32_t>(den));
  return d;
}
// Rounds a 16.16 value to the nearest whole, halves away from zero: 0x8000 gives 1 and -0x8000
// gives -1. Shifting the negated value keeps both signs symmetric.
int64_t Near(int64_t v) { return v >= 0 ? (v + 0x8000) >> 16 : -((0x8000 - v) >> 16); }

// Turns the line into a rotated box, sorts its corners, then walks the left and right edges row by
// row. u (across) and v (along), in 1/16 pixel, follow the left edge and then each row, and give
// the pixel's coverage. k holds colour, start, end, width and the extensions at the start and the
// end. dst is blended in place.
void RefLine(bool mmx, Surf& dst, const BltRequest& r, int32_t opacity) {
  const int32_t* k = r.Params;
  const double dx = k[3] - k[1], dy = k[4] - k[2];
  const int64_t L16 = int64_t(16.0 * std::sqrt(dx * dx + dy * dy));
  // Leaving here for a point (L16 is 0) also protects the divisions by L16 below.
  if (k[5] < 1 || L16 < 1 || L16 + k[6] + k[7] <= 0) return;
  const int64_t Ua = (k[5] + 2) * 16, Vb = (k[6] + k[7] + 2) * 16 + L16;
  const int64_t a0 = -1 - (k[5] * 8) / 16, a1 = (Ua - k[5] * 8) / 16 - 1;
  const int64_t b0 = -k[6] - 1, b1 = (Vb - k[6] * 16) / 16 - 1;
  if (b1 <= b0) return;
  // Sine and cosine of the line in 16.16. The shift is 20 and not 16 because L16 already counts
  // sixteenths: from (10, 10) to (20, 10), L16 is 160 and C is 10 * 2^20 / 160 = 65536.
  const int64_t S = (k[4] - k[2]) * (int64_t{1} << 20) / L16, C = (k[3] - k[1]) * (int64_t{1} << 20) / L16;
  struct P {
    int64_t x, y;
    int l;
  } p[4];
  // Bit 0 of a corner's number picks the far side across the line, bit 1 the far end along it. The
  // number travels with the corner as l, so u and v can be read from it after the sort.
  const int64_t as[4] = {a0, a1, a0, a1}, bs[4] = {b0, b0, b1, b1};
  for (int i = 0; i < 4; ++i) p[i] = {Near(S * as[i] + C * bs[i]) + k[1], Near(-C * as[i] + S * bs[i]) + k[2], i};
  auto fol = [](const P& a, const P& b) { return a.y > b.y || (a.y == b.y && a.x > b.x); };
  // The double swaps keep opposite corners opposite. After the four compares p[0] is the topmost
  // corner, leftmost among equals, and p[3] lies across from it.
  if (fol(p[0], p[1])) std::swap(p[0], p[1]), std::swap(p[2], p[3]);
  if (fol(p[0], p[2])) std::swap(p[0], p[2]), std::swap(p[1], p[3]);
  if (fol(p[0], p[3])) std::swap(p[0], p[3]);
  if (fol(p[0], p[1])) std::swap(p[0], p[1]), std::swap(p[2], p[3]);
  // A negative cross product means p[1] lies to the left of p[2]. From here on p[2] is the left
  // corner and p[1] the right one.
  if ((p[2].y - p[0].y) * (p[1].x - p[0].x) - (p[1].y - p[0].y) * (p[2].x - p[0].x) < 0) std::swap(p[1], p[2]);
  DdaStep lu = Dda(p[2].x - p[0].x, p[2].y - p[0].y), ru = Dda(p[1].x - p[0].x, p[1].y - p[0].y);
  const DdaStep ll = Dda(p[3].x - p[2].x, p[3].y - p[2].y + 1), rl = Dda(p[3].x - p[1].x, p[3].y - p[1].y + 1);
  const int t = p[0].l;
  int64_t u = (t == 1 || t == 3) ? Ua : 0, v = (t == 2 || t == 3) ? Vb : 0;
  const int64_t ud = (t == 1 || t == 3) ? -Ua : Ua, vd = (t == 2 || t == 3) ? -Vb : Vb;
  // If the top and right corners share bit 1, the right edge runs across the line, so the left
  // edge runs along it and v changes first. At p[2] the roles change over: the coordinate that
  // stood still starts to move.
  const bool vFirst = (t <= 1) == (p[1].l <= 1);
  DdaStep uu{}, vu{}, ul{}, vl{};
  if (vFirst) vu = Dda(vd, p[2].y - p[0].y), ul = Dda(ud, p[3].y - p[2].y + 1);
  else uu = Dda(ud, p[2].y - p[0].y), vl = Dda(vd, p[3].y - p[2].y + 1);
  // Change of u and v for one pixel to the right. For the horizontal line above with width 1, C *
  // Vb / (b1 - b0) is 65536 * 192 / 12, which over 65536 makes 16, one pixel's worth.
  const DdaStep us = Dda(S * Ua / (a1 - a0), 65536), vs = Dda(C * Vb / (b1 - b0), 65536);
  const Rect& cl = *r.DstClip;
  const int32_t wd0 = r.DstWeights->Blue;
  const int32_t ad[4] = {r.AddOffsets->Blue, r.AddOffsets->Green, r.AddOffsets->Red, r.AddOffsets->Alpha};
  // With a flat top the right walk has to start at the right corner, as there is no row on which
  // the upper edge could carry it there.
  int64_t lx = p[0].x, rx = p[1].y != p[0].y ? p[0].x : p[1].x;
  bool lower = false;
  for (int64_t y = p[0].y; y < p[3].y && y < cl.bottom; ++y) {
    // Rows above the clip are not painted but still take the steps at the loop's end, so the edges
    // reach the clip with the right fractions.
    if (y >= cl.top) {
      DdaStep a = us, b = vs;
      int64_t pu = u, pv = v;
      const bool walksU = lower ? vFirst : !vFirst;
      // Where the left edge runs along v and moves less than a pixel per row, u at the first pixel
      // is corrected by the part of a pixel held in Acc, in sixteenths: Acc 0x8000 gives 8. The
      // signs of the edge and of the u step decide the direction.
      if (!walksU && lu.Step == 0) {
        const int64_t c = (int64_t{lu.Acc} * 16) >> 16;
        pu = lu.Sign != us.Sign ? u + c : u - c;
      }
      // The right end is included. The walk starts at lx even when that is left of the clip,
      // because a and b must gather their fractions from there.
      for (int64_t x = lx; x <= rx && x < cl.right; ++x) {
        int32_t c;
        // Coverage rises while u goes through the first pixel, stays at 255 up to the width, then
        // falls over one more pixel. Width 1 has no flat part: u = 24 gives (32 - 24) * 255 / 16 =
        // 127. The first pixel along v is empty.
        if (pu < 0 || pv < 16 || pv >= (L16 + k[6] + k[7] + 1) * 16) c = 0;
        else if (pu < 16) c = int32_t(pu * 255 / 16);
        else if (pu < k[5] * 16) c = 255;
        else if (pu >= (k[5] + 1) * 16) c = 0;
        else c = int32_t(((k[5] + 1) * 16 - pu) * 255 / 16);
        if (x >= cl.left && x >= 0 && y >= 0 && x < dst.w && y < dst.h) {
          // Weights count in 128ths. With opacity 255 and wd0 0, c = 255 gives 128 and 0, and c =
          // 127 gives 64 and 64. With wd0 255 the destination keeps 128 whatever c is.
          const int32_t ws = ((c * opacity) / 255 + 1) >> 1, wd = (256 - ((255 - wd0) * c) / 255) >> 1;
          uint8_t* q = dst.At(x, y);
          // The MMX form blends the fourth byte like the others; the plain form leaves it out and
          // clears it afterwards.
          for (int ch = 0; ch < (mmx ? dst.bpp : 3); ++ch) {
            const uint8_t col = ch < 3 || dst.bpp == 4 ? uint8_t(uint32_t(k[0]) >> (8 * ch)) : 0;
            q[ch] = mmx ? BlendMmx(col, q[ch], int16_t(ws), int16_t(wd), int16_t(ad[ch]))
                        : BlendPlain(col, q[ch], ws, wd, ad[ch]);
          }
          if (!mmx && dst.bpp == 4) q[3] = 0;
        }
        Step(pu, a), Step(pv, b);
      }
    }
    // The lower edges take over after the corner's own row is painted and before the step, so that
    // step already uses the new slope.
    if (y == p[2].y) lu = ll, uu = ul, vu = vl, lower = true;
    if (y == p[1].y) ru = rl;
    Step(u, uu), Step(v, vu), Step(lx, lu), Step(rx, ru);
  }
}

class Lines : public test::EffectTest {
 protected:
  // The request holds addresses of the caller's vector, clip and weights, so all three must live
  // until the blit has returned.
  BltRequest Request(const std::vector<int32_t>& k, const Rect& clip, const Weights& wt) {
    BltRequest r{};
    r.DstSurf = 1, r.DstClip = &clip, r.Params = k.data();
    r.SrcWeights = &wt.ws, r.DstWeights = &wt.wd, r.AddOffsets = &wt.add;
    return r;
  }
};

TEST_F(Lines, EveryArrayMatchesTheReferenceOnRandomLines) {
  for (const test::ArrayCase& a : test::kArrays) {
    e().display.ScreenBits = a.bits;
    Make(1, 61, 47);
    for (int i = 0; i < 300; ++i) {
      Fill(1, 0xFFFFFFFF, 0);
      // Taken before the blit, so the reference blends over the same bytes as the kernel.
      Surf want = Snap(1);
      const std::vector<int32_t> k{int32_t(rng()), In(-10, 70), In(-10, 56), In(-10, 70), In(-10, 56),
                                   In(0, 9), In(-6, 8), In(-6, 8)};
      Weights wt = RandomWeights();
      // Half the cases use 255 to reach both sources of opacity: with a destination weight of 255
      // it is the source weight, otherwise 255 less the destination weight, as the RefLine call
      // below states.
      if (In(0, 1)) wt.wd.Blue = 255;
      const int l = In(-5, 40), t = In(-5, 30);
      const Rect clip = In(0, 3) ? Rect{l, t, l + In(0, 60), t + In(0, 50)} : Rect{0, 0, 61, 47};
      const BltRequest r = Request(k, clip, wt);
      RefLine(a.mmx, want, r, wt.wd.Blue == 255 ? wt.ws.Blue : 255 - wt.wd.Blue);
      EXPECT_EQ(Blt(a.array, 38, r), 1u);
      Unlock({1});
      // Comparing the whole buffer also covers bytes that neither side should touch.
      ASSERT_EQ(Snap(1).mem, want.mem) << "array " << a.array << " case " << i;
    }
  }
}

// Width 1 from (10, 10) to (20, 10): rows 9 and 10, columns 9 to 21; row 9
// coverage 0, row 10 coverage 0 at x = 9 and 127 from 10 to 21. Drawn white
// with opacity 255 over black without offsets, coverage c gives
// (255 * ((c + 1) >> 1)) >> 7 in the plain form.
TEST_F(Lines, AHorizontalLineCoversOnePixelBeyondItsEnd) {
  for (const test::ArrayCase& a : test::kArrays) {
    e().display.ScreenBits = a.bits;
    Make(1, 32, 16);
    Fill(1, 0xFFFFFFFF, 0);
    // A destination of all zero bytes leaves just the source part of the blend in the result.
    Surf black = Snap(1);
    std::fill(black.mem.begin(), black.mem.end(), 0);
    Put(1, black);
    const std::vector<int32_t> k{0x00FFFFFF, 10, 10, 20, 10, 1, 0, 0};
    Weights wt;
    wt.ws = {255, 0, 0, 0}, wt.wd = {0, 0, 0, 0};
    const Rect clip{0, 0, 32, 16};
    Blt(a.array, 38, Request(k, clip, wt));
    Unlock({1});
    const Surf got = Snap(1);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 32; ++x) {
        // The box runs from v = 0 at x = 9 to x = 21, and v below 16 has no coverage, hence 10 to
        // 21. On row 9 u is 48, past the falling edge; on row 10 it is 24, which gives 127 and the
        // two weights of 64.
        const bool lit = y == 10 && x >= 10 && x <= 21;
        const uint8_t want = lit ? (a.mmx ? BlendMmx(255, 0, 64, 64, 0) : BlendPlain(255, 0, 64, 64, 0)) : 0;
        EXPECT_EQ(got.At(x, y)[0], want) << a.array << " " << x << "," << y;
      }
    // Width 0, a point, and extensions that take the whole length draw nothing.
    for (const std::vector<int32_t>& none : {std::vector<int32_t>{0xFFFFFF, 10, 10, 20, 10, 0, 0, 0},
                                             std::vector<int32_t>{0xFFFFFF, 10, 10, 10, 10, 2, 0, 0},
                                             std::vector<int32_t>{0xFFFFFF, 10, 10, 20, 10, 2, -6, -6},
                                             std::vector<int32_t>{0xFFFFFF, 10, 10, 20, 10, 2, -100, -100}}) {
      // In the reference these stop at different tests: width below 1, L16 of 0, then for -6 and
      // -6 both b0 and b1 equal to 5, and for -100 and -100 a sum of 160 - 200. The call still has
      // to return 1.
      const Surf before = Snap(1);
      EXPECT_EQ(Blt(a.array, 38, Request(none, clip, wt)), 1u);
      Unlock({1});
      EXPECT_EQ(Snap(1).mem, before.mem);
    }
  }
}

// Any parameters: only pixels inside the clip change (padding included), and
// the call ends quickly whatever the line's size.
TEST_F(Lines, ExtremeLinesWriteOnlyInsideTheClip) {
  for (const test::ArrayCase& a : test::kArrays) {
    e().display.ScreenBits = a.bits;
    Make(1, 40, 30);
    for (int i = 0; i < 200; ++i) {
      Fill(1, 0xFFFFFFFF, 0);
      const Surf before = Snap(1);
      auto any = [&] { return In(0, 2) ? int32_t(rng()) : In(-100, 100); };
      // Half the widths stay within 1 to 50, so that a good share of the cases has a plausible
      // line to draw.
      const std::vector<int32_t> k{any(), any(), any(), any(), any(), In(0, 1) ? any() : In(1, 50), any(), any()};
      Weights wt = RandomWeights();
      const Rect clip{In(-10, 20), In(-10, 15), In(10, 60), In(10, 50)};
      EXPECT_EQ(Blt(a.array, 38, Request(k, clip, wt)), 1u);
      Unlock({1});
      const Surf got = Snap(1);
      for (size_t b = 0; b < got.mem.size(); ++b) {
        // Padding at the end of a row divides to an x of w or more, so it counts as outside.
        const int64_t y = int64_t(b) / got.pitch, x = (int64_t(b) % got.pitch) / got.bpp;
        const bool inside = x < got.w && x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
        if (!inside) { ASSERT_EQ(got.mem[b], before.mem[b]) << "byte " << b << " case " << i; }
      }
    }
  }
}

// Weights at the ends of the 32-bit range, from the request or from an
// object's alpha, and a turned list row whose product is INT_MIN: every form
// draws (the sanitizer build checks the arithmetic) and stays in its clip.
TEST_F(Lines, WeightsAtTheEndsOfTheirRangeStayDefined) {
  sprite::Obj* o = sprite::ObjAlloc(e(), 7);
  ASSERT_NE(o, nullptr);
  int32_t* rows = sprite::LTblAllocSlot(e(), 4, 1);
  ASSERT_NE(rows, nullptr);
  // -32768 times a factor of 0x10000, such as the zoom set below, is exactly INT_MIN.
  const int32_t row[8] = {0x00FFFFFF, 0, -32768, 10, 0, 1, 0, 0};
  std::memcpy(rows, row, sizeof row);
  const Rect clip{2, 2, 38, 28};
  const std::vector<int32_t> k{0x00404040, 5, 5, 25, 20, 3, 1, 1}, list{4, 0, 5, 16384};
  for (const test::ArrayCase& a : test::kArrays) {
    e().display.ScreenBits = a.bits;
    e().display.BltTable = kernels::BltArrayTable(a.array);
    e().display.BltTableSlots = display::kBltSlotCount[a.array];
    e().display.BltTableIndex = a.array;
    Make(1, 40, 30);
    for (int32_t w : {INT32_MIN, INT32_MAX}) {
      // -1 stands for no object, so the extreme weights come from the request; with 1 and 3 they
      // come from the object's alpha.
      for (int32_t mode : {-1, 1, 3}) {
        Fill(1, 0xFFFFFFFF, 0);
        const Surf before = Snap(1);
        Weights wt;
        wt.ws = {w, w, w, w}, wt.wd = {w, w, w, w}, wt.add = {w, w, w, w};
        o->Tone = 255, o->AlphaMode = mode, o->Alpha = w, o->ZoomX = o->ZoomY = 0x10000, o->PosX = 20, o->PosY = 15;
        drawn = mode < 0 ? nullptr : o;
        EXPECT_EQ(Blt(a.array, 38, Request(k, clip, wt)), 1u);
        // The list places its rows by the object, so it is drawn just when there is one.
        if (mode >= 0) {
          EXPECT_EQ(Blt(a.array, 39, Request(list, clip, wt)), 1u);
        }
        drawn = nullptr;
        Unlock({1});
        const Surf got = Snap(1);
        for (int y = 0; y < 30; ++y)
          for (int x = 0; x < 40; ++x)
            if (x < 2 || x >= 38 || y < 2 || y >= 28) { ASSERT_EQ(got.Value(x, y), before.Value(x, y)) << a.array; }
      }
    }
  }
}

// A clip shows exactly its part of the unclipped line.
TEST_F(Lines, AClipShowsExactlyItsPartOfTheUnclippedLine) {
  for (const test::ArrayCase& a : test::kArrays) {
    e().display.ScreenBits = a.bits;
    Make(1, 50, 40);
    for (int i = 0; i < 40; ++i) {
      Fill(1, 0xFFFFFFFF, 0);
      const Surf before = Snap(1);
      const std::vector<int32_t> k{int32_t(rng()), In(-20, 70), In(-20, 60), In(-20, 70),
                                   In(-20, 60),    In(1, 12),   In(-3, 5),   In(-3, 5)};
      Weights wt = RandomWeights();
      // Reaches past the surface on all four sides, so the surface's own edges do the cutting.
      const Rect whole{-100, -100, 200, 200};
      Blt(a.array, 38, Request(k, whole, wt));
      Unlock({1});
      const Surf full = Snap(1);
      // Both blits must start from the same pixels, as the line blends with what is there.
      Put(1, before);
      const int l = In(0, 40), t = In(0, 30);
      const Rect part{l, t, l + In(1, 20), t + In(1, 20)};
      Blt(a.array, 38, Request(k, part, wt));
      Unlock({1});
      const Surf got = Snap(1);
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) {
          const bool in = x >= part.left && x < part.right && y >= part.top && y < part.bottom;
          ASSERT_EQ(got.Value(x, y), in ? full.Value(x, y) : before.Value(x, y)) << x << "," << y;
        }
    }
  }
}

// The object's tone and alpha mode give the opacity: mode 3 takes the colour
// away; the line list turns, zooms and moves each row by the object.
TEST_F(Lines, TheObjectGivesOpacityAndTheLineListTurnsRows) {
  e().display.ScreenBits = 32;
  Make(1, 64, 64);
  sprite::Obj* o = sprite::ObjAlloc(e(), 7);
  ASSERT_NE(o, nullptr);
  o->Tone = 255, o->AlphaMode = 3, o->Alpha = 255, o->ZoomX = o->ZoomY = 0x10000, o->PosX = 30, o->PosY = 30;
  Surf grey = Snap(1);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint32_t v = 0x00808080;
      std::memcpy(grey.At(x, y), &v, 4);
    }
  Put(1, grey);
  Weights wt;
  wt.wd = {255, 255, 255, 255};
  const Rect clip{0, 0, 64, 64};
  // Width 3 puts rows 3 to 6 in the box with u falling by 20 a row from 80. Row 5 has u = 40,
  // between 16 and 48, so the pixel checked at (15, 5) has full coverage.
  const std::vector<int32_t> k{0x00404040, 5, 5, 25, 5, 3, 0, 0};
  drawn = o;
  Blt(display::BltArr32, 38, Request(k, clip, wt));
  drawn = nullptr;
  Unlock({1});
  EXPECT_EQ(Snap(1).Value(15, 5), 0x00404040u);  // 0x80 - 0x40 at full coverage
  EXPECT_EQ(Snap(1).Value(15, 20), 0x00808080u);

  // One row from (0, 0) to (10, 0) relative to the object, a quarter turn:
  // it becomes (30, 30) to (30, 40). Rows beyond the table draw nothing.
  int32_t* rows = sprite::LTblAllocSlot(e(), 4, 1);
  ASSERT_NE(rows, nullptr);
  const int32_t row[8] = {0x00FFFFFF, 0, 0, 10, 0, 1, 0, 0};
  std::memcpy(rows, row, sizeof row);
  for (const test::ArrayCase& a : test::kArrays) {
    e().display.ScreenBits = a.bits;
    Make(1, 64, 64);
    Fill(1, 0xFFFFFFFF, 0);
    Surf want = Snap(1);
    // Leaves the subtracting mode of the first part, so the rows can be compared with an ordinary
    // RefLine at opacity 255.
    o->AlphaMode = 0;
    const std::vector<int32_t> turned{0x00FFFFFF, 30, 30, 30, 40, 1, 0, 0};
    Weights w0;
    w0.wd = {0, 0, 0, 0};
    RefLine(a.mmx, want, Request(turned, clip, w0), 255);
    const std::vector<int32_t> list{4, 0, 5, 16384};
    // The list draws through the array in use.
    e().display.BltTable = kernels::BltArrayTable(a.array);
    e().display.BltTableSlots = display::kBltSlotCount[a.array];
    e().display.BltTableIndex = a.array;
    drawn = o;
    EXPECT_EQ(Blt(a.array, 39, Request(list, clip, w0)), 1u);
    drawn = nullptr;
    Unlock({1});
    ASSERT_EQ(Snap(1).mem, want.mem) << a.array;
  }
}

}  // namespace
}  // namespace tavo::kernels
