/*
 * Runs short scripts through the catalogue commands and compares the engine's catalogue and the
 * script registers with the expected state. An entry is stored under its id plus one, which leaves
 * key 0 to mean free: IFileSet takes the id, while IFileReset and CatalogueName take the key. The
 * filter tests start from four entries added in SetUp, and their expected counts and positions
 * depend on those values and their order.
 */
#include "saves/catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine.h"
#include "script/registers.h"
#include "support/script_fixture.h"

namespace tavo::saves {
namespace {

class CatalogueTest : public test::ScriptTest {
 protected:
  // Runs the lines as a script to its end.
  void Run(const std::string& lines) { RunScript(lines); }
  const FileCatalogue& Cat() { return e().files.Catalogue; }
};

TEST_F(CatalogueTest, ResetTakesTheStoredKeyWhichIsTheIdPlusOne) {
  // Id 5 is stored as key 6, so IFileReset 5 matches nothing here and the entry stays until
  // IFileReset 6.
  Run("IFileSet 5, \"bg.FBX\"\r\nIFileReset 5\r\n");
  EXPECT_STREQ(CatalogueName(e(), 6), "bg.FBX");
  EXPECT_EQ(Cat().Count, 1);
  Run("IFileReset 6\r\n");
  EXPECT_EQ(CatalogueName(e(), 6), nullptr);
  EXPECT_EQ(Cat().Key[0], 0u);
  EXPECT_EQ(Cat().Count, 0);
}

TEST_F(CatalogueTest, SameIdTwiceNamesTheFirstAndResetFreesBoth) {
  Run("IFileSet 2, \"a.gks\"\r\nIFileSet 9, \"x.BMP\"\r\nIFileSet 2, \"b.gks\"\r\n");
  EXPECT_STREQ(CatalogueName(e(), 3), "a.gks");
  // Free entries hold key 0, so looking up 0 must not return one of them.
  EXPECT_EQ(CatalogueName(e(), 0), nullptr);
  EXPECT_EQ(CatalogueName(e(), 77), nullptr);
  Run("IFileReset 3\r\n");
  EXPECT_EQ(CatalogueName(e(), 3), nullptr);
  EXPECT_STREQ(CatalogueName(e(), 10), "x.BMP");
  EXPECT_EQ(Cat().Count, 1);
  Run("IFileReset -1\r\n");
  EXPECT_EQ(Cat().Count, 0);
  EXPECT_EQ(CatalogueName(e(), 10), nullptr);
}

TEST_F(CatalogueTest, AFreedEntryReusedKeepsItsValuesAndTexts) {
  // The reset frees entry 0 without clearing it, and the next IFileSet takes it again. That call
  // gives only the first value, 10, so 2 to 8 and both texts remain from m1.ogg.
  Run("IFileSet 0, \"m1.ogg\", 1, 2, 3, 4, 5, 6, 7, 8, \"one\", \"two\"\r\nIFileReset -1\r\n"
      "IFileSet 4, \"m2.ogg\", 10\r\n");
  EXPECT_STREQ(Cat().Name[0], "m2.ogg");
  EXPECT_EQ(Cat().Key[0], 5u);
  const int32_t want[8] = {10, 2, 3, 4, 5, 6, 7, 8};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Cat().Values[0][i], want[i]) << i;
  EXPECT_STREQ(Cat().Strings[0][0], "one");
  EXPECT_STREQ(Cat().Strings[0][1], "two");
}

TEST_F(CatalogueTest, NamesAndTextsAreCutToTheirFields) {
  const std::string longName(40, 'n'), longText(300, 't');
  Run("IFileSet 0, \"" + longName + "\", 0, 0, 0, 0, 0, 0, 0, 0, \"" + longText + "\"\r\n");
  // Reading the field as a C string also proves that a 0 follows the 31 or 255 characters kept.
  EXPECT_EQ(std::string(Cat().Name[0]), std::string(31, 'n'));
  EXPECT_EQ(std::string(Cat().Strings[0][0]), std::string(255, 't'));
}

TEST_F(CatalogueTest, AFullCatalogueAndIdMinusOneRegisterNothing) {
  // Key 0 marks a free entry: an id of -1 must not be counted as used.
  Run("IFileSet -1, \"ghost.gks\", 5\r\n");
  EXPECT_EQ(Cat().Count, 0);
  EXPECT_EQ(Cat().Values[0][0], 0);
  // Key 1 everywhere leaves no free entry and differs from key 4, which id 3 would get, so the
  // lookup below shows whether anything was overwritten.
  for (int i = 0; i < kCatalogueSize; ++i) e().files.Catalogue.Key[i] = 1;
  e().files.Catalogue.Count = kCatalogueSize;
  Run("IFileSet 3, \"late.gks\", @[1]=9\r\n");
  EXPECT_EQ(Cat().Count, kCatalogueSize);
  EXPECT_EQ(CatalogueName(e(), 4), nullptr);
}

class CatalogueFilterTest : public CatalogueTest {
 protected:
  void SetUp() override {
    // Entry values {v0, v1}: a {0, 5}, b {3, -2}, c {7, 12}, d {0, 4}.
    Run("IFileSet 0, \"a\", 0, 5, 0, 0, 0, 0, 0, 0, \"alpha\"\r\n"
        "IFileSet 1, \"b\", 3, -2, 0, 0, 0, 0, 0, 0, \"beta\"\r\n"
        "IFileSet 2, \"c\", 7, 12, 0, 0, 0, 0, 0, 0, \"gamma\", \"s1\", \"s2\", \"s3\"\r\n"
        "IFileSet 3, \"d\", 0, 4\r\n");
  }
};

TEST_F(CatalogueFilterTest, IFileNumCountsTheEntriesThatPass) {
  struct Case {
    const char* args;
    int32_t count;
  } cases[] = {
      {"0", 4},
      {"0x100, 0", 2},                 // first value non-zero
      {"0x1, 0", 2},                   // first value zero
      {"0x20000, 0, 4", 3},            // second value >= 4, signed (b's -2 fails)
      {"0x20000, 0, -3", 4},
      {"0x2000000, 0, 1", 1},          // second value AND 1 non-zero: only 5
      {"0x1 | 0x20000, 0, 5", 1},      // both tests: only a
  };
  // The first argument selects the tests and the operands follow by position. In "0x20000, 0, 4"
  // the 0 belongs to the first value, which is not tested, and the second values 5, 12 and 4 pass.
  for (const Case& c : cases) {
    Run(std::string("IFileNum 100, ") + c.args + "\r\n");
    EXPECT_EQ(Reg(100), c.count) << c.args;
  }
  // The last register is 4049, so both targets are out of range; -9 is a value no count could
  // leave in register 100.
  Run("@[100]=-9;\r\nIFileNum 4050, 0\r\nIFileNum -1, 0\r\n");
  EXPECT_EQ(Reg(100), -9);
}

TEST_F(CatalogueFilterTest, IFileValReadsTheNthPassingEntry) {
  // Positions count from 0 among the passing entries only: b is 0 and c is 1. The values go to
  // consecutive registers from 200 on.
  Run("IFileVal 200, 1, 0x100, 0\r\n");  // the second entry with a non-zero first value: c
  EXPECT_EQ(Reg(200), 7);
  EXPECT_EQ(Reg(201), 12);
  // n beyond the passing entries changes nothing.
  Run("@[300]=-1;\r\nIFileVal 300, 2, 0x100, 0\r\n");
  EXPECT_EQ(Reg(300), -1);
  // Only the registers within the file are written.
  Run("IFileVal 4048, 2, 0\r\n");
  EXPECT_EQ(Reg(4048), 7);
  EXPECT_EQ(Reg(4049), 12);
}

TEST_F(CatalogueFilterTest, IFileStrStoresATextThatFitsBelowTheEnd) {
  Run("IFileStr 400, 0, 0, 0x100, 0\r\nIFileStr 410, 1, 3, 0x100, 0\r\n");
  EXPECT_EQ(script::RegStrGet(e(), 400), "beta");
  EXPECT_EQ(script::RegStrGet(e(), 410), "s3");
  // Text index 4 is past the last one, 3, and position 9 is past the four entries, so register 420
  // keeps its 5.
  Run("@[420]=5;\r\nIFileStr 420, 0, 4, 0\r\nIFileStr 420, 9, 0, 0\r\n");
  EXPECT_EQ(Reg(420), 5);
  // "gamma" and its 0 need two registers: 4047-4048 fit, 4048-4049 reach 4050.
  Run("IFileStr 4047, 2, 0, 0\r\n");
  EXPECT_EQ(script::RegStrGet(e(), 4047), "gamma");
  Run("@[4048]=0;\r\n@[4049]=0;\r\nIFileStr 4048, 2, 0, 0\r\n");
  EXPECT_EQ(Reg(4048), 0);
  EXPECT_EQ(Reg(4049), 0);
}

TEST_F(CatalogueFilterTest, ReadersDoNothingInAReplayButIFileSetActs) {
  e().core.SysState |= 0x800;
  UseScript("IFileNum 100, 0\r\nIFileReset -1\r\nIFileSet 8, \"e\"\r\n");
  e().saves.ReplayContext = e().script.CurContext;
  RunFrames(5);
  // Outside a replay IFileNum would have stored 4 and IFileReset -1 emptied the catalogue. Both
  // are skipped here, so the new entry raises the count from 4 to 5.
  EXPECT_EQ(Reg(100), 0);
  EXPECT_EQ(Cat().Count, 5);
  EXPECT_STREQ(CatalogueName(e(), 9), "e");
}

TEST_F(CatalogueFilterTest, ScriptsAreFoundByTheirNameUpToTheDot) {
  Run("IFileSet 20, \"Story01.GKS\"\r\nIFileSet 21, \"story\"\r\n");
  EXPECT_EQ(CatalogueKeyByPrefix(e(), "story01.gks"), 21u);
  EXPECT_EQ(CatalogueKeyByPrefix(e(), "STORY01.x"), 21u);
  // Entry "story" itself has key 22, but the search stops at the earlier Story01.GKS, so the order
  // of entries decides.
  EXPECT_EQ(CatalogueKeyByPrefix(e(), "story"), 21u);  // no extension: the whole name, in the first entry it begins
  EXPECT_EQ(CatalogueKeyByPrefix(e(), "other.gks"), 0u);
}

}  // namespace
}  // namespace tavo::saves
