#include "sprite/effect_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script/command_table.h"
#include "sprite/fx_test_support.h"

namespace tavo::sprite {
namespace {

class EffectTablesTest : public test::FxTest {
 protected:
  bool ClosePosted() {
    platform::Event ev;
    while (sys_.PollEvent(ev))
      if (ev.type == platform::EventType::Close) return true;
    return false;
  }
  std::vector<int32_t> Parse(const std::string& text) {
    std::vector<int32_t> v;
    LTblParse(text.data(), text.size(), v);
    return v;
  }
};

// --- Allocation and release -----------------------------------------------------

TEST_F(EffectTablesTest, EachKindAllocatesAZeroFilledBlockOfItsSize) {
  Run({"PalAlloc 0, 64", "LTblAlloc 1, 3", "RstExAlloc 2, 600", "PDiv16Alloc 3, 5, 4"});
  EXPECT_EQ(Slot(0).ByteSize, 256u);
  EXPECT_EQ(Palette(0), std::vector<uint32_t>(64, 0));
  EXPECT_EQ(Slot(1).ByteSize, 96u);
  EXPECT_EQ(Lines(1), std::vector<int32_t>(24, 0));
  EXPECT_EQ(Slot(2).ByteSize, 3600u);
  EXPECT_EQ(Raster(2), std::vector<int16_t>(1800, 0));
  EXPECT_EQ(Slot(3).ByteSize, 4u * 5 * 4 + 4);
  PDiv16View g;
  ASSERT_TRUE(FxGrid(e(), 3, g));
  EXPECT_EQ(g.Width, 5u);
  EXPECT_EQ(g.Height, 4u);
  EXPECT_EQ(Node(3, 4, 3), std::make_pair(0, 0));

  // Filling a slot again, as any kind, replaces its block.
  Run({"PalSet 0, 3, 0x123456, 0, 0", "PalAlloc 0, 8", "LTblAlloc 3, 1"});
  EXPECT_EQ(Palette(0), std::vector<uint32_t>(8, 0));
  EXPECT_EQ(Lines(3), std::vector<int32_t>(8, 0));
}

TEST_F(EffectTablesTest, AllocationsOutsideTheStoreOrTooLargeForABlock) {
  Run({"PalAlloc 32, 4", "PalAlloc -1, 4", "LTblAlloc 40, 1"});
  for (const FxSlot& s : e().sprite.FxSlotTable) EXPECT_FALSE(s.Data);
  EXPECT_EQ(FxSlotGet(e(), 32), nullptr);
  EXPECT_EQ(FxSlotGet(e(), -1), nullptr);

  // A block that cannot be had leaves the byte size set and no data; every
  // command on the slot then does nothing.
  Run({"PalAlloc 5, 4", "PalAlloc 5, -1", "PalSet 5, 0, 1, 0, 0", "@[100] = 7;", "PalGet 5, 0, 1, 100"});
  EXPECT_EQ(Slot(5).ByteSize, 0xFFFFFFFCu);
  EXPECT_FALSE(Slot(5).Data);
  EXPECT_TRUE(Palette(5).empty());
  EXPECT_EQ(Reg(100), 7);
}

TEST_F(EffectTablesTest, AGridSizeTheHeaderCannotHoldChangesNothing) {
  Run("PDiv16Alloc 0, 2, 2");
  // A width of -1 would make a block of 0 bytes that still gets its header.
  Run({"PDiv16Alloc 0, -1, 1", "PDiv16Alloc 0, 65536, 1", "PDiv16Alloc 0, 1, 70000"});
  PDiv16View g;
  ASSERT_TRUE(FxGrid(e(), 0, g));
  EXPECT_EQ(g.Width, 2u);
  EXPECT_EQ(g.Height, 2u);
  Run("PDiv16Alloc 0, 0, 0");
  ASSERT_TRUE(FxGrid(e(), 0, g));
  EXPECT_EQ(g.Width * g.Height, 0u);
}

TEST_F(EffectTablesTest, TheFourFreeCommandsShareOneHandlerAndClearAnySlot) {
  const script::CmdHandler pal = script::CommandAt(e(), script::FindCommand(e(), "PalFree"))->Handler;
  for (const char* name : {"RstExFree", "LTblFree", "PDiv16Free"})
    EXPECT_EQ(script::CommandAt(e(), script::FindCommand(e(), name))->Handler, pal) << name;

  Run({"PalAlloc 0, 4", "LTblAlloc 1, 2", "RstExAlloc 2, 3", "PDiv16Alloc 3, 1, 1"});
  // Any of them frees any kind: a slot records no kind.
  Run({"PDiv16Free 0", "PalFree 1", "LTblFree 2", "RstExFree 3", "PalFree 4", "PalFree 99"});
  for (int s = 0; s < 4; ++s) {
    EXPECT_FALSE(Slot(s).Data) << s;
    EXPECT_EQ(Slot(s).ByteSize, 0u) << s;
  }
}

TEST_F(EffectTablesTest, RstExAllocKeepsAnUnchangedTableOnlyWhenNotFresh) {
  Run({"RstExAlloc 0, 600", "@[10] = 5;", "RstExSet 0, 7, 10, 10, 10"});
  Run("RstExAlloc 0, 600, 0");
  EXPECT_EQ(Raster(0)[21], 5);
  Run("RstExAlloc 0, 601, 0");  // another size: a fresh table
  EXPECT_EQ(Slot(0).ByteSize, 3606u);
  EXPECT_EQ(Raster(0)[21], 0);
  Run({"RstExSet 0, 7, 10, 10, 10", "RstExAlloc 0, 601"});  // fresh by default
  EXPECT_EQ(Raster(0)[21], 0);
}

// --- Reading back and setting, with their bounds ----------------------------------

TEST_F(EffectTablesTest, PalGetReadsOnlyEntriesAndRegistersThatExist) {
  Run({"PalAlloc 0, 4", "PalSet 0, 0, 0x11, 0, 0", "PalSet 0, 3, 0xFF010203, 0, 0", "@[200] = -5;", "@[201] = -5;",
       "@[202] = -5;", "@[203] = -5;"});
  Run("PalGet 0, 2, 3, 200");  // entries 2, 3 and one past the end
  EXPECT_EQ(Reg(200), 0);
  EXPECT_EQ(Reg(201), static_cast<int32_t>(0xFF010203));
  EXPECT_EQ(Reg(202), -5);
  Run("PalGet 0, -1, 2, 203");  // entry -1 is skipped, entry 0 lands in 204
  EXPECT_EQ(Reg(203), -5);
  EXPECT_EQ(Reg(204), 0x11);
  Run({"PalGet 0, 0, 4, 4048", "PalGet 0, 0, 0x7FFFFFFF, 0x7FFFFFFE"});
  EXPECT_EQ(Reg(4049), 0);
  EXPECT_EQ(Reg(4048), 0x11);
}

TEST_F(EffectTablesTest, PaletteColourModes) {
  struct Case {
    uint32_t entry, colour;
    int mode, weight;
    uint32_t want;
  } cases[] = {
      {0x000000, 0xFF8040, 1, 128, 0x804020},    // blend: one division of the sum
      {0x80FF10, 0x8001F0, 2, 255, 0xFFFFFF},    // add, each channel held at 255
      {0x102030, 0x204060, 3, 255, 0x000000},    // subtract, held at 0
      {0x102030, 0x050505, 3, 255, 0x0B1B2B},
      {0xFF102030, 0x000000, 1, 0, 0x102030},    // modes 1-3 clear the high byte
      {0x102030, 0xAB123456, 0, 77, 0xAB123456}, // any other mode sets all 32 bits
      {0x102030, 0xAB123456, 9, 77, 0xAB123456},
  };
  for (const Case& c : cases) {
    Run("PalAlloc 0, 1");
    Run({"PalSet 0, 0, " + std::to_string(c.entry) + ", 0, 0"});
    Run({"PalSet 0, 0, " + std::to_string(c.colour) + ", " + std::to_string(c.mode) + ", " + std::to_string(c.weight)});
    EXPECT_EQ(Palette(0)[0], c.want) << std::hex << c.entry << " " << c.colour << " mode " << c.mode;
  }
  // Indices outside the palette change nothing.
  Run({"PalAlloc 0, 2", "PalSet 0, 2, 5, 0, 0", "PalSet 0, -1, 5, 0, 0"});
  EXPECT_EQ(Palette(0), std::vector<uint32_t>(2, 0));
}

TEST_F(EffectTablesTest, PalSetGroupChangesTheEntriesItsMasksSelect) {
  Run({"PalAlloc 0, 256", "PalSetGroup 0, 0xF0, 0, 0x30, 0x0000FF, 0, 0"});
  const std::vector<uint32_t> pal = Palette(0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(pal[i], i >= 48 && i < 64 ? 0xFFu : 0u) << i;
  // The or mask forces bits: with or = 1 and eq = 1 every entry matches.
  Run("PalSetGroup 0, 0, 1, 1, 0x000080, 2, 255");
  EXPECT_EQ(Palette(0)[0], 0x80u);
  EXPECT_EQ(Palette(0)[50], 0xFFu);
}

TEST_F(EffectTablesTest, LineTableRowsAndColumnsStayInsideTheTable) {
  Run({"LTblAlloc 0, 3"});
  for (int k = 0; k < 8; ++k) script::RegSet(e(), 300 + k, 10 + k);
  Run({"LTblSet 0, 1, 300", "LTblSet 0, 3, 300", "LTblSet 0, -1, 300"});
  std::vector<int32_t> want(24, 0);
  for (int k = 0; k < 8; ++k) want[8 + k] = 10 + k;
  EXPECT_EQ(Lines(0), want);
  // Registers past the last one read 0.
  script::RegSet(e(), 4049, 5);
  Run("LTblSet 0, 2, 4046");
  want[19] = 5;
  EXPECT_EQ(Lines(0), want);

  Run({"LTblSet2 0, -1, 3, 7, 99", "LTblSet2 0, 2, 5, 0, 42", "LTblSet2 0, 0, 3, 8, 1", "LTblSet2 0, 0, 3, -1, 1"});
  want[7] = want[15] = 99;
  want[16] = 42;
  EXPECT_EQ(Lines(0), want);
}

TEST_F(EffectTablesTest, RasterLinesReadAndWriteSixteenBitsInRange) {
  Run({"RstExAlloc 0, 4", "@[10] = 0x18000;", "@[11] = -2;", "@[12] = 7;", "RstExSet 0, 3, 10, 11, 12",
       "RstExSet 0, 4, 10, 11, 12", "RstExSet 0, -1, 10, 11, 12"});
  const std::vector<int16_t> want = {0, 0, 0, 0, 0, 0, 0, 0, 0, -32768, -2, 7};
  EXPECT_EQ(Raster(0), want);
  script::RegSet(e(), 20, 1);
  script::RegSet(e(), 22, 1);
  Run("RstExGet 0, 3, 20, -1, 22");
  EXPECT_EQ(Reg(20), -32768);  // sign-extended
  EXPECT_EQ(Reg(22), 7);
  Run("RstExGet 0, 4, 20, 21, 22");
  EXPECT_EQ(Reg(20), -32768);
}

TEST_F(EffectTablesTest, GridNodesByModeAndWithinTheGrid) {
  Run({"PDiv16Alloc 0, 3, 2", "PDiv16Set 0, 1, 1, 32, 0, 0, 0, 5"});  // a zero vector lengthened by 5
  EXPECT_EQ(Node(0, 1, 1), std::make_pair(5, 0));
  Run("PDiv16Set 0, 2, 0, 16, 0, 0, 16384, 100");  // polar: a quarter turn is +y
  EXPECT_EQ(Node(0, 2, 0), std::make_pair(0, 100));
  Run("PDiv16Set 0, 0, 1, 32, 0, 10, 16384, 0");  // (0, 10) turned by a quarter: (-10, 0)
  EXPECT_EQ(Node(0, 0, 1), std::make_pair(-10, 0));
  Run("PDiv16Set 0, 0, 0, 0, 70000, -3, 0, 0");  // plain, low 16 bits
  EXPECT_EQ(Node(0, 0, 0), std::make_pair(70000 - 65536, -3));
  // x past the row's end would land on the next row's node: nothing.
  Run({"PDiv16Set 0, 3, 0, 0, 1, 1, 0, 0", "PDiv16Set 0, 0, 2, 0, 1, 1, 0, 0", "PDiv16Set 0, -1, 1, 0, 1, 1, 0, 0"});
  EXPECT_EQ(Node(0, 0, 1), std::make_pair(-10, 0));

  script::RegSet(e(), 30, 1);
  Run("PDiv16Get 0, 0, 0, 30, 31");
  EXPECT_EQ(Reg(30), 4464);
  EXPECT_EQ(Reg(31), -3);
  Run({"@[30] = 1;", "PDiv16Get 0, 3, 0, 30, 31", "PDiv16Get 0, 1, 1, -1, 31"});
  EXPECT_EQ(Reg(30), 1);
  EXPECT_EQ(Reg(31), 0);
  // A slot of another kind is not read as a grid beyond its block.
  Run({"PalAlloc 1, 1", "PalSet 1, 0, 0x00FF00FF, 0, 0", "PDiv16Set 1, 0, 0, 0, 1, 1, 0, 0"});
  EXPECT_EQ(Palette(1)[0], 0x00FF00FFu);
}

// --- Line-table text ------------------------------------------------------------------

TEST_F(EffectTablesTest, LineTableTextRows) {
  struct Case {
    const char* text;
    std::vector<int32_t> want;
  } cases[] = {
      {"1, 2, 3\r\n* 5\r\n", {1, 2, 3, 0, 0, 0, 0, 0, 1, 5, 3, 0, 0, 0, 0, 0}},
      // Ten values: the last two start a row that takes the rest from the one above.
      {"1 2 3 4 5 6 7 8 9 10\n", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 3, 4, 5, 6, 7, 8}},
      {"1 2\n3", {1, 2, 0, 0, 0, 0, 0, 0, 3, 2, 0, 0, 0, 0, 0, 0}},  // no last line break
      {"\r\n   \r\n// only a comment\r\n\t// \x82\xa0\r\n7", {7, 0, 0, 0, 0, 0, 0, 0}},
      {"1 // the rest 2 3\n4", {1, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0}},
      {"0x10 010 -7 +8 2147483647 2147483648 -2147483648 -2147483649",
       {16, 8, -7, 8, 2147483647, INT32_MIN, INT32_MIN, 2147483647}},
      {"4294967295 4294967296 -4294967295 -99999999999", {-1, -1, 1, -1, 0, 0, 0, 0}},
      {"08 0x 0xg", {0, 8, 0, 0, 0, 0, 0, 0}},  // octal stops at 8; "0x" without a digit is 0 then x
      // What fits no rule is passed over: letters, lone signs, a second comma, a single slash.
      {"a 1,, - 2 / 3 +\x82", {1, 2, 3, 0, 0, 0, 0, 0}},
      {"*,*,5", {0, 0, 5, 0, 0, 0, 0, 0}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.want) << c.text;
  // A NUL ends the text, explicit length or not.
  const char withNul[] = "1 2\0 3 4";
  std::vector<int32_t> v;
  LTblParse(withNul, sizeof withNul - 1, v);
  EXPECT_EQ(v, (std::vector<int32_t>{1, 2, 0, 0, 0, 0, 0, 0}));
  // A lead byte at the very end of a comment never steps past the length.
  const char lead[] = "//\x82";
  v.clear();
  LTblParse(lead, 3, v);
  EXPECT_TRUE(v.empty());
}

TEST_F(EffectTablesTest, LTblLoadReadsADataFileAndCountsItsRows) {
  game_.write("Dat/lines.txt", "0xFF0000, 10, 20, 30, 40, 2, 0, 0\r\n*, 50\r\n");
  Run("LTblLoad 4, \"lines\", 100");
  EXPECT_EQ(Reg(100), 2);
  EXPECT_EQ(Lines(4), (std::vector<int32_t>{0xFF0000, 10, 20, 30, 40, 2, 0, 0, 0xFF0000, 50, 20, 30, 40, 2, 0, 0}));
  EXPECT_TRUE(sys_.boxes.empty());

  // A file that is missing or holds no rows leaves the slot valid with no rows.
  game_.write("Dat/empty.txt", "// nothing\r\n");
  for (const char* name : {"missing", "empty"}) {
    Run({"LTblAlloc 4, 3", "@[100] = -1;", std::string("LTblLoad 4, \"") + name + "\", 100"});
    EXPECT_EQ(Reg(100), 0) << name;
    EXPECT_FALSE(Slot(4).Data) << name;
    EXPECT_EQ(Slot(4).ByteSize, 0u) << name;
  }
  EXPECT_TRUE(sys_.boxes.empty());
}

TEST_F(EffectTablesTest, PalLoadTakesWholeEntriesAndReportsAMissingFile) {
  const uint8_t bytes[10] = {0x01, 0x02, 0x03, 0xAA, 0x10, 0x20, 0x30, 0x00, 0x77, 0x88};
  game_.write("Graph/cols.pal", std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
  Run("PalLoad 2, \"cols.pal\", 50");
  EXPECT_EQ(Reg(50), 2);  // the two trailing bytes are not used
  EXPECT_EQ(Palette(2), (std::vector<uint32_t>{0xAA030201u, 0x00302010u}));
  EXPECT_TRUE(sys_.boxes.empty());
  EXPECT_FALSE(ClosePosted());

  game_.write("Graph/none.pal", "");
  for (const char* name : {"gone.pal", "none.pal"}) {
    sys_.boxes.clear();
    Run({"@[50] = -7;", std::string("PalLoad 2, \"") + name + "\", 50"});
    ASSERT_EQ(sys_.boxes.size(), 1u) << name;
    EXPECT_EQ(sys_.boxes[0].text, std::string("Palette Load Error:[") + name + "]");
    EXPECT_TRUE(ClosePosted()) << name;
    EXPECT_EQ(Palette(2), (std::vector<uint32_t>{0xAA030201u, 0x00302010u})) << name;  // the slot keeps its palette
    EXPECT_EQ(Reg(50), -7) << name;
  }
}

TEST_F(EffectTablesTest, ArgumentsLeftOutKeepTheirPresets) {
  // Sizes left out are 0: empty tables.
  Run({"PalAlloc 0", "LTblAlloc 1", "PDiv16Alloc 2, 4", "RstExAlloc 3"});
  for (int s = 0; s < 4; ++s) EXPECT_TRUE(Slot(s).Data) << s;
  EXPECT_EQ(Slot(2).ByteSize, kPDiv16Header);
  EXPECT_EQ(Slot(3).ByteSize, 0u);
  // PalSet without its weight: mode 0 with weight 0, as when given.
  Run({"PalAlloc 0, 2", "PalSet 0, 0, 5, 0", "PalSet 0, 1, 5, 0, 0"});
  EXPECT_EQ(Palette(0)[0], Palette(0)[1]);
  Run({"RstExAlloc 3, 2", "@[60] = 4;", "RstExSet 3, 1, 60"});  // shift y and tag from no register
  EXPECT_EQ(Raster(3), (std::vector<int16_t>{0, 0, 0, 4, 0, 0}));
}

}  // namespace
}  // namespace tavo::sprite
