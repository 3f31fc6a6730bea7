// Grid warp (slot 53) and row shift (slot 54) of every array, with their
// mask variants: the cases of the rules on small pictures whose pixels name
// their own place, so each destination pixel shows which source pixel it got.
#include <gtest/gtest.h>

#include <algorithm>

#include "effect_fixture.h"
#include "kernels/dispatch.h"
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

// The source pixels carry 0x80 in byte 2 and this value has 0x01 there, so an untouched
// destination pixel can't be mistaken for a copied one.
constexpr uint32_t kBack = 0x00010203;

class GridWarp : public test::EffectTest {
 protected:
  // Allocated by the first SetUpPicture of a test and reused by later calls, which reset its
  // rectangle and Alpha.
  sprite::Obj* obj = nullptr;
  Weights wt;  // copy weights: 255 and 0 give the source exactly in every form
  // Rebuilds surfaces 1 (destination) and 2 (source) at the given depth and resets the object to
  // cover the whole source at Alpha 255. Tests that want another Alpha, object rectangle or
  // ModeBits must set it after this call, or it is lost.
  void SetUpPicture(int bits, int sw, int sh, int dw, int dh) {
    e().display.ScreenBits = bits;
    display::DXGLreleaseSurf(e(), 1), display::DXGLreleaseSurf(e(), 2);
    Make(1, dw, dh), Make(2, sw, sh);
    uint8_t* s = display::DXGLlock(e(), 2, 1);
    const int n = bits / 8, sp = display::SurfGet(e(), 2)->Pitch;
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x) {
        // Blue holds the column, green the row and red 0x80, so a place reads back uniquely while
        // both sizes stay within 256. In 24 bits the copy of n bytes drops the zero top byte.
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
    drawn = obj;
  }
  // The request points at k and at the fixture's weights rather than holding them, so both must
  // outlive the Blt call. DstRect and SrcRect stay all zero: grid cases then start at destination
  // (0, 0), while row shift cases set SrcRect themselves. The key has its top byte set and matches
  // no pixel of SetUpPicture's source.
  BltRequest Request(const int32_t* k, int32_t ext0 = 0) {
    BltRequest r{};
    r.DstSurf = 1, r.SrcSurf = 2, r.ExtValue0 = ext0, r.Params = k, r.ColourKey = 0xFFFFFFFF;
    r.SrcWeights = &wt.ws, r.DstWeights = &wt.wd, r.AddOffsets = &wt.add;
    return r;
  }
  // Takes a new snapshot of the destination on each call, so whole-picture loops take one Snap and
  // read from that. Byte 3 is masked off because the forms treat it differently.
  uint32_t At(int x, int y) { return Snap(1).Value(x, y) & 0xFFFFFFu; }
  static uint32_t Src(int x, int y) { return 0x00800000u | uint32_t(y) << 8 | uint32_t(x); }
};

// The grid's cell stepper is the common walk over 16 steps, formed by
// shifts: the same steps, and exactly the end value after 16 of them.
TEST(Step16, IsTheWalkOfSixteenStepsAndEndsOnTheTarget) {
  // The differences cover zero, less than one whole unit per step, exact multiples of 16, a
  // remainder of one, both signs, and a distance too large for 32 bits. For {5, -3} the magnitude
  // is 8, so the whole step is 0 and the fraction alone carries the value down.
  const int64_t pairs[][2] = {{0, 0},   {0, 1},     {0, 15},      {0, 16},         {0, 17},        {5, -3},
                              {0, -16}, {-100, 1000}, {7, -40000}, {-70000, 70001}, {0, int64_t{1} << 40}};
  for (const auto& p : pairs) {
    Step16 s = Step16Init(p[0], p[1]);
    const Walk w = MakeWalk(p[1] - p[0], 16);
    EXPECT_EQ(s.W.Step, w.Step) << p[0] << " " << p[1];
    EXPECT_EQ(s.W.Sign, w.Sign) << p[0] << " " << p[1];
    EXPECT_EQ(s.W.Frac, w.Frac) << p[0] << " " << p[1];
    EXPECT_EQ(s.W.Acc, w.Acc) << p[0] << " " << p[1];
    for (int i = 0; i < 16; ++i) Step16Next(s);
    EXPECT_EQ(s.Value, p[1]) << p[0] << " " << p[1];
  }
}

// A grid of 3 x 2 nodes has 2 x 1 cells, or 32 x 16 pixels. With k5 = 8 destination column 0 shows
// source column 8, and columns 24 to 31 would sample 32 to 39, past the source, so they keep the
// background.
TEST_F(GridWarp, ZeroGridShowsTheSourceAndAnOffsetMovesItLeft) {
  for (const test::ArrayCase& a : test::kArrays) {
    for (int32_t k5 : {0, 8}) {
      SCOPED_TRACE(testing::Message() << "array " << a.array << " k5 " << k5);
      SetUpPicture(a.bits, 32, 16, 40, 20);
      ASSERT_NE(sprite::PDiv16AllocSlot(e(), 1, 3, 2), nullptr);
      const int32_t k[7] = {1, 0, 0, 2, 1, k5, 0};
      BltRequest r = Request(k);
      EXPECT_EQ(Blt(a.array, 53, r), 1u);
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
  // Node vectors start 4 bytes into the slot, as x, y pairs of 16 bits stored row by row, four
  // nodes to a row. Setting the node in both rows keeps the sampled column the same all the way
  // down the cell.
  std::memcpy(g + 4 + 4 * 1, v, 4);      // node (1, 0)
  std::memcpy(g + 4 + 4 * (4 + 1), v, 4);  // node (1, 1)
  const int32_t k[7] = {1, 0, 0, 3, 1, 0, 0};
  BltRequest r = Request(k);
  Blt(display::BltArr32, 53, r);
  Unlock({1, 2});
  // Column 16 samples 32; each pixel of the first cell steps 2, of the second 0.
  EXPECT_EQ(At(0, 5), Src(0, 5));
  EXPECT_EQ(At(8, 5), Src(16, 5));
  EXPECT_EQ(At(16, 5), Src(32, 5));
  EXPECT_EQ(At(24, 5), Src(32, 5));
  EXPECT_EQ(At(31, 5), Src(32, 5));
  EXPECT_EQ(At(32, 5), Src(32, 5));
  // The third cell runs from 32 at column 16 x 2 to 48 at its right edge, one source column per
  // pixel, so its ninth pixel shows 32 + 8 = 40.
  EXPECT_EQ(At(40, 5), Src(40, 5));
}

// A cell that samples inside the source is drawn in blocks; where the clip
// ends within it, the last places step on one by one from where the blocks
// stopped, fractional steps included.
TEST_F(GridWarp, ACellCutByTheClipStepsOnFromItsBlocks) {
  // Node vectors (x, y) of a 3 x 2 grid: steps that are not whole pixels.
  const int16_t nodes[12] = {5, 3, 2, 1, 9, 4, 7, 1, 3, 6, 1, 2};
  // The magnitude is divided and the sign put back afterwards, so a falling value is rounded
  // toward its start: from 0 to -3, step 8 gives 8 x 3 / 16 = 1, hence -1. A plain arithmetic
  // shift of the negative product would give -2.
  auto lerp = [](int64_t a, int64_t b, int j) { return a + (b < a ? -1 : 1) * (j * (b < a ? a - b : b - a) / 16); };
  auto node = [&](int c, int row, int xy) { return int64_t{16 * (xy ? row : c)} + nodes[2 * (3 * row + c) + xy]; };
  for (const test::ArrayCase& a : test::kArrays) {
    // These edges cut the second cell after 7, 5, 14 and 11 pixels, none a multiple of four, so
    // places are left over behind blocks of four or more.
    for (int right : {23, 21, 30, 27}) {
      SCOPED_TRACE(testing::Message() << "array " << a.array << " clip right " << right);
      SetUpPicture(a.bits, 64, 48, 48, 24);
      uint8_t* gb = sprite::PDiv16AllocSlot(e(), 1, 3, 2);
      ASSERT_NE(gb, nullptr);
      std::memcpy(gb + 4, nodes, sizeof nodes);
      const int32_t k[7] = {1, 0, 0, 2, 1, 0, 0};
      const Rect clip{0, 0, right, 24};
      BltRequest r = Request(k);
      r.DstClip = &clip;
      EXPECT_EQ(Blt(a.array, 53, r), 1u);
      Unlock({1, 2});
      const Surf d = Snap(1);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
          const int c = x / 16, j = x % 16;
          // The left and right edges are stepped down to this row first, then the row is stepped
          // across between them; each stage truncates, so the order matters. At (4, 8) the edges
          // give x 6 and 18 and y 10 and 11, and the pixel shows source (9, 10).
          const int64_t ax = lerp(node(c, 0, 0), node(c, 1, 0), y), bx = lerp(node(c + 1, 0, 0), node(c + 1, 1, 0), y);
          const int64_t ay = lerp(node(c, 0, 1), node(c, 1, 1), y), by = lerp(node(c + 1, 0, 1), node(c + 1, 1, 1), y);
          const uint32_t want = x < right ? Src(int(lerp(ax, bx, j)), int(lerp(ay, by, j))) : kBack;
          ASSERT_EQ(d.Value(x, y) & 0xFFFFFFu, want) << x << "," << y;
        }
    }
  }
}

TEST_F(GridWarp, NodesOutsideTheGridDrawNothing) {
  SetUpPicture(32, 32, 16, 40, 20);
  sprite::PDiv16AllocSlot(e(), 1, 3, 2);
  const Surf before = Snap(1);
  // In order: one column too far right, one row too far down, a negative first column, no cells
  // across, far too many cells, and a slot this test gives no grid. The call still returns 1 for
  // each.
  for (const auto& k : std::vector<std::array<int32_t, 7>>{
           {1, 1, 0, 2, 1, 0, 0}, {1, 0, 1, 2, 1, 0, 0}, {1, -1, 0, 1, 1, 0, 0}, {1, 0, 0, 0, 1, 0, 0},
           {1, 0, 0, 300, 1, 0, 0}, {2, 0, 0, 1, 1, 0, 0}}) {
    BltRequest r = Request(k.data());
    for (const test::ArrayCase& a : test::kArrays) {
      if (a.bits == 32) {
        EXPECT_EQ(Blt(a.array, 53, r), 1u);
      }
    }
    Unlock({1, 2});
    EXPECT_TRUE(Snap(1).mem == before.mem);
  }
}

TEST_F(GridWarp, RowShiftMovesRowsAndTagRangesChooseThem) {
  for (const test::ArrayCase& a : test::kArrays) {
    SCOPED_TRACE(testing::Message() << "array " << a.array);
    SetUpPicture(a.bits, 16, 8, 24, 12);
    int16_t* t = sprite::RstExAllocSlot(e(), 3, 8);
    // A line holds three values: the shift to the right, the row offset and the tag. k[2] to k[3]
    // is the tag range that is drawn and k[4] to k[5] the range that is also shifted; here both
    // are 0 to 0, which holds tag 0 while the upper end counts.
    for (int i = 0; i < 8; ++i) t[3 * i] = 4, t[3 * i + 1] = 0, t[3 * i + 2] = 0;
    const int32_t k[6] = {3, 0, 0, 0, 0, 0};
    BltRequest r = Request(k);
    r.SrcRect = Rect{0, 0, 16, 8};
    Blt(a.array, 54, r);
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
    Blt(a.array, 54, r);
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
  // Tag 1 lies in both ranges, so row y shows source row y - 3, held at row 1 or below by the
  // clip. Row 0 asks for -3 and row 4 for 1, and both get row 1; row 5 is the first to move on.
  BltRequest r = Request(k);
  r.SrcRect = Rect{0, 0, 16, 8};
  const Rect clip{0, 1, 16, 8};
  r.SrcClip = &clip;
  Blt(display::BltArrM32, 54, r);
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
        // With bit 0 clear, the 32-bit MMX form takes this round's mask into the source's byte 3
        // instead of using what is already there.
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
        // The mask variant leaves out the upper end, so 0 to 1 is the smallest range that still
        // holds tag 0.
        const int32_t kr[6] = {3, 0, 0, 1, 0, 1};
        wt.add = display::Weight4{row.add, row.add, row.add, row.add};
        BltRequest r = Request(slot == 53 ? kg : kr, 5);
        r.SrcRect = Rect{0, 0, 16, 16};
        Blt(a.array, slot, r);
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
            // The two forms can differ by one. For blue at (5, 7) the source is 5 and the
            // background 3: the plain sum gives (192 + 320) >> 7 = 4, while the separately shifted
            // halves give 1 + 2 = 3.
            const int plain = (dc * 64 + sc * 64) >> 7, mmx = ((dc * 64) >> 7) + ((sc * 64) >> 7);
            const int want = row.add < 0 ? 0 : a.mmx ? mmx : plain;
            EXPECT_EQ(int((got >> (8 * c)) & 255), want) << c;
          }
        }
      }
    }
  }
}


// ---- random requests against a reference of the rules ----

int16_t Lo16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v))); }
// Clamps where Lo16 wraps: 40000 becomes 32767 here and -25536 there. The MMX reference needs
// both, since its products and biases wrap but its sums saturate.
int16_t Sat16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// The pixel operation of every member: the request's blend, or the mask
// weights (a from the mask's blue, or the source's byte 3, plus the bias).
struct RefOp {
  bool mmx, mask;
  int bpp;
  // src3Zero is handed on to the blend reference. word makes the colour key compare all four
  // bytes, so a pixel with the key's colour but a nonzero byte 3 is drawn.
  bool src3Zero, word;
  int32_t alpha;
  const Weights* wt;
  uint32_t key;
  // Changes one destination pixel in place. m is the mask value and is not used without a mask;
  // the caller must have bounded both pointers already.
  void Draw(uint8_t* d, const uint8_t* s, int m) const {
    uint32_t sv = 0;
    std::memcpy(&sv, s, bpp);
    if (!mask) {
      if (word ? sv == key : (sv & 0xFFFFFFu) == key) return;
      test::RefBlend(mmx, bpp, src3Zero, *wt, d, s);
      return;
    }
    int32_t a;
    if (mmx) a = std::clamp<int32_t>(Sat16(m + Lo16(int64_t{alpha} - 255)), 0, 255);
    else a = m + (alpha < 0 ? -255 : alpha < 255 ? alpha - 255 : 0);
    if (a <= 0) return;
    // Among the mask variants the key counts for 24-bit pixels alone, and it is tested before the
    // full copy so that a mask of 255 does not draw a keyed pixel.
    if (bpp == 3 && sv == key) return;
    // A full weight copies all bytes of the pixel and skips the add offsets, so offsets show up
    // only at partial weights.
    if (a >= 255) {
      std::memcpy(d, s, bpp);
      return;
    }
    // a is 1 to 254 here, which gives a weight of 1 to 127 out of 128.
    const int32_t w = (a + 1) >> 1;
    const int32_t ad[4] = {wt->add.Blue, wt->add.Green, wt->add.Red, wt->add.Alpha};
    uint8_t out[4] = {};
    for (int c = 0; c < bpp; ++c) {
      if (!mmx) {
        // In 32 bits the plain form leaves byte 3 of the result at 0, while the MMX form below
        // blends it like the colours.
        if (c < 3) out[c] = static_cast<uint8_t>(std::clamp(((d[c] * (128 - w) + s[c] * w) >> 7) + ad[c], 0, 255));
      } else {
        // The two weights still add up to 128: a = 101 gives 51 and 77, a = 100 gives 50 and 78.
        // What sets this form apart is that each product is cut to 16 bits and shifted before the
        // sum.
        const int16_t p = static_cast<int16_t>(Lo16(s[c] * w) >> 7), q = static_cast<int16_t>(Lo16(d[c] * ((256 - a) >> 1)) >> 7);
        out[c] = static_cast<uint8_t>(std::clamp<int32_t>(Sat16(Sat16(p + q) + Lo16(ad[c])), 0, 255));
      }
    }
    std::memcpy(d, out, bpp);
  }
};

// Each round builds a random request, works out the expected destination, source and ModeBits from
// snapshots, and only then runs the member. The snapshots must come first because the call changes
// the destination and may change byte 3 of the source.
TEST_F(GridWarp, EveryMemberMatchesTheReferenceOnRandomRequests) {
  for (const test::ArrayCase& arr : test::kArrays) {
    const int n = arr.bits / 8;
    for (int round = 0; round < 300; ++round) {
      SCOPED_TRACE(testing::Message() << "array " << arr.array << " round " << round);
      SetUpPicture(arr.bits, 23, 17, 37, 29);
      Fill(1, 0x00123456);
      Fill(2, 0x00123456);
      const bool mask = In(0, 2) == 0, grid = In(0, 1);
      display::DXGLreleaseSurf(e(), 5);
      // Width and height are drawn separately and usually equal the source's; otherwise the mask
      // may be smaller or larger than the source in either direction.
      Make(5, In(0, 3) ? 23 : In(5, 30), In(0, 3) ? 17 : In(5, 20));
      Fill(5, 0);
      if (In(0, 1)) display::SurfGet(e(), 2)->ModeBits = 0;
      const uint32_t bitsBefore = display::SurfGet(e(), 2)->ModeBits;
      obj->SrcX = In(-3, 10), obj->SrcY = In(-3, 8), obj->SrcW = In(0, 20), obj->SrcH = In(0, 15);
      obj->Alpha = In(0, 3) ? 255 : In(-20, 300);
      BltRequest r{};
      // Surface 5 selects the mask variant; 0 and the negative values leave the request unmasked.
      r.DstSurf = 1, r.SrcSurf = 2, r.ExtValue0 = mask ? 5 : In(-2, 0);
      r.SrcRect = RandomRect(23, 17);
      r.DstRect = RandomRect(37, 29);
      Rect dclip = RandomRect(37, 29), sclip = RandomRect(23, 17);
      r.DstClip = In(0, 2) ? &dclip : nullptr;
      r.SrcClip = In(0, 2) ? &sclip : nullptr;
      r.ColourKey = In(0, 1) ? 0x00123456u : 0xFFFFFFFFu;
      Weights w = RandomWeights();
      r.SrcWeights = &w.ws, r.DstWeights = &w.wd, r.AddOffsets = &w.add;
      int32_t k[7];
      // Grid 4 x 3 nodes; raster table of 12 lines with tags 0-3.
      uint8_t* gb = sprite::PDiv16AllocSlot(e(), 1, 4, 3);
      std::vector<int16_t> nodes(2 * 12);
      for (auto& v : nodes) v = int16_t(In(0, 3) ? In(-12, 12) : In(-40, 40));
      std::memcpy(gb + 4, nodes.data(), 2 * nodes.size());
      int16_t* rt = sprite::RstExAllocSlot(e(), 3, 12);
      for (int i = 0; i < 12; ++i) rt[3 * i] = int16_t(In(-8, 8)), rt[3 * i + 1] = int16_t(In(-6, 6)), rt[3 * i + 2] = int16_t(In(0, 3));
      if (grid) {
        // First node and cell count may run past the 4 x 3 nodes, for example column 2 with 2
        // cells needs node column 4. Such requests must draw nothing.
        k[0] = 1, k[1] = In(0, 2), k[2] = In(0, 1), k[3] = In(1, 3), k[4] = In(1, 2), k[5] = In(-10, 10), k[6] = In(-10, 10);
      } else {
        // The first line may be -1 or so late that the table ends within the picture, and a tag
        // range may have its lower end above its upper end, which matches nothing.
        k[0] = 3, k[1] = In(-1, 6), k[2] = In(0, 2), k[3] = In(0, 3), k[4] = In(0, 2), k[5] = In(0, 3), k[6] = 0;
      }
      r.Params = k;
      const bool byte3 = mask && arr.mmx && n == 4;
      const RefOp op{arr.mmx, mask, n, grid && arr.mmx && n == 4, !grid && arr.mmx && n == 4, obj->Alpha, &w, r.ColourKey};
      Surf dst = Snap(1), src = Snap(2);
      const Surf mk = Snap(5);
      uint32_t bits = bitsBefore;
      const int64_t cl = std::max(0, r.DstClip ? dclip.left : 0), ct = std::max(0, r.DstClip ? dclip.top : 0);
      const int64_t cr = std::min(37, r.DstClip ? dclip.right : 37), cb = std::min(29, r.DstClip ? dclip.bottom : 29);
      // The byte-3 fill comes with the first draw that gets past the set-up
      // and reaches the clip.
      const int64_t top = r.DstRect.top, left = r.DstRect.left;
      // The grid is tested as one rectangle against the clip on both axes. A row shift is tested
      // by rows alone, since each line's shift can move its columns.
      const bool reaches = grid ? left < cr && top < cb && left + 16 * k[3] > cl && top + 16 * k[4] > ct
                                : r.SrcRect.bottom > r.SrcRect.top && top < cb && top + (r.SrcRect.bottom - r.SrcRect.top) > ct;
      const bool fits = (!grid || (k[1] + k[3] < 4 && k[2] + k[4] < 3)) && reaches;
      if (byte3 && !(bits & 1) && fits) {
        // Just the overlap of source and mask is filled; source pixels outside it keep the byte 3
        // they had, and that value then serves as their mask.
        for (int y = 0; y < std::min(src.h, mk.h); ++y)
          for (int x = 0; x < std::min(src.w, mk.w); ++x) src.At(x, y)[3] = mk.At(x, y)[0];
        bits |= 1;
      }
      // Copied after the fill so that the draws below read the new byte 3. src itself is kept for
      // the comparison with the source after the call.
      const Surf srcNow = src;
      auto maskAt = [&](int64_t x, int64_t y) -> int {
        if (byte3) return srcNow.At(x, y)[3];
        // A place outside the mask surface gives -1 and is left undrawn. The byte-3 form needs no
        // such bound because it reads the source pixel itself.
        if (x < 0 || y < 0 || x >= mk.w || y >= mk.h) return -1;
        return mk.At(x, y)[0];
      };
      auto drawAt = [&](int64_t dx, int64_t dy, int64_t sx, int64_t sy) {
        const int m = mask ? maskAt(sx, sy) : 0;
        if (m < 0) return;
        op.Draw(dst.At(dx, dy), srcNow.At(sx, sy), m);
      };
      if (grid) {
        auto node = [&](int c, int rr, int xy) {
          const int i = (k[2] + rr) * 4 + k[1] + c;
          // The vectors are looked up from the first requested node, but the sampled places count
          // from the object's corner plus k[5] and k[6]. Starting at node column 1 therefore picks
          // other vectors without moving the sampled area by 16.
          return int64_t{xy ? obj->SrcY + k[6] + 16 * rr : obj->SrcX + k[5] + 16 * c} + nodes[2 * i + xy];
        };
        auto lerp = [](int64_t a, int64_t b, int j) {
          const int64_t d = b - a, m = d < 0 ? -d : d;
          return a + (d < 0 ? -1 : 1) * (j * m / 16);
        };
        // Samples must lie in the object's rectangle and in the 23 x 17 source at once. An empty
        // rectangle leaves no valid place, so nothing is drawn.
        const int64_t sl = std::max(obj->SrcX, 0), st = std::max(obj->SrcY, 0);
        const int64_t sr = std::min<int64_t>(int64_t{obj->SrcX} + obj->SrcW, 23), sb = std::min<int64_t>(int64_t{obj->SrcY} + obj->SrcH, 17);
        for (int rr = 0; fits && rr < k[4]; ++rr)
          for (int i = 0; i < 16; ++i) {
            const int64_t y = r.DstRect.top + 16 * rr + i;
            if (y < ct || y >= cb) continue;
            for (int c = 0; c < k[3]; ++c) {
              const int64_t ax = lerp(node(c, rr, 0), node(c, rr + 1, 0), i), ay = lerp(node(c, rr, 1), node(c, rr + 1, 1), i);
              const int64_t bx = lerp(node(c + 1, rr, 0), node(c + 1, rr + 1, 0), i), by = lerp(node(c + 1, rr, 1), node(c + 1, rr + 1, 1), i);
              for (int j = 0; j < 16; ++j) {
                const int64_t x = r.DstRect.left + 16 * c + j;
                if (x < cl || x >= cr) continue;
                const int64_t sx = lerp(ax, bx, j), sy = lerp(ay, by, j);
                if (sx < sl || sx >= sr || sy < st || sy >= sb) continue;
                drawAt(x, y, sx, sy);
              }
            }
          }
      } else {
        const bool incl = !mask;
        auto within = [&](int v, int lo, int hi) { return incl ? lo <= v && v <= hi : lo <= v && v < hi; };
        // The clip, or SrcRect without one, bounds the source rows alone; columns below are
        // bounded by the source surface.
        const Rect c = r.SrcClip ? sclip : r.SrcRect;
        const int64_t ctop = std::max(c.top, 0), cbot = std::min(c.bottom, 17);
        const int64_t sw = r.SrcRect.right - r.SrcRect.left, sh = r.SrcRect.bottom - r.SrcRect.top;
        // The test for a non-empty row range also protects the clamp below, which needs its lower
        // bound not to exceed its upper one.
        for (int64_t yy = 0; cbot > ctop && yy < sh; ++yy) {
          const int64_t y = r.DstRect.top + yy, line = k[1] + yy;
          // A line outside the table ends the whole picture rather than skipping a row. With k[1]
          // = -1 the very first row stops the loop and nothing is drawn.
          if (y >= cb || line < 0 || line >= 12) break;
          // Rows above the clip or with an unwanted tag are skipped but still use up their table
          // line, so later rows keep their own entries.
          if (y < ct || !within(rt[3 * line + 2], k[2], k[3])) continue;
          const bool shifted = within(rt[3 * line + 2], k[4], k[5]);
          const int64_t shift = shifted ? rt[3 * line] : 0, srow = shifted ? y - rt[3 * line + 1] : y;
          // A row offset that leads outside the allowed rows repeats the first or last of them
          // instead of leaving the row blank.
          const int64_t sy = std::clamp<int64_t>(srow - r.DstRect.top + r.SrcRect.top, ctop, cbot - 1);
          for (int64_t i = 0; i < sw; ++i) {
            const int64_t x = r.DstRect.left + shift + i, sx = r.SrcRect.left + i;
            if (x >= cr) break;
            if (x < cl || sx < 0 || sx >= 23) continue;
            drawAt(x, y, sx, sy);
          }
        }
      }
      EXPECT_EQ(Blt(arr.array, grid ? 53 : 54, r), 1u);
      Unlock({1, 2, 5});
      const Surf got = Snap(1);
      // Runs only after a mismatch and names the first differing pixel; setting y to 99 ends the
      // outer loop as well.
      for (int y = 0; y < 29 && got.mem != dst.mem; ++y)
        for (int x = 0; x < 37; ++x)
          if (got.Value(x, y) != dst.Value(x, y)) {
            ADD_FAILURE() << "grid " << grid << " mask " << mask << " at " << x << "," << y << " got " << std::hex
                          << got.Value(x, y) << " want " << dst.Value(x, y);
            y = 99;
            break;
          }
      ASSERT_TRUE(got.mem == dst.mem);
      // Byte 3 is the one part of the source a call may change, so this also catches a fill that
      // is missing, misplaced or done twice with another mask.
      ASSERT_TRUE(Snap(2).mem == src.mem);
      ASSERT_EQ(display::SurfGet(e(), 2)->ModeBits, bits);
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
  Blt(display::BltArrM32, 53, r);
  Unlock({1, 2, 5});
  EXPECT_EQ(display::SurfGet(e(), 2)->ModeBits & 1u, 1u);
  const uint32_t first = Snap(1).Value(3, 3);
  // Byte 3 is 0xFF because the mask's blue was stored there and a full weight copies all four
  // bytes, not just the colours.
  EXPECT_EQ(first, Src(3, 3) | 0xFF000000u);
  // Drawn again over the background through the black mask: still copied.
  uint8_t* d = display::DXGLlock(e(), 1, 1);
  // Writes the 256 pixels as one run, which relies on a pitch of exactly 64 bytes for 16 pixels.
  for (int i = 0; i < 16 * 16; ++i) std::memcpy(d + 4 * i, &kBack, 4);
  Unlock({1});
  r.ExtValue0 = 6;
  // Mask 6 would give a weight of 0 and leave the background, so the copied pixel shows that bit 0
  // kept the stored mask in use.
  Blt(display::BltArrM32, 53, r);
  Unlock({1, 2, 6});
  EXPECT_EQ(Snap(1).Value(3, 3), first);
}

TEST_F(GridWarp, AMaskedGridWhollyOutsideTheClipTakesNoMask) {
  SetUpPicture(32, 16, 16, 16, 16);
  display::SurfGet(e(), 2)->ModeBits = 0;
  Make(5, 16, 16);
  sprite::PDiv16AllocSlot(e(), 1, 2, 2);
  const int32_t k[7] = {1, 0, 0, 1, 1, 0, 0};
  BltRequest r = Request(k, 5);
  // The single cell covers columns 40 to 55 and the destination ends at 16, so the call must
  // return before the byte-3 fill and leave bit 0 clear for a later draw.
  r.DstRect = Rect{40, 0, 56, 16};  // right of the 16-wide destination
  Blt(display::BltArrM32, 53, r);
  Unlock({1, 2, 5});
  EXPECT_EQ(display::SurfGet(e(), 2)->ModeBits & 1u, 0u);
}

}  // namespace
}  // namespace tavo::kernels
