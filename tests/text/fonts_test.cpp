/*
 * Tests how a face is picked for each font slot, how its width is narrowed until the glyphs fit,
 * and what the host's fonts then deliver. FontSelection mostly feeds made-up face lists through
 * enumeration and choice; FontNarrowing swaps font creation for FakeFonts, whose metrics come from
 * small formulas and whose handles count the attempts. HostFonts starts the real font system, and
 * OnlyFonts narrows fontconfig to chosen files to test the start-up notice. Slots run by size,
 * then style: slot = 3 * size + style, with gothic, mincho and brush as styles 0, 1 and 2.
 */
#include "text/fonts.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fonts.h"
#include "support/engine_fixture.h"
#include "support/run_engine.h"

namespace tavo::text {
namespace {

// Shift-JIS face names.
const char* const kMsGothic = "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ ゴシック
const char* const kMsMincho = "\x82\x6c\x82\x72 \x96\xbe\x92\xa9";                  // ＭＳ 明朝
const char* const kIpaGothic = "IPA\x83\x53\x83\x56\x83\x62\x83\x4e";               // IPAゴシック
const char* const kIpaMincho = "IPA\x96\xbe\x92\xa9";                               // IPA明朝
const char* const kHgBrush = "HG\x8d\x73\x8f\x91\x91\xcc";                          // HG行書体

// The defaults describe a face that passes the enumeration's filter; a test changes an attribute
// to have it refused. Names longer than the field are cut.
platform::HostFace Face(const char* name, uint8_t pitch = platform::PitchFixed | platform::FamilyModern,
                        bool trueType = true, uint8_t charSet = 128) {
  platform::HostFace f;
  std::strncpy(f.Name, name, sizeof f.Name - 1);
  f.PitchAndFamily = pitch;
  f.TrueType = trueType;
  f.CharSet = charSet;
  return f;
}

class FontSelection : public test::EngineTest {
 protected:
  void Choose(const std::vector<platform::HostFace>& faces) {
    FontEnumFrom(e(), faces);
    FontChooseFaces(e());
  }
  // An empty string stands for a slot without a face, so a comparison with a name fails instead of
  // indexing the list with -1.
  std::string SlotFace(int slot) {
    int f = e().text.FontDescTable[slot].Face;
    return f < 0 ? std::string() : std::string(e().text.FontList[f].FaceName);
  }
  // One mark per style: 0 or more is the index of the name pattern that matched, -1 and -2 tell
  // that the first or second substitute style was used, and -3 that nothing was found.
  std::vector<int> Found() {
    const int32_t* f = e().text.FontFaceFound;
    return {f[0], f[1], f[2]};
  }
};

TEST_F(FontSelection, TwoClassicFacesGiveBrushTheMinchoFace) {
  Choose({Face(kMsGothic), Face(kMsMincho)});
  // There is no brush face, so style 2 carries -1 and borrows mincho, its first substitute, at
  // every size.
  EXPECT_EQ(Found(), (std::vector<int>{0, 0, -1}));
  for (int size = 0; size < kFontSizes; ++size) {
    EXPECT_EQ(SlotFace(3 * size + 0), kMsGothic);
    EXPECT_EQ(SlotFace(3 * size + 1), kMsMincho);
    EXPECT_EQ(SlotFace(3 * size + 2), kMsMincho);
  }
}

TEST_F(FontSelection, PatternOrderWinsOverListOrder) {
  Choose({Face(kIpaGothic), Face(kMsGothic), Face(kIpaMincho), Face(kHgBrush)});
  // The marks count patterns, not list positions: the MS gothic face is second in the list but
  // matches pattern 0, and the brush face is fourth but matches pattern 1.
  EXPECT_EQ(Found(), (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(SlotFace(0), kMsGothic);
  EXPECT_EQ(SlotFace(1), kIpaMincho);
  EXPECT_EQ(SlotFace(26), kHgBrush);
}

TEST_F(FontSelection, OnlyOneFamilyServesEveryStyleThroughTheSecondFallback) {
  Choose({Face(kIpaGothic)});
  // Brush tries mincho before gothic, hence -2 rather than -1.
  EXPECT_EQ(Found(), (std::vector<int>{1, -2, -2}));
  for (int slot = 0; slot < kFontSlots; ++slot) EXPECT_EQ(SlotFace(slot), kIpaGothic) << slot;
  EXPECT_EQ(e().text.FontDescTable[4].CharSet, 128);
  EXPECT_EQ(e().text.FontDescTable[4].PitchAndFamily, platform::PitchFixed | platform::FamilyModern);
}

TEST_F(FontSelection, NoFaceLeavesEveryStyleUnfoundAndFontsStillCreated) {
  Choose({});
  EXPECT_EQ(Found(), (std::vector<int>{-3, -3, -3}));
  for (int slot = 0; slot < kFontSlots; ++slot) EXPECT_EQ(e().text.FontDescTable[slot].Face, -1);
  // Creation goes by attributes: the request names no face.
  platform::FontRequest r = FontRequestOf(e(), e().text.FontDescTable[0]);
  EXPECT_EQ(r.Face[0], 0);
}

TEST_F(FontSelection, EnumerationDropsVerticalProportionalBitmapAndNonJapaneseFaces) {
  std::string vertical = std::string("@") + kMsGothic;
  // Each face breaks one condition: a leading @, variable pitch, no outline, or character set 0.
  Choose({Face(vertical.c_str()), Face(kIpaGothic, platform::PitchVariable | platform::FamilyRoman),
          Face(kMsMincho, platform::PitchFixed, false), Face(kMsGothic, platform::PitchFixed, true, 0)});
  EXPECT_TRUE(e().text.FontList.empty());
  EXPECT_EQ(Found(), (std::vector<int>{-3, -3, -3}));
  // Character sets above 128 are accepted as the classic enumeration does.
  Choose({Face(kMsGothic, platform::PitchFixed, true, 134)});
  EXPECT_EQ(Found()[0], 0);
}

TEST_F(FontSelection, ExcludedPrefixesAreSkippedWithoutRegardToCase) {
  std::string dc = std::string("DC") + kIpaGothic;
  std::string dcLower = std::string("dc") + kMsMincho;
  std::string dcWide = std::string("\x82\x63\x82\x62") + kMsMincho;  // ＤＣ
  Choose({Face(dc.c_str()), Face(dcLower.c_str()), Face(dcWide.c_str()), Face(kIpaMincho)});
  // Excluded faces stay in the list; the prefix matters only when a face is chosen.
  EXPECT_EQ(e().text.FontList.size(), 4u);
  // Gothic exists only as an excluded face: it falls back to mincho.
  EXPECT_EQ(Found(), (std::vector<int>{-1, 1, -1}));
  EXPECT_EQ(SlotFace(0), kIpaMincho);
  EXPECT_EQ(SlotFace(1), kIpaMincho);
}

TEST_F(FontSelection, EnumerationReplacesTheOldList) {
  FontEnumFrom(e(), std::vector<platform::HostFace>{Face(kMsGothic), Face(kMsMincho)});
  FontEnumFrom(e(), std::vector<platform::HostFace>{Face(kIpaMincho)});
  ASSERT_EQ(e().text.FontList.size(), 1u);
  EXPECT_STREQ(e().text.FontList[0].FaceName, kIpaMincho);
  EXPECT_EQ(FontFaceFind(e(), 0, nullptr, nullptr), -1);
}

TEST(FontHelpers, StrContainsIsByteWise) {
  EXPECT_EQ(StrContains(kIpaGothic, "\x83\x53\x83\x56"), 1);
  EXPECT_EQ(StrContains("", ""), 0);
  EXPECT_EQ(StrContains("abc", "C"), 0);
  EXPECT_EQ(StrContains("abc", ""), 1);
}

TEST_F(FontSelection, NegativeFontNumbersResolveInTheCurrentStyle) {
  e().text.FontStyle.Current = 1;
  // A negative number picks only the size, |n| / 3, and takes the style from Current: -3 gives 3 *
  // 1 + 1 = 4 and -26 gives 3 * 8 + 1 = 25. -27 would need size 9 and is refused. INT_MIN covers
  // the value whose plain negation overflows.
  struct Case {
    int32_t n;
    int slot;
  } cases[] = {{-1, 1}, {-2, 1}, {-3, 4}, {-24, 25}, {-26, 25}, {-27, -1}, {0, 0}, {26, 26},
               {27, -1}, {INT_MIN, -1}, {INT_MAX, -1}};
  for (const Case& c : cases) EXPECT_EQ(FontSlotResolve(e(), c.n), c.slot) << c.n;
}

// --- the narrowing loop on fake metrics ---------------------------------------

struct FakeFonts {
  struct Req {
    int32_t height, width;
  };
  std::vector<Req> made;
  std::vector<int32_t> dropped;
  // Starts at 1 because 0 in FontHandles means no font; attempt k, counted from 0, thus gets
  // handle k + 1.
  int32_t next = 1;
  // Metrics of a font: the cell height (never above the request) and the widest glyph.
  std::function<int32_t(int32_t)> cell = [](int32_t h) { return h; };
  std::function<int32_t(int32_t)> widest = [](int32_t w) { return 2 * w; };
  int failAt = -1;  // the attempt whose metrics cannot be read

  // The returned function keeps a pointer to this object, so the object must outlive it. The
  // request is stored before failAt is compared, which makes made.size() - 1 the index of the
  // current attempt; a failAt of -1 never matches.
  FontMakeFn Make() {
    return [this](const FontDesc& d) {
      made.push_back({d.Height, d.Width});
      FontTry t;
      t.Handle = next++;
      t.MetricsOk = static_cast<int>(made.size()) - 1 != failAt;
      t.CellHeight = cell(d.Height);
      t.MaxWidth = widest(d.Width);
      return t;
    };
  }
  FontDropFn Drop() {
    return [this](int32_t h) { dropped.push_back(h); };
  }
  std::vector<int32_t> Widths() const {
    std::vector<int32_t> w;
    for (const Req& r : made) w.push_back(r.width);
    return w;
  }
};

class FontNarrowing : public test::EngineTest {};

TEST_F(FontNarrowing, Slot6NarrowsBothScalesUntilTheWidestGlyphFits) {
  FakeFonts f;
  // The full-width glyph is a little over twice the requested width.
  f.widest = [](int32_t w) { return 2 * w + 1; };
  FontCreateWith(e(), 6, f.Make(), f.Drop());
  // 2x: 28, 26, ... until 2w + 1 <= 32; 1x: 14, 13, ... until 2w + 1 <= 16.
  std::vector<int32_t> want = {28, 26, 24, 22, 20, 18, 16, 14, 14, 13, 12, 11, 10, 9, 8, 7};
  EXPECT_EQ(f.Widths(), want);
  EXPECT_EQ(f.made.front().height, 32);
  EXPECT_EQ(f.made[8].height, 16);  // the 1x loop starts again from the table's words
  const FontDesc& d = e().text.FontDescTable[6];
  EXPECT_EQ(d.Height, 16);
  // Width keeps the measured widest glyph, 2 * 7 + 1 = 15, not the requested 7.
  EXPECT_EQ(d.Width, 15);
  EXPECT_EQ(d.TableHeight, 16);
  EXPECT_EQ(d.TableWidth, 8);
  // Handles number the attempts: the eighth, width 14, is the first to fit at 2x, and the
  // sixteenth, width 7, at 1x. The other fourteen are dropped.
  EXPECT_EQ(e().text.FontHandles[1][6], 8);
  EXPECT_EQ(e().text.FontHandles[0][6], 16);
  EXPECT_EQ(f.dropped.size(), 14u);
}

TEST_F(FontNarrowing, CellHeightIsFedBackAsTheNextRequest) {
  FakeFonts f;
  f.cell = [](int32_t h) { return h - h % 5; };  // 32 -> 30 -> 30
  FontCreateWith(e(), 6, f.Make(), f.Drop());
  ASSERT_GE(f.made.size(), 3u);
  EXPECT_EQ(f.made[0].height, 32);
  EXPECT_EQ(f.made[1].height, 30);
  EXPECT_EQ(f.made[2].height, 30);
  // The 1x loop repeats the pattern: 16 comes back as 15, and 15 stays 15.
  EXPECT_EQ(e().text.FontDescTable[6].Height, 15);
}

TEST_F(FontNarrowing, StopsAtWidthOneWhenNothingFits) {
  FakeFonts f;
  f.widest = [](int32_t) { return 1000; };
  FontCreateWith(e(), 6, f.Make(), f.Drop());
  std::vector<int32_t> want;
  // At 2x the width falls by 2. From 2 it would reach 0, so the last attempt asks for 1 and is
  // kept although it does not fit.
  for (int32_t w = 28; w >= 2; w -= 2) want.push_back(w);
  want.push_back(1);
  for (int32_t w = 14; w >= 1; --w) want.push_back(w);
  EXPECT_EQ(f.Widths(), want);
  EXPECT_NE(e().text.FontHandles[0][6], 0);
  EXPECT_NE(e().text.FontHandles[1][6], 0);
}

TEST_F(FontNarrowing, OddStepEndingBelowOneStillStopsAtOne) {
  FontDesc d{};
  d.Height = 10;
  d.Width = 3;
  int made = 0;
  bool ok = false;
  int32_t h = FontNarrow(
      d, 2, 0,
      [&](const FontDesc& r) {
        ++made;
        EXPECT_GE(r.Width, 1);
        return FontTry{made, true, 10, 50};
      },
      [](int32_t) {}, ok);
  // ok reports that the metrics could be read, not that the glyph fits: 50 is still too wide at
  // width 1.
  EXPECT_TRUE(ok);
  EXPECT_EQ(made, 2);  // widths 3, then 1
  EXPECT_EQ(h, 2);
}

TEST_F(FontNarrowing, MetricsFailureKeepsTheFontJustMade) {
  FakeFonts f;
  f.failAt = 0;  // the first 2x attempt
  f.widest = [](int32_t) { return 1000; };
  FontCreateWith(e(), 6, f.Make(), f.Drop());
  // Handle 1 is the failed attempt itself: the 2x loop ends there without a narrower try.
  EXPECT_EQ(e().text.FontHandles[1][6], 1);
  EXPECT_EQ(f.made[1].width, 14);  // the 1x loop ran on

  FakeFonts g;
  g.widest = [](int32_t w) { return 100 * w; };
  g.failAt = 18;  // 17 attempts at 2x (32, 30, ... 2, 1), then the second 1x attempt
  FontCreateWith(e(), 9, g.Make(), g.Drop());
  // A glyph of 100 * w fits at no width, so the 2x loop uses attempts 0 to 16; 17 and 18 are the
  // first two at 1x, and attempt 18 has handle 19.
  EXPECT_EQ(g.made.size(), 19u);
  EXPECT_EQ(e().text.FontHandles[0][9], 19);
  // Without metrics the words keep the table's cell (height, full width).
  const FontDesc& d = e().text.FontDescTable[9];
  EXPECT_EQ(d.Height, 20);
  EXPECT_EQ(d.Width, 20);
}

// --- the host's fonts ----------------------------------------------------------

class HostFonts : public test::EngineTest {
 protected:
  // Runs before each test body. A skip here keeps the body from running, so the tests below can
  // rely on a list with at least one face.
  void SetUp() override {
    ScriptFontInit(e());
    if (e().text.FontList.empty()) GTEST_SKIP() << "no Japanese fixed-pitch outline font installed";
  }
  platform::FontHost& host() { return *e().text.FontHost; }
};

TEST_F(HostFonts, IpaFacesAreChosenUnderTheirJapaneseNames) {
  bool gothic = false, mincho = false;
  for (const FontRec& r : e().text.FontList) {
    gothic |= std::strcmp(r.FaceName, kIpaGothic) == 0;
    mincho |= std::strcmp(r.FaceName, kIpaMincho) == 0;
    EXPECT_NE(r.FaceName[0], '@');
  }
  if (!gothic || !mincho) GTEST_SKIP() << "IPA fonts not installed";
  EXPECT_EQ(e().text.FontFaceFound[0], 1);
  EXPECT_EQ(e().text.FontFaceFound[1], 1);
  EXPECT_LT(e().text.FontFaceFound[2], 0);
  EXPECT_STREQ(e().text.FontList[e().text.FontDescTable[0].Face].FaceName, kIpaGothic);
  EXPECT_STREQ(e().text.FontList[e().text.FontDescTable[1].Face].FaceName, kIpaMincho);
}

TEST_F(HostFonts, EveryFontHasAStableCellHeight) {
  for (int slot = 0; slot < kFontSlots; ++slot) {
    const FontDesc& d = e().text.FontDescTable[slot];
    for (int scale = 0; scale < 2; ++scale) {
      int32_t handle = e().text.FontHandles[scale][slot];
      ASSERT_NE(handle, 0) << slot << " " << scale;
      platform::FontMetrics m;
      ASSERT_TRUE(platform::FontHostMetrics(host(), handle, m));
      // Scale 0 is 1x and scale 1 is 2x, so a table height of 16 asks for 32 on the second pass.
      // The host may give up to 2 less.
      int32_t want = d.TableHeight * (scale + 1);
      EXPECT_LE(m.Height, want) << slot;
      EXPECT_GE(m.Height, want - 2) << slot;
      // Asking again for the height the metrics gave yields the same cell.
      FontDesc again = d;
      again.Height = m.Height;
      // The descriptor's Width holds the widest glyph by now, while a request wants the
      // half-width, so the average replaces it.
      again.Width = m.AveCharWidth;
      int32_t h2 = platform::FontHostCreate(host(), FontRequestOf(e(), again));
      platform::FontMetrics m2;
      ASSERT_TRUE(platform::FontHostMetrics(host(), h2, m2));
      EXPECT_EQ(m2.Height, m.Height) << slot << " " << scale;
      platform::FontHostDelete(host(), h2);
      if (scale == 0) {
        // FontDescTable keeps the 1x words only, so the 2x font is checked against the table's
        // width alone: 4 * 8 = 32 for slot 6.
        EXPECT_EQ(d.Height, m.Height);
        EXPECT_EQ(d.Width, m.MaxCharWidth);
        EXPECT_LE(d.Width, 2 * d.TableWidth);
      } else {
        EXPECT_LE(m.MaxCharWidth, 4 * d.TableWidth);
      }
    }
  }
}

TEST_F(HostFonts, GlyphsAreBilevelCachedAndEmboldened) {
  int32_t handle = e().text.FontHandles[0][12];  // 24 x 12 gothic, weight 600
  const platform::GlyphMask* a = platform::FontHostGlyph(host(), handle, 0x82A0);  // あ
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(platform::FontHostGlyph(host(), handle, 0x82A0), a);
  ASSERT_GT(a->Width, 0);
  platform::FontMetrics m;
  platform::FontHostMetrics(host(), handle, m);
  EXPECT_GE(a->Top, 0);
  EXPECT_LE(a->Top + a->Height, m.Height);
  EXPECT_EQ(a->Advance, 2 * m.AveCharWidth);
  int set = 0;
  // Bits holds 0 or 1 per pixel, so the sum counts the pixels that are set.
  for (uint8_t b : a->Bits) {
    EXPECT_LE(b, 1);
    set += b;
  }
  EXPECT_GT(set, 0);

  platform::FontRequest r = FontRequestOf(e(), e().text.FontDescTable[12]);
  // Height and Width are set back to the table's 24 x 12, because the descriptor now holds
  // measured words; the weight is what should differ.
  r.Height = 24;
  r.Width = 12;
  r.Weight = 400;
  int32_t thin = platform::FontHostCreate(host(), r);
  const platform::GlyphMask* t = platform::FontHostGlyph(host(), thin, 0x82A0);
  int thinSet = 0;
  for (uint8_t b : t->Bits) thinSet += b;
  EXPECT_LT(thinSet, set);
  EXPECT_EQ(t->Width + 1, a->Width);
  // A lone lead byte has no character: it draws nothing and takes half a cell.
  const platform::GlyphMask* lone = platform::FontHostGlyph(host(), handle, 0x82);
  EXPECT_EQ(lone->Width, 0);
  EXPECT_EQ(lone->Advance, m.AveCharWidth);
  EXPECT_EQ(platform::FontHostGlyph(host(), 9999, 'A'), nullptr);
}

TEST_F(HostFonts, ExitDeletesEveryFontAndTheMainContext) {
  // Read before the exit, which zeroes the handle table.
  int32_t handle = e().text.FontHandles[1][20];
  ScriptFontExit(e());
  platform::FontMetrics m;
  EXPECT_FALSE(platform::FontHostMetrics(host(), handle, m));
  for (int scale = 0; scale < 2; ++scale)
    for (int32_t h : e().text.FontHandles[scale]) EXPECT_EQ(h, 0);
  EXPECT_TRUE(e().text.FontList.empty());
  EXPECT_EQ(sprite::ObjGet(e(), sprite::kMainContextId), nullptr);
}

// A fontconfig set-up that sees only the given font files (linked into a
// folder of its own), for the length of a test.
class OnlyFonts {
 public:
  // Must be built before the font system starts, so that FONTCONFIG_FILE is already set. A missing
  // font file only clears ok_, which lets the test skip.
  explicit OnlyFonts(const std::vector<std::string>& files) {
    std::filesystem::create_directories(dir_.file("fonts"));
    for (const std::string& f : files) {
      ok_ = ok_ && std::filesystem::exists(f);
      std::error_code ec;
      std::filesystem::create_symlink(f, std::filesystem::path(dir_.file("fonts")) / std::filesystem::path(f).filename(), ec);
    }
    // A cache folder of its own keeps the host's font cache out of the test.
    dir_.write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + dir_.file("fonts") + "</dir><cachedir>" +
                                 dir_.file("cache") + "</cachedir></fontconfig>\n");
    setenv("FONTCONFIG_FILE", dir_.file("fonts.conf").c_str(), 1);
  }
  // Runs before dir_ is destroyed, so the variable does not name a deleted folder.
  ~OnlyFonts() { unsetenv("FONTCONFIG_FILE"); }
  bool ok() const { return ok_; }

 private:
  test::TempDir dir_;
  bool ok_ = true;
};

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kIpaPGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";

// Captures stderr around the start alone, so the text holds nothing from the fixture's own set-up.
std::string StartUpNotice(Engine& e) {
  testing::internal::CaptureStderr();
  ScriptFontInit(e);
  return testing::internal::GetCapturedStderr();
}

TEST_F(FontSelection, WithoutAJapaneseFontStartUpSaysWhatWasLookedForAndWhereToGetIt) {
  OnlyFonts only({kDejaVu});
  if (!only.ok()) GTEST_SKIP() << "DejaVu Sans not installed";
  const std::string said = StartUpNotice(e());
  EXPECT_NE(said.find("fonts-ipafont"), std::string::npos) << said;
  EXPECT_NE(said.find("\"\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF\""), std::string::npos) << said;  // "ゴシック"
  EXPECT_NE(said.find("no installed font covers Japanese"), std::string::npos) << said;
  // Said once, and the Latin text is still drawn.
  EXPECT_EQ(said.find("tavo:"), said.rfind("tavo:"));
  const platform::GlyphMask* a = platform::FontHostGlyph(*e().text.FontHost, e().text.FontHandles[0][12], 'A');
  ASSERT_NE(a, nullptr);
  EXPECT_GT(a->Spans.size(), 0u);
}

TEST_F(FontSelection, AJapaneseFaceOutsideTheListIsTheFallBackAndIsNamed) {
  // The proportional IPA face is not enumerated (fixed pitch only), yet it
  // covers Japanese: the text is drawn with it rather than with DejaVu.
  OnlyFonts only({kDejaVu, kIpaPGothic});
  if (!only.ok()) GTEST_SKIP() << "DejaVu Sans or the IPA P Gothic face not installed";
  const std::string said = StartUpNotice(e());
  EXPECT_TRUE(e().text.FontList.empty());
  EXPECT_NE(said.find("drawn with \"IPAPGothic\""), std::string::npos) << said;
  const platform::GlyphMask* a = platform::FontHostGlyph(*e().text.FontHost, e().text.FontHandles[0][12], 0x82A0);
  ASSERT_NE(a, nullptr);
  EXPECT_GT(a->Spans.size(), 0u);  // あ
}

TEST_F(HostFonts, WithTheFacesFoundStartUpSaysNothing) {
  if (e().text.FontFaceFound[0] < 0) GTEST_SKIP() << "no gothic face installed";
  // SetUp has already started the fonts, so this is a second start. Only a missing gothic face
  // skips the test; mincho and brush served by a substitute must not cause a notice.
  EXPECT_EQ(StartUpNotice(e()), "");
}

TEST(Cp932Table, MapsTheShiftJisRepertoire) {
  platform::FontHostPtr host = platform::FontHostOpen();
  // 0x8160 maps to the full-width tilde 0xFF5E, as the Windows code page does, not to the wave
  // dash 0x301C. The lone lead byte 0x82 and the unassigned 0x85A0 give 0.
  struct Case {
    uint16_t sjis, unicode;
  } cases[] = {{'A', 'A'},        {0x5C, 0x5C},       {0xB1, 0xFF71}, {0x82A0, 0x3042}, {0x8160, 0xFF5E},
               {0x889F, 0x4E9C},  {0x8740, 0x2460},   {0xFA40, 0x2170}, {0x82, 0},      {0x85A0, 0}};
  for (const Case& c : cases) EXPECT_EQ(platform::Cp932ToUnicode(*host, c.sjis), c.unicode) << std::hex << c.sjis;
}

}  // namespace
}  // namespace tavo::text
