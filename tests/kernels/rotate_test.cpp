// Rotation through slot 35 of every array against a literal reference: the
// vertex sort, edge walks and per-pixel steps taken one step at a time with
// DdaInit, every row and pixel visited, the clip and source rectangle tested
// per pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "base/trig.h"
#include "display/ext_prm.h"
#include "effect_fixture.h"
#include "kernels/dispatch.h"
#include "kernels/rotate.h"
#include "sprite/compositor.h"
#include "sprite/object.h"
#include "sprite/objects.h"

namespace tavo::kernels {
namespace {

using display::BltRequest;
using display::DdaStep;
using display::Rect;
using test::Surf;
using test::Weights;

// One step of the edge or pixel walk: the whole part is added each time, and the 16-bit fraction
// collects in Acc until it carries one more unit in the direction of Sign. With Step 0, Frac
// 0x8000 and Acc 0, v moves on every second call.
void Step(int64_t& v, DdaStep& d) {
  v += d.Step;
  d.Acc += d.Frac;
  if (d.Acc > 0xFFFF) {
    d.Acc -= 0x10000;
    v += d.Sign;
  }
}
DdaStep Dda(int64_t num, int64_t den) {
  DdaStep d;
  display::DdaInit(d, static_cast<int32_t>(num), static_cast<int32_t>(den));
  return d;
}

// Turns the four corners of the destination rectangle about the centre, sorts them, then walks
// down the rows with a left and a right edge. The source position belonging to the left edge is
// carried along, and each row steps through the source from there.
void RefRotate(Engine& e, bool mmx, Surf& dst, const Surf& src, const BltRequest& r, const Weights& wt) {
  const int64_t W = r.DstRect.right - r.DstRect.left, H = r.DstRect.bottom - r.DstRect.top;
  if (W == 0 || H == 0) return;
  const int64_t sw = r.SrcRect.right - r.SrcRect.left, sh = r.SrcRect.bottom - r.SrcRect.top;
  const int64_t s = base::Sin16(r.Params[0]), c = base::Cos16(r.Params[0]);
  // The centre is given in source pixels and scaled to the destination: 5 in a source 10 wide,
  // drawn 20 wide, becomes 10.
  const int64_t cx = r.Params[1] * W / sw, cy = r.Params[2] * H / sh;
  struct V {
    int64_t x, y;
    int l;
  } v[4];
  // Corner numbers are 0 top left, 1 top right, 2 bottom left and 3 bottom right, so l / 2 tells
  // top from bottom and l % 2 left from right. The label stays with the corner through the sort.
  const int64_t us[4] = {-cx, W - cx, -cx, W - cx}, vs[4] = {-cy, -cy, H - cy, H - cy};
  for (int i = 0; i < 4; ++i)
    v[i] = {(us[i] * c - vs[i] * s) / 65536 + cx + r.DstRect.left, (us[i] * s + vs[i] * c) / 65536 + cy + r.DstRect.top, i};
  // Sorts by y, then by x, so v[0] is the top corner, the left one if two share the top row, and
  // v[3] the bottom one.
  for (int i = 0; i < 3; ++i) {
    int b = i;
    for (int j = i + 1; j < 4; ++j)
      if (v[j].y < v[b].y || (v[j].y == v[b].y && v[j].x < v[b].x)) b = j;
    std::swap(v[i], v[b]);
  }
  // From here v[1] is the right middle corner and v[2] the left one, whichever is higher. The edge
  // set-up below depends on it.
  if (v[1].x < v[2].x) std::swap(v[1], v[2]);
  // The upper edges run from v[0] to the middle corners. The lower ones, to v[3], are spread over
  // one row more than their height.
  DdaStep lu = Dda(v[2].x - v[0].x, v[2].y - v[0].y), ru = Dda(v[1].x - v[0].x, v[1].y - v[0].y);
  const DdaStep ll = Dda(v[3].x - v[2].x, v[3].y - v[2].y + 1), rl = Dda(v[3].x - v[1].x, v[3].y - v[1].y + 1);
  // The label of the top corner tells at which source corner the walk starts and in which
  // direction it crosses the source. From the right or bottom side it starts on the last pixel,
  // one inside the exclusive bound.
  const int t = v[0].l;
  const bool onL = t == 0 || t == 2, onT = t == 0 || t == 1;
  int64_t rsx = onL ? r.SrcRect.left : r.SrcRect.right - 1, rsy = onT ? r.SrcRect.top : r.SrcRect.bottom - 1;
  const int64_t xd = onL ? sw : -sw, yd = onT ? sh : -sh;
  DdaStep sxu{}, syu{}, sxl{}, syl{};
  // If the top corner and the right one share a horizontal side of the source, the left edge runs
  // down the source's y first and along its x after v[2]. Otherwise it is the other way round. At
  // angle 0 the corners are 0 and 1, so y comes first.
  if (v[0].l / 2 == v[1].l / 2) {
    syu = Dda(yd, v[2].y - v[0].y);
    sxl = Dda(xd, v[3].y - v[2].y + 1);
  } else {
    sxu = Dda(xd, v[2].y - v[0].y);
    syl = Dda(yd, v[3].y - v[2].y + 1);
  }
  // Source steps for one pixel to the right, in 1/65536 of a pixel. With sw equal to W, the source
  // x moves by the cosine itself.
  const DdaStep px = Dda(sw * c / W, 65536), py = Dda(-(sh * s / H), 65536);
  const Rect& cl = *r.DstClip;
  // With a flat top the right edge starts at v[1]; otherwise both edges start at the top corner.
  int64_t lx = v[0].x, rx = v[1].y != v[0].y ? v[0].x : v[1].x;
  // Rows above the clip are walked but not drawn, because the edges and the source start must be
  // stepped through them to be right on the first visible row. The row of v[3] is not drawn.
  for (int64_t y = v[0].y; y < v[3].y && y < cl.bottom; ++y) {
    if (y >= cl.top) {
      DdaStep ax = px, ay = py;
      // Each row starts its source fractions at zero, so no rounding is carried over from the row
      // before.
      ax.Acc = ay.Acc = 0;
      int64_t sx = rsx, sy = rsy;
      for (int64_t x = lx; x < rx && x < cl.right; ++x) {
        // Rounding can take the walk out of the source rectangle; such a pixel is left out, but
        // the stepping goes on for the rest of the row.
        const bool inside = sx >= r.SrcRect.left && sx < r.SrcRect.right && sy >= r.SrcRect.top && sy < r.SrcRect.bottom &&
                            sx >= 0 && sy >= 0 && sx < src.w && sy < src.h;
        if (x >= cl.left && x >= 0 && x < dst.w && y >= 0 && y < dst.h && inside) {
          const uint32_t colour = src.Value(sx, sy) & 0xFFFFFFu;
          if (colour != r.ColourKey) RefBlend(mmx, dst.bpp, dst.bpp == 4, wt, dst.At(x, y), src.At(sx, sy));
        }
        Step(sx, ax);
        Step(sy, ay);
      }
    }
    // Past a middle corner the edge takes its lower slope, before the step to the next row. The
    // source steps change together with the left edge, since rsx and rsy follow that side.
    if (y == v[2].y) lu = ll, sxu = sxl, syu = syl;
    if (y == v[1].y) ru = rl;
    Step(rsx, sxu);
    Step(rsy, syu);
    Step(lx, lu);
    Step(rx, ru);
  }
}

class Rotation : public test::EffectTest {
 protected:
  // Draws through slot 35 of `array` and answers the destination.
  Surf Draw(int array, BltRequest r, const Weights& wt, const int32_t* k) {
    r.Params = k;
    r.SrcWeights = &wt.ws, r.DstWeights = &wt.wd, r.AddOffsets = &wt.add;
    EXPECT_EQ(kernels::BltArrayTable(array)[35](e(), r), 1u);
    Unlock({1, 2});
    return Snap(1);
  }
};

TEST_F(Rotation, EveryArrayMatchesTheReferenceOnRandomRequests) {
  for (const test::ArrayCase& a : test::kArrays) {
    e().display.ScreenBits = a.bits;
    Make(1, 41, 31);
    Make(2, 23, 17);
    for (int round = 0; round < 400; ++round) {
      SCOPED_TRACE(testing::Message() << "array " << a.array << " round " << round);
      const uint32_t key = In(0, 5) ? uint32_t(In(0, 0xFFFFFF)) : 0xFFFFFFFFu;
      Fill(1, key);
      Fill(2, key);
      const bool self = In(0, 5) == 0;  // a surface turned onto itself
      BltRequest r{};
      r.DstSurf = 1, r.SrcSurf = self ? 1 : 2;
      r.SrcRect = RandomRect(23, 17);
      if (In(0, 9) == 0) std::swap(r.SrcRect.left, r.SrcRect.right);
      r.DstRect = RandomRect(41, 31);
      if (In(0, 9) == 0) std::swap(r.DstRect.top, r.DstRect.bottom);
      Rect clip = In(0, 1) ? Rect{0, 0, 41, 31} : RandomRect(41, 31);
      r.DstClip = &clip;
      r.ColourKey = key;
      // Besides free angles this picks whole quarter turns, where edges become level and corners
      // tie in the sort. The centre may lie outside the source.
      const int32_t k[3] = {In(0, 3) ? In(0, 65535) : In(0, 3) * 16384, In(-12, 30), In(-12, 30)};
      const Weights wt = In(0, 1) ? Weights{} : RandomWeights();
      r.Params = k;
      Surf want = Snap(1);
      const Surf src = Snap(2);
      RefRotate(e(), a.mmx, want, self ? want : src, r, wt);  // onto itself: reads what it wrote
      // Compares the whole memory of the surface, so a stray write outside the turned picture
      // fails too.
      ASSERT_TRUE(Draw(a.array, r, wt, k).mem == want.mem);
      ASSERT_TRUE(Snap(2).mem == src.mem);
    }
  }
}

// Draws the same request twice from the same starting picture, once clipped to the whole surface
// and once to a part. Inside the part both must agree, and outside it the starting picture must
// remain, so clipping may not shift the edge or source stepping.
TEST_F(Rotation, AClipShowsExactlyItsPartOfTheUnclippedPicture) {
  for (const test::ArrayCase& a : test::kArrays) {
    e().display.ScreenBits = a.bits;
    Make(1, 64, 48);
    Make(2, 30, 20);
    for (int round = 0; round < 60; ++round) {
      Fill(2, 0x123456);
      Fill(1, 0);
      const Surf before = Snap(1);
      BltRequest r{};
      r.DstSurf = 1, r.SrcSurf = 2, r.SrcRect = Rect{2, 1, 28, 19};
      // The rectangle may hang over the edges of the surface, so rows and columns before the first
      // visible one are also skipped.
      r.DstRect = Rect{In(-20, 30), In(-20, 20), 0, 0};
      r.DstRect.right = r.DstRect.left + In(10, 60), r.DstRect.bottom = r.DstRect.top + In(10, 40);
      r.ColourKey = 0x123456;
      const int32_t k[3] = {In(0, 65535), In(-5, 30), In(-5, 20)};
      const Rect full{0, 0, 64, 48}, part = RandomRect(64, 48);
      const Weights wt = RandomWeights();
      r.DstClip = &full;
      const Surf whole = Draw(a.array, r, wt, k);
      Put(1, before);
      r.DstClip = &part;
      const Surf clipped = Draw(a.array, r, wt, k);
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
          const bool in = x >= part.left && x < part.right && y >= part.top && y < part.bottom;
          ASSERT_EQ(clipped.Value(x, y), (in ? whole : before).Value(x, y)) << x << "," << y << " round " << round;
        }
    }
  }
}

TEST_F(Rotation, AngleZeroAndHalfATurnCoverExactlyTheDestinationRectangle) {
  for (const test::ArrayCase& a : test::kArrays) {
    e().display.ScreenBits = a.bits;
    Make(1, 40, 30);
    Make(2, 16, 12);
    Fill(2, 0xABCDEF);
    const Surf src = Snap(2);
    const Rect clip{0, 0, 40, 30};
    for (int32_t angle : {0, 32768}) {
      Fill(1, 0);
      const Surf before = Snap(1);
      BltRequest r{};
      r.DstSurf = 1, r.SrcSurf = 2, r.SrcRect = Rect{2, 2, 12, 10}, r.DstRect = Rect{5, 7, 15, 15};
      r.DstClip = &clip, r.ColourKey = 0xABCDEF;
      const int32_t k[3] = {angle, 5, 4};  // the centre of the 10 x 8 source
      const Surf out = Draw(a.array, r, Weights{}, k);
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
          const bool in = x >= 5 && x < 15 && y >= 7 && y < 15;
          int sx = 2 + (x - 5), sy = 2 + (y - 7);
          // Half a turn reads the source backwards from its last pixel: destination (5, 7) takes
          // source (11, 9), and (14, 14) takes (2, 2).
          if (angle) sx = 11 - (x - 5), sy = 9 - (y - 7);
          const uint32_t colour = in ? src.Value(sx, sy) & 0xFFFFFF : 0;
          uint32_t want = before.Value(x, y);
          // Weights 255 and 0 copy the colour; at 32 bpp byte 3 becomes 0 in both forms.
          if (in && colour != 0xABCDEF) want = a.bits == 32 ? colour : src.Value(sx, sy);
          ASSERT_EQ(out.Value(x, y), want) << "angle " << angle << " at " << x << "," << y << " array " << a.array;
        }
    }
  }
}

TEST_F(Rotation, EmptyOrMirroredRectanglesDrawNothing) {
  e().display.ScreenBits = 32;
  Make(1, 20, 20);
  Make(2, 10, 10);
  Fill(1, 0);
  Fill(2, 0);
  const Surf before = Snap(1);
  const Rect clip{0, 0, 20, 20};
  const int32_t k[3] = {1000, 3, 3};
  // The destination rectangle comes first in each pair, the source second.
  const Rect cases[][2] = {
      {{2, 2, 2, 9}, {0, 0, 8, 8}},    // no width
      {{2, 2, 9, 2}, {0, 0, 8, 8}},    // no height
      {{2, 2, 10, 10}, {7, 0, -1, 8}}, // a mirrored object's reversed source
      {{2, 2, 10, 10}, {3, 3, 3, 8}},  // an empty source
  };
  for (const auto& c : cases) {
    BltRequest r{};
    r.DstSurf = 1, r.SrcSurf = 2, r.DstRect = c[0], r.SrcRect = c[1], r.DstClip = &clip, r.ColourKey = 0xFFFFFFFFu;
    EXPECT_TRUE(Draw(display::BltArrM32, r, Weights{}, k).mem == before.mem);
  }
}


// Rectangles, centres and angles near the 32-bit limits must not lead to a write outside the clip.
// The picture inside the clip is not compared.
TEST_F(Rotation, ExtremeRequestsStayInsideTheClipAndTheSurfaces) {
  constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
  struct Case {
    Rect dst, src;
    int32_t k[3];
  } const cases[] = {
      {{-(1 << 30), -(1 << 30), 1 << 30, 1 << 30}, {0, 0, 10, 10}, {12345, kMin, kMax}},
      {{kMin, kMin, kMax, kMax}, {0, 0, 10, 10}, {7000, 5, 5}},
      {{0, 0, 30, 30}, {kMin / 2, kMin / 2, kMax / 2, kMax / 2}, {9000, kMax, kMin}},
      {{3, 3, 27, 27}, {-50, -50, 60, 60}, {20000, 55, 55}},
      {{25, 25, -(1 << 30), 5}, {0, 0, 10, 10}, {kMax, 0, 0}},
      {{0, 0, 30, 30}, {0, 0, 1, 1}, {kMin, kMin, kMin}},
  };
  for (const test::ArrayCase& a : test::kArrays) {
    e().display.ScreenBits = a.bits;
    Make(1, 30, 30);
    Make(2, 10, 10);
    Fill(1, 0), Fill(2, 0);
    for (const Case& c : cases) {
      const Surf before = Snap(1);
      // The clip itself reaches beyond the surface, which leaves columns 0..19 and rows 5..29 open
      // to drawing.
      const Rect clip{-100, 5, 20, 1000};
      BltRequest r{};
      r.DstSurf = 1, r.SrcSurf = 2, r.DstRect = c.dst, r.SrcRect = c.src, r.DstClip = &clip, r.ColourKey = 0xFFFFFFFFu;
      const Surf out = Draw(a.array, r, RandomWeights(), c.k);
      // Works back from a byte's position to its pixel: at 24 bpp, byte 61 of a row belongs to
      // column 20 and must be unchanged. The bytes after the 30 pixels of a row are padding and
      // must stay as well.
      for (size_t i = 0; i < out.mem.size(); ++i) {
        const int64_t y = i / out.pitch, x = (i % out.pitch) / out.bpp;
        if (x >= 20 || y < 5 || (i % out.pitch) >= size_t(30 * out.bpp)) { ASSERT_EQ(out.mem[i], before.mem[i]) << i; }
      }
    }
  }
}

// Through the compositor: an object in mode 3 is turned; mirrored by a
// negative zoom it draws nothing.
TEST_F(Rotation, AnObjectTurnsThroughTheCompositorAndNotWhenMirrored) {
  e().display.ScreenBits = 32;
  kernels::BltSelectTable(e(), platform::CpuHasMmx() ? 1 : 0);
  Make(1, 20, 20);
  Make(2, 4, 2);
  uint32_t* s = reinterpret_cast<uint32_t*>(display::DXGLlock(e(), 2, 1));
  // Pitch is in bytes, and a row may be longer than its four pixels, so the second row is reached
  // through the pitch.
  const int pitch = display::SurfGet(e(), 2)->Pitch / 4;
  s[0] = 0x000001, s[1] = 0x000002, s[2] = 0x000003, s[3] = 0x000004;
  s[pitch] = 0x000005, s[pitch + 1] = 0x000006, s[pitch + 2] = 0x000007, s[pitch + 3] = 0x000008;
  Unlock({2});
  sprite::Obj* o = sprite::ObjAlloc(e(), 3);
  o->SrcSurf = 2, o->SrcW = 4, o->SrcH = 2, o->PosX = 8, o->PosY = 8, o->Show = 1, o->Alpha = 256;
  // Mode 3 is stored as 4 in this field.
  o->ExtMode = 3 + 1;
  o->ExtPrmRec = display::ExtPrmAlloc(e(), 3);
  display::ExtPrm* p = display::ExtPrmGet(e(), o->ExtPrmRec);
  p->Value[1] = 32768, p->Value[2] = 2, p->Value[3] = 1;  // half a turn about the centre
  Fill(1, 0);
  const Surf before = Snap(1);
  sprite::ObjDraw(e(), 1, 3, nullptr);
  Unlock({1, 2});
  Surf out = Snap(1);
  // The source holds 1 to 8 in reading order, so half a turn gives 8, 7, 6, 5 in the upper row and
  // 4, 3, 2, 1 in the lower.
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(out.Value(8 + x, 8), 8u - x);
    EXPECT_EQ(out.Value(8 + x, 9), 4u - x);
  }
  // Puts the first picture back, so that anything the mirrored object draws would show up in the
  // comparison.
  Put(1, before);
  o->ZoomX = -0x10000;
  sprite::ObjDraw(e(), 1, 3, nullptr);
  Unlock({1, 2});
  EXPECT_TRUE(Snap(1).mem == before.mem);
}

}  // namespace
}  // namespace tavo::kernels
