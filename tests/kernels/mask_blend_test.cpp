// Mask blend (slot 34 of every array) and mask range (slot 66 of the MMX
// 32-bpp array) against a reference written from the rules pixel by pixel:
// the clipped frame as a translated intersection, the mask at the source's
// coordinates, the mask value, opacity and weights of each case.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "effect_fixture.h"
#include "kernels/dispatch.h"
#include "kernels/mask_blend.h"
#include "sprite/object.h"
#include "sprite/objects.h"

namespace tavo::kernels {
namespace {

using display::BltRequest;
using display::Rect;
using test::Surf;
using test::Weights;

// Keeps the low 16 bits and reads them as signed, the way a wrapping 16-bit multiply does: 70000
// becomes 4464 and 51000 becomes -14536.
int16_t Lo16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v))); }
// Stops at the ends of the 16-bit range where Lo16 wraps: 40000 becomes 32767, not -25536. The MMX
// reference uses both, so swapping one for the other changes results on large inputs.
int16_t Sat16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// The placed rectangle pair: source pixel (sx, sy) lands on (sx + ox, sy + oy).
struct Frame {
  // The bounds are half-open, so r <= l or b <= t means nothing is drawn. They are 64-bit so that
  // differences of 32-bit rectangle values cannot overflow.
  int64_t l, t, r, b, ox, oy;  // in source coordinates
};
// Intersects the source rectangle with both clips and both surfaces, all in source coordinates.
// The size comes from SrcRect alone; of DstRect only the left and top count, as the landing
// corner. The result may be empty or inverted, which callers must allow for.
Frame ClippedFrame(const BltRequest& r, const Surf& src, const Surf& dst) {
  Frame f{r.SrcRect.left, r.SrcRect.top, r.SrcRect.right, r.SrcRect.bottom, int64_t{r.DstRect.left} - r.SrcRect.left,
          int64_t{r.DstRect.top} - r.SrcRect.top};
  auto cut = [&](int64_t l, int64_t t, int64_t rr, int64_t b) {
    f.l = std::max(f.l, l), f.t = std::max(f.t, t), f.r = std::min(f.r, rr), f.b = std::min(f.b, b);
  };
  if (r.SrcClip) cut(r.SrcClip->left, r.SrcClip->top, r.SrcClip->right, r.SrcClip->bottom);
  cut(0, 0, src.w, src.h);
  // Destination bounds go back to source coordinates by subtracting the offset. With SrcRect.left
  // 5 and DstRect.left 2, ox is -3, so a clip starting at 4 cuts the source at 7, the pixel that
  // lands on 4.
  if (r.DstClip)
    cut(r.DstClip->left - f.ox, r.DstClip->top - f.oy, r.DstClip->right - f.ox, r.DstClip->bottom - f.oy);
  cut(-f.ox, -f.oy, dst.w - f.ox, dst.h - f.oy);
  return f;
}

// Blend with one halved weight pair for every channel.
void BlendPair(bool mmx, int bpp, uint8_t* d, const uint8_t* s, int32_t ws, int32_t wd, const Weights& wt) {
  const int32_t ad[4] = {wt.add.Blue, wt.add.Green, wt.add.Red, wt.add.Alpha};
  uint8_t out[4] = {};
  for (int c = 0; c < bpp; ++c) {
    if (!mmx) {
      // Byte 3 is not blended here: out[3] stays 0, and the copy below writes that zero to a
      // 32-bpp destination.
      if (c < 3) out[c] = std::clamp(((d[c] * wd + s[c] * ws) >> 7) + ad[c], 0, 255);
    } else {
      const int16_t p = static_cast<int16_t>(Lo16(s[c] * ws) >> 7), q = static_cast<int16_t>(Lo16(d[c] * wd) >> 7);
      // The order matters: the sum saturates at 16 bits, then the wrapped offset is added and
      // saturates again, and only then is the result cut to a byte.
      out[c] = std::clamp<int32_t>(Sat16(Sat16(p + q) + Lo16(ad[c])), 0, 255);
    }
  }
  std::memcpy(d, out, bpp);
}

struct Case {
  bool mmx;
  int bpp;
  // k[0] to k[2] multiply the first three mask bytes and k[3] is added to the sum, giving the mask
  // value of a pixel.
  int32_t k[4];
  // dw is the blue destination weight. Together with opacity it picks the opaque case, which needs
  // 255 and 0.
  int32_t opacity, dw;
};

// Draws into dst and, in the byte-3 case, also changes src and srcBits the way the kernel is
// expected to change the real surface. Pass copies of all three, or the kernel would start from an
// altered state.
void RefMaskBlend(const Case& c, Surf& dst, Surf& src, const Surf& mask, uint32_t& srcBits, const BltRequest& r,
                  const Weights& wt) {
  const bool opaque = c.opacity == 255 && c.dw == 0;
  // When only the first mask byte counts in an opaque 32-bpp draw, the mask is kept in byte 3 of
  // the source, and pixels are then drawn from there instead of from the mask surface.
  const bool byte3 = c.bpp == 4 && opaque && c.k[1] == 0 && c.k[2] == 0;
  const Frame f = ClippedFrame(r, src, dst);
  // This test comes before the mask is taken, so an empty frame leaves the source and its mode bit
  // alone. A frame reaching past the mask draws nothing at all rather than being cut to it.
  if (f.r <= f.l || f.b <= f.t || f.r > mask.w || f.b > mask.h) return;
  if (byte3 && !(srcBits & 1)) {
    // The copy below covers the whole source and not just the frame, so the mask must be at least
    // as large. If it is not, nothing is drawn and the bit stays clear.
    if (mask.w < src.w || mask.h < src.h) return;
    for (int y = 0; y < src.h; ++y)
      for (int x = 0; x < src.w; ++x) src.At(x, y)[3] = mask.At(x, y)[0];
    srcBits |= 1;
  }
  // Finds the smallest power of two not below k[0], so the byte-3 case scales by shifting: 3 is
  // treated as 4 (shift 2), 300 as 512 (shift 9), and 0x7FFFFFFF stops at 31. Zero and 1 both give
  // shift 0.
  int shift = 0;
  while ((int64_t{1} << shift) < c.k[0] && shift < 31) ++shift;
  for (int64_t y = f.t; y < f.b; ++y)
    for (int64_t x = f.l; x < f.r; ++x) {
      const uint8_t* s = src.At(x, y);
      const uint8_t* m = mask.At(x, y);
      uint8_t* d = dst.At(x + f.ox, y + f.oy);
      int64_t a;
      if (byte3) {
        // A shift of 16 or more empties a 16-bit lane, so only k[3] is left. The plain path below
        // works in 32 bits instead and wraps: a byte of 1 shifted by 31 turns negative and hides
        // the pixel.
        if (c.mmx) a = std::clamp<int32_t>(Sat16((shift < 16 ? Lo16(s[3] << shift) : 0) + Lo16(c.k[3])), 0, 255);
        else a = static_cast<int32_t>((uint32_t{s[3]} << shift) + static_cast<uint32_t>(c.k[3]));
      } else if (c.mmx) {
        // Each product wraps but each sum saturates, from left to right, so regrouping the terms
        // would change the result. An offset of 70000 enters as 4464.
        a = Sat16(Sat16(Sat16(Lo16(m[0] * Lo16(c.k[0])) + Lo16(m[1] * Lo16(c.k[1]))) + Lo16(m[2] * Lo16(c.k[2]))) +
                  Lo16(c.k[3]));
      } else {
        // The plain path forms the sum exactly in 64 bits and then keeps the low 32, read as
        // signed.
        a = static_cast<int32_t>(static_cast<uint32_t>(m[0] * int64_t{c.k[0]} + m[1] * int64_t{c.k[1]} +
                                                       m[2] * int64_t{c.k[2]} + c.k[3]));
      }
      if (opaque) {
        if (a <= 0) continue;
        if (a >= 255) {
          // The copy takes the pixel whole, byte 3 included, and skips the weights and colour
          // offsets, unlike a blend at nearly full strength.
          std::memcpy(d, s, c.bpp);
          continue;
        }
        // Rounds half of the mask value up, and the pair adds up to 128: 254 gives 127 and 1,
        // while 1 gives 1 and 127.
        const int32_t ws = static_cast<int32_t>((a + 1) >> 1);
        BlendPair(c.mmx, c.bpp, d, s, ws, 128 - ws, wt);
      } else {
        a = std::clamp<int64_t>(a, 0, 255);
        // Here no mask value is skipped or copied. At a = 0 the weights are 0 and 128, yet the
        // offsets are still added. At a = 255 with opacity 128 and dw 127, both weights come to
        // 64.
        const int32_t ws = static_cast<int32_t>((a * c.opacity / 255 + 1) >> 1);
        const int32_t wd = static_cast<int32_t>((256 - a * (255 - c.dw) / 255) >> 1);
        BlendPair(c.mmx, c.bpp, d, s, ws, wd, wt);
      }
    }
}

class MaskBlend : public test::EffectTest {};

// The reference runs on snapshots taken before the kernel call, and then the destination, source,
// mask and mode bits are compared.
TEST_F(MaskBlend, EveryArrayMatchesTheReferenceOnRandomRequests) {
  for (const test::ArrayCase& arr : test::kArrays) {
    e().display.ScreenBits = arr.bits;
    Make(1, 37, 21);
    Make(2, 23, 17);
    sprite::Obj* o = sprite::ObjAlloc(e(), 7);
    for (int round = 0; round < 500; ++round) {
      SCOPED_TRACE(testing::Message() << "array " << arr.array << " round " << round);
      // The mask is remade each round because its size changes.
      display::DXGLreleaseSurf(e(), 3);
      Make(3, In(0, 4) ? 23 : In(10, 30), In(0, 4) ? 17 : In(10, 20));  // sometimes too small a mask
      Fill(1, 0);
      Fill(2, 0);
      Fill(3, 0);
      display::SurfRec* srcRec = display::SurfGet(e(), 2);
      // Clearing the bits only in some rounds lets a set bit last into later ones, so draws that
      // reuse byte 3 of the source are covered as well as draws that take the mask.
      if (In(0, 1)) srcRec->ModeBits = 0;
      BltRequest r{};
      r.DstSurf = 1, r.SrcSurf = 2, r.ExtValue0 = 3;
      r.SrcRect = RandomRect(23, 17);
      r.DstRect = RandomRect(37, 21);
      Rect dclip = RandomRect(37, 21), sclip = RandomRect(23, 17);
      r.DstClip = In(0, 2) ? &dclip : nullptr;
      r.SrcClip = In(0, 2) ? &sclip : nullptr;
      Weights wt = RandomWeights();
      Case c{arr.mmx, arr.bits / 8, {}, 0, 0};
      // The choices aim at small multipliers on three channels, the byte-3 case, products and
      // offsets beyond 16 bits (200 x 255 is 51000), and very large shifts.
      switch (In(0, 3)) {
        case 0: c.k[0] = In(-3, 3), c.k[1] = In(-3, 3), c.k[2] = In(-3, 3), c.k[3] = In(-400, 400); break;
        case 1: c.k[0] = In(0, 300), c.k[1] = 0, c.k[2] = 0, c.k[3] = In(-300, 100); break;
        case 2: c.k[0] = In(-200, 200), c.k[1] = In(-200, 200), c.k[2] = In(-200, 200), c.k[3] = In(-70000, 70000); break;
        default: c.k[0] = In(0, 1) ? 0x7FFFFFFF : In(1, 70000), c.k[1] = 0, c.k[2] = 0, c.k[3] = In(-300, 300); break;
      }
      // The opacity from the object drawn, or from the weights.
      if (In(0, 1)) {
        o->Tone = In(0, 2) ? 255 : In(0, 255);
        o->AlphaMode = In(0, 3);
        o->Alpha = In(0, 255);
        drawn = o;
        // Mode 3 gives a negative factor, so a tone of 255 ends as opacity -255. With mode 1, tone
        // 100 and alpha 128 the opacity is 50.
        const int64_t m = o->AlphaMode == 0 ? 255 : o->AlphaMode == 3 ? -255 : o->Alpha;
        c.opacity = static_cast<int32_t>(o->Tone * m / 255);
        if (In(0, 1)) wt.wd.Blue = 0;
      } else {
        drawn = nullptr;
        if (In(0, 1)) wt.ws.Blue = 255, wt.wd.Blue = 0;
        else if (In(0, 1)) wt.wd.Blue = 255;
        // With no object drawn, a destination weight of 0 gives opacity 255 and thus the opaque
        // case, and one of 100 gives 155. Only at 255 does the source weight decide.
        c.opacity = wt.wd.Blue == 255 ? wt.ws.Blue : 255 - wt.wd.Blue;
      }
      // Read after the branches above, which may still change the blue weight.
      c.dw = wt.wd.Blue;
      r.SrcWeights = &wt.ws, r.DstWeights = &wt.wd, r.AddOffsets = &wt.add;
      r.Params = c.k;

      Surf dst = Snap(1), src = Snap(2);
      const Surf mask = Snap(3);
      uint32_t bits = srcRec->ModeBits;
      RefMaskBlend(c, dst, src, mask, bits, r, wt);
      // The call returns 1 even for rounds where the frame is empty or the mask is too small.
      EXPECT_EQ(Blt(arr.array, 34, r), 1u);
      drawn = nullptr;
      Unlock({1, 2, 3});
      ASSERT_TRUE(Snap(1).mem == dst.mem);
      // The source is compared with the reference's copy, not with its earlier state, because
      // taking the mask rewrites its byte 3.
      ASSERT_TRUE(Snap(2).mem == src.mem);
      ASSERT_TRUE(Snap(3).mem == mask.mem);
      ASSERT_EQ(srcRec->ModeBits, bits);
    }
    sprite::ObjFree(e(), 7);
  }
}

TEST_F(MaskBlend, AGreyMaskHidesShowsAndHalfBlends) {
  e().display.ScreenBits = 24;
  Make(1, 3, 1), Make(2, 3, 1), Make(3, 3, 1);
  const uint8_t grey[3] = {0, 255, 128};
  uint8_t* m = display::DXGLlock(e(), 3, 1);
  uint8_t* s = display::DXGLlock(e(), 2, 1);
  uint8_t* d = display::DXGLlock(e(), 1, 1);
  for (int x = 0; x < 3; ++x) {
    std::memset(m + 3 * x, grey[x], 3);
    std::memset(s + 3 * x, 200, 3);
    std::memset(d + 3 * x, 100, 3);
  }
  Unlock({1, 2, 3});
  // Only the first mask byte counts, at factor 1, so the grey level is itself the mask value.
  const int32_t k[4] = {1, 0, 0, 0};
  const Weights wt;
  BltRequest r{};
  r.DstSurf = 1, r.SrcSurf = 2, r.ExtValue0 = 3, r.SrcRect = Rect{0, 0, 3, 1}, r.Params = k;
  r.SrcWeights = &wt.ws, r.DstWeights = &wt.wd, r.AddOffsets = &wt.add;
  for (int array : {display::BltArr24, display::BltArrM24}) {
    Put(1, Snap(1));
    d = display::DXGLlock(e(), 1, 1);
    // The first array's draw changed the row, so it is reset before the second one.
    for (int x = 0; x < 9; ++x) d[x] = 100;
    Blt(array, 34, r);
    d = display::DXGLlock(e(), 1, 1);
    EXPECT_EQ(d[0], 100);  // black: left alone
    EXPECT_EQ(d[3], 200);  // white: the source
    // Both products, 6400 and 12800, divide evenly by 128, so one expected value serves both ways
    // of rounding.
    EXPECT_EQ(d[6], 150);  // mid-grey: (100 x 64 + 200 x 64) >> 7
  }
}

// Mask values at the edges of the opaque case, in a row long enough for the
// blocks of the MMX kernels: 0 and below leave, 255 and above copy.
TEST_F(MaskBlend, TheOpaqueCaseLeavesAtZeroAndCopiesFrom255) {
  e().display.ScreenBits = 24;
  const uint8_t grey[8] = {0, 254, 1, 255, 127, 128, 200, 3};  // the first four in one block
  Make(1, 8, 1), Make(2, 8, 1), Make(3, 8, 1);
  uint8_t* m = display::DXGLlock(e(), 3, 1);
  uint8_t* s = display::DXGLlock(e(), 2, 1);
  for (int x = 0; x < 8; ++x) std::memset(m + 3 * x, grey[x], 3), std::memset(s + 3 * x, 250, 3);
  Unlock({2, 3});
  const int32_t k[4] = {1, 0, 0, 0};
  const Weights wt;
  BltRequest r{};
  r.DstSurf = 1, r.SrcSurf = 2, r.ExtValue0 = 3, r.SrcRect = Rect{0, 0, 8, 1}, r.Params = k;
  r.SrcWeights = &wt.ws, r.DstWeights = &wt.wd, r.AddOffsets = &wt.add;
  for (int array : {display::BltArr24, display::BltArrM24}) {
    uint8_t* d = display::DXGLlock(e(), 1, 1);
    std::memset(d, 10, 24);
    Blt(array, 34, r);
    d = display::DXGLlock(e(), 1, 1);
    for (int x = 0; x < 8; ++x) {
      const int a = grey[x], ws = (a + 1) >> 1, wd = 128 - ws;
      // The two kernels round differently. For grey 1 the weights are 1 and 127: the plain sum
      // gives 1520 >> 7 = 11, the MMX one 9 + 1 = 10.
      const int blend = array == display::BltArr24 ? (10 * wd + 250 * ws) >> 7 : ((10 * wd) >> 7) + ((250 * ws) >> 7);
      EXPECT_EQ(d[3 * x], a == 0 ? 10 : a == 255 ? 250 : blend) << array << " grey " << a;
    }
  }
}

TEST_F(MaskBlend, AnOpaqueDrawKeepsTheFirstMaskUntilTheModeBitIsCleared) {
  for (int array : {display::BltArr32, display::BltArrM32}) {
    e().display.ScreenBits = 32;
    Make(1, 2, 1), Make(2, 2, 1), Make(3, 2, 1);
    uint32_t* m = reinterpret_cast<uint32_t*>(display::DXGLlock(e(), 3, 1));
    m[0] = 0xFF, m[1] = 0x00;  // first mask: show pixel 0, hide pixel 1
    uint32_t* s = reinterpret_cast<uint32_t*>(display::DXGLlock(e(), 2, 1));
    s[0] = s[1] = 0x00ABCDEF;
    Unlock({2, 3});
    const int32_t k[4] = {1, 0, 0, 0};
    const Weights wt;
    BltRequest r{};
    r.DstSurf = 1, r.SrcSurf = 2, r.ExtValue0 = 3, r.SrcRect = Rect{0, 0, 2, 1}, r.Params = k;
    r.SrcWeights = &wt.ws, r.DstWeights = &wt.wd, r.AddOffsets = &wt.add;
    // Resets the destination before drawing, so the returned pair shows this draw alone and a left
    // pixel reads 0x11.
    auto draw = [&] {
      uint32_t* d = reinterpret_cast<uint32_t*>(display::DXGLlock(e(), 1, 1));
      d[0] = d[1] = 0x11;
      Blt(array, 34, r);
      Unlock({1, 2, 3});
      d = reinterpret_cast<uint32_t*>(display::DXGLlock(e(), 1, 1));
      return std::pair<uint32_t, uint32_t>(d[0], d[1]);
    };
    EXPECT_EQ(draw(), std::make_pair(0xFFABCDEFu, 0x11u));  // the copy keeps byte 3: the mask
    m = reinterpret_cast<uint32_t*>(display::DXGLlock(e(), 3, 1));
    m[0] = 0x00, m[1] = 0xFF;  // a new mask is not read ...
    EXPECT_EQ(draw(), std::make_pair(0xFFABCDEFu, 0x11u));
    display::SurfGet(e(), 2)->ModeBits &= ~1u;  // ... until the bit is cleared
    EXPECT_EQ(draw(), std::make_pair(0x11u, 0xFFABCDEFu));
    // The next array needs a new source whose mode bit is clear, or its first draw would not read
    // the mask.
    for (int id : {1, 2, 3}) display::DXGLreleaseSurf(e(), id);
  }
}

// Taking the mask on a draw that shows nothing would fix its content too early: a mask changed
// before the picture comes into view would then be ignored.
TEST_F(MaskBlend, AnOpaqueDrawWhollyOutsideTheClipTakesNoMask) {
  for (int array : {display::BltArr32, display::BltArrM32}) {
    e().display.ScreenBits = 32;
    Make(1, 4, 4), Make(2, 2, 1), Make(3, 2, 1);
    uint32_t* m = reinterpret_cast<uint32_t*>(display::DXGLlock(e(), 3, 1));
    m[0] = m[1] = 0xFF;
    uint32_t* s = reinterpret_cast<uint32_t*>(display::DXGLlock(e(), 2, 1));
    s[0] = s[1] = 0x00ABCDEF;
    Unlock({2, 3});
    const int32_t k[4] = {1, 0, 0, 0};
    const Weights wt;
    const Rect clip{0, 0, 4, 4};
    BltRequest r{};
    r.DstSurf = 1, r.SrcSurf = 2, r.ExtValue0 = 3, r.SrcRect = Rect{0, 0, 2, 1}, r.Params = k;
    // The offset is 10, so the clip's right edge falls at source column -6 and the frame is empty.
    r.DstRect = Rect{10, 0, 12, 1}, r.DstClip = &clip;  // not yet scrolled into view
    r.SrcWeights = &wt.ws, r.DstWeights = &wt.wd, r.AddOffsets = &wt.add;
    Blt(array, 34, r);
    Unlock({1, 2, 3});
    EXPECT_EQ(display::SurfGet(e(), 2)->ModeBits & 1u, 0u) << array;
    s = reinterpret_cast<uint32_t*>(display::DXGLlock(e(), 2, 1));
    EXPECT_EQ(s[0], 0x00ABCDEFu) << array;
    for (int id : {1, 2, 3}) display::DXGLreleaseSurf(e(), id);
  }
}

TEST_F(MaskBlend, MaskRangeDrawsThePixelsWhoseMaskGreenIsInTheWindow) {
  e().display.ScreenBits = 32;
  Make(1, 37, 21);
  Make(2, 23, 17);
  Make(3, 23, 17);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    Fill(1, 0), Fill(2, 0), Fill(3, 0);
    BltRequest r{};
    r.DstSurf = 1, r.SrcSurf = 2, r.ExtValue0 = 3;
    r.SrcRect = RandomRect(23, 17), r.DstRect = RandomRect(37, 21);
    Rect dclip = RandomRect(37, 21);
    r.DstClip = In(0, 1) ? &dclip : nullptr;
    const Weights wt = RandomWeights();
    r.SrcWeights = &wt.ws, r.DstWeights = &wt.wd, r.AddOffsets = &wt.add;
    const int32_t k[3] = {In(-10, 200), In(0, 256), In(0, 256)};
    r.Params = k;
    Surf dst = Snap(1), src = Snap(2), mask = Snap(3);
    const Frame f = ClippedFrame(r, src, dst);
    for (int64_t y = f.t; y < f.b; ++y)
      for (int64_t x = f.l; x < f.r; ++x) {
        const int g = mask.At(x, y)[1];
        // With k = {50, 100, 200}, greens 50 to 99 and 200 to 255 are drawn and 100 to 199 are
        // not. If k[1] is at or above k[2], everything from k[0] up is drawn.
        if (g >= k[0] && (g < k[1] || g >= k[2])) test::RefBlend(true, 4, true, wt, dst.At(x + f.ox, y + f.oy), src.At(x, y));
      }
    EXPECT_EQ(Blt(display::BltArrM32, 66, r), 1u);
    Unlock({1, 2, 3});
    ASSERT_TRUE(Snap(1).mem == dst.mem);
  }
}


// Compares no pixel inside the clip; it checks only that the calls return 1 and leave the rest of
// the destination as it was.
TEST_F(MaskBlend, ExtremeParametersAndWeightsStayInsideTheClip) {
  constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
  const int32_t sets[][4] = {{kMin, kMax, kMin, kMax}, {kMax, 0, 0, kMin}, {kMax, 0, 0, kMax}, {1, 0, 0, kMin}};
  for (const test::ArrayCase& a : test::kArrays) {
    e().display.ScreenBits = a.bits;
    Make(1, 30, 20), Make(2, 30, 20), Make(3, 30, 20);
    Fill(1, 0), Fill(2, 0), Fill(3, 0);
    sprite::Obj* o = sprite::ObjAlloc(e(), 5);
    for (const auto& k : sets) {
      for (int tone : {kMin, 255, kMax}) {
        for (int slot : {34, 66}) {
          if (slot == 66 && a.array != display::BltArrM32) continue;
          o->Tone = tone, o->Alpha = kMax, o->AlphaMode = 1;
          const Surf before = Snap(1);
          const Rect clip{2, 2, 25, 18};
          Weights wt;
          // A tone of 255 is paired with a blue destination weight of 0, and the other tones with
          // the largest weight.
          wt.ws = {kMin, kMax, -256, kMax}, wt.wd = {tone == 255 ? 0 : kMax, kMin, 256, kMin}, wt.add = {kMin, kMax, 0, kMin};
          BltRequest r{};
          r.DstSurf = 1, r.SrcSurf = 2, r.ExtValue0 = 3, r.Params = k, r.DstClip = &clip;
          // The source rectangle overhangs its surface on all four sides, yet after clipping
          // columns 1 to 23 and rows 0 to 12 remain, so the kernels do have pixels to work on.
          r.DstRect = Rect{-3, 1, 0, 0}, r.SrcRect = Rect{-4, -4, 40, 40};
          r.SrcWeights = &wt.ws, r.DstWeights = &wt.wd, r.AddOffsets = &wt.add;
          // The last tone draws without an object, so that opacity also comes from the extreme
          // weights.
          drawn = tone == kMax ? nullptr : o;
          EXPECT_EQ(Blt(a.array, slot, r), 1u);
          drawn = nullptr;
          Unlock({1, 2, 3});
          const Surf out = Snap(1);
          for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
              if (x < 2 || x >= 25 || y < 2 || y >= 18) { ASSERT_EQ(out.Value(x, y), before.Value(x, y)); }
        }
      }
    }
    sprite::ObjFree(e(), 5);
    for (int id : {1, 2, 3}) display::DXGLreleaseSurf(e(), id);
  }
}

}  // namespace
}  // namespace tavo::kernels
