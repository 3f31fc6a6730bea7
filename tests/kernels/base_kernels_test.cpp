// The base kernels through the dispatch arrays, against a naive reference
// that draws pixel by pixel from the rules (the clipped frame as a translated
// intersection, the stretch walk in its closed form) with the scalar
// arithmetic of kernels/pixel.h.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "display/blit.h"
#include "display/surface.h"
#include "kernels/base_kernels.h"
#include "kernels/dispatch.h"
#include "kernels/pixel.h"
#include "support/engine_fixture.h"

namespace tavo::kernels {
namespace {

using display::BltRequest;
using display::Rect;
using display::Weight4;

enum class RefOp { kCopy, kTone, kBlend };
// kColour ignores the pixel's byte 3, kWord compares all 32 bits. With key 0x00123456 the pixel
// 0x01123456 is skipped under kColour and drawn under kWord.
enum class RefKey { kNone, kColour, kWord };

// What a slot does, as the member tables state it.
struct Member {
  RefOp op;
  RefKey key;
  bool zoom;
  bool mmx;
  bool srcByte3Zero;
};

// Reads the slot number as bits: 1 is keyed, 8 is zoomed, and bits 2 and 4 choose the operation,
// where both 2 and 6 mean blend. Slot 13 = 8 + 4 + 1 is thus the zoomed keyed tone.
Member MemberOf(int array, int slot, bool primaryDiffers) {
  const bool mmx = array == display::BltArrM24 || array == display::BltArrM32;
  const bool is32 = array == display::BltArr32 || array == display::BltArrM32;
  const bool m32 = array == display::BltArrM32;
  const bool keyed = slot & 1;
  const bool zoom = slot & 8;
  const int op = slot & 6;
  Member m{};
  m.zoom = zoom;
  m.mmx = mmx;
  m.op = op == 0 ? RefOp::kCopy : op == 4 ? RefOp::kTone : RefOp::kBlend;
  m.key = keyed ? RefKey::kColour : RefKey::kNone;
  if (m.op == RefOp::kCopy) {
    m.mmx = false;
    // The keyed copies compare colours while the primary has the working
    // format, and use the member's own test otherwise.
    if (keyed && is32 && primaryDiffers) m.key = RefKey::kWord;
  } else if (keyed && m32 && !zoom) {
    m.key = RefKey::kWord;  // Blt32MToneKey, Blt32MAlphaKey
  }
  // This has an effect on tone and blend only, because RefPixel finishes a copy before it looks at
  // the flag.
  m.srcByte3Zero = m32 && zoom;
  return m;
}

struct Surf {
  std::vector<uint8_t> mem;  // the whole buffer, padding included
  int w, h, pitch, bpp;
  // Coordinates are not checked, so callers must clip them to w and h first.
  uint8_t* At(int64_t x, int64_t y) { return mem.data() + y * pitch + x * bpp; }
};

struct Weights {
  Weight4 ws, wd, add;
};

// The key is tested before anything is written, so a skipped pixel keeps all its destination
// bytes. Only the pixel is masked for kColour: a key with a nonzero byte 3 matches nothing there.
void RefPixel(const Member& m, const Weights& wt, uint32_t key, int bpp, uint8_t* d, const uint8_t* s) {
  uint8_t sv[4] = {}, dv[4] = {}, out[4] = {};
  std::memcpy(sv, s, bpp);
  std::memcpy(dv, d, bpp);
  uint32_t word = 0;
  std::memcpy(&word, sv, 4);
  if (m.key == RefKey::kColour && (word & 0xFFFFFFu) == key) return;
  if (m.key == RefKey::kWord && word == key) return;
  if (m.op == RefOp::kCopy) {
    std::memcpy(d, sv, bpp);
    return;
  }
  const int32_t ws[4] = {wt.ws.Blue, wt.ws.Green, wt.ws.Red, wt.ws.Alpha};
  const int32_t wd[4] = {wt.wd.Blue, wt.wd.Green, wt.wd.Red, wt.wd.Alpha};
  const int32_t ad[4] = {wt.add.Blue, wt.add.Green, wt.add.Red, wt.add.Alpha};
  // Cleared after the key test, which has to see the pixel's real byte 3.
  if (m.srcByte3Zero) sv[3] = 0;
  for (int c = 0; c < 4; ++c) {
    if (!m.mmx) {
      // The plain form writes 0 to byte 3, while the MMX form computes that lane like the others.
      // At 24 bpp the final copy of three bytes drops it in both.
      out[c] = c == 3 ? 0
               : m.op == RefOp::kTone
                   ? TonePlain(sv[c], HalveWeight(ws[c]), ad[c])
                   : BlendPlain(sv[c], dv[c], HalveWeight(ws[c]), HalveWeight(wd[c]), ad[c]);
    } else {
      out[c] = m.op == RefOp::kTone
                   ? ToneMmx(sv[c], HalveWeight16(ws[c]), Low16(ad[c]))
                   : BlendMmx(sv[c], dv[c], HalveWeight16(ws[c]), HalveWeight16(wd[c]), Low16(ad[c]));
    }
  }
  std::memcpy(d, out, bpp);
}

struct Box {
  int64_t l, t, r, b;
};
// Boxes exclude their right and bottom edges. Boxes that do not meet give r < l or b < t, for
// example 0..5 with 8..12 gives l = 8, r = 5, and loops over such a box run zero times.
Box Cut(Box a, Box b) { return {std::max(a.l, b.l), std::max(a.t, b.t), std::min(a.r, b.r), std::min(a.b, b.b)}; }
Box FromRect(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

// dst and src may be the same Surf. Later pixels then read what earlier ones wrote, so the loop
// order, rows downwards and columns to the right, is part of the expected result.
void RefDraw(const Member& m, Surf& dst, Surf& src, const BltRequest& r, const Weights& wt) {
  const Box dsurf{0, 0, dst.w, dst.h}, ssurf{0, 0, src.w, src.h};
  if (!m.zoom) {
    Box s = FromRect(r.SrcRect);
    if (r.SrcClip) s = Cut(s, FromRect(*r.SrcClip));
    s = Cut(s, ssurf);
    // Unzoomed, only the corner of DstRect counts and its size is ignored. With source left 5 and
    // destination left 2, ox is -3, so a clip that starts at column 4 begins with source column 7.
    const int64_t ox = int64_t{r.DstRect.left} - r.SrcRect.left, oy = int64_t{r.DstRect.top} - r.SrcRect.top;
    Box d{s.l + ox, s.t + oy, s.r + ox, s.b + oy};
    if (r.DstClip) d = Cut(d, FromRect(*r.DstClip));
    d = Cut(d, dsurf);
    for (int64_t y = d.t; y < d.b; ++y)
      for (int64_t x = d.l; x < d.r; ++x) RefPixel(m, wt, r.ColourKey, dst.bpp, dst.At(x, y), src.At(x - ox, y - oy));
    return;
  }
  const Box d = FromRect(r.DstRect);
  // An empty or reversed destination draws nothing, and leaving here also keeps the step divisions
  // below from dividing by zero.
  if (d.r <= d.l || d.b <= d.t) return;
  const Box c = r.DstClip ? Cut(FromRect(*r.DstClip), dsurf) : dsurf;
  // Steps are in 1/65536 of a source pixel. Ten source columns over twenty give 32768, so
  // destination column 3 reads source offset 98304 >> 16 = 1.
  const int64_t qx = (int64_t{r.SrcRect.right} - r.SrcRect.left) * 65536 / (d.r - d.l);
  const int64_t qy = (int64_t{r.SrcRect.bottom} - r.SrcRect.top) * 65536 / (d.b - d.t);
  for (int64_t y = std::max(d.t, c.t); y < std::min(d.b, c.b); ++y) {
    const int64_t row = r.SrcRect.top + (qy < 0 ? -1 : 1) * ((y - d.t) * std::abs(qy) >> 16);
    for (int64_t x = std::max(d.l, c.l); x < std::min(d.r, c.r); ++x) {
      // The sign is applied after the shift so that a mirrored walk rounds towards its start:
      // offset 3 at step -32768 gives -1, where shifting the negative product would give -2. The
      // distance counts from the unclipped d.l, so clipping removes pixels without moving the
      // rest.
      const int64_t col = r.SrcRect.left + (qx < 0 ? -1 : 1) * ((x - d.l) * std::abs(qx) >> 16);
      if (col < 0 || col >= src.w || row < 0 || row >= src.h) continue;
      RefPixel(m, wt, r.ColourKey, dst.bpp, dst.At(x, y), src.At(col, row));
    }
  }
}

class BaseKernels : public test::EngineTest {
 protected:
  // The seed is fixed, so a failing round repeats. An extra draw anywhere shifts the random values
  // of the cases after it.
  std::mt19937 rng{777};
  int32_t In(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); }

  display::SurfRec* Make(int id, int w, int h) {
    EXPECT_EQ(display::DXGLcreateSurf(e(), id, w, h, 0), 1);
    return display::SurfGet(e(), id);
  }
  // A snapshot of a surface's whole buffer (padding included).
  Surf Snap(int id) {
    display::SurfRec* s = display::SurfGet(e(), id);
    uint8_t* p = display::DXGLlock(e(), id, 1);
    Surf out{std::vector<uint8_t>(p, p + size_t(s->Pitch) * s->Height), s->Width, s->Height, s->Pitch,
             s->BytesPerPixel};
    display::DXGLlock(e(), id, 0);
    return out;
  }
  void Fill(int id, uint32_t key) {
    display::SurfRec* s = display::SurfGet(e(), id);
    uint8_t* p = display::DXGLlock(e(), id, 1);
    for (int y = 0; y < s->Height; ++y)
      for (int x = 0; x < s->Width; ++x) {
        uint8_t* q = p + y * s->Pitch + x * s->BytesPerPixel;
        // About four pixels in ten get the key's colour, roughly half of them with a random byte
        // 3, so both key tests meet matches and near misses.
        uint32_t v = In(0, 9) < 4 ? (key & 0xFFFFFFu) | (In(0, 1) ? uint32_t(In(0, 255)) << 24 : 0u) : uint32_t(rng());
        std::memcpy(q, &v, s->BytesPerPixel);
      }
    display::DXGLlock(e(), id, 0);
  }
  // Mostly non-empty rectangles around a surface of w x h pixels,
  // reaching past its edges now and then; one in ten is empty or reversed.
  Rect RandomRect(int w, int h) {
    const int l = In(-w / 3, w - 2), t = In(-h / 3, h - 2);
    const bool odd = In(0, 9) == 0;
    return Rect{l, t, l + (odd ? In(-3, 0) : In(1, w)), t + (odd ? In(-3, 0) : In(1, h))};
  }
};

TEST_F(BaseKernels, EverySlotMatchesTheReferenceOnRandomRequests) {
  const int arrays[] = {display::BltArr24, display::BltArr32, display::BltArrM24, display::BltArrM32};
  for (int array : arrays) {
    const int bits = array == display::BltArr24 || array == display::BltArrM24 ? 24 : 32;
    e().display.ScreenBits = bits;
    Make(1, 29, 13);
    Make(2, 23, 17);
    const display::BltFunc* table = kernels::BltArrayTable(array);
    for (int slot = 1; slot <= 15; ++slot) {
      const Member m = MemberOf(array, slot, false);
      for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(testing::Message() << "array " << array << " slot " << slot << " round " << round);
        const uint32_t key = uint32_t(In(0, 0xFFFFFF)) | (In(0, 7) == 0 ? 0xFF000000u : 0u);
        Fill(1, key);
        Fill(2, key);
        // A third of the requests draw a surface onto itself.
        const int srcId = In(0, 2) == 0 ? 1 : 2;
        BltRequest r{};
        r.DstSurf = 1;
        r.SrcSurf = srcId;
        r.DstRect = RandomRect(29, 13);
        r.SrcRect = RandomRect(23, 17);
        // Without zoom a reversed source is empty and the reference draws nothing.
        if (In(0, 4) == 0) std::swap(r.SrcRect.left, r.SrcRect.right);  // reversed: mirrored when zoomed
        Rect dclip = RandomRect(29, 13), sclip = RandomRect(23, 17);
        if (In(0, 1)) dclip = Rect{0, 0, 29, 13};
        if (In(0, 1)) sclip = Rect{0, 0, 23, 17};
        r.DstClip = In(0, 5) ? &dclip : nullptr;
        r.SrcClip = In(0, 5) ? &sclip : nullptr;
        Weights wt;
        auto w4 = [&](int lo, int hi) { return Weight4{In(lo, hi), In(lo, hi), In(lo, hi), In(lo, hi)}; };
        wt.ws = w4(-257, 256);
        wt.wd = w4(-257, 256);
        wt.add = In(0, 3) ? w4(-32768, 32767) : Weight4{0, 0, 0, 0};
        r.SrcWeights = &wt.ws;
        r.DstWeights = &wt.wd;
        r.AddOffsets = &wt.add;
        r.ColourKey = key;

        // Both snapshots are taken before the kernel runs. For a surface drawn onto itself the
        // reference gets dst twice, so it reads its own writes as the kernel does.
        Surf dst = Snap(1), src = Snap(2);
        RefDraw(m, dst, srcId == 1 ? dst : src, r, wt);
        // The answer is 1 even when clipping leaves nothing to draw.
        EXPECT_EQ(table[slot](e(), r), 1u);
        display::DXGLlock(e(), 1, 0);
        display::DXGLlock(e(), 2, 0);
        ASSERT_TRUE(Snap(1).mem == dst.mem);
        ASSERT_TRUE(Snap(2).mem == src.mem);
      }
    }
  }
}

TEST_F(BaseKernels, KeyedCopiesUseTheirOwnTestWhenThePrimaryFormatDiffers) {
  e().display.PrimaryFormatDiffers = 1;
  e().display.ScreenBits = 32;
  Make(1, 8, 1);
  Make(2, 8, 1);
  const uint32_t key = 0x00123456u;
  uint32_t* s = reinterpret_cast<uint32_t*>(display::DXGLlock(e(), 2, 1));
  // One pixel equal to the key, one that differs from it in byte 3 alone, and one of another
  // colour.
  s[0] = key, s[1] = key | 0x01000000u, s[2] = 0x00ABCDEFu;
  uint32_t* d = reinterpret_cast<uint32_t*>(display::DXGLlock(e(), 1, 1));
  const Rect clip{0, 0, 8, 1};
  // Slot 1 is the unzoomed keyed copy and slot 9 the zoomed one; three columns onto three give a
  // step of 65536, so both should draw the same pixels.
  for (int slot : {1, 9}) {
    d[0] = d[1] = d[2] = 7;
    BltRequest r{};
    r.DstSurf = 1, r.SrcSurf = 2, r.DstRect = Rect{0, 0, 3, 1}, r.SrcRect = Rect{0, 0, 3, 1};
    r.DstClip = &clip, r.ColourKey = key;
    kernels::BltArrayTable(display::BltArrM32)[slot](e(), r);
    d = reinterpret_cast<uint32_t*>(display::DXGLlock(e(), 1, 1));
    EXPECT_EQ(d[0], 7u) << slot;                  // the word matches: skipped
    EXPECT_EQ(d[1], key | 0x01000000u) << slot;  // byte 3 differs: copied
    EXPECT_EQ(d[2], 0x00ABCDEFu) << slot;
  }
  // In the working format the same copies compare colours only.
  e().display.PrimaryFormatDiffers = 0;
  // Reset to 7 because the draws above copied this pixel. Now only 0x123456 is compared, it equals
  // the key, and the 7 must survive.
  d[1] = 7;
  BltRequest r{};
  r.DstSurf = 1, r.SrcSurf = 2, r.DstRect = Rect{0, 0, 3, 1}, r.SrcRect = Rect{0, 0, 3, 1};
  r.DstClip = &clip, r.ColourKey = key;
  kernels::Blt32Key(e(), r);
  d = reinterpret_cast<uint32_t*>(display::DXGLlock(e(), 1, 1));
  EXPECT_EQ(d[1], 7u);
}

}  // namespace
}  // namespace tavo::kernels
