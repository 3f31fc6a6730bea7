/*
 * Drives the read marks, flags, values and selection pairs through direct calls and script
 * commands, then compares engine memory with the bytes on disk. A setter that changes something
 * also writes the file, but not while GlobalDataLoaded is 0, so tests that look at the file set it
 * first. The choice tests build a page trail by hand, because the choice commands take their page
 * from there. In a pair's mask the low half holds options chosen before and the high half the
 * script's own marks.
 */
#include "saves/global_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "engine.h"
#include "files/files_fixture.h"
#include "saves/global_data.h"
#include "saves/pages.h"
#include "script/command_table.h"
#include "script/registers.h"
#include "sprite/object.h"

namespace tavo::saves {
namespace {

class GlobalFileTest : public test::FilesTest {
 protected:
  // Calls the handler directly, with no script line or frame around it. The assertion returns from
  // Run alone, so an unknown name skips the call but the test that called it goes on.
  void Run(const char* cmd, const std::string& args = "") {
    uint32_t index = script::FindCommand(e(), cmd);
    ASSERT_NE(index, script::kNoCommand) << cmd;
    script::CommandAt(e(), index)->Handler(e(), args.c_str());
  }
  bool HasFile() { return std::filesystem::exists(game_.file(kGlobalFileName)); }
  std::string File() { return game_.read(kGlobalFileName); }
  // Copies the bytes instead of casting, since the offset need not be aligned. There is no bounds
  // check: at + 4 must lie within the string.
  uint32_t Word(const std::string& f, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, f.data() + at, 4);
    return v;
  }
  // A trail with one page, the newest.
  void OnPage(uint32_t page) {
    // Mark 255 stands for no option taken yet. ReplayEntry is set equal to the count, one past the
    // newest entry, which is where a page start leaves it.
    S().PageTrail[0] = page;
    S().PageTrailMarks[0] = 255;
    S().PageTrailCount = 1;
    S().ReplayEntry = 1;
  }
  // Points into SelectionMarks itself, so a write through it changes the engine without writing
  // the file. Null means that no pair holds the page.
  SelectionPair* Pair(uint32_t page) { return SelectionFind(e(), page); }
  State& S() { return e().saves; }
};

TEST_F(GlobalFileTest, WritesTheLayoutAndReadsItBack) {
  S().GlobalDataLoaded = 1;
  ReadMarkSet(e(), 33);  // word 1, bit 1; writes the file
  ASSERT_TRUE(HasFile());
  GblFlagSet(e(), 1000);
  GblValueSet(e(), 1279, -5);
  // Fills the last pair directly, past the setters, so the explicit WriteGlobal below is what
  // brings it to disk.
  S().SelectionMarks[255] = {42, 0x10004};
  ASSERT_EQ(WriteGlobal(e()), 1);

  const std::string f = File();
  ASSERT_EQ(f.size(), kGlobalFileSize);
  EXPECT_NE(f.substr(12, 8), "TavoG100");  // the head is scrambled
  EXPECT_EQ(Word(f, 28 + 4), 2u);
  // Flag 1000 is word 31, bit 8, since 31 * 32 + 8 = 1000. The flag words start at 4028, after
  // 1000 words of read marks at 28.
  EXPECT_EQ(Word(f, 4028 + 31 * 4), 1u << 8);
  // The last value sits at 4156 + 5116 = 9272 and ends at 9276, where the selection pairs begin,
  // so a shifted table would show at this border.
  EXPECT_EQ(Word(f, 4156 + 1279 * 4), uint32_t(-5));
  EXPECT_EQ(Word(f, 9276 + 255 * 8), 42u);
  EXPECT_EQ(Word(f, 9276 + 255 * 8 + 4), 0x10004u);

  // A second engine on the same folder has none of the values set above, so what it returns must
  // have come from the file.
  auto fresh = MakeEngine(*sys_);
  fresh->files.ExeDir = game_.path();
  ASSERT_EQ(ReadGlobal(*fresh), 1);
  EXPECT_TRUE(ReadMarkTest(*fresh, 33));
  EXPECT_TRUE(GblFlagTest(*fresh, 1000));
  EXPECT_EQ(GblValueGet(*fresh, 1279), -5);
  ASSERT_NE(SelectionFind(*fresh, 42), nullptr);
  EXPECT_EQ(SelectionFind(*fresh, 42)->Mask, 0x10004u);
}

TEST_F(GlobalFileTest, DamagedFilesAreRefusedAndTheTablesStay) {
  S().GlobalDataLoaded = 1;
  GblValueSet(e(), 3, 77);
  const std::string good = File();
  ASSERT_EQ(good.size(), kGlobalFileSize);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"missing", ""},
      {"truncated", good.substr(0, good.size() - 1)},
      {"one byte more", good + std::string(1, '\0')},
      {"bit flipped in the magic", good},
      {"bit flipped in the trailer", good},
      {"foreign: no header", std::string(28, '\0') + good.substr(28)},
  };
  // The indices must follow the order of the table: 3 and 4 are the whole copies that get one bit
  // flipped. Byte 14 lies in the eight magic bytes at 12, and byte 25 in the rest of the 28-byte
  // head.
  cases[3].bytes[14] ^= 0x01;
  cases[4].bytes[25] ^= 0x80;
  for (const Case& c : cases) {
    // Clears away the file of the previous case, without which the missing case would read
    // leftover bytes.
    std::filesystem::remove(game_.file(kGlobalFileName));
    if (std::string(c.what) != "missing") game_.write(kGlobalFileName, c.bytes);
    // The defaults before the read: all of them must survive it.
    S().GlobalValues[3] = 5;
    // The good bytes hold 77 in value 3 and nothing in this word or in pair 0, so a table copied
    // before the refusal would be noticed.
    S().ReadMarks[0] = 0x80;
    S().SelectionMarks[0] = {9, 1};
    EXPECT_EQ(ReadGlobal(e()), 0) << c.what;
    EXPECT_EQ(S().GlobalValues[3], 5) << c.what;
    EXPECT_EQ(S().ReadMarks[0], 0x80u) << c.what;
    EXPECT_EQ(S().SelectionMarks[0].Page, 9u) << c.what;
  }
  // The undamaged bytes load in the same engine, which shows that the refusals came from the
  // damage.
  game_.write(kGlobalFileName, good);
  EXPECT_EQ(ReadGlobal(e()), 1);
  EXPECT_EQ(S().GlobalValues[3], 77);
}

TEST_F(GlobalFileTest, AFailedWriteLeavesTheOldFileWhole) {
  S().GlobalDataLoaded = 1;
  GblValueSet(e(), 10, 1);
  const std::string old = File();
  ASSERT_EQ(old.size(), kGlobalFileSize);
  // The temporary file cannot be made: a folder stands in its place.
  std::filesystem::create_directories(game_.file(std::string(kGlobalFileName) + ".tmp-" + std::to_string(getpid())) +
                                      "/x");
  // The value changes from 1 to 2 with writing enabled, so the setter already tries to write and
  // fails. The folder's name must match the temporary name, process id included, and its inner
  // folder keeps it from being replaced as an empty one.
  GblValueSet(e(), 10, 2);
  EXPECT_EQ(WriteGlobal(e()), 0);
  EXPECT_EQ(File(), old);
  EXPECT_EQ(GblValueGet(e(), 10), 2);  // kept in memory
}

TEST_F(GlobalFileTest, NothingIsWrittenUntilTheScriptsEnableWriting) {
  Run("IGblFlgSet", "12");
  // Copies one register, number 0, to value 0; the arguments are first value, first register and
  // count.
  Run("IGblValSet", "0, 0, 1");
  ReadMarkSet(e(), 5);
  EXPECT_TRUE(GblFlagTest(e(), 12));
  EXPECT_FALSE(HasFile());
  Run("ISaveGbl");  // enables writing, writes nothing itself
  EXPECT_FALSE(HasFile());
  Run("IGblFlgSet", "12");  // no change: still nothing
  EXPECT_FALSE(HasFile());
  // The second argument 0 clears the flag. This is a real change after writing was enabled, so the
  // file appears now, while repeating a flag already set in memory did not create it.
  Run("IGblFlgSet", "12, 0");
  EXPECT_TRUE(HasFile());
  EXPECT_FALSE(GblFlagTest(e(), 12));
}

TEST_F(GlobalFileTest, ILoadGblReadsTheFileAndEnablesWriting) {
  S().GlobalDataLoaded = 1;
  GblValueSet(e(), 100, 41);
  // Imitates a new start: writing is off and the value is wiped in memory without touching the
  // file, so 41 can come back from disk alone.
  S().GlobalDataLoaded = 0;
  S().GlobalValues[100] = 0;
  Run("ILoadGbl");
  EXPECT_EQ(GblValueGet(e(), 100), 41);
  EXPECT_EQ(S().GlobalDataLoaded, 1u);
}

TEST_F(GlobalFileTest, FlagAndValueCommands) {
  Run("IGblFlgSet", "1023");
  // The register that receives the flag comes first, the flag number second.
  Run("IGblFlgGet", "120, 1023");
  EXPECT_EQ(script::RegGet(e(), 120), 1);
  Run("IGblFlgMsk", "1023");
  Run("IGblFlgGet", "120, 1023");
  EXPECT_EQ(script::RegGet(e(), 120), 0);
  Run("IGblFlgSet", "1024");  // outside the table: nothing
  Run("IGblFlgSet", "-1");

  for (int i = 0; i < 3; ++i) script::RegSet(e(), 200 + i, 10 + i);
  Run("IGblValSet", "1278, 200, 3");  // the third lies outside the table
  EXPECT_EQ(GblValueGet(e(), 1278), 10);
  EXPECT_EQ(GblValueGet(e(), 1279), 11);
  // The copy back names the register first. Two values fit before the end of the table, so
  // register 302 keeps its 0.
  Run("IGblValGet", "300, 1278, 3");
  EXPECT_EQ(script::RegGet(e(), 300), 10);
  EXPECT_EQ(script::RegGet(e(), 301), 11);
  EXPECT_EQ(script::RegGet(e(), 302), 0);
  script::RegSet(e(), 310, 7);
  Run("IGblValGet", "310, 1278, 0");  // count 0 copies nothing
  Run("IGblValGet", "310, 1278");
  EXPECT_EQ(script::RegGet(e(), 310), 7);
  Run("IGblValSet", "0, 200, 0x7FFFFFFF");  // a huge count stays inside the table
  // Start and count together overflow 32 bits: as a signed sum they give -2, which a plain test
  // against the table's end would let through.
  Run("IGblValGet", "300, 0x7FFFFFFF, 0x7FFFFFFF");
  EXPECT_EQ(GblValueGet(e(), 0), 10);
}

TEST_F(GlobalFileTest, ISelSetRemembersTheOptionAndDropsTheScriptsMarks) {
  S().GlobalDataLoaded = 1;
  OnPage(0x10000000u | 12);  // the page kind bits are not part of the id
  // 0x50001 is bit 0, option 0 chosen before, plus bits 16 and 18, the script's marks for options
  // 0 and 2. Choosing option 3 adds bit 3 and drops the high half, which leaves 0x9.
  S().SelectionMarks[0] = {12, 0x50001};
  e().core.SysState |= core::SysSkipStopPending | core::SysAutoStopPending;
  Run("ISelSet", "3");
  EXPECT_EQ(Pair(12)->Mask, 0x9u);
  EXPECT_EQ(S().PageTrailMarks[0], 3);
  EXPECT_EQ(e().core.SysState & (core::SysSkipStopPending | core::SysAutoStopPending), 0u);
  EXPECT_EQ(Word(File(), 9276 + 4), 0x9u);

  // A new page takes the first free pair.
  OnPage(13);
  Run("ISelSet", "33");  // option 33 is bit 1
  ASSERT_NE(Pair(13), nullptr);
  EXPECT_EQ(Pair(13), &S().SelectionMarks[1]);
  EXPECT_EQ(Pair(13)->Mask, 0x2u);

  // All pairs in use: the page is not remembered.
  for (int i = 2; i < kSelectionPairs; ++i) S().SelectionMarks[i] = {uint32_t(100 + i), 0};
  OnPage(14);
  Run("ISelSet", "0");
  EXPECT_EQ(Pair(14), nullptr);
}

TEST_F(GlobalFileTest, ISelSetOnAnEmptyTrailOrPageZeroRemembersNothing) {
  S().GlobalDataLoaded = 1;
  e().core.SysState |= core::SysSkipStopPending;
  Run("ISelSet", "1");  // no trail page
  EXPECT_EQ(e().core.SysState & core::SysSkipStopPending, 0u);
  // Page 0 is what a free pair holds, so storing a choice for it would make a free pair look used.
  OnPage(0);
  Run("ISelSet", "1");
  Run("IGblSelSet", "0, 0, 5");
  EXPECT_EQ(S().SelectionMarks[0].Mask, 0u);  // the free pair is left free and clean
  EXPECT_EQ(Pair(0), nullptr);
  EXPECT_FALSE(HasFile());
}

TEST_F(GlobalFileTest, ISelStartPalettes) {
  OnPage(20);
  // Option 2 carries both the script's mark, bit 16 + 2, and the chosen bit; option 5 has the
  // chosen bit alone.
  S().SelectionMarks[0] = {20, (1u << 18) | (1u << 2) | (1u << 5)};
  struct Case {
    const char* args;
    int32_t palette;
  } cases[] = {
      {"2, 0", 2},  // marked by the script wins over chosen before
      {"5, 0", 1},  // chosen before
      {"6, 1", 9},  // neither: the palette stays
      {"-1, 0", 9},
      {"40, 0", 9},
  };
  for (const Case& c : cases) {
    // 9 is none of the palettes the command sets here, so a palette left alone can be told from
    // one that was set.
    e().text.ActivePalette = 9;
    Run("ISelStart", c.args);
    EXPECT_EQ(e().text.ActivePalette, c.palette) << c.args;
  }
  // PageTrail[0] still holds page 20 and its pair still marks option 2; the count alone hides
  // them.
  S().PageTrailCount = 0;  // no newest page: nothing found
  e().text.ActivePalette = 9;
  Run("ISelStart", "2");
  EXPECT_EQ(e().text.ActivePalette, 9);
  Run("ISelEnd");
  EXPECT_EQ(e().text.ActivePalette, 0);
}

TEST_F(GlobalFileTest, AfterABacklogViewTheChoiceBelongsToTheNewestPage) {
  // The backlog looked at the oldest of two pages, which moves the replay
  // cursor there; the choice is still made on the newest page.
  S().GlobalDataLoaded = 1;
  S().PageTrail[0] = 10;
  S().PageTrail[1] = 11;
  S().PageTrailMarks[0] = S().PageTrailMarks[1] = 255;
  S().PageTrailCount = 2;
  S().SelectionMarks[0] = {11, 1u << 4};
  UseScript("");
  Run("IHistGet", "0, 100, 101");
  ASSERT_EQ(S().ReplayEntry, 0);
  e().text.ActivePalette = 9;
  Run("ISelStart", "4, 0");
  EXPECT_EQ(e().text.ActivePalette, 1);  // chosen on page 11 before
  Run("ISelSet", "2");
  // Bit 4 from before and bit 2 from this choice give 0x14.
  EXPECT_EQ(Pair(11)->Mask, 0x14u);
  EXPECT_EQ(S().PageTrailMarks[1], 2);
  EXPECT_EQ(S().PageTrailMarks[0], 255);
  EXPECT_EQ(Pair(10), nullptr);
}

TEST_F(GlobalFileTest, IGblSelSetOperations) {
  S().GlobalDataLoaded = 1;
  Run("IGblSelSet", "30, 19, 0");  // a division by 0 changes nothing
  EXPECT_EQ(Pair(30), nullptr);
  EXPECT_FALSE(HasFile());
  Run("IGblSelSet", "30, 99, 120");  // no pair: 0 is copied, none created
  EXPECT_EQ(script::RegGet(e(), 120), 0);
  EXPECT_EQ(Pair(30), nullptr);
  // Each case works on the mask the one before it left, so the order matters. For example 14 & 6 =
  // 6, 6 ^ 5 = 3, 3 + 10 = 13 and 13 - 20 = -7. Operation 19 divides signed, 42 / -4 = -10, while
  // 35 divides unsigned, 0xFFFFFFFD / 2 = 0x7FFFFFFE. The last two cases cover INT32_MIN with -1,
  // where the quotient wraps to itself and the remainder is 0.
  struct Case {
    int op;
    int32_t value;
    uint32_t mask;
  } cases[] = {
      {0, 12, 12},           {1, 3, 15},      {2, 1, 14},  {3, 6, 6},          {4, 5, 3},
      {16, 10, 13},          {17, 20, uint32_t(-7)},       {18, -3, 21},       {34, 2, 42},
      {19, -4, uint32_t(-10)}, {20, 7, uint32_t(-3)}, {35, 2, 0x7FFFFFFEu},  {0, INT32_MIN, 0x80000000u},
      {19, -1, 0x80000000u}, {20, -1, 0},
  };
  for (const Case& c : cases) {
    Run("IGblSelSet", "30, " + std::to_string(c.op) + ", " + std::to_string(c.value));
    ASSERT_NE(Pair(30), nullptr);
    EXPECT_EQ(Pair(30)->Mask, c.mask) << c.op << " " << c.value;
  }
  // A mask of 0 does not free the pair: page 30 is still found until IGblSelDel clears its page
  // number.
  EXPECT_EQ(Word(File(), 9276 + 4), 0u);
  Pair(30)->Mask = 0x55;
  Run("IGblSelSet", "30, 99, 121");
  EXPECT_EQ(script::RegGet(e(), 121), 0x55);
  Run("IGblSelSet", "30, 20, 0");
  EXPECT_EQ(Pair(30)->Mask, 0x55u);
  Run("IGblSelDel", "30");
  EXPECT_EQ(Pair(30), nullptr);
  EXPECT_EQ(Word(File(), 9276), 0u);
}

TEST_F(GlobalFileTest, ISelectCarriesOutPendingStopsAndEndsSkipping) {
  SetModeFlags(e(), core::SysSkipRequested | core::SysAutoRequested | core::SysAutoStopPending, 1);
  Run("ISelect", "0, 0");
  EXPECT_EQ(e().core.SysState & (core::SysAutoRequested | core::SysAutoActive | core::SysAutoStopPending), 0u);
  EXPECT_NE(e().core.SysState & core::SysSkipActive, 0u);  // bit 0x20 clear: skipping goes on
  SetModeFlags(e(), core::SysReadStopsAtChoice, 1);
  Run("ISelect", "0, 0");
  EXPECT_EQ(e().core.SysState & (core::SysSkipRequested | core::SysSkipActive), 0u);
}

TEST_F(GlobalFileTest, DuringAReplayTheOptionsNotTakenAreDimmedAndNothingIsRecorded) {
  S().GlobalDataLoaded = 1;
  sprite::Obj* ctx = UseScript("");
  S().ReplayContext = ctx;
  e().core.SysState |= core::SysReplay;
  S().PageTrail[0] = 20;
  S().PageTrailMarks[0] = 1;  // option 1 was taken on the replayed page
  S().PageTrailCount = 1;
  // With ReplayTarget at -1 the running page is not the one being shown, so an option not taken
  // gets palette 4; on the target page it gets 6.
  S().ReplayEntry = 0;
  S().ReplayTarget = -1;
  e().text.ActivePalette = 9;
  Run("ISelStart", "1");
  EXPECT_EQ(e().text.ActivePalette, 9);
  Run("ISelStart", "2");
  EXPECT_EQ(e().text.ActivePalette, 4);
  S().ReplayStep = S().ReplayTarget = 0;  // the replayed page itself
  Run("ISelStart", "0");
  EXPECT_EQ(e().text.ActivePalette, 6);
  Run("ISelEnd");
  EXPECT_EQ(e().text.ActivePalette, 5);
  // The choice on a continuation page of the chain: its own mark counts.
  S().PageTrail[1] = 21;
  S().PageTrailMarks[1] = 2;
  S().PageTrailCount = 2;
  // ReplayEntry 0 plus step 1 selects trail entry 1, whose mark is 2. The results for options 1
  // and 2 are therefore swapped against the first page.
  S().ReplayStep = 1;
  S().ReplayTarget = -1;
  e().text.ActivePalette = 9;
  Run("ISelStart", "2");
  EXPECT_EQ(e().text.ActivePalette, 9);
  Run("ISelStart", "1");
  EXPECT_EQ(e().text.ActivePalette, 4);
  S().ReplayEntry = 1;
  Run("ISelSet", "3");
  Run("IGblSelSet", "20, 0, 1");
  EXPECT_EQ(S().PageTrailMarks[0], 1);
  EXPECT_EQ(Pair(20), nullptr);
  EXPECT_FALSE(HasFile());
}

}  // namespace
}  // namespace tavo::saves
