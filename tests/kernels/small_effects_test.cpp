// Overlay, wave and half size: the SSE2 rows against the scalar model of the
// MMX arithmetic, the kernels of all four arrays against a naive reference
// that draws pixel by pixel from the rules, and the cases that matter for
// smoothed text.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/trig.h"
#include "display/blit.h"
#include "display/surface.h"
#include "engine.h"
#include "kernels/dispatch.h"
#include "kernels/effect_rows.h"
#include "kernels/pixel.h"
#include "kernels/small_effects.h"
#include "support/engine_fixture.h"

namespace tavo::kernels {
namespace {

using display::BltRequest;
using display::Rect;
using display::Weight4;

// The seed is fixed and every test starts its own generator, so a failing round comes back with
// the same data on the next run. Adding or reordering a draw changes the data of all later rounds
// in that test.
struct Rng {
  std::mt19937 g{4242};
  // Both bounds are inclusive, and lo must not exceed hi.
  int32_t In(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(g); }
};

// Pixels of which about 40% are the key colour (at 32 bpp half of those with
// a byte 3 other than 0, which only the colour test skips).
void FillPixels(Rng& r, uint8_t* p, size_t bytes, int bpp, uint32_t key) {
  // Only whole pixels are written. A tail shorter than bpp keeps its old bytes, which are zero in
  // the freshly made vectors of the row checks.
  for (size_t i = 0; i + bpp <= bytes; i += bpp) {
    if (r.In(0, 9) < 4) {
      uint32_t w = key & 0x00FFFFFFu;
      if (bpp == 4 && r.In(0, 1)) w |= uint32_t(r.In(1, 255)) << 24;
      // Copies the low bpp bytes of w, so at 24 bpp the pixel is the colour in blue, green, red
      // order and byte 3 is dropped.
      std::memcpy(p + i, &w, bpp);
    } else {
      for (int b = 0; b < bpp; ++b) p[i + b] = uint8_t(r.In(0, 255));
    }
  }
}

// ---- SSE2 rows against the scalar MMX model ----

template <Px P, Form F = Form::kMmx>
void CheckOverlayRows(Rng& r, int rounds) {
  constexpr int bpp = int(P);
  for (int round = 0; round < rounds; ++round) {
    // Width 0 checks that an empty span writes nothing. Width 37 at 24 bpp is 111 bytes, six full
    // 16-byte vectors plus a tail of 15, so both the block loop and the leftover pixels get
    // exercised.
    const int w = r.In(0, 37), h = r.In(1, 4);
    const ptrdiff_t pitch = w * bpp + r.In(0, 9);
    // With an offset of at most 15, the 32 spare bytes leave at least 17 behind the last row,
    // where a write past the end shows up in the final comparison.
    std::vector<uint8_t> buf(size_t(pitch) * h + 32);
    FillPixels(r, buf.data(), buf.size(), bpp, 0);
    int32_t ws[4], wd[4], add[4];
    for (int c = 0; c < 4; ++c) {
      // In the plain form the large weights of 65530 to 65537 halve to 32765 to 32768, on both
      // sides of the signed 16-bit maximum of 32767, and take either sign.
      ws[c] = r.In(-257, 256);
      // The plain form's lanes hold halved weights up to 16 bits.
      wd[c] = F == Form::kPlain && r.In(0, 4) == 0 ? r.In(65530, 65537) * (r.In(0, 1) ? 1 : -1) : r.In(-257, 256);
      // A quarter of the offsets cover the whole int32 range, to reach the clamping, wrapping and
      // narrowing that small offsets never touch.
      add[c] = r.In(0, 3) ? r.In(-300, 300) : r.In(INT32_MIN, INT32_MAX);
    }
    // Both sides receive the same prepared parameters, so this compares the row arithmetic alone.
    // The preparation is covered by RefOverlay, which starts from the raw weights.
    const OverlayParams k = MakeOverlayParams(uint32_t(r.In(INT32_MIN, INT32_MAX)), ws, wd, add);
    std::vector<uint8_t> want = buf, got = buf;
    // Tries every start position relative to a 16-byte boundary of the buffer.
    const int off = r.In(0, 15);
    // The plain form is checked against its own single-pixel rule, the MMX form against the scalar
    // model of whole rows.
    if constexpr (F == Form::kPlain) {
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) detail::OverlayPixel<P, Form::kPlain>(want.data() + off + y * pitch + x * bpp, k);
    } else {
      OverlayRows<P, Form::kMmxModel>(want.data() + off, pitch, w, h, k);
    }
    OverlayRows<P, F>(got.data() + off, pitch, w, h, k);
    // Comparing the entire buffers also covers the bytes before the first row, the gaps between
    // rows and the spare end, so a stray write fails as surely as a wrong pixel.
    ASSERT_EQ(got, want) << "round " << round << " w " << w << " bpp " << bpp;
  }
}

template <Px P, Key K, Form F = Form::kMmx>
void CheckHalfRows(Rng& r, int rounds) {
  constexpr int bpp = int(P);
  for (int round = 0; round < rounds; ++round) {
    const int w = r.In(0, 23), h = r.In(1, 4);
    // A source row is twice as wide as a destination row, since every destination pixel consumes
    // two source columns.
    const ptrdiff_t pitch = 2 * w * bpp + r.In(0, 9);
    const uint32_t key = uint32_t(r.In(0, 0xFFFFFF)) | (r.In(0, 5) == 0 ? uint32_t(r.In(1, 255)) << 24 : 0u);
    // Source rows and destination rows in one buffer; a third of the rounds
    // put the destination over its own source rows.
    std::vector<uint8_t> buf(size_t(pitch) * (3 * h + 2) + 64);
    FillPixels(r, buf.data(), buf.size(), bpp, key);
    const bool overlap = r.In(0, 2) == 0;
    const ptrdiff_t srcOff = r.In(0, 15);
    // When overlapping, the destination starts 0 to 48 bytes after the source and never before it.
    // Otherwise it starts one full pitch beyond the 2 * h source rows, so no write reaches a pixel
    // that is still to be read.
    const ptrdiff_t dstOff = overlap ? srcOff + r.In(-8, 40) + 8 : srcOff + pitch * (2 * h + 1);
    const ptrdiff_t dstPitch = overlap ? pitch : w * bpp + r.In(0, 5);
    std::vector<uint8_t> want = buf, got = buf;
    uint8_t* wd = want.data() + dstOff + 8;
    const uint8_t* ws = want.data() + srcOff + 8;
    // With overlap the order is part of the result: a pixel written early can be read again as the
    // source of a later block. The reference therefore has to go top to bottom and left to right,
    // reading the live buffer and not a saved copy.
    if constexpr (F == Form::kPlain) {
      // The plain rule one pixel at a time, in the rows' order.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          detail::HalfPixel<P, Form::kPlain, K>(wd + y * dstPitch + x * bpp, ws + 2 * y * pitch + 2 * x * bpp,
                                                ws + (2 * y + 1) * pitch + 2 * x * bpp, key);
    } else {
      HalfRows<P, Form::kMmxModel, K>(wd, dstPitch, ws, pitch, w, h, key);
    }
    HalfRows<P, F, K>(got.data() + dstOff + 8, dstPitch, got.data() + srcOff + 8, pitch, w, h, key);
    ASSERT_EQ(got, want) << "round " << round << " w " << w << " h " << h << " overlap " << overlap << " bpp " << bpp;
  }
}

TEST(EffectRows, Sse2MatchesTheMmxModelOnRandomSpans) {
  Rng r;
  CheckOverlayRows<Px::k24>(r, 400);
  CheckOverlayRows<Px::k32>(r, 400);
  CheckHalfRows<Px::k24, Key::kColour>(r, 400);
  CheckHalfRows<Px::k32, Key::kWord>(r, 400);
  // The 32 bpp colour test needs its own run, because it treats a key colour with any byte 3 as
  // key, while the word test above compares all four bytes.
  CheckHalfRows<Px::k32, Key::kColour>(r, 200);
}

TEST(EffectRows, PlainBlocksMatchThePlainRuleOnRandomSpans) {
  Rng r;
  CheckOverlayRows<Px::k24, Form::kPlain>(r, 400);
  CheckOverlayRows<Px::k32, Form::kPlain>(r, 400);
  CheckHalfRows<Px::k24, Key::kColour, Form::kPlain>(r, 400);
  CheckHalfRows<Px::k32, Key::kWord, Form::kPlain>(r, 400);
}

// ---- the kernels against a naive reference ----

struct Surf {
  // A detached copy of a surface's pixels, padding included, on which the references draw the
  // expected picture. At does no bounds check, so callers clip first.
  std::vector<uint8_t> mem;
  int w, h, pitch, bpp;
  uint8_t* At(int64_t x, int64_t y) { return mem.data() + y * pitch + x * bpp; }
};

// Half-open bounds, held in 64 bits so that adding a size to an int32 position cannot overflow.
struct Box {
  int64_t l, t, r, b;
  bool In(int64_t x, int64_t y) const { return x >= l && x < r && y >= t && y < b; }
};
// Boxes that don't meet give a right edge at or below the left one, such as {6, 0, 4, 4} from {0,
// 0, 4, 4} and {6, 0, 9, 4}. In is then false everywhere and loops over the box run zero times, so
// no caller tests for empty.
Box Cut(Box a, Box b) { return {std::max(a.l, b.l), std::max(a.t, b.t), std::min(a.r, b.r), std::min(a.b, b.b)}; }
Box FromRect(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

bool IsMmx(int array) { return array == display::BltArrM24 || array == display::BltArrM32; }

// The output index equals the byte position inside a pixel, blue first, which lets the references
// loop over bytes. A null pointer counts as four zeros.
void Channels(const Weight4* w, int32_t (&out)[4]) {
  out[0] = w ? w->Blue : 0, out[1] = w ? w->Green : 0, out[2] = w ? w->Red : 0, out[3] = w ? w->Alpha : 0;
}

void RefOverlay(int array, Surf& dst, const BltRequest& r) {
  const bool mmx = IsMmx(array);
  const Box surf{0, 0, dst.w, dst.h};
  const Box write = r.DstClip ? Cut(FromRect(*r.DstClip), surf) : surf;
  const int64_t l = r.DstRect.left, t = r.DstRect.top;
  // The size comes from SrcRect, while DstRect gives only the top left corner. The wave and half
  // references follow the same rule, which is why some tests leave the right and bottom of DstRect
  // at 0.
  const Box d = Cut({l, t, l + (int64_t{r.SrcRect.right} - r.SrcRect.left), t + (int64_t{r.SrcRect.bottom} - r.SrcRect.top)}, write);
  int32_t ws[4], wd[4], add[4];
  Channels(r.SrcWeights, ws), Channels(r.DstWeights, wd), Channels(r.AddOffsets, add);
  const uint32_t colour = uint32_t(r.Params[0]);
  for (int64_t y = d.t; y < d.b; ++y)
    for (int64_t x = d.l; x < d.r; ++x) {
      uint8_t* p = dst.At(x, y);
      uint8_t out[4] = {0, 0, 0, 0};
      // The plain form computes three channels and leaves out[3] at 0, so at 32 bpp it clears byte
      // 3 of each pixel it writes.
      for (int c = 0; c < (mmx ? 4 : 3); ++c) {
        // The division truncates toward zero. A weight of 255 returns the colour channel
        // unchanged: 0x99 * 255 / 255 = 0x99.
        const int32_t term = MulWrap(int32_t(colour >> (8 * c) & 0xFF), ws[c]) / 255;
        if (mmx) {
          // Saturating sums depend on their order, so the term must go in before the offset. The
          // plain branch adds with wrapping, where the order makes no difference.
          out[c] = ClampByte(SatAdd16(SatAdd16(MulShift16(p[c], HalveWeight16(wd[c])), Low16(term)), Low16(add[c])));
        } else {
          // The shift by 7 belongs to the halved weight: 256 halves to 128, and p * 128 >> 7 gives
          // p back.
          out[c] = ClampByte(AddWrap(AddWrap(MulWrap(p[c], HalveWeight(wd[c])) >> 7, add[c]), term));
        }
      }
      std::memcpy(p, out, dst.bpp);
    }
}

void RefBlend(bool mmx, int bpp, const BltRequest& r, uint8_t* d, const uint8_t* s) {
  int32_t ws[4], wd[4], add[4];
  Channels(r.SrcWeights, ws), Channels(r.DstWeights, wd), Channels(r.AddOffsets, add);
  uint8_t sv[4] = {}, dv[4] = {}, out[4] = {};
  std::memcpy(sv, s, bpp);
  std::memcpy(dv, d, bpp);
  uint32_t word;
  std::memcpy(&word, sv, 4);
  // Only the MMX forms skip key pixels. At 24 bpp the word has no byte 3, so a key with a high
  // byte set matches nothing there.
  if (mmx && (bpp == 3 ? (word & 0xFFFFFFu) == r.ColourKey : word == r.ColourKey)) return;
  for (int c = 0; c < (mmx ? 4 : 3); ++c) {
    out[c] = mmx ? BlendMmx(sv[c], dv[c], HalveWeight16(ws[c]), HalveWeight16(wd[c]), Low16(add[c]))
                 : BlendPlain(sv[c], dv[c], HalveWeight(ws[c]), HalveWeight(wd[c]), add[c]);
  }
  std::memcpy(d, out, bpp);
}

void RefWave(Engine& e, int array, Surf& dst, Surf& src, const BltRequest& r) {
  const Box surf{0, 0, dst.w, dst.h};
  const Box write = r.DstClip ? Cut(FromRect(*r.DstClip), surf) : surf;
  const int64_t sw = int64_t{r.SrcRect.right} - r.SrcRect.left, sh = int64_t{r.SrcRect.bottom} - r.SrcRect.top;
  // Source rows are limited by the clip when there is one, else by SrcRect. The clip isn't cut to
  // the surface here, hence the separate surface test on sy below.
  const int64_t rt = r.SrcClip ? r.SrcClip->top : r.SrcRect.top, rb = r.SrcClip ? r.SrcClip->bottom : r.SrcRect.bottom;
  const int32_t* k = r.Params;
  int32_t p1 = k[1], p2 = k[4];
  // The phases advance in the loop header, so rows skipped by continue still count. Clipping the
  // top of the picture therefore doesn't shift the wave in the rows that remain.
  for (int64_t row = 0; row < sh; ++row, p1 = AddWrap(p1, k[2]), p2 = AddWrap(p2, k[5])) {
    const int64_t y = r.DstRect.top + row;
    if (y < write.t) continue;
    if (y >= write.b) break;
    // The shift rounds down, so even a slightly negative product moves by a whole pixel: -1 >> 16
    // is -1.
    const int64_t dx = MulWrap(base::Sin16(p1), k[0]) >> 16, dy = MulWrap(base::Sin16(p2), k[3]) >> 16;
    int64_t sy = r.SrcRect.top + row - dy;
    // Rows displaced past an edge repeat the first or last allowed row and leave no gap.
    sy = sy < rt ? rt : sy >= rb ? rb - 1 : sy;
    if (sy < 0 || sy >= src.h) continue;
    for (int64_t i = 0; i < sw; ++i) {
      // The horizontal displacement moves the destination while the source column stays put.
      // Nothing is repeated sideways: columns outside the surface or the write box are dropped.
      const int64_t x = r.DstRect.left + dx + i, col = r.SrcRect.left + i;
      if (!write.In(x, y) || col < 0 || col >= src.w) continue;
      RefBlend(IsMmx(array), dst.bpp, r, dst.At(x, y), src.At(col, sy));
    }
  }
}

// Destination pixel (l + i, t + j) reduces the block at (sl + 2i, st + 2j)
// wherever the whole block lies inside the source clip and surface.
void RefHalf(int array, Surf& dst, Surf& src, const BltRequest& r) {
  const bool plain32 = array == display::BltArr32;
  const Box write = r.DstClip ? Cut(FromRect(*r.DstClip), {0, 0, dst.w, dst.h}) : Box{0, 0, dst.w, dst.h};
  const Box read = r.SrcClip ? Cut(FromRect(*r.SrcClip), {0, 0, src.w, src.h}) : Box{0, 0, src.w, src.h};
  // Integer division drops an odd last column or row, and an empty or inverted rectangle gives a
  // count of zero or less, so nothing is drawn.
  const int64_t hw = (int64_t{r.SrcRect.right} - r.SrcRect.left) / 2, hh = (int64_t{r.SrcRect.bottom} - r.SrcRect.top) / 2;
  for (int64_t j = 0; j < hh; ++j)
    for (int64_t i = 0; i < hw; ++i) {
      const int64_t x = r.DstRect.left + i, y = r.DstRect.top + j;
      const int64_t sx = r.SrcRect.left + 2 * i, sy = r.SrcRect.top + 2 * j;
      // Testing two opposite corners is enough for the whole 2 x 2 block, since the box is a
      // rectangle. A block cut by the clip is skipped entirely, not averaged over its visible
      // part.
      if (!write.In(x, y) || !read.In(sx, sy) || !read.In(sx + 1, sy + 1)) continue;
      uint8_t* d = dst.At(x, y);
      uint32_t sum[4] = {}, n = 0;
      for (int b = 0; b < 4; ++b) {
        const uint8_t* s = src.At(sx + (b & 1), sy + (b >> 1));
        uint32_t word = 0;
        std::memcpy(&word, s, src.bpp);
        const bool keyed = word == r.ColourKey;  // 24 bpp: the colour test; 32 bpp: the word test
        if (keyed) continue;
        ++n;
        for (int c = 0; c < 4; ++c) sum[c] += c < src.bpp ? s[c] : 0;
      }
      // A block of four keys must be skipped before the write. The average would return the
      // destination's colour, but the plain 32 bpp form would still clear its byte 3.
      if (n == 0) continue;
      uint8_t out[4] = {};
      // Each key pixel is replaced by the destination, so the divisor is always 4. One source
      // pixel of 200 over a destination of 100 gives (200 + 3 * 100) / 4 = 125.
      for (int c = 0; c < dst.bpp; ++c) out[c] = uint8_t((sum[c] + (4 - n) * d[c]) / 4);
      if (plain32) out[3] = 0;
      std::memcpy(d, out, dst.bpp);
    }
}

// Surface 1 is the destination and surface 2 the source throughout. Call relies on these ids when
// it unlocks them.
class SmallEffects : public test::EngineTest {
 protected:
  Rng rng;
  int32_t In(int32_t lo, int32_t hi) { return rng.In(lo, hi); }

  void Make(int id, int w, int h) { ASSERT_EQ(display::DXGLcreateSurf(e(), id, w, h, 0), 1); }
  // Copies between lock and unlock, so the result stays valid and unchanged while a kernel later
  // draws on the real surface.
  Surf Snap(int id) {
    display::SurfRec* s = display::SurfGet(e(), id);
    uint8_t* p = display::DXGLlock(e(), id, 1);
    Surf out{std::vector<uint8_t>(p, p + size_t(s->Pitch) * s->Height), s->Width, s->Height, s->Pitch, s->BytesPerPixel};
    display::DXGLlock(e(), id, 0);
    return out;
  }
  void Fill(int id, uint32_t key) {
    display::SurfRec* s = display::SurfGet(e(), id);
    uint8_t* p = display::DXGLlock(e(), id, 1);
    // Goes row by row so that pixels start at each row's beginning even when the pitch isn't a
    // multiple of the pixel size.
    for (int y = 0; y < s->Height; ++y) FillPixels(rng, p + y * s->Pitch, size_t(s->Width) * s->BytesPerPixel, s->BytesPerPixel, key);
    display::DXGLlock(e(), id, 0);
  }
  void Put(int id, int x, int y, uint32_t v) {
    display::SurfRec* s = display::SurfGet(e(), id);
    uint8_t* p = display::DXGLlock(e(), id, 1);
    std::memcpy(p + y * s->Pitch + x * s->BytesPerPixel, &v, s->BytesPerPixel);
    display::DXGLlock(e(), id, 0);
  }
  uint32_t Get(int id, int x, int y) {
    display::SurfRec* s = display::SurfGet(e(), id);
    uint8_t* p = display::DXGLlock(e(), id, 1);
    // Starting from zero makes byte 3 read as 0 at 24 bpp, so one expected value serves both
    // depths.
    uint32_t v = 0;
    std::memcpy(&v, p + y * s->Pitch + x * s->BytesPerPixel, s->BytesPerPixel);
    display::DXGLlock(e(), id, 0);
    return v;
  }
  Rect RandomRect(int w, int h) {
    const int l = In(-w / 2, w - 1), t = In(-h / 2, h - 1);
    // One rectangle in ten is empty or inverted in both directions. The others may start left of
    // or above the surface and reach beyond its far edges.
    const bool odd = In(0, 9) == 0;
    return Rect{l, t, l + (odd ? In(-3, 0) : In(1, 2 * w)), t + (odd ? In(-3, 0) : In(1, 2 * h))};
  }
  uint32_t Call(int array, int slot, const BltRequest& r) {
    // Runs the kernel straight from the array's table, then unlocks both surfaces so that the next
    // Snap, Get or Put starts from an unlocked state.
    const uint32_t res = kernels::BltArrayTable(array)[slot](e(), r);
    display::DXGLlock(e(), 1, 0);
    display::DXGLlock(e(), 2, 0);
    return res;
  }
};

constexpr int kArrays[] = {display::BltArr24, display::BltArr32, display::BltArrM24, display::BltArrM32};

TEST_F(SmallEffects, EveryMemberMatchesTheReferenceOnRandomRequests) {
  for (int array : kArrays) {
    // The depth has to be set before the surfaces are created, as Make passes none. The old pair
    // is released first because the ids are reused for each array.
    e().display.ScreenBits = array == display::BltArr24 || array == display::BltArrM24 ? 24 : 32;
    display::DXGLreleaseSurf(e(), 1);
    display::DXGLreleaseSurf(e(), 2);
    Make(1, 31, 15);
    Make(2, 27, 19);
    // Slot 32 is the overlay, 33 the wave and 49 the half size, as the choice of reference below
    // shows.
    for (int slot : {32, 33, 49}) {
      for (int round = 0; round < (slot == 49 ? 400 : 200); ++round) {
        SCOPED_TRACE(testing::Message() << "array " << array << " slot " << slot << " round " << round);
        const uint32_t key = uint32_t(In(0, 0xFFFFFF)) | (In(0, 7) == 0 ? 0xFF000000u : 0u);
        Fill(1, key);
        Fill(2, key);
        const int srcId = 2;
        BltRequest r{};
        r.DstSurf = 1, r.SrcSurf = srcId;
        r.DstRect = RandomRect(31, 15);
        r.SrcRect = RandomRect(27, 19);
        Rect dclip = In(0, 1) ? Rect{0, 0, 31, 15} : RandomRect(31, 15);
        Rect sclip = In(0, 1) ? Rect{0, 0, 27, 19} : RandomRect(27, 19);
        r.DstClip = In(0, 5) ? &dclip : nullptr;
        r.SrcClip = In(0, 5) ? &sclip : nullptr;
        if (slot == 33) r.DstClip = &dclip;  // always given by the compositor
        Weight4 ws{In(-257, 256), In(-257, 256), In(-257, 256), In(-257, 256)};
        Weight4 wd{In(-257, 256), In(-257, 256), In(-257, 256), In(-257, 256)};
        Weight4 add = In(0, 2) ? Weight4{In(-300, 300), In(-300, 300), In(-300, 300), In(-300, 300)} : Weight4{};
        r.SrcWeights = &ws, r.DstWeights = &wd, r.AddOffsets = &add;
        r.ColourKey = key;
        // The overlay reads only k[0], as its colour. The wave takes two triples of amplitude,
        // start phase and phase step, the first horizontal and the second vertical, so k[0] is
        // redrawn as a small amplitude for it.
        int32_t k[8] = {In(INT32_MIN, INT32_MAX), In(0, 65535), In(-9000, 9000), In(-12, 12), In(0, 65535), In(-9000, 9000)};
        if (slot == 33) k[0] = In(-12, 12);
        r.Params = k;

        // Both snapshots must precede the call: the reference turns dst into the expected picture,
        // and src later proves that the source was not written.
        Surf dst = Snap(1), src = Snap(2);
        if (slot == 32) RefOverlay(array, dst, r);
        if (slot == 33) RefWave(e(), array, dst, src, r);
        if (slot == 49) RefHalf(array, dst, src, r);
        ASSERT_EQ(Call(array, slot, r), 1u);
        Surf got = Snap(1);
        // Walks the row padding too, so a write beyond the visible width is caught.
        for (size_t i = 0; i < got.mem.size(); ++i)
          ASSERT_EQ(got.mem[i], dst.mem[i]) << "x " << (i % got.pitch) / got.bpp << " y " << i / got.pitch;
        ASSERT_TRUE(Snap(2).mem == src.mem);
      }
    }
  }
}

// A 4 x 2 source of two blocks over a 2 x 1 destination; key 0x00FF00.
class HalfBlocks : public SmallEffects {
 protected:
  static constexpr uint32_t kKey = 0x00FF00;
  void SetUpSurfaces(int bits, int srcW, int srcH) {
    e().display.ScreenBits = bits;
    Make(1, 8, 8);
    Make(2, srcW, srcH);
    display::DXGLfill(e(), 1, nullptr, 0x000000);
    // Source pixels a test doesn't set are key pixels and leave the destination alone.
    display::DXGLfill(e(), 2, nullptr, kKey);
  }
  uint32_t smoothingOff = 0;
  void Draw(int array, int srcW, int srcH, int x = 0, int y = 0, const Rect* clip = nullptr) {
    BltRequest r{};
    r.SmoothingOff = smoothingOff;
    r.DstSurf = 1, r.SrcSurf = 2;
    // RefHalf uses only the corner of DstRect, and neither weights nor Params, so the request
    // leaves the rest at zero.
    r.DstRect = Rect{x, y, 0, 0};
    r.SrcRect = Rect{0, 0, srcW, srcH};
    const Rect sclip{0, 0, srcW, srcH};
    const Rect whole{0, 0, 8, 8};
    r.SrcClip = &sclip;
    r.DstClip = clip ? clip : &whole;
    r.ColourKey = kKey;
    ASSERT_EQ(Call(array, 49, r), 1u);
  }
};

TEST_F(HalfBlocks, OneKeyPixelCountsTheDestinationAQuarterAndFourKeysLeaveIt) {
  for (int array : kArrays) {
    SCOPED_TRACE(array);
    const int bits = array == display::BltArr24 || array == display::BltArrM24 ? 24 : 32;
    display::DXGLreleaseSurf(e(), 1);
    display::DXGLreleaseSurf(e(), 2);
    SetUpSurfaces(bits, 4, 2);
    Put(1, 0, 0, 0x00404040);
    Put(1, 1, 0, 0x00123456);
    // Block 0: three pixels of 0x80, 0xC0, 0x40 channels and one key pixel.
    Put(2, 0, 0, 0x00808080);
    Put(2, 1, 0, kKey);
    Put(2, 0, 1, 0x00C0C0C0);
    Put(2, 1, 1, 0x00404040);
    // Block 1 is all key.
    Draw(array, 4, 2);
    EXPECT_EQ(Get(1, 0, 0), 0x00707070u);  // (0x80 + 0xC0 + 0x40 + the destination's 0x40) / 4
    EXPECT_EQ(Get(1, 1, 0), 0x00123456u);
    EXPECT_EQ(Get(1, 2, 0), 0u);  // beyond halfW: untouched
  }
}

TEST_F(HalfBlocks, Byte3IsZeroInThePlainFormAndAveragedInTheMmxForm) {
  SetUpSurfaces(32, 2, 2);
  for (int x = 0; x < 2; ++x)
    for (int y = 0; y < 2; ++y) Put(2, x, y, 0x80102030u);
  Draw(display::BltArr32, 2, 2);
  EXPECT_EQ(Get(1, 0, 0), 0x00102030u);
  Draw(display::BltArrM32, 2, 2);
  EXPECT_EQ(Get(1, 0, 0), 0x80102030u);
  // The word test: a key colour with byte 3 set is not a key pixel.
  Put(1, 0, 0, 0);
  // Four equal pixels average to themselves, so the value arriving proves that none was taken as
  // key. Otherwise the 0 put there before would remain.
  for (int x = 0; x < 2; ++x)
    for (int y = 0; y < 2; ++y) Put(2, x, y, 0x0100FF00u);
  Draw(display::BltArrM32, 2, 2);
  EXPECT_EQ(Get(1, 0, 0), 0x0100FF00u);
}

TEST_F(HalfBlocks, AnOddSizeIgnoresTheLastColumnAndRow) {
  SetUpSurfaces(32, 5, 3);
  // The ignored fifth column and third row are white as well, so rounding the size up would paint
  // visible pixels at x 2 or y 1.
  display::DXGLfill(e(), 2, nullptr, 0x00FFFFFF);
  Draw(display::BltArrM32, 5, 3);
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 2; ++y) EXPECT_EQ(Get(1, x, y), x < 2 && y < 1 ? 0x00FFFFFFu : 0u) << x << "," << y;
}

// A clipped destination keeps the pixels the unclipped drawing gives there:
// cutting n destination pixels moves the source by 2 n, not n.
TEST_F(HalfBlocks, ClippingMovesTheSourceByTwiceTheDestinationCut) {
  SetUpSurfaces(32, 8, 8);
  // The gradient makes each block's average unique. Destination column 3 reads source columns 6
  // and 7, blue (96 + 112) / 2 = 104, whereas a source moved by only 3 would give (48 + 64) / 2 =
  // 56.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) Put(2, x, y, uint32_t(x * 16) | uint32_t(y * 16) << 8);
  Draw(display::BltArrM32, 8, 8, 0, 0);
  std::vector<uint32_t> whole;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) whole.push_back(Get(1, x, y));
  display::DXGLfill(e(), 1, nullptr, 0);
  // Placed 3 left of and 1 above the surface: the clip cuts 3 columns, 1 row.
  Draw(display::BltArrM32, 8, 8, -3, -1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 1; ++x) EXPECT_EQ(Get(1, x, y), whole[(y + 1) * 4 + x + 3]) << x << "," << y;
  EXPECT_EQ(Get(1, 1, 0), 0u);
  // A clip rectangle inside the surface cuts the same way.
  display::DXGLfill(e(), 1, nullptr, 0);
  const Rect clip{2, 1, 8, 8};
  // The plain array can be held against the picture drawn by the MMX array because byte 3 is 0 in
  // every source pixel.
  Draw(display::BltArr32, 8, 8, 0, 0, &clip);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Get(1, x, y), x >= 2 && y >= 1 ? whole[y * 4 + x] : 0u) << x << "," << y;
}

TEST_F(HalfBlocks, WithSmoothingOffTheTopLeftQuarterIsCopiedWithTheKey) {
  SetUpSurfaces(32, 4, 4);
  Put(2, 0, 0, 0x00AAAAAA);
  Put(2, 1, 1, 0x00BBBBBB);
  Put(2, 2, 0, 0x00CCCCCC);  // outside the quarter
  smoothingOff = 1;
  Put(1, 1, 0, 0x00000011);
  Draw(display::BltArrM32, 4, 4);
  // Averaging would give 0x59 here, (0xAA + 0xBB + two zeros from the destination) / 4, so the
  // full 0xAA shows that the pixel was copied.
  EXPECT_EQ(Get(1, 0, 0), 0x00AAAAAAu);
  EXPECT_EQ(Get(1, 1, 0), 0x00000011u);  // key pixel: left alone
  EXPECT_EQ(Get(1, 1, 1), 0x00BBBBBBu);
  EXPECT_EQ(Get(1, 2, 0), 0u);
}

TEST_F(SmallEffects, OverlayFromANegativeXTintsOnlyTheVisiblePart) {
  e().display.ScreenBits = 32;
  Make(1, 8, 2);
  Make(2, 8, 2);
  display::DXGLfill(e(), 1, nullptr, 0x00101010);
  const Rect clip{0, 0, 8, 2};
  // A source weight of 255 and a destination weight of 0 turn the tint into the pure colour, so
  // the expected pixels equal k[0].
  const Weight4 ws{255, 255, 255, 255}, wd{0, 0, 0, 0}, add{0, 0, 0, 0};
  const int32_t k[1] = {0x00336699};
  BltRequest r{};
  // Five pixels starting at x -3 leave only x 0 and 1 visible, and the height of 1 keeps row 1
  // untouched.
  r.DstSurf = 1, r.SrcSurf = 2, r.DstRect = Rect{-3, 0, 0, 0}, r.SrcRect = Rect{0, 0, 5, 1};
  r.DstClip = &clip, r.SrcWeights = &ws, r.DstWeights = &wd, r.AddOffsets = &add, r.Params = k;
  Call(display::BltArrM32, 32, r);
  EXPECT_EQ(Get(1, 0, 0), 0x00336699u);
  EXPECT_EQ(Get(1, 1, 0), 0x00336699u);
  EXPECT_EQ(Get(1, 2, 0), 0x00101010u);
  EXPECT_EQ(Get(1, 0, 1), 0x00101010u);
}

TEST_F(SmallEffects, WaveWithoutAmplitudeIsACopyAndLargeVerticalAmplitudeRepeatsEdgeRows) {
  e().display.ScreenBits = 32;
  Make(1, 4, 4);
  Make(2, 4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) Put(2, x, y, 0x00010000u * (y + 1) + x);
  Put(2, 1, 0, 0x00FF00);  // the key
  const Rect clip{0, 0, 4, 4}, sclip{0, 0, 4, 4};
  const Weight4 ws{255, 255, 255, 0}, wd{0, 0, 0, 0}, add{0, 0, 0, 0};
  int32_t k[6] = {0, 0, 0, 0, 0, 0};
  BltRequest r{};
  r.DstSurf = 1, r.SrcSurf = 2, r.DstRect = Rect{0, 0, 0, 0}, r.SrcRect = Rect{0, 0, 4, 4};
  r.DstClip = &clip, r.SrcClip = &sclip, r.SrcWeights = &ws, r.DstWeights = &wd, r.AddOffsets = &add;
  r.Params = k, r.ColourKey = 0x00FF00;
  display::DXGLfill(e(), 1, nullptr, 0x00000077);
  Call(display::BltArr32, 33, r);  // plain: the key is not tested
  EXPECT_EQ(Get(1, 1, 0), 0x00FF00u);
  EXPECT_EQ(Get(1, 3, 2), 0x00030003u);
  display::DXGLfill(e(), 1, nullptr, 0x00000077);
  Call(display::BltArrM32, 33, r);  // MMX: the key pixel is skipped
  EXPECT_EQ(Get(1, 1, 0), 0x00000077u);
  EXPECT_EQ(Get(1, 3, 2), 0x00030003u);
  // Phase a quarter turn, amplitude 100 rows: every row is fed from row 0
  // (displaced up past the clip's top).
  k[3] = 100, k[4] = 16384;
  Call(display::BltArrM32, 33, r);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(Get(1, 2, y), 0x00010002u) << y;
  // The opposite sign asks for rows far below the clip, which clamp to row 3, whose red is 4.
  k[3] = -100;
  Call(display::BltArrM32, 33, r);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(Get(1, 2, y), 0x00040002u) << y;
}

}  // namespace
}  // namespace tavo::kernels
