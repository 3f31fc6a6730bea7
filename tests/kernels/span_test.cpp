// The SSE2 row loops against the scalar model of the MMX lane arithmetic.
#include "kernels/span.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tavo::kernels {
namespace {

struct Rng {
  std::mt19937 g{12345};
  int32_t In(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(g); }
};

// Random weights in -257..256, offsets over the whole int16 range (now and
// then beyond it, or all 0), a key that is one of the source's pixels.
PixelParams RandomParams(Rng& r, uint32_t key, bool srcByte3Zero) {
  int32_t ws[4], wd[4], add[4];
  for (int c = 0; c < 4; ++c) {
    ws[c] = r.In(-257, 256);
    wd[c] = r.In(-257, 256);
    add[c] = r.In(0, 7) == 0 ? r.In(INT32_MIN, INT32_MAX) : r.In(-32768, 32767);
    if (r.In(0, 3) == 0) add[c] = r.In(-300, 300);
  }
  if (r.In(0, 3) == 0) add[0] = add[1] = add[2] = add[3] = 0;  // the engine's usual blend
  return MakePixelParams(ws, wd, add, key, srcByte3Zero);
}

// Fills a buffer with pixels, about 40% of them in runs of the key colour
// (half of those with a byte 3 other than 0).
void FillPixels(Rng& r, std::vector<uint8_t>& buf, int bpp, uint32_t key) {
  for (size_t i = 0; i + bpp <= buf.size(); i += bpp) {
    if (r.In(0, 9) < 4) {
      uint32_t w = key & 0x00FFFFFFu;
      if (bpp == 4 && r.In(0, 1)) w |= uint32_t(r.In(0, 255)) << 24;
      std::memcpy(&buf[i], &w, bpp);
    } else {
      for (int b = 0; b < bpp; ++b) buf[i + b] = uint8_t(r.In(0, 255));
    }
  }
}

template <Px P, Op O, Form Fast, Key K>
void CheckDrawRows(Rng& r, int rounds) {
  constexpr int bpp = int(P);
  for (int round = 0; round < rounds; ++round) {
    const int w = r.In(0, 37), h = r.In(1, 5);
    const ptrdiff_t pitch = w * bpp + r.In(0, 9);
    const uint32_t key = uint32_t(r.In(0, 0xFFFFFF)) | (r.In(0, 5) == 0 ? uint32_t(r.In(1, 255)) << 24 : 0u);
    std::vector<uint8_t> buf(size_t(pitch) * (2 * h + 2) + 64);
    FillPixels(r, buf, bpp, key);
    const bool overlap = r.In(0, 2) == 0;
    const ptrdiff_t srcOff = r.In(0, 31);
    // Overlapping spans: the destination lies a few bytes before or after the
    // source in the same buffer; otherwise in the second half of it.
    const ptrdiff_t dstOff = overlap ? srcOff + r.In(-16, 24) + 16 : srcOff + pitch * (h + 1);
    const PixelParams k = RandomParams(r, key, r.In(0, 1));
    std::vector<uint8_t> want = buf, got = buf;
    DrawRows<P, O, Form::kMmxModel, K>(want.data() + dstOff + 16 * !overlap, pitch, want.data() + srcOff + 16, pitch, w, h, k);
    DrawRows<P, O, Fast, K>(got.data() + dstOff + 16 * !overlap, pitch, got.data() + srcOff + 16, pitch, w, h, k);
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i], want[i]) << "byte " << i << " round " << round << " w " << w << " h " << h
                                 << " overlap " << overlap << " bpp " << bpp << " op " << int(O) << " key " << int(K);
    }
  }
}

TEST(DrawRows, Sse2MatchesTheMmxModelOnRandomSpans) {
  Rng r;
  constexpr int n = 400;
  CheckDrawRows<Px::k24, Op::kTone, Form::kMmx, Key::kNone>(r, n);
  CheckDrawRows<Px::k24, Op::kTone, Form::kMmx, Key::kColour>(r, n);
  CheckDrawRows<Px::k24, Op::kBlend, Form::kMmx, Key::kNone>(r, n);
  CheckDrawRows<Px::k24, Op::kBlend, Form::kMmx, Key::kColour>(r, n);
  CheckDrawRows<Px::k24, Op::kCopy, Form::kMmx, Key::kColour>(r, n);
  CheckDrawRows<Px::k24, Op::kCopy, Form::kPlain, Key::kColour>(r, n);
  CheckDrawRows<Px::k32, Op::kTone, Form::kMmx, Key::kNone>(r, n);
  CheckDrawRows<Px::k32, Op::kTone, Form::kMmx, Key::kWord>(r, n);
  CheckDrawRows<Px::k32, Op::kTone, Form::kMmx, Key::kColour>(r, n);
  CheckDrawRows<Px::k32, Op::kBlend, Form::kMmx, Key::kNone>(r, n);
  CheckDrawRows<Px::k32, Op::kBlend, Form::kMmx, Key::kWord>(r, n);
  CheckDrawRows<Px::k32, Op::kBlend, Form::kMmx, Key::kColour>(r, n);
  CheckDrawRows<Px::k32, Op::kCopy, Form::kMmx, Key::kWord>(r, n);
  CheckDrawRows<Px::k32, Op::kCopy, Form::kMmx, Key::kColour>(r, n);
  CheckDrawRows<Px::k32, Op::kCopy, Form::kPlain, Key::kWord>(r, n);
}

TEST(DrawRows, FormsWriteByte3AsDocumented) {
  // 32 bpp: plain form writes 0; MMX form computes the lane from the alpha
  // weights and offset; 24 bpp never touches the byte after the pixel.
  const int32_t ws[4] = {255, 255, 255, 200}, wd[4] = {0, 0, 0, 100}, add[4] = {0, 0, 0, 3};
  const PixelParams k = MakePixelParams(ws, wd, add, 0xFFFFFFFFu, false);
  uint32_t s = 0x80102030u, d = 0x40000000u;
  uint32_t plain = d, mmx = d;
  DrawRows<Px::k32, Op::kBlend, Form::kPlain, Key::kNone>(reinterpret_cast<uint8_t*>(&plain), 4,
                                                           reinterpret_cast<const uint8_t*>(&s), 4, 1, 1, k);
  DrawRows<Px::k32, Op::kBlend, Form::kMmx, Key::kNone>(reinterpret_cast<uint8_t*>(&mmx), 4,
                                                         reinterpret_cast<const uint8_t*>(&s), 4, 1, 1, k);
  EXPECT_EQ(plain, 0x00102030u);
  // byte 3: (128 x 100 >> 7) + (64 x 50 >> 7) + 3 = 100 + 25 + 3
  EXPECT_EQ(mmx, (0x80102030u & 0x00FFFFFFu) | (128u << 24));

  const PixelParams zoomTone = MakePixelParams(ws, wd, add, 0xFFFFFFFFu, true);
  uint32_t t = d;
  DrawRows<Px::k32, Op::kTone, Form::kMmx, Key::kNone>(reinterpret_cast<uint8_t*>(&t), 4,
                                                        reinterpret_cast<const uint8_t*>(&s), 4, 1, 1, zoomTone);
  EXPECT_EQ(t >> 24, 3u);  // the source's byte 3 enters as 0: only the offset
}

TEST(DrawRows, TwentyFourBitWritesStopAtTheSpan) {
  Rng r;
  for (int w = 1; w <= 40; ++w) {
    std::vector<uint8_t> src(size_t(w) * 3 + 16), dst(size_t(w) * 3 + 1, 0xAB);
    for (auto& b : src) b = uint8_t(r.In(0, 255));
    const int32_t ws[4] = {100, 200, 50, 0}, wd[4] = {155, 55, 205, 0};
    const PixelParams k = MakePixelParams(ws, wd, nullptr, Colour24(&src[3]), false);
    DrawRows<Px::k24, Op::kBlend, Form::kMmx, Key::kNone>(dst.data(), 0, src.data(), 0, w, 1, k);
    DrawRows<Px::k24, Op::kTone, Form::kMmx, Key::kColour>(dst.data(), 0, src.data(), 0, w, 1, k);
    DrawRows<Px::k24, Op::kCopy, Form::kPlain, Key::kColour>(dst.data(), 0, src.data(), 0, w, 1, k);
    EXPECT_EQ(dst.back(), 0xAB) << "width " << w;
  }
}

// Stretch walk: random axes over a small source, SSE2 against the model.
template <Px P, Op O, Key K>
void CheckZoomRows(Rng& r, int rounds) {
  constexpr int bpp = int(P);
  for (int round = 0; round < rounds; ++round) {
    const int sw = r.In(1, 23), sh = r.In(1, 6);
    const ptrdiff_t spitch = sw * bpp + r.In(0, 5);
    const uint32_t key = uint32_t(r.In(0, 0xFFFFFF));
    std::vector<uint8_t> src(size_t(spitch) * sh + 16);
    FillPixels(r, src, bpp, key);
    // A walk that stays inside the source: start anywhere, step by q/65536
    // forwards or backwards, as many pixels as fit.
    // Now and then a row too wide for the column table, walked step by step.
    const bool wide = round % 25 == 0;
    auto axis = [&](int extent, int& count, int cap) {
      ZoomAxis a{};
      const int64_t q = cap > 40 ? r.In(0, 300) : r.In(0, 3 * 65536);
      a.Sign = r.In(0, 1) ? 1 : -1;
      a.Step = a.Sign * (q >> 16);
      a.Frac = uint32_t(q & 0xFFFF);
      a.Acc = uint32_t(r.In(0, 65535));
      a.First = r.In(0, extent - 1);
      count = 0;
      int64_t idx = a.First;
      uint32_t acc = a.Acc;
      while (count < cap && idx >= 0 && idx < extent) {
        ++count;
        idx += a.Step;
        acc += a.Frac;
        if (acc >= 65536) acc -= 65536, idx += a.Sign;
      }
      return a;
    };
    int w, h;
    const ZoomAxis col = axis(sw, w, wide ? 4300 : 40), row = axis(sh, h, 40);
    const ptrdiff_t dpitch = w * bpp + r.In(0, 7);
    std::vector<uint8_t> dst(size_t(dpitch) * h + 16);
    FillPixels(r, dst, bpp, key);
    const PixelParams k = RandomParams(r, key, r.In(0, 1));
    std::vector<uint8_t> want = dst, got = dst;
    ZoomRows<P, O, Form::kMmxModel, K>(want.data(), dpitch, w, h, src.data(), spitch, src.size(), col, row, k);
    ZoomRows<P, O, Form::kMmx, K>(got.data(), dpitch, w, h, src.data(), spitch, src.size(), col, row, k);
    ASSERT_EQ(got, want) << "round " << round;
  }
}

TEST(ZoomRows, Sse2MatchesTheMmxModelOnRandomWalks) {
  Rng r;
  constexpr int n = 300;
  CheckZoomRows<Px::k24, Op::kTone, Key::kNone>(r, n);
  CheckZoomRows<Px::k24, Op::kTone, Key::kColour>(r, n);
  CheckZoomRows<Px::k24, Op::kBlend, Key::kNone>(r, n);
  CheckZoomRows<Px::k24, Op::kBlend, Key::kColour>(r, n);
  CheckZoomRows<Px::k24, Op::kCopy, Key::kNone>(r, n);
  CheckZoomRows<Px::k24, Op::kCopy, Key::kColour>(r, n);
  CheckZoomRows<Px::k32, Op::kTone, Key::kNone>(r, n);
  CheckZoomRows<Px::k32, Op::kTone, Key::kColour>(r, n);
  CheckZoomRows<Px::k32, Op::kBlend, Key::kNone>(r, n);
  CheckZoomRows<Px::k32, Op::kBlend, Key::kColour>(r, n);
  CheckZoomRows<Px::k32, Op::kCopy, Key::kNone>(r, n);
  CheckZoomRows<Px::k32, Op::kCopy, Key::kWord>(r, n);
}

}  // namespace
}  // namespace tavo::kernels
