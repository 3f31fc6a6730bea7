#include "saves/save_files.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/driver.h"
#include "engine.h"
#include "files/files_fixture.h"
#include "saves/save_block.h"
#include "script/loader.h"
#include "script/registers.h"
#include "sprite/objects.h"

namespace tavo::saves {
namespace {

namespace fs = std::filesystem;

// The page script: page 7 at kPage, then a label a load may call.
const std::string kScript =
    "IPageStart 7, 0\r\n@[40]=@[40]+1;\r\nWait 1\r\n:called\r\n@[41]=77;\r\nReturn\r\n";

class SaveFilesTest : public test::FilesTest {
 protected:
  SaveFilesTest() {
    std::strcpy(e().files.Catalogue.Name[0], "test.gks");
    e().files.Catalogue.Key[0] = 1;
    UseScript(kScript);
    std::strcpy(e().script.CurScriptName, "test.gks");
    e().saves.PageOffset[7] = 0;
    e().saves.PageScript[7] = 1;
  }
  // Captures page 7 with register 100 = v.
  void CaptureWith(int32_t v) {
    script::RegSet(e(), 100, v);
    e().saves.CurPage = 7;
    e().saves.PageStartOffset = 0;
    CaptureSaveBlock(e(), 0);
  }
  // Runs script lines in a scratch slot, then puts the main context back.
  void Run(const std::string& lines) {
    sprite::Obj* main = sprite::ObjGet(e(), sprite::kMainContextId);
    const sprite::Obj saved = *main;
    const int keep = e().script.CurScriptSlot;
    script::SlotSetText(e(), 5, "cmd.gks", lines.data(), lines.size());
    main->ScriptSlotNo = 5;
    main->LinePos = 0;
    e().script.CurScriptSlot = 5;
    for (int f = 0; f < 5 && !core::ScriptRun(e()); ++f) {
    }
    *sprite::ObjGet(e(), sprite::kMainContextId) = saved;
    e().script.CurScriptSlot = keep;
  }
  int32_t Reg(int n) { return script::RegGet(e(), n); }
  std::string Slot(const char* digits) { return game_.file(std::string("Save/Tavo_s") + digits + ".dat"); }
};

TEST_F(SaveFilesTest, SlotFilesAreNamedByTheLowByteAndReadBackWithTheirTime) {
  std::string path;
  uint8_t magic[8];
  SaveFilePath(e(), path, magic, 0x123, false);
  EXPECT_EQ(path, "Save\\Tavo_s23.dat");
  EXPECT_EQ(std::memcmp(magic, "TavoS100", 8), 0);
  SaveFilePath(e(), path, magic, -1, false);
  EXPECT_EQ(path, "Tavo_gbl.dat");
  // Before a script names set 2, the quick-save file is "00." with zero magic.
  SaveFilePath(e(), path, magic, kQSaveFileNumber, false);
  EXPECT_EQ(path, "00.");
  EXPECT_EQ(std::memcmp(magic, "\0\0\0\0\0\0\0\0", 8), 0);

  CaptureWith(5);
  Run("ISave 0x123\r\nIFileChk 0x23, 200\r\nIFileChk 0x24, 210\r\n");
  ASSERT_TRUE(fs::exists(Slot("23")));  // the folder was made
  EXPECT_EQ(fs::file_size(Slot("23")), kSlotFileSize);
  const platform::SystemTime now = e().sys.LocalTime();
  EXPECT_EQ(Reg(200), now.Year);
  EXPECT_EQ(Reg(201), now.Month);
  EXPECT_EQ(Reg(202), now.Day);
  EXPECT_EQ(Reg(211), 0);  // no such save
}

TEST_F(SaveFilesTest, ALoadRestoresTheBlockBeforeTheScriptsAndEmptiesTheRing) {
  CaptureWith(5);
  ASSERT_EQ(WriteSlotFile(e(), 3), 1);
  QSavePush(e());
  script::RegSet(e(), 100, 99);
  e().script.RequestWord = 3 | kLoadRequestBit;
  ASSERT_EQ(RunPendingLoad(e()), 1);
  EXPECT_EQ(Reg(100), 5);
  // The slot number is no forced-jump trigger once the load is done.
  EXPECT_EQ(e().script.RequestWord, 0u);
  EXPECT_EQ(e().saves.QSaveEnd, 0);
  EXPECT_EQ(sprite::ObjGet(e(), sprite::kMainContextId)->LinePos, 0u);
}

TEST_F(SaveFilesTest, DamagedFilesAreRefusedAndTheGameGoesOn) {
  CaptureWith(5);
  ASSERT_EQ(WriteSlotFile(e(), 1), 1);
  const std::string good = game_.read("Save/Tavo_s01.dat");
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"truncated", good.substr(0, good.size() - 1)},
      {"longer", good + "x"},
      {"a bit flipped in the block", [&] { std::string b = good; b[5000] ^= 0x10; return b; }()},
      {"a bit flipped in the trailer", [&] { std::string b = good; b[b.size() - 2] ^= 1; return b; }()},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    game_.write("Save/Tavo_s01.dat", c.bytes);
    script::RegSet(e(), 100, 99);
    script::RegSet(e(), 211, 9);
    Run("IFileChk 1, 210\r\nILoadReg 300, 1, 100, 1\r\n");
    EXPECT_EQ(Reg(211), 0) << c.what;
    EXPECT_EQ(Reg(300), 0) << c.what;
    e().script.RequestWord = 1 | kLoadRequestBit;
    EXPECT_EQ(RunPendingLoad(e()), 0) << c.what;
    EXPECT_EQ(Reg(100), 99) << c.what;
  }
  // Another family's magic: a save of set 1 renamed for a changed set.
  game_.write("Save/Tavo_s01.dat", good);
  Run("IFNameSet 1, \"Save\", \"Tavo_s\", \"dat\", \"Other\"\r\nIFileChk 1, 210\r\n");
  EXPECT_EQ(Reg(211), 0);
}

TEST_F(SaveFilesTest, AFailedWriteLeavesTheOldSaveIntact) {
  CaptureWith(5);
  ASSERT_EQ(WriteSlotFile(e(), 2), 1);
  const std::string old = game_.read("Save/Tavo_s02.dat");
  // The temporary file cannot be made: a folder stands in its place.
  fs::create_directories(Slot("02") + ".tmp-" + std::to_string(getpid()) + "/x");
  CaptureWith(6);
  EXPECT_EQ(WriteSlotFile(e(), 2), 0);
  EXPECT_EQ(game_.read("Save/Tavo_s02.dat"), old);
  Run("ILoadReg 300, 2, 100, 1\r\n");
  EXPECT_EQ(Reg(300), 5);
}

// A write killed half way leaves "NAME.tmp-PID" behind: the next write of that
// file removes it, but keeps the temporaries of a process still running and
// names that are not its own temporaries.
TEST_F(SaveFilesTest, TheNextWriteRemovesTheTemporaryOfAKilledWrite) {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  CaptureWith(5);
  ASSERT_EQ(WriteSlotFile(e(), 2), 1);
  const std::string dead = Slot("02") + ".tmp-" + std::to_string(child);
  const std::string live = Slot("02") + ".tmp-" + std::to_string(getppid());
  const std::string others[] = {Slot("03") + ".tmp-" + std::to_string(child), Slot("02") + ".tmp-12x",
                                Slot("02") + ".tmpx"};
  for (const std::string& f : {dead, live, others[0], others[1], others[2]}) std::ofstream(f) << "x";
  ASSERT_EQ(WriteSlotFile(e(), 2), 1);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live));
  for (const std::string& f : others) EXPECT_TRUE(fs::exists(f)) << f;
  EXPECT_EQ(fs::file_size(Slot("02")), kSlotFileSize);
}

TEST_F(SaveFilesTest, TheRingKeepsTheNewestFiftyAndRefusesASecondPushOfAPage) {
  for (int i = 1; i <= 51; ++i) {
    CaptureWith(i);
    e().saves.QSaveLock = 0;  // a new page
    EXPECT_EQ(QSavePush(e()), std::min(i - 1, 49));
  }
  EXPECT_EQ(QSavePush(e()), -1);
  EXPECT_EQ(e().saves.QSaveEnd, 50);
  EXPECT_EQ(e().saves.QSaveRing[0].NumReg[100], 2);
  EXPECT_EQ(e().saves.QSaveRing[49].NumReg[100], 51);
  Run("ILoadReg 300, 0x800000, 100, 1\r\nILoadReg 301, 0x800002, 100, 1\r\nIFileChk 0x800000, 310\r\n"
      "IFileChk 0x800032, 320\r\n");
  EXPECT_EQ(Reg(300), 51);
  EXPECT_EQ(Reg(301), 49);
  EXPECT_EQ(Reg(310), e().sys.LocalTime().Year);
  EXPECT_EQ(Reg(321), 0);  // outside the ring
  // A copy running past the register file stops at its end (both ends).
  Run("ILoadReg 4048, 0x800000, 99, 5\r\nILoadReg 302, 0x800000, 4049, 3\r\nILoadReg -1, 0x800000, 99, 3\r\n");
  EXPECT_EQ(Reg(4049), 51);
  EXPECT_EQ(Reg(303), 0);
  EXPECT_EQ(Reg(0), 51);
  // A count of two billion from far below walks only the registers it reaches.
  Run("ILoadReg 200, 0x800000, -2147483548, 2147483647\r\n");
  EXPECT_EQ(Reg(300), 51);  // the block's register 100
  EXPECT_EQ(Reg(199), 0);
  // Loading the third-newest: the next push cuts off the two newer ones.
  e().script.RequestWord = 0x800002 | kLoadRequestBit;
  ASSERT_EQ(RunPendingLoad(e()), 1);
  EXPECT_EQ(Reg(100), 49);
  EXPECT_EQ(e().saves.QSavePos, 48);
  EXPECT_EQ(e().saves.QSaveLock, -1);
  EXPECT_EQ(QSavePush(e()), -1);  // the loaded page is not pushed again
  e().saves.QSaveLock = 0;
  EXPECT_EQ(QSavePush(e()), 48);
  EXPECT_EQ(e().saves.QSaveEnd, 49);
  // IQSaveCtrl 17 with 0 empties the ring and leaves the lock.
  Run("IQSaveCtrl 17, 0\r\nIQSaveCtrl 16, 330\r\nIQSaveCtrl 48, 331\r\nIQSaveCtrl 32, 332\r\n");
  EXPECT_EQ(Reg(330), 0);
  EXPECT_EQ(Reg(331), 1);
  EXPECT_EQ(Reg(332), 0);
}

TEST_F(SaveFilesTest, TheQuickSaveFileBringsTheRingBackOnceAndABadOneEmptiesIt) {
  Run("IFNameSet 2, \"Save\", \"Tavo_q\", \"dat\", \"TavoQ100\"\r\n");
  for (int i = 1; i <= 3; ++i) {
    CaptureWith(i);
    e().saves.QSaveLock = 0;
    QSavePush(e());
  }
  ASSERT_EQ(SaveQSaveFile(e()), 1);
  ASSERT_EQ(fs::file_size(game_.file("Save/Tavo_q00.dat")), kQSaveFileSize);
  const std::string good = game_.read("Save/Tavo_q00.dat");
  Run("IQSaveCtrl 0\r\nIQSaveCtrl 1\r\nIQSaveCtrl 16, 330\r\nIQSaveCtrl 32, 331\r\n");
  EXPECT_EQ(Reg(330), 3);
  EXPECT_EQ(Reg(331), 3);
  EXPECT_EQ(e().saves.QSaveRing[2].NumReg[100], 3);
  EXPECT_FALSE(fs::exists(game_.file("Save/Tavo_q00.dat")));  // used once
  // A file of the wrong size is deleted and the ring emptied.
  game_.write("Save/Tavo_q00.dat", good.substr(0, 100));
  EXPECT_EQ(LoadQSaveFile(e()), 0);
  EXPECT_EQ(e().saves.QSaveEnd, 0);
  EXPECT_FALSE(fs::exists(game_.file("Save/Tavo_q00.dat")));
  // A well-formed file whose counts lie outside the ring is refused too.
  e().saves.QSaveEnd = 51;
  ASSERT_EQ(SaveQSaveFile(e()), 1);
  EXPECT_EQ(LoadQSaveFile(e()), 0);
  EXPECT_EQ(e().saves.QSaveEnd, 0);
}

TEST(SaveImageTest, TheChecksReadSizeSumAndMagicWhereTheFormSays) {
  constexpr SaveImageForm form{24, 12, 4};
  const uint8_t magic[8] = {'T', 'a', 'v', 'o', 'Q', '1', '0', '0'};
  std::vector<uint8_t> good(24, 0);
  std::memcpy(good.data() + 4, magic, 8);
  const uint32_t words[3] = {7, 0xFFFFFFFFu, 0x12345678u};
  std::memcpy(good.data() + 12, words, 12);
  const uint32_t sum = 7u + 0xFFFFFFFFu + 0x12345678u;  // modulo 2^32
  std::memcpy(good.data(), &sum, 4);
  EXPECT_TRUE(SaveImageChecked(good, form, magic));
  const struct {
    size_t at;  // the byte changed, or the size cut to
    bool cut;
  } bad[] = {{20, true}, {0, false}, {3, false}, {4, false}, {11, false}, {12, false}, {23, false}};
  for (const auto& b : bad) {
    std::vector<uint8_t> image = good;
    if (b.cut) {
      image.resize(b.at);
    } else {
      image[b.at] ^= 1;
    }
    EXPECT_FALSE(SaveImageChecked(image, form, magic)) << b.at;
  }
  // A form whose parts do not fit its size checks nothing and refuses.
  EXPECT_FALSE(SaveImageChecked(good, SaveImageForm{24, 2, 4}, magic));
  EXPECT_FALSE(SaveImageChecked(good, SaveImageForm{24, 12, 20}, magic));
}

TEST(QSaveCountsTest, EndAndPositionMustLieInsideTheRing) {
  const struct {
    int32_t end, pos, lock;
    bool ok;
  } cases[] = {{0, 0, 0, true},   {50, 50, -1, true}, {3, 2, 7, true},  {51, 0, 0, false},
               {0, 51, 0, false}, {-1, 0, 0, false},  {0, -1, 0, false}, {INT32_MIN, 0, 0, false}};
  for (const auto& c : cases) {
    uint8_t counts[12];
    std::memcpy(counts, &c.end, 4);
    std::memcpy(counts + 4, &c.pos, 4);
    std::memcpy(counts + 8, &c.lock, 4);
    int32_t end = 9, pos = 9, lock = 9;
    EXPECT_EQ(QSaveCountsRead(counts, end, pos, lock), c.ok) << c.end << " " << c.pos;
    if (!c.ok) continue;
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(pos, c.pos);
    EXPECT_EQ(lock, c.lock);
  }
}

TEST_F(SaveFilesTest, ThePendingLoadFiresNoForcedJumpThroughItsSlotBits) {
  CaptureWith(5);
  ASSERT_EQ(WriteSlotFile(e(), 1), 1);
  script::ForceJumpEntry& f = e().script.ForceJumpEntries[0];
  f.Context = sprite::kMainContextId;
  f.Mask = 1;
  std::strcpy(f.File, "test");
  std::strcpy(f.Label, "called");
  script::RegSet(e(), 100, 99);
  e().script.RequestWord = 1 | kLoadRequestBit;
  core::ScriptRun(e());
  EXPECT_EQ(Reg(100), 5);
  EXPECT_EQ(Reg(41), 0);  // the forced jump's label did not run
  EXPECT_EQ(Reg(40), 1);  // the page did
}

TEST_F(SaveFilesTest, ShutdownPushesThePageAndWritesTheQuickSaveFileAsRegister23Asks) {
  Run("IFNameSet 2, \"\", \"Tavo_q\", \"dat\", \"TavoQ100\"\r\n");
  CaptureWith(5);
  script::RegSet(e(), script::RegSysCfg, static_cast<int32_t>(0x80010000u));
  core::EngineExit(e(), 0);
  EXPECT_EQ(e().saves.QSaveEnd, 1);
  EXPECT_EQ(fs::file_size(game_.file("Tavo_q00.dat")), kQSaveFileSize);
}

TEST_F(SaveFilesTest, ALoadCallRunsItsLabelAndReturnsToThePage) {
  CaptureWith(5);
  ASSERT_EQ(WriteSlotFile(e(), 4), 1);
  Run("ILoadCall 4, \"test\", \"called\"\r\n");
  EXPECT_EQ(e().script.RequestWord, 4 | kLoadRequestBit);
  // The next frame loads, calls the label, returns to the page start and
  // runs the page.
  sprite::ObjGet(e(), sprite::kMainContextId)->ScriptSlotNo = 0;
  core::ScriptRun(e());
  EXPECT_EQ(Reg(41), 77);
  EXPECT_EQ(Reg(40), 1);
  EXPECT_EQ(e().saves.LoadCallLabel[0], 0);
  // ILoad with a negative number only raises trigger bit 25.
  Run("ILoad -1\r\n");
  EXPECT_EQ(e().script.RequestWord, 0x2000000u);
}

TEST_F(SaveFilesTest, SysCfgKeepAndThePageHookAreSetThroughIQSaveCtrl) {
  Run("CfgCtrl 0xFF00, 48, 0x10000\r\nIQSaveCtrl 144, 330\r\nIQSaveCtrl 145, 7\r\nIQSaveCtrl 144, 331\r\n"
      "IQSaveCtrl 128, \"hook\", \"lab\"\r\n");
  EXPECT_EQ(Reg(330), 0x10000);
  EXPECT_EQ(Reg(331), 7);
  EXPECT_STREQ(e().saves.PageHookScript, "hook.gks");
  EXPECT_STREQ(e().saves.PageHookLabel, "lab");
}

}  // namespace
}  // namespace tavo::saves
