// Mosaic (slot 52) and blur (slot 55) of every array against references
// written from the rules: the mosaic's grid, key tests, sample windows and
// random choice (replayed from the same generator state), the blur's passes
// per channel and the blend of the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "base/random.h"
#include "effect_fixture.h"
#include "engine.h"
#include "kernels/dispatch.h"
#include "kernels/mosaic_blur.h"
#include "sprite/object.h"
#include "sprite/objects.h"

namespace tavo::kernels {
namespace {

using display::BltRequest;
using display::Rect;
using test::Surf;
using test::Weights;

// ---- mosaic ----

struct MosaicSurfs {
  Surf* dst;
  const Surf* src;  // null: no source
  Surf* sample;     // may be dst
  // Decides whether samples are placed in destination or picture coordinates, and whether the clip
  // or the picture rectangle bounds them.
  bool sampleIsDst;
};

// Walks a grid of cells over the object's picture and fills each visible one with a single sampled
// colour. k[0] and k[1] shift the grid, k[2] and k[3] are the cell size, and k[6] to k[11] give
// the sample window's offset, extent and step. Cell sizes must be above 0, and so must the steps
// when the window is not empty, or the divisions and loops here fail.
void RefMosaic(Engine& e, MosaicSurfs s, const sprite::Obj& o, const BltRequest& r, const int32_t* k) {
  const int bpp = s.dst->bpp;
  const int64_t cw = k[2], ch = k[3], h2 = cw / 2, h3 = ch / 2;
  // Turns a phase into the first grid point's distance from the picture's corner. The remainder
  // keeps the sign of its dividend, hence the two branches. For size 4, phase 0 gives 0, phase 3
  // gives -1 and phase 5 gives 1.
  auto offset = [](int64_t phase, int64_t size) {
    const int64_t h = size / 2, rem = (phase - h) % size;
    return rem > 0 ? rem - h : rem + h;
  };
  const int64_t ox = offset(k[0], cw), oy = offset(k[1], ch);
  // Rounds the cell count up and adds one spare. A width of 8 with cells of 2 and offset 1 gives 5
  // columns, the last with its grid point at 9, outside the picture.
  const int64_t nx = (o.SrcW - ox + h2 - 1 + cw) / cw + 1, ny = (o.SrcH - oy + h3 - 1 + ch) / ch + 1;
  const Rect& c = *r.DstClip;
  // The order, row by row from the left, is part of the result: each filled cell uses up a random
  // number, and when the destination is sampled, later cells can read what earlier ones painted.
  for (int64_t j = 0; j < ny; ++j)
    for (int64_t i = 0; i < nx; ++i) {
      const int64_t gx = o.SrcX + ox + i * cw, gy = o.SrcY + oy + j * ch;
      bool drawn = true;
      // Without a source there is no key test, and k[4] is not consulted either.
      if (s.src) {
        const bool in = gx >= o.SrcX && gx < o.SrcX + o.SrcW && gy >= o.SrcY && gy < o.SrcY + o.SrcH;
        // A grid point of the picture off its surface counts as outside.
        if (in && gx >= 0 && gy >= 0 && gx < s.src->w && gy < s.src->h) {
          const uint32_t v = s.src->Value(gx, gy);
          drawn = v != r.ColourKey;  // 24 bpp: the colour; 32 bpp: the word
        } else {
          // k[4] decides for cells whose grid point has no source pixel to compare with the key.
          drawn = k[4] > 0;
        }
      }
      // A cell wholly outside the clip is never visited (no sample, no draw).
      const int64_t cl = gx + o.PosX - h2 - o.SrcX, ct = gy + o.PosY - h3 - o.SrcY;
      if (cl >= c.right || cl + cw <= c.left || ct >= c.bottom || ct + ch <= c.top) continue;
      if (!drawn) continue;
      int64_t bl, bt, br, bb, oxs, oys;
      if (s.sampleIsDst) {
        // When the destination is its own sample surface, samples are bounded by the clip and the
        // grid point is moved to where it lands on screen.
        bl = c.left, bt = c.top, br = c.right, bb = c.bottom, oxs = gx + o.PosX - o.SrcX, oys = gy + o.PosY - o.SrcY;
      } else {
        bl = o.SrcX, bt = o.SrcY, br = o.SrcX + o.SrcW, bb = o.SrcY + o.SrcH, oxs = gx, oys = gy;
      }
      bl = std::max<int64_t>(bl, 0), bt = std::max<int64_t>(bt, 0);
      br = std::min<int64_t>(br, s.sample->w), bb = std::min<int64_t>(bb, s.sample->h);
      if (br <= bl || bb <= bt) continue;  // no pixel to sample
      // The sample offset k[6], k[7] is subtracted at 24 bpp and added at 32 bpp.
      const int sign = bpp == 3 ? -1 : 1;
      std::vector<uint32_t> list;
      for (int64_t sy = 0; sy < k[9]; sy += k[11])
        for (int64_t sx = 0; sx < k[8]; sx += k[10]) {
          // Positions beyond the bounds repeat the edge pixel, so one pixel can enter the list
          // several times and be chosen more often.
          const int64_t px = std::clamp<int64_t>(oxs + sign * k[6] + sx, bl, br - 1);
          const int64_t py = std::clamp<int64_t>(oys + sign * k[7] + sy, bt, bb - 1);
          const uint32_t v = s.sample->Value(px, py);
          // Samples equal to k[5] count as background. If nothing else is found, or the window is
          // empty, the cell stays as it is and takes no random number.
          if (v != static_cast<uint32_t>(k[5])) list.push_back(v);
        }
      if (list.empty()) continue;
      // A number is drawn even when the list holds one sample, which keeps the generator in step
      // with the kernel.
      const uint32_t colour = list[base::Random(e.script.RandomState, static_cast<uint32_t>(list.size()))];
      const int64_t l = std::max<int64_t>(gx + o.PosX - h2 - o.SrcX, c.left), t = std::max<int64_t>(gy + o.PosY - h3 - o.SrcY, c.top);
      const int64_t rr = std::min<int64_t>(gx + o.PosX - h2 - o.SrcX + cw, c.right),
                    b = std::min<int64_t>(gy + o.PosY - h3 - o.SrcY + ch, c.bottom);
      // Writes inside the clip without testing the surface size, so the caller must pass a clip
      // that lies within the destination.
      for (int64_t y = t; y < b; ++y)
        for (int64_t x = l; x < rr; ++x) std::memcpy(s.dst->At(x, y), &colour, bpp);
    }
}

class Mosaic : public test::EffectTest {
 protected:
  // Supplies the picture rectangle and screen position, which the mosaic reference takes from here
  // rather than from the request's rectangles.
  sprite::Obj* obj = nullptr;
  void SetUp() override { obj = sprite::ObjAlloc(e(), 9); }
};

TEST_F(Mosaic, EveryArrayMatchesTheReferenceOnRandomRequests) {
  for (const test::ArrayCase& a : test::kArrays) {
    e().display.ScreenBits = a.bits;
    Make(1, 50, 40);  // destination
    Make(2, 30, 24);  // the object's picture
    Make(3, 30, 24);  // another sample surface
    for (int round = 0; round < 300; ++round) {
      SCOPED_TRACE(testing::Message() << "array " << a.array << " round " << round);
      const uint32_t key = uint32_t(In(0, 0xFFFFFF));
      Fill(1, key, 1), Fill(2, key, 4), Fill(3, key, 1);
      obj->SrcX = In(0, 10), obj->SrcY = In(0, 8), obj->SrcW = In(1, 30 - obj->SrcX), obj->SrcH = In(1, 24 - obj->SrcY);
      // Now and then the picture hangs off its surface, which reaches the grid points that lie
      // inside the picture but off the surface.
      if (In(0, 5) == 0) obj->SrcX = In(-8, 20), obj->SrcY = In(-8, 20), obj->SrcW = In(1, 30), obj->SrcH = In(1, 30);
      obj->PosX = In(-10, 40), obj->PosY = In(-10, 30);
      int32_t k[12];
      k[0] = In(-20, 20), k[1] = In(-20, 20), k[2] = In(1, 9), k[3] = In(1, 9), k[4] = In(-1, 1);
      k[6] = In(-4, 4), k[7] = In(-4, 4), k[8] = In(0, 6), k[9] = In(0, 6), k[10] = In(1, 3), k[11] = In(1, 3);
      const int sampleSurf = In(1, 3), srcSurf = In(0, 5) ? 2 : -1;
      BltRequest r{};
      r.DstSurf = 1, r.SrcSurf = srcSurf, r.ExtValue0 = sampleSurf, r.Params = k;
      // At 32 bpp the key is compared as a whole word, so a key with its top byte set must match
      // only pixels that have the same top byte.
      r.ColourKey = a.bits == 32 && In(0, 1) ? key | 0xFF000000u : key;
      Rect clip = RandomRect(50, 40);
      // The clip is cut to the destination because RefMosaic relies on that. It may still come out
      // empty.
      clip.left = std::max(clip.left, 0), clip.top = std::max(clip.top, 0);
      clip.right = std::min(clip.right, 50), clip.bottom = std::min(clip.bottom, 40);
      r.DstClip = &clip;
      Surf dst = Snap(1), src = Snap(2), other = Snap(3);
      // Set last because it may copy a pixel of the sample surface. A purely random value would
      // hardly ever match a sample, and the background rule would go untested.
      k[5] = In(0, 1) ? int32_t(In(0, 0xFFFFFF)) : int32_t((sampleSurf == 1 ? dst : sampleSurf == 2 ? src : other).Value(1, 1));
      const uint32_t seed = rng();
      // The kernel runs from this seed, its final state is saved, and the seed is put back so that
      // the reference makes the same random choices.
      e().script.RandomState = seed;
      drawn = obj;
      EXPECT_EQ(Blt(a.array, 52, r), 1u);
      drawn = nullptr;
      Unlock({1, 2, 3});
      const uint32_t after = e().script.RandomState;
      e().script.RandomState = seed;
      // Points at dst itself when the destination is sampled, so the reference also sees its own
      // earlier cells.
      Surf* sample = sampleSurf == 1 ? &dst : sampleSurf == 2 ? &src : &other;
      RefMosaic(e(), {&dst, srcSurf < 0 ? nullptr : &src, sample, sampleSurf == 1}, *obj, r, k);
      // Equal final states show that both sides drew random numbers alike, which catches a cell
      // wrongly sampled or skipped even where the pixels happen to agree.
      ASSERT_EQ(e().script.RandomState, after) << "k " << k[0] << " " << k[1] << " " << k[2] << " " << k[3] << " " << k[4] << " " << k[5] << " " << k[6] << " " << k[7] << " " << k[8] << " " << k[9] << " " << k[10] << " " << k[11] << " src " << srcSurf << " smp " << sampleSurf << " obj " << obj->SrcX << " " << obj->SrcY << " " << obj->SrcW << " " << obj->SrcH << " " << obj->PosX << " " << obj->PosY;
      ASSERT_TRUE(Snap(1).mem == dst.mem);
      ASSERT_TRUE(Snap(2).mem == src.mem);
    }
  }
}

TEST_F(Mosaic, OneSamplePerCellPixelatesAndSkipsKeyAndBackgroundCells) {
  e().display.ScreenBits = 32;
  Make(1, 8, 4), Make(2, 8, 4);
  // The picture: 4 x 4 cells of 2 x 2 pixels; cell 1 is key colour, cell 2's
  // grid point holds the background value k5.
  // The lower cells are drawn with their own grid point's colour.
  uint32_t* s = reinterpret_cast<uint32_t*>(display::DXGLlock(e(), 2, 1));
  const int pitch = display::SurfGet(e(), 2)->Pitch / 4;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) s[y * pitch + x] = 0x100000u * (x / 2 + 1) + y * 0x10 + x;
  for (int y = 0; y < 4; ++y) s[y * pitch + 2] = s[y * pitch + 3] = 0x00FF00FF;
  // This is the only sample of the upper cell 2, so its list ends up empty and the cell is left
  // alone.
  s[1 * pitch + 5] = 0x00000777;
  Unlock({2});
  Fill(1, 0);
  const Surf before = Snap(1), src = Snap(2);
  obj->SrcX = 0, obj->SrcY = 0, obj->SrcW = 8, obj->SrcH = 4, obj->PosX = 0, obj->PosY = 0;
  // Cells 2 x 2 with their grid points at (1, 1), (3, 1) ...: phase 1 gives offset 1.
  const int32_t k[12] = {1, 1, 2, 2, 0, 0x777, 0, 0, 1, 1, 1, 1};
  const Rect clip{0, 0, 8, 4};
  BltRequest r{};
  r.DstSurf = 1, r.SrcSurf = 2, r.ExtValue0 = 2, r.Params = k, r.DstClip = &clip, r.ColourKey = 0x00FF00FF;
  drawn = obj;
  Blt(display::BltArrM32, 52, r);
  drawn = nullptr;
  Unlock({1, 2});
  const Surf out = Snap(1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      const int cx = x / 2;
      // Pixel (6, 0) lies in cell 3 of the upper row and must show source pixel (7, 1). In cell 2
      // only the upper half keeps the old destination.
      const uint32_t want = cx == 1 || (cx == 2 && y < 2) ? before.Value(x, y) : src.Value(cx * 2 + 1, (y / 2) * 2 + 1);
      EXPECT_EQ(out.Value(x, y), want) << x << "," << y;
    }
}

// A source rectangle of 2000000000 pixels each way costs only the cells the
// clip shows: the call returns at once and fills the visible cells.
TEST_F(Mosaic, AHugeSourceRectangleVisitsOnlyTheVisibleCells) {
  for (const test::ArrayCase& a : test::kArrays) {
    e().display.ScreenBits = a.bits;
    Make(1, 40, 30), Make(2, 40, 30);
    Fill(1, 0), Fill(2, 0x123456, 10);
    const Surf before = Snap(1);
    // With cells of 4 this makes about 500 million columns and as many rows, far too many to walk
    // one by one.
    obj->SrcX = 0, obj->SrcY = 0, obj->SrcW = 2000000000, obj->SrcH = 2000000000, obj->PosX = -5, obj->PosY = -7;
    // k[4] is 1 and k[5] is 0, which the picture's colour does not equal, so each visible cell has
    // a sample to draw.
    const int32_t k[12] = {0, 0, 4, 4, 1, 0, 0, 0, 1, 1, 1, 1};
    const Rect clip{3, 2, 37, 28};
    BltRequest r{};
    r.DstSurf = 1, r.SrcSurf = -1, r.ExtValue0 = 2, r.Params = k, r.DstClip = &clip;
    drawn = obj;
    EXPECT_EQ(Blt(a.array, 52, r), 1u);
    drawn = nullptr;
    Unlock({1, 2});
    const Surf out = Snap(1);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        const bool in = x >= 3 && x < 37 && y >= 2 && y < 28;
        if (in) {
          // Only the low three bytes are compared, so byte 3 at 32 bpp is left out of the check.
          ASSERT_EQ(out.Value(x, y) & 0xFFFFFFu, 0x123456u) << a.array << " " << x << "," << y;
        } else {
          ASSERT_EQ(out.Value(x, y), before.Value(x, y)) << a.array << " " << x << "," << y;
        }
      }
  }
}

// Parameters and weights at the ends of their ranges: every kernel of the
// two slots returns, and nothing outside the clip changes.
TEST_F(Mosaic, ExtremeParametersOfMosaicAndBlurStayInsideTheClip) {
  constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
  // The sets serve both slots, with the blur reading its decays from entries 1 and 2. The fourth
  // has a zero cell height and zero steps, which RefMosaic could not run, so the test compares
  // only pixels outside the clip.
  const int32_t sets[][12] = {
      {kMin, kMax, 1, 1, 1, 0, kMin, kMax, 16, 16, 1, 1},
      {kMax, kMin, kMax, kMax, 1, -1, kMax, kMin, 256, 1, 1, 1},
      {0, 0, 3, 3, 1, 0, 0, 0, 257, 1, 1, 1},  // more than 256 samples
      {0, kMax, kMin, 0, 0, 0, 0, 0, 1, 1, 0, 0},
      {5, 5, 2, 2, 1, 0, 1, 1, kMax, kMax, kMax, kMax},
  };
  for (const test::ArrayCase& a : test::kArrays) {
    e().display.ScreenBits = a.bits;
    Make(1, 30, 20), Make(2, 30, 20);
    Fill(1, 0), Fill(2, 0);
    obj->SrcX = -5, obj->SrcY = 3, obj->SrcW = 60, obj->SrcH = 10, obj->PosX = -7, obj->PosY = 2;
    for (const auto& k : sets) {
      for (int slot : {52, 55}) {
        const Surf before = Snap(1);
        const Rect clip{2, 2, 25, 18};
        Weights wt;
        wt.ws = {kMin, kMax, -256, kMax}, wt.wd = {kMax, kMin, 256, kMin}, wt.add = {kMin, kMax, 0, kMin};
        BltRequest r{};
        // The mosaic samples the destination it is writing to, while the blur reads surface 2.
        r.DstSurf = 1, r.SrcSurf = 2, r.ExtValue0 = 1, r.Params = k, r.DstClip = &clip;
        r.DstRect = Rect{-3, 1, 0, 0}, r.SrcRect = Rect{-4, -4, 40, 40};
        r.SrcWeights = &wt.ws, r.DstWeights = &wt.wd, r.AddOffsets = &wt.add;
        drawn = obj;
        Blt(a.array, slot, r);
        drawn = nullptr;
        Unlock({1, 2});
        const Surf out = Snap(1);
        for (int y = 0; y < 20; ++y)
          for (int x = 0; x < 30; ++x)
            if (x < 2 || x >= 25 || y < 2 || y >= 18) { ASSERT_EQ(out.Value(x, y), before.Value(x, y)) << slot; }
      }
    }
  }
}

// ---- blur ----

void RefBlurInside(bool mmx, Surf& dst, const Surf& src, const BltRequest& r, const Weights& wt);

// For SrcRect.left -4 and DstRect.left -3, the cut is 4: the source starts at 0 and the
// destination at 1, so each remaining pixel lands where it would have without the cut. The work is
// done on a copy, leaving the caller's request as it was.
void RefBlur(bool mmx, Surf& dst, const Surf& src, const BltRequest& r, const Weights& wt) {
  // Only rows inside the source surface are read: the rectangle is cut to it
  // and the destination corner moves along.
  BltRequest q = r;
  const int64_t cutL = std::max(0, r.SrcRect.left) - r.SrcRect.left, cutT = std::max(0, r.SrcRect.top) - r.SrcRect.top;
  q.SrcRect = Rect{std::max(0, r.SrcRect.left), std::max(0, r.SrcRect.top), std::min(src.w, r.SrcRect.right),
                   std::min(src.h, r.SrcRect.bottom)};
  q.DstRect.left += static_cast<int32_t>(cutL), q.DstRect.top += static_cast<int32_t>(cutT);
  RefBlurInside(mmx, dst, src, q, wt);
}

// Blurs along rows only, one channel at a time, then blends the finished row into the destination.
// k[1] is the decay of the pass to the right and k[2] of the pass to the left; k[0] is not used.
void RefBlurInside(bool mmx, Surf& dst, const Surf& src, const BltRequest& r, const Weights& wt) {
  const int bpp = dst.bpp;
  const int64_t W = r.SrcRect.right - r.SrcRect.left, H = r.SrcRect.bottom - r.SrcRect.top;
  if (W <= 0 || H <= 0) return;
  const int32_t k1 = r.Params[1], k2 = r.Params[2];
  std::vector<int32_t> A(W), B(W), out(W);
  const Rect& c = *r.DstClip;
  for (int64_t y = r.DstRect.top; y < r.DstRect.top + H && y < c.bottom; ++y) {
    if (y < c.top) continue;
    const int64_t sy = r.SrcRect.top + (y - r.DstRect.top);
    // Holds four bytes per pixel at either depth, with byte 3 left at 0.
    std::vector<uint8_t> line(W * 4, 0);
    for (int ch = 0; ch < 3; ++ch) {
      auto s = [&](int64_t i) { return int32_t{src.At(r.SrcRect.left + i, sy)[ch]}; };
      // The accumulator is the colour times 2048. A constant row of 100 with k 1800 stays at 24800
      // + 180000 = 204800, so flat areas keep their colour. A larger k gives a longer trail.
      auto step = [](int32_t& acc, int32_t v, int32_t k) { return acc = v * (2048 - k) + ((k * acc) >> 11); };
      int32_t acc;
      if (k1 > 0 && k2 > 0) {
        // Each pass reads its input some pixels ahead in its own direction, at most to the row's
        // end. Decay 2000 looks 8 pixels ahead.
        const int64_t t = std::min<int64_t>(BlurStepTable(k1), W - 1), t2 = std::min<int64_t>(BlurStepTable(k2), W - 1);
        // Starts as if the edge pixel went on forever beyond the row, so the blur does not darken
        // towards the ends.
        acc = s(0) * 2048;
        for (int64_t i = 0; i < W; ++i) A[i] = step(acc, s(std::min(i + t, W - 1)), k1);
        acc = s(W - 1) * 2048;
        for (int64_t i = W - 1; i >= 0; --i) B[i] = step(acc, s(std::max<int64_t>(i - t2, 0)), k2);
        // The shift by 12 removes the scale of 2048 and halves the sum of the two passes.
        for (int64_t i = 0; i < W; ++i) out[i] = (A[i] + B[i]) >> 12;
      } else if (k1 > 0) {
        acc = s(0) * 2048;
        for (int64_t i = 0; i < W; ++i) out[i] = step(acc, s(i), k1) >> 11;
      } else {
        // Also taken when neither decay is positive. With k[2] at 0 each step is the pixel times
        // 2048, so the row comes out unchanged.
        acc = s(W - 1) * 2048;
        for (int64_t i = W - 1; i >= 0; --i) out[i] = step(acc, s(i), k2) >> 11;
      }
      for (int64_t i = 0; i < W; ++i) line[i * 4 + ch] = static_cast<uint8_t>(out[i]);
    }
    // The clip is applied only now. The passes run over the full row width because pixels outside
    // the clip still trail into visible ones.
    for (int64_t x = r.DstRect.left; x < r.DstRect.left + W && x < c.right; ++x)
      if (x >= c.left) test::RefBlend(mmx, bpp, true, wt, dst.At(x, y), &line[(x - r.DstRect.left) * 4]);
  }
}

class Blur : public test::EffectTest {};

// The reference calls BlurStepTable itself instead of holding its own copy, so an error in the
// table could pass the random comparison. These fixed values guard against that.
TEST_F(Blur, TheStepTableHoldsItsTellingEntries) {
  EXPECT_EQ(BlurStepTable(0), 0);
  EXPECT_EQ(BlurStepTable(1024), 0);
  EXPECT_EQ(BlurStepTable(1800), 1);
  EXPECT_EQ(BlurStepTable(2000), 8);
  EXPECT_EQ(BlurStepTable(2040), 51);
  EXPECT_EQ(BlurStepTable(2047), 415);
}

TEST_F(Blur, EveryArrayMatchesTheReferenceOnRandomRequests) {
  for (const test::ArrayCase& a : test::kArrays) {
    e().display.ScreenBits = a.bits;
    Make(1, 45, 21);
    Make(2, 37, 17);
    for (int round = 0; round < 300; ++round) {
      SCOPED_TRACE(testing::Message() << "array " << a.array << " round " << round);
      Fill(1, 0), Fill(2, 0);
      BltRequest r{};
      r.DstSurf = 1, r.SrcSurf = 2;
      const int l = In(0, 30), t = In(0, 12);
      // Most rounds use a rectangle inside the source; the others may overhang it and exercise the
      // cut in RefBlur.
      r.SrcRect = In(0, 4) ? Rect{l, t, l + In(1, 37 - l), t + In(1, 17 - t)} : RandomRect(37, 17);
      r.DstRect = RandomRect(45, 21);
      Rect clip = RandomRect(45, 21);
      // RefBlurInside writes to each column and row the clip allows, so the clip must lie within
      // the destination.
      clip.left = std::max(clip.left, 0), clip.top = std::max(clip.top, 0);
      clip.right = std::min(clip.right, 45), clip.bottom = std::min(clip.bottom, 21);
      r.DstClip = &clip;
      const int32_t pick[] = {0, 1, 1024, 1800, 2000, 2040, 2047};
      // Mixes the fixed decays with random ones, including zero and negative values that switch a
      // pass off. The first entry varies although the reference ignores it, so a kernel affected
      // by it would fail.
      const int32_t k[3] = {In(-5, 5), In(0, 2) ? pick[In(0, 6)] : In(-10, 2047), In(0, 2) ? pick[In(0, 6)] : In(-10, 2047)};
      r.Params = k;
      // The default weights leave the blur itself easier to judge, and the random ones test the
      // blend that follows.
      const Weights wt = In(0, 2) ? Weights{} : RandomWeights();
      r.SrcWeights = &wt.ws, r.DstWeights = &wt.wd, r.AddOffsets = &wt.add;
      Surf dst = Snap(1);
      const Surf src = Snap(2);
      RefBlur(a.mmx, dst, src, r, wt);
      EXPECT_EQ(Blt(a.array, 55, r), 1u);
      Unlock({1, 2});
      ASSERT_TRUE(Snap(1).mem == dst.mem);
    }
  }
}

TEST_F(Blur, OneWayDecaySmearsInItsDirectionOnly) {
  e().display.ScreenBits = 24;
  Make(1, 9, 1), Make(2, 9, 1);
  uint8_t* s = display::DXGLlock(e(), 2, 1);
  std::memset(s, 0, 27);
  std::memset(s + 4 * 3, 255, 3);  // one white pixel in the middle
  Unlock({2});
  const Rect clip{0, 0, 9, 1};
  const Weights wt;
  for (int way = 0; way < 2; ++way) {
    // Way 0 uses only the pass to the right and way 1 only the pass to the left.
    const int32_t k[3] = {0, way == 0 ? 1800 : 0, way == 0 ? 0 : 1800};
    BltRequest r{};
    r.DstSurf = 1, r.SrcSurf = 2, r.SrcRect = Rect{0, 0, 9, 1}, r.DstClip = &clip, r.Params = k;
    r.SrcWeights = &wt.ws, r.DstWeights = &wt.wd, r.AddOffsets = &wt.add;
    Blt(display::BltArrM24, 55, r);
    Unlock({1, 2});
    const Surf out = Snap(1);
    for (int x = 0; x < 9; ++x) {
      // With decay 1800 the pass yields 30 at the white pixel, then 27 and 23 for the next two,
      // before the blend. On the other side the accumulator has seen only black, so those pixels
      // must be exactly 0.
      const bool trail = way == 0 ? x > 4 : x < 4;
      if (x == 4) { EXPECT_GT(out.At(x, 0)[0], 0) << x; }
      else if (trail && std::abs(x - 4) <= 2) { EXPECT_GT(out.At(x, 0)[0], 0) << way << " " << x; }
      else if (!trail) { EXPECT_EQ(out.At(x, 0)[0], 0) << way << " " << x; }
    }
  }
}

}  // namespace
}  // namespace tavo::kernels
