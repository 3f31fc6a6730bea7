// Grid warp (slot 53) and row shift (slot 54) of every array, with their
// mask variants: the cases of the rules on small pictures whose pixels name
// their own place, so each destination pixel shows which source pixel it got.
#include <gtest/gtest.h>

#include "effect_fixture.h"
#include "kernels/grid_warp.h"
#include "sprite/effect_tables.h"
#include "sprite/object.h"
#include "sprite/objects.h"

namespace tavo::kernels {
namespace {

using display::BltRequest;
using display::Rect;
using test::Surf;
using test::Weights;

constexpr uint32_t kBack = 0x00010203;

class GridWarp : public test::EffectTest {
 protected:
  sprite::Obj* obj = nullptr;
  Weights wt;  // copy weights: 255 and 0 give the source exactly in every form
  void SetUpPicture(int bits, int sw, int sh, int dw, int dh) {
    e().display.ScreenBits = bits;
    display::DXGLreleaseSurf(e(), 1), display::DXGLreleaseSurf(e(), 2);
    Make(1, dw, dh), Make(2, sw, sh);
    uint8_t* s = display::DXGLlock(e(), 2, 1);
    const int n = bits / 8, sp = display::SurfGet(e(), 2)->Pitch;
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x) {
        const uint32_t v = 0x00800000u | uint32_t(y) << 8 | uint32_t(x);
        std::memcpy(s + y * sp + x * n, &v, n);
      }
    uint8_t* d = display::DXGLlock(e(), 1, 1);
    const int dp = display::SurfGet(e(), 1)->Pitch;
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < dw; ++x) std::memcpy(d + y * dp + x * n, &kBack, n);
    Unlock({1, 2});
    wt.ws.Alpha = 0;
    if (!obj) obj = sprite::ObjAlloc(e(), 9);
    obj->SrcX = 0, obj->SrcY = 0, obj->SrcW = sw, obj->SrcH = sh, obj->Alpha = 255;
    e().sprite.DrawObj = obj;
  }
  BltRequest Request(const int32_t* k, int32_t ext0 = 0) {
    BltRequest r{};
    r.DstSurf = 1, r.SrcSurf = 2, r.ExtValue0 = ext0, r.Params = k, r.ColourKey = 0xFFFFFFFF;
    r.SrcWeights = &wt.ws, r.DstWeights = &wt.wd, r.AddOffsets = &wt.add;
    return r;
  }
  uint32_t At(int x, int y) { return Snap(1).Value(x, y) & 0xFFFFFFu; }
  static uint32_t Src(int x, int y) { return 0x00800000u | uint32_t(y) << 8 | uint32_t(x); }
};

TEST_F(GridWarp, ZeroGridShowsTheSourceAndAnOffsetMovesItLeft) {
  for (const test::ArrayCase& a : test::kArrays) {
    for (int32_t k5 : {0, 8}) {
      SCOPED_TRACE(testing::Message() << "array " << a.array << " k5 " << k5);
      SetUpPicture(a.bits, 32, 16, 40, 20);
      ASSERT_NE(sprite::PDiv16AllocSlot(e(), 1, 3, 2), nullptr);
      const int32_t k[7] = {1, 0, 0, 2, 1, k5, 0};
      BltRequest r = Request(k);
      EXPECT_EQ(display::BltArrayTable(a.array)[53](e(), r), 1u);
      Unlock({1, 2});
      const Surf d = Snap(1);
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
          const uint32_t got = d.Value(x, y) & 0xFFFFFFu;
          const bool inArea = x < 32 && y < 16 && x + k5 < 32;
          ASSERT_EQ(got, inArea ? Src(x + k5, y) : kBack) << x << "," << y;
        }
    }
  }
}

TEST_F(GridWarp, ANodeVectorSpreadsLinearlyToItsNeighbours) {
  SetUpPicture(32, 64, 16, 48, 16);
  uint8_t* g = sprite::PDiv16AllocSlot(e(), 1, 4, 2);
  const int16_t v[2] = {16, 0};
  std::memcpy(g + 4 + 4 * 1, v, 4);      // node (1, 0)
  std::memcpy(g + 4 + 4 * (4 + 1), v, 4);  // node (1, 1)
  const int32_t k[7] = {1, 0, 0, 3, 1, 0, 0};
  BltRequest r = Request(k);
  display::BltArrayTable(display::BltArr32)[53](e(), r);
  Unlock({1, 2});
  // Column 16 samples 32; each pixel of the first cell steps 2, of the second 0.
  EXPECT_EQ(At(0, 5), Src(0, 5));
  EXPECT_EQ(At(8, 5), Src(16, 5));
  EXPECT_EQ(At(16, 5), Src(32, 5));
  EXPECT_EQ(At(24, 5), Src(32, 5));
  EXPECT_EQ(At(31, 5), Src(32, 5));
  EXPECT_EQ(At(32, 5), Src(32, 5));
  EXPECT_EQ(At(40, 5), Src(40, 5));
}

TEST_F(GridWarp, NodesOutsideTheGridDrawNothing) {
  SetUpPicture(32, 32, 16, 40, 20);
  sprite::PDiv16AllocSlot(e(), 1, 3, 2);
  const Surf before = Snap(1);
  for (const auto& k : std::vector<std::array<int32_t, 7>>{
           {1, 1, 0, 2, 1, 0, 0}, {1, 0, 1, 2, 1, 0, 0}, {1, -1, 0, 1, 1, 0, 0}, {1, 0, 0, 0, 1, 0, 0},
           {1, 0, 0, 300, 1, 0, 0}, {2, 0, 0, 1, 1, 0, 0}}) {
    BltRequest r = Request(k.data());
    for (const test::ArrayCase& a : test::kArrays)
      if (a.bits == 32) EXPECT_EQ(display::BltArrayTable(a.array)[53](e(), r), 1u);
    Unlock({1, 2});
    EXPECT_TRUE(Snap(1).mem == before.mem);
  }
}

TEST_F(GridWarp, RowShiftMovesRowsAndTagRangesChooseThem) {
  for (const test::ArrayCase& a : test::kArrays) {
    SCOPED_TRACE(testing::Message() << "array " << a.array);
    SetUpPicture(a.bits, 16, 8, 24, 12);
    int16_t* t = sprite::RstExAllocSlot(e(), 3, 8);
    for (int i = 0; i < 8; ++i) t[3 * i] = 4, t[3 * i + 1] = 0, t[3 * i + 2] = 0;
    const int32_t k[6] = {3, 0, 0, 0, 0, 0};
    BltRequest r = Request(k);
    r.SrcRect = Rect{0, 0, 16, 8};
    display::BltArrayTable(a.array)[54](e(), r);
    Unlock({1, 2});
    for (int y = 0; y < 8; ++y) {
      EXPECT_EQ(At(3, y), kBack);
      EXPECT_EQ(At(4, y), Src(0, y));
      EXPECT_EQ(At(19, y), Src(15, y));
      EXPECT_EQ(At(20, y), kBack);
    }
    // The mask variant excludes the upper end: the same table draws nothing.
    SetUpPicture(a.bits, 16, 8, 24, 12);
    Make(5, 16, 8);
    const Surf before = Snap(1);
    r.ExtValue0 = 5;
    display::BltArrayTable(a.array)[54](e(), r);
    Unlock({1, 2, 5});
    EXPECT_TRUE(Snap(1).mem == before.mem);
    display::DXGLreleaseSurf(e(), 5);
  }
}

TEST_F(GridWarp, RowShiftUpwardHoldsTheSourceRowWithinTheClip) {
  SetUpPicture(32, 16, 8, 16, 8);
  int16_t* t = sprite::RstExAllocSlot(e(), 3, 6);  // two rows short of the picture
  for (int i = 0; i < 6; ++i) t[3 * i] = 0, t[3 * i + 1] = 3, t[3 * i + 2] = 1;
  const int32_t k[6] = {3, 0, 0, 1, 1, 1};
  BltRequest r = Request(k);
  r.SrcRect = Rect{0, 0, 16, 8};
  const Rect clip{0, 1, 16, 8};
  r.SrcClip = &clip;
  display::BltArrayTable(display::BltArrM32)[54](e(), r);
  Unlock({1, 2});
  EXPECT_EQ(At(2, 0), Src(2, 1));
  EXPECT_EQ(At(2, 3), Src(2, 1));
  EXPECT_EQ(At(2, 4), Src(2, 1));
  EXPECT_EQ(At(2, 5), Src(2, 2));
  EXPECT_EQ(At(2, 6), kBack);  // past the table's end
}

// Mask variants of both modes: Alpha 255 and blue 255 copy, blue 0 nothing,
// Alpha 128 with blue 255 half; negative offsets are held at 0.
TEST_F(GridWarp, MaskWeightsCopyHideAndHalfBlend) {
  struct Row {
    int32_t alpha;
    uint8_t blue;
    int32_t add;
  };
  for (const test::ArrayCase& a : test::kArrays) {
    for (const Row row : {Row{255, 255, 0}, Row{255, 0, 0}, Row{128, 255, 0}, Row{128, 255, -300}}) {
      for (int slot : {53, 54}) {
        SCOPED_TRACE(testing::Message() << "array " << a.array << " slot " << slot << " alpha " << row.alpha
                                        << " blue " << int(row.blue) << " add " << row.add);
        SetUpPicture(a.bits, 16, 16, 16, 16);
        display::SurfGet(e(), 2)->ModeBits = 0;
        obj->Alpha = row.alpha;
        display::DXGLreleaseSurf(e(), 5);
        Make(5, 16, 16);
        uint8_t* m = display::DXGLlock(e(), 5, 1);
        std::memset(m, row.blue, size_t(display::SurfGet(e(), 5)->Pitch) * 16);
        Unlock({5});
        sprite::PDiv16AllocSlot(e(), 1, 2, 2);
        int16_t* t = sprite::RstExAllocSlot(e(), 3, 16);
        for (int i = 0; i < 16; ++i) t[3 * i] = 0, t[3 * i + 1] = 0, t[3 * i + 2] = 0;
        const int32_t kg[7] = {1, 0, 0, 1, 1, 0, 0};
        const int32_t kr[6] = {3, 0, 0, 1, 0, 1};
        wt.add = display::Weight4{row.add, row.add, row.add, row.add};
        BltRequest r = Request(slot == 53 ? kg : kr, 5);
        r.SrcRect = Rect{0, 0, 16, 16};
        display::BltArrayTable(a.array)[slot](e(), r);
        Unlock({1, 2, 5});
        const uint32_t s = Src(5, 7), got = At(5, 7);
        if (row.blue == 0) {
          EXPECT_EQ(got, kBack);
        } else if (row.alpha == 255) {
          EXPECT_EQ(got, s);
        } else {
          // w = 64 on both sides: (d + s) / 2 in either form (MMX: each half shifted).
          for (int c = 0; c < 3; ++c) {
            const int sc = (s >> (8 * c)) & 255, dc = (kBack >> (8 * c)) & 255;
            const int plain = (dc * 64 + sc * 64) >> 7, mmx = ((dc * 64) >> 7) + ((sc * 64) >> 7);
            const int want = row.add < 0 ? 0 : a.mmx ? mmx : plain;
            EXPECT_EQ(int((got >> (8 * c)) & 255), want) << c;
          }
        }
      }
    }
  }
}

TEST_F(GridWarp, MmxMaskVariantKeepsTheFirstMaskInByte3) {
  SetUpPicture(32, 16, 16, 16, 16);
  display::SurfGet(e(), 2)->ModeBits = 0;
  Make(5, 16, 16), Make(6, 16, 16);
  uint8_t* m = display::DXGLlock(e(), 5, 1);
  std::memset(m, 255, size_t(display::SurfGet(e(), 5)->Pitch) * 16);
  Unlock({5});  // mask 6 stays all 0
  sprite::PDiv16AllocSlot(e(), 1, 2, 2);
  const int32_t k[7] = {1, 0, 0, 1, 1, 0, 0};
  BltRequest r = Request(k, 5);
  display::BltArrayTable(display::BltArrM32)[53](e(), r);
  Unlock({1, 2, 5});
  EXPECT_EQ(display::SurfGet(e(), 2)->ModeBits & 1u, 1u);
  const uint32_t first = Snap(1).Value(3, 3);
  EXPECT_EQ(first, Src(3, 3) | 0xFF000000u);
  // Drawn again over the background through the black mask: still copied.
  uint8_t* d = display::DXGLlock(e(), 1, 1);
  for (int i = 0; i < 16 * 16; ++i) std::memcpy(d + 4 * i, &kBack, 4);
  Unlock({1});
  r.ExtValue0 = 6;
  display::BltArrayTable(display::BltArrM32)[53](e(), r);
  Unlock({1, 2, 6});
  EXPECT_EQ(Snap(1).Value(3, 3), first);
}

}  // namespace
}  // namespace tavo::kernels
