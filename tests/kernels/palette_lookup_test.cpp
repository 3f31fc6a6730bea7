// Palette look-up (slot 51 of every array) and map blend (slot 56 of the MMX
// 32-bpp array) against references written from the rules pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>

#include "effect_fixture.h"
#include "kernels/dispatch.h"
#include "kernels/palette_lookup.h"
#include "sprite/effect_tables.h"

namespace tavo::kernels {
namespace {

using display::BltRequest;
using display::Rect;
using test::Surf;
using test::Weights;

// Wraps to a signed 16-bit lane as MMX does: 0x1FE00 becomes 0xFE00, which reads as -512.
int16_t Lo16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v))); }
int16_t Sat16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

struct Frame {
  int64_t l, t, r, b, ox, oy;  // source rectangle; source (x, y) lands on (x + ox, y + oy)
};
// Works in source coordinates, so the destination clip and the destination surface are moved back
// by ox and oy before the cut. The size comes from SrcRect alone; of DstRect only left and top are
// read. When nothing is left, r <= l or b <= t and the callers' loops do not run.
Frame Clipped(const BltRequest& r, int sw, int sh, int dw, int dh) {
  Frame f{r.SrcRect.left, r.SrcRect.top, r.SrcRect.right, r.SrcRect.bottom, int64_t{r.DstRect.left} - r.SrcRect.left,
          int64_t{r.DstRect.top} - r.SrcRect.top};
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

// Blend of one channel in either form with already halved weights.
uint8_t Blend(bool mmx, uint8_t s, uint8_t d, int32_t ws, int32_t wd, int32_t add) {
  // The plain form adds both products before a single shift; the MMX form shifts each product by
  // itself and can come out one lower. For 255 over 255 with halved weights 64 and 64, plain gives
  // 32640 >> 7 = 255 and MMX gives 127 + 127 = 254.
  if (!mmx) return static_cast<uint8_t>(std::clamp<int64_t>(((int64_t{d} * wd + int64_t{s} * ws) >> 7) + add, 0, 255));
  const int16_t p = static_cast<int16_t>(Lo16(s * ws) >> 7), q = static_cast<int16_t>(Lo16(d * wd) >> 7);
  return static_cast<uint8_t>(std::clamp<int32_t>(Sat16(Sat16(p + q) + Lo16(add)), 0, 255));
}

// halfDown halves a weight as w >> 1 in place of (w + 1) >> 1, so 255 becomes 127 and not 128.
// arith shifts the masked source as a signed number. Both flags matter only when mmx is false.
struct LutCase {
  int array, bpp;
  bool mmx, arith, halfDown;
};
constexpr LutCase kLut[] = {
    {display::BltArr24, 3, false, false, true},
    {display::BltArr32, 4, false, true, false},
    {display::BltArrM24, 3, true, false, false},
    {display::BltArrM32, 4, true, false, false},
};

void RefLut(const LutCase& c, Surf& dst, const Surf& src, const BltRequest& r, const Weights& wt,
            const std::vector<uint32_t>& pal) {
  const int32_t* k = r.Params;
  if (pal.empty() || k[1] <= 0) return;
  // The requested count cannot reach past the palette: 320 asked of 300 entries gives a limit of
  // 300 and a last index of 299.
  const int64_t limit = std::min<int64_t>(k[1], static_cast<int64_t>(pal.size()));
  const int32_t ws[4] = {wt.ws.Blue, wt.ws.Green, wt.ws.Red, wt.ws.Alpha};
  const int32_t wd[4] = {wt.wd.Blue, wt.wd.Green, wt.wd.Red, wt.wd.Alpha};
  const int32_t ad[4] = {wt.add.Blue, wt.add.Green, wt.add.Red, wt.add.Alpha};
  const Frame f = Clipped(r, src.w, src.h, dst.w, dst.h);
  for (int64_t y = f.t; y < f.b; ++y)
    for (int64_t x = f.l; x < f.r; ++x) {
      const uint32_t p = src.Value(x, y) & (c.bpp == 3 ? 0xFFFFFFu : 0xFFFFFFFFu);
      const uint32_t m = p & static_cast<uint32_t>(k[2]);
      int64_t v;
      // The MMX form gives 0 for a shift count outside 0..31, while the plain forms use only its
      // low five bits, so a count of 40 shifts by 8. With mask 0xFF000000 and shift 24, a source
      // byte of 0xFF gives -1 in the arithmetic form and 255 in the others.
      if (c.mmx) v = static_cast<uint32_t>(k[3]) > 31 ? 0 : m >> k[3];
      else if (c.arith) v = static_cast<int32_t>(m) >> (k[3] & 31);
      else v = m >> (k[3] & 31);
      // The offset is added with 32-bit wrap and the sum is then read as signed, so a sum with the
      // top bit set clamps to entry 0 and not to the last one.
      int64_t i = static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(k[4]));
      i = std::clamp<int64_t>(i, 0, limit - 1);
      const uint32_t e = pal[i];
      // The key is held against the palette entry, not the source pixel. MMX compares the whole
      // word; the plain forms drop byte 3 of the entry but not of the key, so a key of 0xFFFFFFFF
      // matches no entry there.
      if (c.mmx ? e == r.ColourKey : (e & 0xFFFFFFu) == r.ColourKey) continue;
      uint8_t* d = dst.At(x + f.ox, y + f.oy);
      // Starting from zero is what makes byte 3 come out as 0 in the plain 32-bpp form, whose loop
      // skips channel 3.
      uint8_t out[4] = {};
      for (int ch = 0; ch < c.bpp; ++ch) {
        const uint8_t s = static_cast<uint8_t>(e >> (8 * ch));
        if (!c.mmx && ch == 3) continue;
        const int32_t hs = c.halfDown ? ws[ch] >> 1 : (ws[ch] + 1) >> 1;
        const int32_t hd = c.halfDown ? wd[ch] >> 1 : (wd[ch] + 1) >> 1;
        out[ch] = c.mmx ? Blend(true, s, d[ch], Lo16(ws[ch] + 1) >> 1, Lo16(wd[ch] + 1) >> 1, ad[ch])
                        : Blend(false, s, d[ch], hs, hd, ad[ch]);
      }
      std::memcpy(d, out, c.bpp);
    }
}

class PaletteLookup : public test::EffectTest {
 protected:
  // Fills the slot and returns the same words, so that RefLut can work from its own copy. Some
  // entries get a zero byte 3 and others a random one, which tells the two key tests apart.
  std::vector<uint32_t> MakePalette(int slot, int count) {
    std::vector<uint32_t> pal(count);
    uint32_t* p = sprite::PalAllocSlot(e(), slot, count);
    for (int i = 0; i < count; ++i) pal[i] = In(0, 5) ? uint32_t(rng()) : uint32_t(rng()) & 0xFFFFFFu;
    if (count) std::memcpy(p, pal.data(), 4 * pal.size());
    return pal;
  }
};

TEST_F(PaletteLookup, EveryArrayMatchesTheReferenceOnRandomRequests) {
  for (const LutCase& c : kLut) {
    e().display.ScreenBits = c.bpp * 8;
    Make(1, 37, 21);
    Make(2, 23, 17);
    for (int round = 0; round < 400; ++round) {
      SCOPED_TRACE(testing::Message() << "array " << c.array << " round " << round);
      std::vector<uint32_t> pal = MakePalette(4, In(0, 4) ? In(1, 300) : In(0, 3));
      // Plants the key colour in one entry so that the key test has something to hit. The slot was
      // filled before this change, so the palette is copied into it again.
      if (!pal.empty() && In(0, 2) == 0) pal[In(0, int(pal.size()) - 1)] = 0x00123456u;  // the key
      if (!pal.empty()) std::memcpy(sprite::FxSlotGet(e(), 4)->Data.get(), pal.data(), 4 * pal.size());
      Fill(1, 0);
      Fill(2, 0);
      BltRequest r{};
      // When surface 1 is its own source, the round ends after the check of the return value; the
      // pixels are compared only for two separate surfaces.
      r.DstSurf = 1, r.SrcSurf = In(0, 6) ? 2 : 1;
      const Surf* srcSnap = nullptr;
      r.SrcRect = RandomRect(23, 17);
      r.DstRect = RandomRect(37, 21);
      Rect dclip = RandomRect(37, 21), sclip = RandomRect(23, 17);
      r.DstClip = In(0, 2) ? &dclip : nullptr;
      r.SrcClip = In(0, 2) ? &sclip : nullptr;
      r.ColourKey = In(0, 1) ? 0x00123456u : 0xFFFFFFFFu;
      Weights wt = RandomWeights();
      r.SrcWeights = &wt.ws, r.DstWeights = &wt.wd, r.AddOffsets = &wt.add;
      int32_t k[5];
      k[0] = In(0, 9) ? 4 : In(-1, 5);
      // Counts run past the longest palette of 300 to reach the limit, and now and then are zero
      // or negative, where nothing may be drawn.
      k[1] = In(0, 9) ? In(1, 320) : In(-2, 0);
      // The first two cases use a whole byte as the index. The third takes any mask and shift
      // counts above 31, and the last keeps the sign bit in the mask, where signed and unsigned
      // shifts differ.
      switch (In(0, 3)) {
        case 0: k[2] = 0xFF, k[3] = 0, k[4] = In(-10, 10); break;
        case 1: k[2] = 0xFF0000, k[3] = 16, k[4] = 0; break;
        case 2: k[2] = int32_t(rng()), k[3] = In(0, 40), k[4] = In(-300, 300); break;
        default: k[2] = int32_t(0xFF000000u), k[3] = In(20, 31), k[4] = In(-5, 5); break;
      }
      r.Params = k;
      Surf dst = Snap(1);
      const Surf src = r.SrcSurf == 2 ? Snap(2) : dst;
      srcSnap = &src;
      // For another slot number the expected picture stays the snapshot: the kernel must leave
      // surface 1 as it was and still return 1.
      if (k[0] == 4) RefLut(c, dst, *srcSnap, r, wt, pal);
      EXPECT_EQ(kernels::BltArrayTable(c.array)[51](e(), r), 1u);
      Unlock({1, 2});
      if (r.SrcSurf == 1) continue;  // same surface: only that nothing stray was touched
      ASSERT_TRUE(Snap(1).mem == dst.mem);
      ASSERT_TRUE(Snap(2).mem == src.mem);
    }
    display::DXGLreleaseSurf(e(), 1);
    display::DXGLreleaseSurf(e(), 2);
  }
}

// The cases of the rules one by one on a 1 x 1 picture over black.
TEST_F(PaletteLookup, IndexClampKeyAndWeightHalving) {
  // k2 is the mask, k3 the shift and k4 the offset. In the first row 0x00070000 & 0xFF0000 is
  // shifted down by 16 to 7, and entry 7 is 0x070707.
  struct Row {
    int array, bpp;
    uint32_t src;
    int32_t k2, k3, k4;
    uint32_t key, want;
  };
  // Palette: entry i = i * 0x010101 except entry 3 = white and entry 9 = 0x00ABCDEF.
  const Row rows[] = {
      {display::BltArr32, 4, 0x00070000, 0xFF0000, 16, 0, 0xFFFFFFFF, 0x00070707},   // red selects
      {display::BltArr32, 4, 0x00000002, 0xFF, 0, 8, 0xFFFFFFFF, 0x00ABCDEF},  // 10 -> 9
      {display::BltArrM32, 4, 0x00000000, 0xFF, 0, -5, 0xFFFFFFFF, 0x00000000},   // -5 -> entry 0
      {display::BltArr24, 3, 0x00000003, 0xFF, 0, 0, 0xFFFFFFFF, 0x00FDFDFD},     // 255 x 127 >> 7
      {display::BltArrM24, 3, 0x00000003, 0xFF, 0, 0, 0xFFFFFFFF, 0x00FFFFFF},
      {display::BltArr32, 4, 0x00000003, 0xFF, 0, 0, 0xFFFFFFFF, 0x00FFFFFF},
      {display::BltArr32, 4, 0x00000009, 0xFF, 0, 0, 0x00ABCDEF, 0x00000000},     // key on the entry
      {display::BltArr32, 4, 0x00ABCD05, 0xFF, 0, 0, 0x00ABCD05, 0x00050505},     // not on the source
  };
  uint32_t* p = sprite::PalAllocSlot(e(), 2, 10);
  for (int i = 0; i < 10; ++i) p[i] = uint32_t(i) * 0x010101u;
  p[3] = 0x00FFFFFF, p[9] = 0x00ABCDEF;
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "array " << row.array << " want " << std::hex << row.want);
    e().display.ScreenBits = row.bpp * 8;
    Make(1, 1, 1), Make(2, 1, 1);
    uint8_t* s = display::DXGLlock(e(), 2, 1);
    std::memcpy(s, &row.src, row.bpp);
    Unlock({2});
    const int32_t k[5] = {2, 10, row.k2, row.k3, row.k4};
    Weights wt;
    wt.ws.Alpha = 0;
    BltRequest r{};
    r.DstSurf = 1, r.SrcSurf = 2, r.SrcRect = Rect{0, 0, 1, 1}, r.Params = k, r.ColourKey = row.key;
    r.SrcWeights = &wt.ws, r.DstWeights = &wt.wd, r.AddOffsets = &wt.add;
    kernels::BltArrayTable(row.array)[51](e(), r);
    Unlock({1, 2});
    // Byte 3 is masked out because the forms treat it differently: the reference writes 0 in the
    // plain form and blends it in the MMX form.
    EXPECT_EQ(Snap(1).Value(0, 0) & 0xFFFFFFu, row.want & 0xFFFFFFu);
    display::DXGLreleaseSurf(e(), 1), display::DXGLreleaseSurf(e(), 2);
  }
}

// Map blend: a = alpha x k1 / 255; the cell under the clip, displaced, then
// held in the clip again, gives the word.
void RefMapBlend(Surf& dst, int sw, int sh, const BltRequest& r, const Weights& wt, const std::vector<uint8_t>& t) {
  const int32_t* k = r.Params;
  // Bytes after the last whole group of eight do not make a cell.
  const size_t count = t.size() / 8;
  if (count == 0) return;
  // A SrcClip replaces SrcRect here rather than being cut by it, so a displaced cell may come from
  // outside SrcRect. The pixels drawn still keep to both through Clipped.
  Rect c = r.SrcClip ? *r.SrcClip : r.SrcRect;
  c = Rect{std::max(c.left, 0), std::max(c.top, 0), std::min(c.right, sw), std::min(c.bottom, sh)};
  if (c.right <= c.left || c.bottom <= c.top) return;
  const Frame f = Clipped(r, sw, sh, dst.w, dst.h);
  // Cells lie row by row over the full surface width, whatever the clip. On a 23-wide surface (2,
  // 1) is cell 25, at byte 200. A cell past the end of the table gives null, and the pixel is then
  // skipped.
  auto cell = [&](int64_t x, int64_t y) -> const uint8_t* {
    const uint64_t i = uint64_t(y * sw + x);
    return i < count ? t.data() + 8 * i : nullptr;
  };
  const int32_t ad[4] = {wt.add.Blue, wt.add.Green, wt.add.Red, wt.add.Alpha};
  for (int64_t y = f.t; y < f.b; ++y)
    for (int64_t x = f.l; x < f.r; ++x) {
      const uint8_t* own = cell(x, y);
      if (!own) continue;
      // The opacity comes from the pixel's own cell, not the displaced one. The product wraps at
      // 32 bits and the division rounds towards zero: 100 x 300 / 255 = 117. With k[1] beyond
      // 0..255 the result may be negative or above 255, and such values go on to the blend.
      const int64_t a = static_cast<int32_t>(static_cast<uint32_t>(own[3]) * static_cast<uint32_t>(k[1])) / 255;
      if (a == 0) continue;
      int64_t px = std::clamp<int64_t>(x, c.left, c.right - 1), py = std::clamp<int64_t>(y, c.top, c.bottom - 1);
      const uint8_t* q = cell(px, py);
      if (!q) continue;
      // Bytes 4-5 and 6-7 are signed 16-bit displacements, low byte first.
      px = std::clamp<int64_t>(px + int16_t(q[4] | q[5] << 8), c.left, c.right - 1);
      py = std::clamp<int64_t>(py + int16_t(q[6] | q[7] << 8), c.top, c.bottom - 1);
      const uint8_t* w = cell(px, py);
      if (!w) continue;
      uint8_t* d = dst.At(x + f.ox, y + f.oy);
      // Exactly 255 copies the whole word, byte 3 included, without weights or offsets.
      if (a == 255) {
        std::memcpy(d, w, 4);
        continue;
      }
      // The weights are a and 255 - a, halved upwards: a = 128 gives 64 and 64.
      for (int ch = 0; ch < 3; ++ch) d[ch] = Blend(true, w[ch], d[ch], Lo16(a + 1) >> 1, Lo16(256 - a) >> 1, ad[ch]);
      // Byte 3 takes neither the cell's nor the destination's value, just the clamped alpha
      // offset.
      d[3] = static_cast<uint8_t>(std::clamp<int32_t>(Lo16(ad[3]), 0, 255));
    }
}

TEST_F(PaletteLookup, MapBlendMatchesTheReferenceOnRandomRequests) {
  e().display.ScreenBits = 32;
  Make(1, 37, 21);
  Make(2, 23, 17);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const uint32_t cells = In(0, 4) ? 23 * 17 : In(0, 23 * 17 + 5);
    // The 1 to 7 spare bytes check that a partial cell at the end is not counted.
    uint8_t* block = sprite::FxSlotAlloc(e(), 6, uint64_t{cells} * 8 + (In(0, 3) ? 0 : In(1, 7)));
    std::vector<uint8_t> t(size_t(cells) * 8 + 0);
    for (auto& b : t) b = uint8_t(rng());
    for (size_t i = 0; i < cells; ++i) {
      if (In(0, 3) == 0) t[8 * i + 3] = 255;
      if (In(0, 3) == 0) t[8 * i + 3] = 0;
      const int16_t dx = int16_t(In(-6, 6)), dy = int16_t(In(0, 9) ? In(-6, 6) : In(-32768, 32767));
      std::memcpy(&t[8 * i + 4], &dx, 2), std::memcpy(&t[8 * i + 6], &dy, 2);
    }
    if (block) std::memcpy(block, t.data(), t.size());
    // The reference takes its cell count from the size the slot records, with cells beyond the
    // filled ones read as zero.
    t.resize(sprite::FxSlotGet(e(), 6)->ByteSize / 8 * 8, 0);
    Fill(1, 0);
    BltRequest r{};
    // For the reference, surface 2 lends only its size; the colours come from the cells.
    r.DstSurf = 1, r.SrcSurf = 2;
    r.SrcRect = RandomRect(23, 17);
    r.DstRect = RandomRect(37, 21);
    Rect dclip = RandomRect(37, 21), sclip = RandomRect(23, 17);
    r.DstClip = In(0, 2) ? &dclip : nullptr;
    r.SrcClip = In(0, 2) ? &sclip : nullptr;
    Weights wt = RandomWeights();
    r.SrcWeights = &wt.ws, r.DstWeights = &wt.wd, r.AddOffsets = &wt.add;
    const int32_t k[2] = {In(0, 9) ? 6 : 7, In(0, 3) ? 255 : In(-300, 300)};
    r.Params = k;
    Surf dst = Snap(1);
    if (k[0] == 6) RefMapBlend(dst, 23, 17, r, wt, t);
    EXPECT_EQ(kernels::BltArrayTable(display::BltArrM32)[56](e(), r), 1u);
    Unlock({1, 2});
    ASSERT_TRUE(Snap(1).mem == dst.mem);
  }
}

TEST_F(PaletteLookup, MapBlendOpaqueCellsGiveTheirWordsAndZeroOpacityNothing) {
  e().display.ScreenBits = 32;
  Make(1, 4, 2), Make(2, 4, 2);
  uint8_t* t = sprite::FxSlotAlloc(e(), 0, 8 * 8);
  for (int i = 0; i < 8; ++i) {
    // Each cell has opacity 255, so k1 = 255 gives a = 255 and a straight copy, while k1 = 0 gives
    // a = 0. No case needs a blend, and the request carries no weights.
    const uint32_t word = 0xFF000000u | uint32_t(i) * 0x00102030u;
    std::memcpy(t + 8 * i, &word, 4);
  }
  // Cell 1 points far outside the clip to the left: it takes the clip's edge.
  const int16_t far = -100;
  // Column 1 - 100 = -99 is held at column 0, so pixel 1 shows the word of cell 0.
  std::memcpy(t + 8 * 1 + 4, &far, 2);
  for (int32_t k1 : {255, 0}) {
    Fill(1, 0);
    Surf before = Snap(1);
    const int32_t k[2] = {0, k1};
    BltRequest r{};
    r.DstSurf = 1, r.SrcSurf = 2, r.SrcRect = Rect{0, 0, 4, 2}, r.Params = k;
    kernels::BltArrayTable(display::BltArrM32)[56](e(), r);
    Unlock({1});
    const Surf after = Snap(1);
    if (k1 == 0) {
      EXPECT_TRUE(after.mem == before.mem);
      continue;
    }
    for (int i = 0; i < 8; ++i) {
      const int src = i == 1 ? 0 : i;
      EXPECT_EQ(after.Value(i % 4, i / 4), 0xFF000000u | uint32_t(src) * 0x00102030u) << i;
    }
  }
}

}  // namespace
}  // namespace tavo::kernels
