// Map warps (slots 36, 37) and the index warp (slot 50) of every array: the
// cases of the rules on pictures whose pixels name their own place.
#include <gtest/gtest.h>

#include <algorithm>

#include "effect_fixture.h"
#include "kernels/dispatch.h"
#include "kernels/map_warp.h"
#include "sprite/effect_tables.h"

namespace tavo::kernels {
namespace {

using display::BltRequest;
using display::Rect;
using test::Surf;
using test::Weights;

// Src has 0x80 in the red byte and this has 0x01, so a pixel left alone cannot be taken for a
// copied one.
constexpr uint32_t kBack = 0x00010203;

// Picture sets up the two surfaces, IdentityMap a map to be altered through the returned pointers,
// and Request ties them to a blit from surface 2 to surface 1. The tests then call the kernel
// straight from the array's table and read surface 1 back after Unlock.
class MapWarp : public test::EffectTest {
 protected:
  Weights wt;
  void Picture(int bits, int w, int h) {
    e().display.ScreenBits = bits;
    // The depth changes from array to array, so the surfaces are made anew instead of being
    // reused.
    display::DXGLreleaseSurf(e(), 1), display::DXGLreleaseSurf(e(), 2);
    Make(1, w, h), Make(2, w, h);
    const int n = bits / 8;
    uint8_t* s = display::DXGLlock(e(), 2, 1);
    uint8_t* d = display::DXGLlock(e(), 1, 1);
    // The two surfaces are addressed by their own pitches, and n bytes are copied per pixel, so
    // the same loop serves 24 and 32 bits.
    const int sp = display::SurfGet(e(), 2)->Pitch, dp = display::SurfGet(e(), 1)->Pitch;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t v = Src(x, y);
        std::memcpy(s + y * sp + x * n, &v, n);
        std::memcpy(d + y * dp + x * n, &kBack, n);
      }
    Unlock({1, 2});
    wt.ws.Alpha = 0;
  }
  // Blue holds x, green y: Src(3, 2) is 0x00800203. A wrong pixel in a failure thus tells where it
  // was read from.
  static uint32_t Src(int x, int y) { return 0x00800000u | uint32_t(y) << 8 | uint32_t(x); }
  // A map whose cells hold their own coordinates, tables U and V zero.
  sprite::AxisMapTables IdentityMap(int slot, int w, int h, int cu, int cv) {
    // The header takes 20 bytes, four 16-bit counts and three 32-bit offsets. Cells and table
    // entries are pairs of 16-bit values, 4 bytes each: a 16 by 8 map with 16 and 8 entries has U
    // at 532, V at 596 and ends at 628.
    const uint32_t mapOff = 20, uOff = mapOff + 4 * w * h, vOff = uOff + 4 * cu;
    uint8_t* b = sprite::FxSlotAlloc(e(), slot, vOff + 4 * cv);
    const sprite::AxisMapHeader hd{int16_t(w), int16_t(h), int16_t(cu), int16_t(cv), mapOff, uOff, vOff};
    std::memcpy(b, &hd, sizeof hd);
    sprite::AxisMapTables t;
    // t points into the slot's own block, so what a test writes through it later is what the
    // kernel reads.
    EXPECT_TRUE(sprite::FxAxisMapMut(e(), slot, t));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) t.Map[2 * (y * w + x)] = int16_t(x), t.Map[2 * (y * w + x) + 1] = int16_t(y);
    return t;
  }
  // DstRect stays zero, which puts the source's corner at (0, 0) of the destination. The key of
  // 0xFFFFFFFF matches no pixel made by Src. k is held by address and must outlive the call.
  BltRequest Request(const int32_t* k, int w, int h) {
    BltRequest r{};
    r.DstSurf = 1, r.SrcSurf = 2, r.Params = k, r.ColourKey = 0xFFFFFFFF, r.SrcRect = Rect{0, 0, w, h};
    r.SrcWeights = &wt.ws, r.DstWeights = &wt.wd, r.AddOffsets = &wt.add;
    return r;
  }
  // Drops the fourth byte, which is not part of the colour and differs between the forms.
  uint32_t At(int x, int y) { return Snap(1).Value(x, y) & 0xFFFFFFu; }
};

TEST_F(MapWarp, IdentityMapCopiesAndAnOffsetWrapsAround) {
  for (const test::ArrayCase& a : test::kArrays) {
    // No shift, a shift inside the row, a negative one and one of the full width. With -1, x = 0
    // must read column 11; with 12 each pixel reads its own place.
    for (int32_t k3 : {0, 5, -1, 12}) {
      for (int slot : {36, 37}) {
        SCOPED_TRACE(testing::Message() << "array " << a.array << " k3 " << k3 << " slot " << slot);
        Picture(a.bits, 12, 6);
        IdentityMap(0, 16, 8, 16, 8);
        // Exactly the picture's size, so wrapping at the second map's edge and wrapping at the
        // picture's edge give the same column.
        IdentityMap(1, 12, 6, 12, 6);
        // Mode 5: the first stage's offset through an identity second map.
        const int32_t k[19] = {0, 0, 0, k3, 0, 1, 0, 0, 0, 0};
        BltRequest r = Request(k, 12, 6);
        EXPECT_EQ(kernels::BltArrayTable(a.array)[slot](e(), r), 1u);
        Unlock({1, 2});
        const Surf d = Snap(1);
        for (int y = 0; y < 6; ++y)
          for (int x = 0; x < 12; ++x) ASSERT_EQ(d.Value(x, y) & 0xFFFFFFu, Src(((x + k3) % 12 + 12) % 12, y));
      }
    }
  }
}

TEST_F(MapWarp, CellsAndEntriesOutsideTheirBlocksLeaveThePixel) {
  Picture(32, 12, 6);
  sprite::AxisMapTables t = IdentityMap(0, 8, 4, 8, 4);  // smaller than the picture
  t.Map[2 * 1] = 30;                                     // u beyond table U
  t.Map[2 * 2 + 1] = -1;                                 // v below 0
  t.U[2 * 3] = 2;                                        // cell 3 samples 2 further right
  const int32_t k[19] = {0, 0, 0, 0, 0};
  BltRequest r = Request(k, 12, 6);
  kernels::BltArrayTable(display::BltArrM32)[36](e(), r);
  Unlock({1, 2});
  EXPECT_EQ(At(0, 0), Src(0, 0));
  EXPECT_EQ(At(1, 0), kBack);
  EXPECT_EQ(At(2, 0), kBack);
  EXPECT_EQ(At(3, 0), Src(5, 0));
  // Cells are counted as y * 8 + x in this 8 by 4 map: (0, 3) is cell 24, still inside, while (8,
  // 3) and (0, 4) are both cell 32, one past the end.
  EXPECT_EQ(At(0, 3), Src(0, 3));
  // The cursor runs linearly: row 3's cells end at 31, past them nothing.
  EXPECT_EQ(At(8, 3), kBack);
  EXPECT_EQ(At(0, 4), kBack);
  EXPECT_EQ(At(11, 5), kBack);
}


// A second map whose cells the first stage cannot reach (its base placed
// past its last cell, or before its first) draws nothing, and reads no cell
// outside its block.
TEST_F(MapWarp, ASecondMapOutOfReachDrawsNothing) {
  for (const test::ArrayCase& a : test::kArrays) {
    // The second map has 72 cells in rows of 12. A base of 6 rows starts at 72, one past the last;
    // -30 rows start at -360, and the 71 cells the first stage can add do not bring that back to
    // 0.
    for (int32_t k7 : {6, 40, -30}) {
      SCOPED_TRACE(testing::Message() << "array " << a.array << " k7 " << k7);
      Picture(a.bits, 12, 6);
      IdentityMap(0, 12, 6, 12, 6);
      IdentityMap(1, 12, 6, 12, 6);
      const int32_t k[19] = {0, 0, 0, 0, 0, 1, 0, k7, 0, 0};
      BltRequest r = Request(k, 12, 6);
      EXPECT_EQ(kernels::BltArrayTable(a.array)[37](e(), r), 1u);
      Unlock({1, 2});
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x) ASSERT_EQ(At(x, y), kBack) << x << "," << y;
    }
  }
}

// ---- random requests against a reference of the rules ----

struct RefFrame {
  // The clipped frame in source coordinates, and the offset that takes a source position to its
  // destination. 64 bits keep the sums from overflowing.
  int64_t l, t, r, b, ox, oy;
};
// Cuts the source rectangle by both clips and both surfaces, with the destination limits moved
// back by the offset. For SrcRect.left 3 and DstRect.left 10 the offset is 7, so a destination
// clip at 12 cuts the source at 5. DstRect's right and bottom play no part, as nothing is scaled.
RefFrame Clipped(const BltRequest& r, int sw, int sh, int dw, int dh) {
  RefFrame f{r.SrcRect.left, r.SrcRect.top, r.SrcRect.right, r.SrcRect.bottom,
             int64_t{r.DstRect.left} - r.SrcRect.left, int64_t{r.DstRect.top} - r.SrcRect.top};
  // Can only shrink the frame. If nothing is left, right ends up at or before left, or bottom at
  // or before top, and the caller has to test for that.
  auto cut = [&](int64_t l, int64_t t, int64_t rr, int64_t b) {
    f.l = std::max(f.l, l), f.t = std::max(f.t, t), f.r = std::min(f.r, rr), f.b = std::min(f.b, b);
  };
  if (r.SrcClip) cut(r.SrcClip->left, r.SrcClip->top, r.SrcClip->right, r.SrcClip->bottom);
  cut(0, 0, sw, sh);
  if (r.DstClip)
    cut(r.DstClip->left - f.ox, r.DstClip->top - f.oy, r.DstClip->right - f.ox, r.DstClip->bottom - f.oy);
  cut(-f.ox, -f.oy, dw - f.ox, dh - f.oy);
  return f;
}

// The reference's own copy of one map, with the cell grid w by h and the entry counts cu and cv.
struct RefMap {
  int w, h, cu, cv;
  std::vector<int16_t> map, u, v;
  // Looks up cell i, then adds the displacements of its U entry and its V entry to the cell's own
  // pair. A cell (3, 0) with 2 in the x part of U entry 3 gives x = 5. Returns false, with x and y
  // unchanged, when the index or either coordinate lies outside its block; the pixel is then left
  // as it is.
  bool Place(int64_t i, int64_t& x, int64_t& y) const {
    if (i < 0 || i >= int64_t{w} * h) return false;
    const int64_t cu0 = map[2 * i], cv0 = map[2 * i + 1];
    if (cu0 < 0 || cu0 >= cu || cv0 < 0 || cv0 >= cv) return false;
    x = cu0 + u[2 * cu0] + v[2 * cv0], y = cv0 + u[2 * cu0 + 1] + v[2 * cv0 + 1];
    return true;
  }
};

// Keeps the low 16 bits as a signed value, so 40000 becomes -25536, where Sat16 would stop at
// 32767. The MMX reference needs both: wrapping for constants and products, saturation for sums.
int16_t Lo16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v))); }
int16_t Sat16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// The % operator takes the sign of v, so the second round brings negatives into 0 to m - 1:
// Mod(-1, 12) is 11. m must be above 0.
int64_t Mod(int64_t v, int64_t m) { return ((v % m) + m) % m; }

TEST_F(MapWarp, EveryArrayMatchesTheReferenceOnRandomRequests) {
  for (const test::ArrayCase& a : test::kArrays) {
    e().display.ScreenBits = a.bits;
    display::DXGLreleaseSurf(e(), 1), display::DXGLreleaseSurf(e(), 2);
    // The sizes differ in both directions, so using one surface's extent for the other shows up.
    Make(1, 37, 21), Make(2, 23, 17);
    for (int round = 0; round < 300; ++round) {
      SCOPED_TRACE(testing::Message() << "array " << a.array << " round " << round);
      RefMap maps[2];
      for (int m = 0; m < 2; ++m) {
        RefMap& M = maps[m];
        M = RefMap{In(1, 30), In(1, 20), In(1, 30), In(1, 20), {}, {}, {}};
        sprite::AxisMapTables t = IdentityMap(m, M.w, M.h, M.cu, M.cv);
        for (int i = 0; i < M.w * M.h; ++i) {
          // About a tenth of the cells get coordinates from -3 up to beyond the largest table, to
          // reach the cases where a pixel is left alone. Identity cells past cu or cv do the same.
          if (In(0, 9) == 0) t.Map[2 * i] = int16_t(In(-3, 40)), t.Map[2 * i + 1] = int16_t(In(-3, 30));
        }
        for (int i = 0; i < 2 * M.cu; ++i) t.U[i] = int16_t(In(-40, 40));
        for (int i = 0; i < 2 * M.cv; ++i) t.V[i] = int16_t(In(-40, 40));
        // Copied after the last change to the tables, so the reference and the kernel see the same
        // values.
        M.map.assign(t.Map, t.Map + 2 * M.w * M.h), M.u.assign(t.U, t.U + 2 * M.cu), M.v.assign(t.V, t.V + 2 * M.cv);
      }
      Fill(1, 0x00123456);
      Fill(2, 0x00123456);
      BltRequest r{};
      r.DstSurf = 1, r.SrcSurf = 2;
      r.SrcRect = RandomRect(23, 17);
      r.DstRect = RandomRect(37, 21);
      Rect dclip = RandomRect(37, 21), sclip = RandomRect(23, 17);
      r.DstClip = In(0, 2) ? &dclip : nullptr;
      r.SrcClip = In(0, 2) ? &sclip : nullptr;
      r.ColourKey = In(0, 1) ? 0x00123456u : 0xFFFFFFFFu;
      Weights w = RandomWeights();
      r.SrcWeights = &w.ws, r.DstWeights = &w.wd, r.AddOffsets = &w.add;
      const bool two = In(0, 1);
      // Per stage: the column and row of the first cell, then the x and y offset added to the
      // result. Entries 1 to 4 belong to the first map, 6 to 9 to the second; 0 and 5 are the
      // slots of the maps.
      const int32_t k[19] = {0, In(-2, 5), In(-2, 5), In(-50, 50), In(-50, 50), 1, In(-2, 5), In(-2, 5), In(-50, 50), In(-50, 50)};
      r.Params = k;
      Surf dst = Snap(1);
      const Surf src = Snap(2);
      const RefFrame f = Clipped(r, 23, 17, 37, 21);
      // Size of what is left after clipping. The sampling below wraps within this frame and not
      // within the whole source.
      const int64_t fw = f.r - f.l, fh = f.b - f.t;
      for (int64_t y = 0; fw > 0 && y < fh; ++y)
        for (int64_t x = 0; x < fw; ++x) {
          int64_t sx, sy;
          // x and y count from the corner of the clipped frame, so clipping the left or top edge
          // also shifts which cells are used. The index runs on linearly and may pass from one map
          // row into the next.
          if (!maps[0].Place((k[2] + y) * maps[0].w + k[1] + x, sx, sy)) continue;
          sx += k[3], sy += k[4];
          if (two) {
            const RefMap& B = maps[1];
            // The first result is wrapped to the second map's size before the base k[6], k[7] is
            // added. The base itself is not wrapped, so the index can still leave the map and skip
            // the pixel.
            if (!B.Place(int64_t{k[7]} * B.w + k[6] + Mod(sy, B.h) * B.w + Mod(sx, B.w), sx, sy)) continue;
            sx += k[8], sy += k[9];
          }
          const uint8_t* s = src.At(f.l + Mod(sx, fw), f.t + Mod(sy, fh));
          uint32_t sv = 0;
          std::memcpy(&sv, s, src.bpp);
          const bool word = a.mmx && a.bits == 32;
          // In 32 bits the MMX form compares the whole word, so the fourth byte must match too;
          // the others compare the colour's 24 bits. The key 0xFFFFFFFF can therefore not match in
          // that second case.
          if (word ? sv == r.ColourKey : (sv & 0xFFFFFFu) == r.ColourKey) continue;
          test::RefBlend(a.mmx, a.bits / 8, false, w, dst.At(f.l + f.ox + x, f.t + f.oy + y), s);
        }
      EXPECT_EQ(kernels::BltArrayTable(a.array)[two ? 37 : 36](e(), r), 1u);
      Unlock({1, 2});
      ASSERT_TRUE(Snap(1).mem == dst.mem);
      // The source must come through unchanged as well.
      ASSERT_TRUE(Snap(2).mem == src.mem);
    }
  }
}

// Longer tables take other paths (each entry's part in place of each
// pair's sum, then place by place): with the same cells and the same first
// entries, they draw what the short tables draw.
TEST_F(MapWarp, LongAxisTablesDrawAsShortOnes) {
  for (const test::ArrayCase& a : test::kArrays) {
    e().display.ScreenBits = a.bits;
    display::DXGLreleaseSurf(e(), 1), display::DXGLreleaseSurf(e(), 2);
    Make(1, 37, 21), Make(2, 23, 17);
    Fill(1, 0), Fill(2, 0);
    const Surf back = Snap(1);
    for (int slot : {36, 37}) {
      SCOPED_TRACE(testing::Message() << "array " << a.array << " slot " << slot);
      std::vector<int16_t> cells[2], entries[2];
      for (int m = 0; m < 2; ++m) {
        // Valid coordinates stay within 0 to 11, inside the smallest table, while -1 and 30000 lie
        // outside even the largest. Each cell is thus in or out for all three lengths alike.
        for (int i = 0; i < 2 * 19 * 11; ++i) cells[m].push_back(int16_t(In(0, 9) ? In(0, 11) : In(0, 1) ? -1 : 30000));
        for (int i = 0; i < 2 * 3000; ++i) entries[m].push_back(int16_t(In(-40, 40)));
      }
      const int counts[3] = {12, 100, 3000};
      Surf out[3];
      for (int c = 0; c < 3; ++c) {
        for (int m = 0; m < 2; ++m) {
          sprite::AxisMapTables t = IdentityMap(m, 19, 11, counts[c], counts[c]);
          std::copy(cells[m].begin(), cells[m].end(), t.Map);
          // The shorter tables are the beginnings of the longest one, so entries 0 to 11 are equal
          // in all three.
          std::copy_n(entries[m].begin(), 2 * counts[c], t.U);
          std::copy_n(entries[m].begin(), 2 * counts[c], t.V);
        }
        Put(1, back);
        const int32_t k[19] = {0, 2, 1, -7, 30, 1, 1, 0, 45, -3};
        BltRequest r = Request(k, 23, 17);
        r.DstRect = Rect{3, 2, 26, 19};
        EXPECT_EQ(kernels::BltArrayTable(a.array)[slot](e(), r), 1u);
        Unlock({1, 2});
        out[c] = Snap(1);
      }
      // Without this the comparisons below would also hold if nothing had been drawn at all.
      EXPECT_FALSE(out[0].mem == back.mem);
      EXPECT_TRUE(out[0].mem == out[1].mem);
      EXPECT_TRUE(out[0].mem == out[2].mem);
    }
  }
}

// Adds the two inputs of slot 50 to the picture: a mask on surface 5, whose colour bits make an
// index, and a table whose entry at that index gives the pixel's alpha and displacement.
class IndexWarp : public MapWarp {
 protected:
  // Entries are 8 bytes: alpha at byte 3, then dx and dy as signed 16-bit values at 4 and 6. Bytes
  // 0 to 2 are not set here.
  void Table(int slot, int count, uint8_t alpha, int16_t dx, int16_t dy) {
    uint8_t* b = sprite::FxSlotAlloc(e(), slot, 8u * count);
    for (int i = 0; i < count; ++i) {
      b[8 * i + 3] = alpha;
      std::memcpy(b + 8 * i + 4, &dx, 2);
      std::memcpy(b + 8 * i + 6, &dy, 2);
    }
  }
  void Mask(int bits, int w, int h, uint8_t v) {
    display::DXGLreleaseSurf(e(), 5);
    e().display.ScreenBits = bits;
    Make(5, w, h);
    uint8_t* m = display::DXGLlock(e(), 5, 1);
    // The same byte everywhere gives each channel of each mask pixel the value v, so the whole
    // picture uses one entry.
    std::memset(m, v, size_t(display::SurfGet(e(), 5)->Pitch) * h);
    Unlock({5});
  }
};

TEST_F(IndexWarp, OpaqueEntriesCopyInMmxAndAddOffsetsInPlain) {
  for (const test::ArrayCase& a : test::kArrays) {
    for (int32_t add : {0, 20}) {
      SCOPED_TRACE(testing::Message() << "array " << a.array << " add " << add);
      Picture(a.bits, 8, 4);
      Mask(a.bits, 8, 4, 0x9C);
      Table(2, 1 << 6, 255, 0, 0);
      wt.add = display::Weight4{add, add, add, 0};
      // Two bits per channel: 0x9C >> 6 is 2, so the index is 2 << 4 | 2 << 2 | 2 = 42, inside the
      // 64 entries.
      const int32_t k[19] = {2, 2, 2, 2, 0, 0, 0};
      BltRequest r = Request(k, 8, 4);
      r.ExtValue0 = 5;
      EXPECT_EQ(kernels::BltArrayTable(a.array)[50](e(), r), 1u);
      Unlock({1, 2, 5});
      const uint32_t s = Src(3, 2), got = At(3, 2);
      // No channel passes 255, so one addition over the word is right: 0x00800203 with 20 on each
      // channel is 0x00941617.
      const uint32_t plus = s + uint32_t(add) * 0x010101u;
      EXPECT_EQ(got, a.mmx ? s : plus);
    }
  }
}

TEST_F(IndexWarp, ZeroAlphaDisplacementClipAndEntryZero) {
  Picture(32, 8, 4);
  Mask(32, 8, 4, 0xFF);
  // k1 = k2 = k3 = 0: every pixel takes entry 0, pushed 2 right and 1 down.
  Table(2, 1, 255, 2, 1);
  const int32_t k[19] = {2, 0, 0, 0, 0, 0, 0};
  BltRequest r = Request(k, 8, 4);
  r.ExtValue0 = 5;
  const Rect clip{0, 0, 7, 4};
  r.DstClip = &clip;
  kernels::BltArrayTable(display::BltArr32)[50](e(), r);
  Unlock({1, 2, 5});
  // With the push of (2, 1), (2, 1) shows (0, 0) and (6, 3) shows (4, 2).
  EXPECT_EQ(At(2, 1), Src(0, 0));
  EXPECT_EQ(At(6, 3), Src(4, 2));
  EXPECT_EQ(At(7, 3), kBack);  // outside the clip
  EXPECT_EQ(At(1, 1), kBack);  // no source pixel reaches it
  // Alpha 0: nothing; an index past the table: nothing.
  Picture(32, 8, 4);
  Table(2, 1, 0, 0, 0);
  const Surf before = Snap(1);
  kernels::BltArrayTable(display::BltArrM32)[50](e(), r);
  // Eight blue bits keep the whole byte, so the index is 255, while the table set next has entries
  // 0 to 254.
  const int32_t k8[7] = {2, 8, 0, 0, 0, 0, 0};
  Table(2, 255, 255, 0, 0);  // the full mask blue 255 needs entry 255
  BltRequest r2 = Request(k8, 8, 4);
  r2.ExtValue0 = 5;
  kernels::BltArrayTable(display::BltArrM32)[50](e(), r2);
  // Bit counts beyond a byte's 8 name no index: nothing is drawn.
  Table(2, 1, 255, 0, 0);
  for (const int32_t bad : {9, -1}) {
    const int32_t kb[7] = {2, bad, 0, 0, 0, 0, 0};
    BltRequest r3 = Request(kb, 8, 4);
    r3.ExtValue0 = 5;
    kernels::BltArrayTable(display::BltArr32)[50](e(), r3);
  }
  Unlock({1, 2, 5});
  // One comparison covers all the calls since the snapshot: none of them may have drawn.
  EXPECT_TRUE(Snap(1).mem == before.mem);
}


TEST_F(IndexWarp, EveryArrayMatchesTheReferenceOnRandomRequests) {
  for (const test::ArrayCase& a : test::kArrays) {
    const int n = a.bits / 8;
    e().display.ScreenBits = a.bits;
    display::DXGLreleaseSurf(e(), 1), display::DXGLreleaseSurf(e(), 2);
    Make(1, 37, 21), Make(2, 23, 17);
    for (int round = 0; round < 300; ++round) {
      SCOPED_TRACE(testing::Message() << "array " << a.array << " round " << round);
      display::DXGLreleaseSurf(e(), 5);
      // In a quarter of the rounds each, the mask's width and height are drawn at random, so it
      // can be smaller or larger than the source.
      Make(5, In(0, 3) ? 23 : In(5, 30), In(0, 3) ? 17 : In(5, 20));
      Fill(1, 0x00123456), Fill(2, 0x00123456), Fill(5, 0);
      // Three bits per channel at most give indexes up to 511, so both tables that hold them all
      // and tables that end early occur, down to no entries.
      const int count = In(0, 4) ? In(1, 600) : In(0, 2);
      uint8_t* tb = sprite::FxSlotAlloc(e(), 2, 8u * count);
      std::vector<uint8_t> t(8u * count);
      for (int i = 0; i < count; ++i) {
        // Alpha 0 and 255 have paths of their own, so a third of the entries is set aside for
        // them.
        t[8 * i + 3] = uint8_t(In(0, 2) == 0 ? (In(0, 1) ? 0 : 255) : In(0, 255));
        const int16_t dx = int16_t(In(-5, 5)), dy = int16_t(In(0, 9) ? In(-5, 5) : In(-32768, 32767));
        std::memcpy(&t[8 * i + 4], &dx, 2), std::memcpy(&t[8 * i + 6], &dy, 2);
      }
      // A table without entries has nothing to copy, and its pointer may be null.
      if (tb && !t.empty()) std::memcpy(tb, t.data(), t.size());
      BltRequest r{};
      r.DstSurf = 1, r.SrcSurf = 2, r.ExtValue0 = 5;
      r.SrcRect = RandomRect(23, 17);
      r.DstRect = RandomRect(37, 21);
      Rect dclip = RandomRect(37, 21), sclip = RandomRect(23, 17);
      r.DstClip = In(0, 2) ? &dclip : nullptr;
      r.SrcClip = In(0, 2) ? &sclip : nullptr;
      r.ColourKey = In(0, 1) ? 0x00123456u : 0xFFFFFFFFu;
      Weights w = RandomWeights();
      r.SrcWeights = &w.ws, r.DstWeights = &w.wd, r.AddOffsets = &w.add;
      // Entries 1 to 3 are the bits taken from blue, green and red, 4 to 6 the offsets added to
      // them first. The range of the green offset goes past 16 bits on purpose, where the two
      // forms differ.
      const int32_t k[19] = {2, In(0, 3), In(0, 3), In(0, 3), In(-300, 300), In(0, 1) ? 0 : In(-40000, 40000), In(-50, 50)};
      r.Params = k;
      Surf dst = Snap(1);
      const Surf src = Snap(2), mk = Snap(5);
      int64_t l = r.SrcRect.left, tp = r.SrcRect.top, rt = r.SrcRect.right, b = r.SrcRect.bottom;
      if (r.SrcClip) l = std::max<int64_t>(l, sclip.left), tp = std::max<int64_t>(tp, sclip.top),
                     rt = std::min<int64_t>(rt, sclip.right), b = std::min<int64_t>(b, sclip.bottom);
      const int64_t ox = int64_t{r.DstRect.left} - r.SrcRect.left, oy = int64_t{r.DstRect.top} - r.SrcRect.top;
      // The destination limits are kept apart from the source frame here, because each pixel has
      // its own displacement and must be tested after it is applied.
      const int64_t cl = std::max(0, r.DstClip ? dclip.left : 0), ct = std::max(0, r.DstClip ? dclip.top : 0);
      const int64_t cr = std::min(37, r.DstClip ? dclip.right : 37), cb = std::min(21, r.DstClip ? dclip.bottom : 21);
      const int32_t ad[4] = {w.add.Blue, w.add.Green, w.add.Red, w.add.Alpha};
      // The order, top to bottom and left to right, matters: displaced pixels can meet on one
      // place, and the later one blends over the earlier.
      for (int64_t sy = std::max<int64_t>(tp, 0); sy < std::min<int64_t>({b, 17, mk.h}); ++sy)
        for (int64_t sx = std::max<int64_t>(l, 0); sx < std::min<int64_t>({rt, 23, mk.w}); ++sx) {
          const uint8_t* m = mk.At(sx, sy);
          int ch[3];
          for (int c = 0; c < 3; ++c) {
            // MMX cuts the offset to 16 bits before a saturating sum, the plain form adds it in
            // full. An offset of 40000 becomes -25536 and ends at 0 in MMX, but at 255 in plain.
            ch[c] = a.mmx ? std::clamp<int32_t>(Sat16(m[c] + Lo16(k[4 + c])), 0, 255) : std::clamp(m[c] + k[4 + c], 0, 255);
          }
          // Red takes the top bits, green the middle and blue the lowest. A count of 0 shifts the
          // byte out by 8 and adds nothing to the index.
          const uint32_t idx = uint32_t(ch[2] >> (8 - k[3])) << (k[1] + k[2]) | uint32_t(ch[1] >> (8 - k[2])) << k[1] |
                               uint32_t(ch[0] >> (8 - k[1]));
          if (idx >= uint32_t(count)) continue;
          const uint8_t* en = &t[8 * idx];
          if (en[3] == 0) continue;
          const int64_t tx = sx + ox + int16_t(en[4] | en[5] << 8), ty = sy + oy + int16_t(en[6] | en[7] << 8);
          if (tx < cl || tx >= cr || ty < ct || ty >= cb) continue;
          const uint8_t* s = src.At(sx, sy);
          uint32_t sv = 0;
          std::memcpy(&sv, s, n);
          if (a.mmx && n == 4 ? sv == r.ColourKey : (sv & 0xFFFFFFu) == r.ColourKey) continue;
          uint8_t* d = dst.At(tx, ty);
          // Opaque entries are copied in MMX with all n bytes and without the offsets; in the
          // plain form they go through the blend and do get them.
          if (a.mmx && en[3] == 255) {
            std::memcpy(d, s, n);
            continue;
          }
          // Both forms give weights that add up to 128: alpha 100 makes 50 and 78.
          const int32_t ws = (en[3] + 1) >> 1, wd = a.mmx ? (256 - en[3]) >> 1 : 128 - ws;
          uint8_t out[4] = {};
          for (int c = 0; c < 3; ++c) {
            if (a.mmx) {
              // MMX shifts each product before adding, plain adds first, so rounding differs:
              // values of 1 with weights of 64 give 0 + 0 = 0 here but 128 >> 7 = 1 in plain.
              const int16_t p = int16_t(Lo16(s[c] * ws) >> 7), q = int16_t(Lo16(d[c] * wd) >> 7);
              out[c] = uint8_t(std::clamp<int32_t>(Sat16(Sat16(p + q) + Lo16(ad[c])), 0, 255));
            } else {
              out[c] = uint8_t(std::clamp(((d[c] * wd + s[c] * ws) >> 7) + ad[c], 0, 255));
            }
          }
          // In MMX the fourth byte is just the clamped alpha offset; in plain it stays 0 from the
          // initialiser. With 3 bytes per pixel it is not stored.
          if (a.mmx) out[3] = uint8_t(std::clamp<int32_t>(Lo16(ad[3]), 0, 255));
          std::memcpy(d, out, n);
        }
      EXPECT_EQ(kernels::BltArrayTable(a.array)[50](e(), r), 1u);
      Unlock({1, 2, 5});
      ASSERT_TRUE(Snap(1).mem == dst.mem);
    }
  }
}

}  // namespace
}  // namespace tavo::kernels
