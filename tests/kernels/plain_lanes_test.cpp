// The plain blend in SSE2 lanes against the plain rule one pixel at a time,
// on random spans, weights up to the 16-bit edges and overlapping spans.
#include "kernels/plain_lanes.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tavo::kernels {
namespace {

template <Px P, Key K>
void CheckPlainRows(std::mt19937& g, int rounds) {
  constexpr int bpp = static_cast<int>(P);
  auto in = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(g); };
  for (int round = 0; round < rounds; ++round) {
    // Weights near the edges of 16 bits after halving, and ordinary ones.
    auto weight = [&] { return in(0, 2) ? in(-257, 256) : in(0, 1) ? in(65500, 65535) : in(-65537, -65500); };
    const int32_t ws[4] = {weight(), weight(), weight(), weight()}, wd[4] = {weight(), weight(), weight(), weight()};
    const int32_t add[4] = {in(-300, 300), in(-300, 300), in(0, 1) ? in(-300, 300) : in(-40000, 40000), in(-9, 9)};
    const int w = in(0, 27);
    std::vector<uint8_t> buf(size_t(w) * bpp * 2 + 96);
    for (auto& b : buf) b = static_cast<uint8_t>(in(0, 255));
    const uint32_t key = in(0, 3) ? (uint32_t(buf[0]) | uint32_t(buf[1]) << 8 | uint32_t(buf[2]) << 16) : uint32_t(in(0, 0xFFFFFF));
    const PixelParams k = MakePixelParams(ws, wd, add, key, false);
    __m128i pairs;
    if (!detail::PlainPairsOf(k, pairs)) continue;  // the callers take the scalar rule
    // Source at 0; the destination apart from it, or a few bytes after it.
    const size_t dOff = in(0, 2) ? size_t(w) * bpp + 16 + in(0, 15) : size_t(in(1, 20));
    std::vector<uint8_t> want = buf, got = buf;
    for (int x = 0; x < w; ++x)
      detail::PixelStep<P, Op::kBlend, Form::kPlain, K>(want.data() + dOff + x * bpp, want.data() + x * bpp, k);
    detail::PlainBlendRow<P, K>(got.data() + dOff, got.data(), w, pairs, detail::PlainAdd(k.Add), k);
    ASSERT_EQ(got, want) << "round " << round << " w " << w << " bpp " << bpp;
  }
}

TEST(PlainLanes, BlendRowsMatchThePlainRuleOnRandomSpans) {
  std::mt19937 g(11);
  CheckPlainRows<Px::k24, Key::kNone>(g, 400);
  CheckPlainRows<Px::k32, Key::kNone>(g, 400);
  CheckPlainRows<Px::k24, Key::kColour>(g, 300);
  CheckPlainRows<Px::k32, Key::kWord>(g, 300);
}

TEST(PlainLanes, WeightsLeavingSixteenBitsAreRefused) {
  const int32_t zero[4] = {0, 0, 0, 0}, edge[4] = {65535, 0, 0, 0}, past[4] = {65536, 0, 0, 0};
  __m128i pairs;
  // 65535 halves to 32768, just past a signed 16-bit lane; alpha is not used.
  EXPECT_FALSE(detail::PlainPairsOf(MakePixelParams(edge, zero, zero, 0, false), pairs));
  EXPECT_FALSE(detail::PlainPairsOf(MakePixelParams(zero, past, zero, 0, false), pairs));
  const int32_t alphaOnly[4] = {0, 0, 0, 1 << 30};
  EXPECT_TRUE(detail::PlainPairsOf(MakePixelParams(alphaOnly, alphaOnly, zero, 0, false), pairs));
}

}  // namespace
}  // namespace tavo::kernels
