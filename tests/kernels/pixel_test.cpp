/*
 * Checks the per-pixel arithmetic in its plain and MMX forms against worked values and against
 * each other. Weights are first halved by HalveWeight or HalveWeight16, and the halves then go to
 * the blend and tone functions of the matching form. Sweeps over weights and channel values show
 * where the two forms agree and how far they may part. The last test covers the colour key
 * comparisons.
 */
#include "kernels/pixel.h"

#include <gtest/gtest.h>

namespace tavo::kernels {
namespace {

// The expected halves follow (w + 1) >> 1 with a signed shift: -255 gives -254 >> 1 = -127, and
// -256 gives -255 >> 1 = -128.
TEST(WeightHalving, RoundsDownOnTheSignedValue) {
  const struct {
    int32_t w, half;
  } cases[] = {{255, 128}, {254, 127}, {128, 64}, {1, 1},     {0, 0},
               {-1, 0},    {-2, -1},   {-255, -127}, {256, 128}, {-256, -128}};
  for (const auto& c : cases) {
    EXPECT_EQ(HalveWeight(c.w), c.half) << c.w;
    EXPECT_EQ(HalveWeight16(c.w), c.half) << c.w;
  }
  // The MMX form halves only the low 16 bits; the plain form wraps at 32 bits.
  EXPECT_EQ(HalveWeight16(0x10000 + 255), 128);
  // Adding 1 to 0x7FFF wraps to -32768 in 16 bits before the shift.
  EXPECT_EQ(HalveWeight16(0x7FFF), -16384);
  EXPECT_EQ(HalveWeight(INT32_MAX), INT32_MIN >> 1);
}

// Weights and offsets as ObjDraw passes them, run through both forms.
struct ArithCase {
  // With blend false the case runs the tone functions, which take neither d nor wd.
  const char* name;
  uint8_t s, d;
  int32_t ws, wd, add;
  bool blend;
  uint8_t plain, mmx;
};

TEST(PixelRules, PlainAndMmxFormsGiveTheDocumentedResults) {
  const ArithCase cases[] = {
      {"white over white at alpha 128", 255, 255, 128, 127, 0, true, 255, 254},
      {"1 over 1 at alpha 128", 1, 1, 128, 127, 0, true, 1, 0},
      {"full alpha copies exactly", 77, 200, 255, 0, 0, true, 77, 77},
      {"additive 200 over 100 at 255 clamps", 200, 100, 255, 255, 0, true, 255, 255},
      {"subtractive 200 from 100 at 255 clamps to 0", 200, 100, -255, 255, 0, true, 0, 0},
      {"subtractive white from white leaves 1", 255, 255, -255, 255, 0, true, 1, 1},
      {"subtractive alpha 1 leaves the destination", 90, 40, -1, 255, 0, true, 40, 40},
      {"subtractive alpha 2 takes s/128 rounded up", 100, 40, -2, 255, 0, true, 39, 39},
      {"tone 128 on black: white becomes 127", 255, 0, 128, 0, 0, false, 127, 127},
      {"tone 0 towards white", 13, 0, 0, 0, 255, false, 255, 255},
      {"tone offset below 0 clamps", 10, 0, 255, 0, -50, false, 0, 0},
  };
  for (const ArithCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t ws = HalveWeight(c.ws), wd = HalveWeight(c.wd);
    // The blend at subtractive alpha 2 has halves -1 and 128: plain gives (5120 - 100) >> 7 = 39,
    // MMX gives 40 + (-100 >> 7) = 40 - 1 = 39.
    const int16_t ws16 = HalveWeight16(c.ws), wd16 = HalveWeight16(c.wd), add16 = Low16(c.add);
    if (c.blend) {
      EXPECT_EQ(BlendPlain(c.s, c.d, ws, wd, c.add), c.plain);
      EXPECT_EQ(BlendMmx(c.s, c.d, ws16, wd16, add16), c.mmx);
    } else {
      EXPECT_EQ(TonePlain(c.s, ws, c.add), c.plain);
      EXPECT_EQ(ToneMmx(c.s, ws16, add16), c.mmx);
    }
  }
}

TEST(PixelRules, FormsDifferOnlyWhereDocumented) {
  // Tone agrees for weights in -256..256 and 16-bit offsets; a blend in MMX
  // form is the plain result or one less (before the clamp).
  const int32_t adds[] = {-32768, -300, -1, 0, 1, 100, 255, 32767};
  // Within this range a half is at most 128 in size, and 255 x 128 = 32640 still fits a signed
  // 16-bit lane, so the MMX product cannot wrap.
  for (int32_t w = -256; w <= 256; ++w) {
    for (int s = 0; s < 256; ++s) {
      for (int32_t a : adds) {
        ASSERT_EQ(TonePlain(uint8_t(s), HalveWeight(w), a), ToneMmx(uint8_t(s), HalveWeight16(w), Low16(a)))
            << "s " << s << " w " << w << " add " << a;
      }
    }
  }
  // The two halves add up to 128, as 2 and 126 do for w = 3, so the result stays within 0..255 and
  // no clamp hides a difference.
  for (int32_t w = 0; w <= 256; w += 3) {
    for (int s = 0; s < 256; s += 5) {
      for (int d = 0; d < 256; d += 7) {
        const int plain = BlendPlain(uint8_t(s), uint8_t(d), HalveWeight(w), HalveWeight(255 - w), 0);
        const int mmx = BlendMmx(uint8_t(s), uint8_t(d), HalveWeight16(w), HalveWeight16(255 - w), 0);
        ASSERT_TRUE(mmx == plain || mmx == plain - 1) << s << " " << d << " " << w;
      }
    }
  }
  // Beyond -256..256 the MMX product wraps in its 16-bit lane.
  EXPECT_EQ(TonePlain(255, HalveWeight(1024), 0), 255);
  EXPECT_EQ(ToneMmx(255, HalveWeight16(1024), 0), 0);  // 255 x 512 = 0x1FE00 -> 0xFE00 < 0
}

TEST(ColourKey, ColourTestIgnoresByte3AndWordTestDoesNot) {
  EXPECT_FALSE(ColourTest32(0xFFFFFFFFu, 0xFFFFFFFFu));  // no colour exceeds 0x00FFFFFF
  EXPECT_TRUE(WordTest(0xFFFFFFFFu, 0xFFFFFFFFu));
  EXPECT_TRUE(ColourTest32(0x01123456u, 0x00123456u));
  EXPECT_FALSE(WordTest(0x01123456u, 0x00123456u));
  // The bytes are stored blue first, so they read as 0x123456. A key with a nonzero byte 3 cannot
  // equal a three-byte colour.
  const uint8_t px[3] = {0x56, 0x34, 0x12};
  EXPECT_TRUE(ColourTest(Colour24(px), 0x00123456u));
  EXPECT_FALSE(ColourTest(Colour24(px), 0xFF123456u));
}

}  // namespace
}  // namespace tavo::kernels
