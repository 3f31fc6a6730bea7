#include "saves/history.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/driver.h"
#include "display/cells.h"
#include "display/surface.h"
#include "engine.h"
#include "files/files_fixture.h"
#include "input/state.h"
#include "saves/catalogue.h"
#include "saves/global_data.h"
#include "saves/pages.h"
#include "script/args.h"
#include "script/registers.h"
#include "sprite/objects.h"

namespace tavo::saves {
namespace {

// What the replayed page saw: its registers go back when the replay returns.
int32_t gNoted = 0;
void CmdNote(Engine& e, const char* a) { script::Calc(e, a, gNoted); }
constexpr script::CmdEntry kNoteCommand[] = {{"Note", CmdNote}};

// An engine with a game folder; "test.gks" is catalogued under key 1.
class HistoryTest : public test::FilesTest {
 protected:
  void SetUp() override {
    test::FilesTest::SetUp();
    e().script.ExtraCommands = kNoteCommand;
    gNoted = 0;
  }
  sprite::Obj* Load(const std::string& text) {
    sprite::Obj* ctx = UseScript(text);
    std::strcpy(e().files.Catalogue.Name[0], "test.gks");
    e().files.Catalogue.Key[0] = 1;
    e().files.Catalogue.Count = 1;
    return ctx;
  }
  int Run(const std::string& text, int maxFrames = 20) {
    Load(text);
    for (int f = 1; f <= maxFrames; ++f)
      if (core::ScriptRun(e()) != 0) return f;
    return maxFrames + 1;
  }
  void Page(uint32_t id, const std::string& text, const char* line, uint32_t flags = 0) {
    S().PageScript[id] = 1;
    S().PageOffset[id] = static_cast<uint32_t>(text.find(line));
    S().PageFlags[id] = flags;
  }
  int32_t Reg(int n) { return script::RegGet(e(), n); }
  State& S() { return e().saves; }
};

TEST_F(HistoryTest, AReplayRunsThePageChainWithoutGuardedCommandsAndReturns) {
  const std::string text =
      "IHistGet 0, 110, 111\r\n"
      "IMsgDisp 10, 0, 1\r\n"
      "@[102]=1;\r\n"
      "Jump fin\r\n"
      "IPageStart 10, 0\r\n"
      "IHistCntGet 100\r\n"
      "IHistChk 101\r\n"
      "Note @[101]\r\n"
      "IPageEnd 0\r\n"
      "IPageStart 11, 1\r\n"
      "IHistReset\r\n"
      "IPageEnd 0\r\n"
      ":fin\r\n"
      "IHistChk 103\r\n";
  Page(10, text, "IPageStart 10");
  Page(11, text, "IPageStart 11", PageContinues);
  S().PageTrail[0] = 10;
  S().PageTrail[1] = 11;
  S().PageTrailCount = 2;
  e().input.MsgKeyFlags = 0xFF;
  EXPECT_LE(Run(text), 20);
  EXPECT_EQ(Reg(110), 10);
  EXPECT_EQ(Reg(100), 0);  // guarded: the trail count was not read
  EXPECT_EQ(gNoted, 1);    // the replay was seen from inside
  EXPECT_EQ(Reg(103), 0);  // and is over after the return
  EXPECT_EQ(Reg(102), 1);  // back at the line after IMsgDisp
  EXPECT_EQ(S().PageTrailCount, 2u);  // IHistReset did nothing in the replay
  EXPECT_EQ(S().ReplayStep, 1);       // both pages of the chain ran
  EXPECT_EQ(e().core.SysState & core::SysReplay, 0u);
  EXPECT_EQ(S().ReplayContext, nullptr);
  EXPECT_EQ(e().input.MsgKeyFlags, 0xFFu);
  EXPECT_EQ(e().script.StackDepth[script::kMainStack], 0u);
}

TEST_F(HistoryTest, AReplayLeavesTheRegistersAsTheyWereAndTheBacklogsOwnResultsLand) {
  // The replayed chain raises a counter, writes a text and a local register;
  // reading the backlog changes none of them. What the backlog script stores
  // after the return stays.
  const std::string text =
      "@[5]=5;\r\n"
      "@@3=7;\r\n"
      "IMsgDisp 10, 0\r\n"
      "MsgVoice 0x100000, 999, 20\r\n"
      "@[6]=@[5]+@@3;\r\n"
      "Jump fin\r\n"
      "IPageStart 10, 0\r\n"
      "@[5]=@[5]+5;\r\n"
      "$[40]=\"ab\";\r\n"
      "@@3=99;\r\n"
      "IPageEnd 0\r\n"
      "IPageStart 11, 1\r\n"
      "@[5]=@[5]+5;\r\n"
      "Note @[5]\r\n"
      "IPageEnd 0\r\n"
      ":fin\r\n";
  Page(10, text, "IPageStart 10");
  Page(11, text, "IPageStart 11", PageContinues);
  S().PageTrail[0] = 10;
  S().PageTrail[1] = 11;
  S().PageTrailCount = 2;
  EXPECT_LE(Run(text), 20);
  EXPECT_EQ(gNoted, 15);  // inside, the page computed with its own values
  EXPECT_EQ(Reg(5), 5);
  EXPECT_EQ(Reg(40), 0);
  EXPECT_EQ(Reg(6), 12);  // 5 and the local 7: both as before the replay
  EXPECT_EQ(Reg(20), -1);  // the step's voice record read after the return
}

TEST_F(HistoryTest, IMsgDispOfAPageWithoutScriptLeavesNoFrame) {
  EXPECT_LE(Run("IMsgDisp 10, 0\r\nIMsgDisp -1, 0\r\nIMsgDisp 32000, 0\r\n@[1]=1;\r\n"), 20);
  EXPECT_EQ(Reg(1), 1);
  EXPECT_EQ(e().script.StackDepth[script::kMainStack], 0u);
  EXPECT_EQ(e().core.SysState & core::SysReplay, 0u);
}

TEST_F(HistoryTest, IMsgDispWithAFullCallStackStopsTheScript) {
  const std::string text = "IMsgDisp 10, 0\r\n@[1]=1;\r\nIPageStart 10, 0\r\nIPageEnd 0\r\n";
  Page(10, text, "IPageStart 10");
  Load(text);
  e().script.StackDepth[script::kMainStack] = script::kCallDepthMax;
  EXPECT_EQ(Run(text), 1);
  EXPECT_EQ(Reg(1), 0);
  EXPECT_EQ(e().core.SysState & core::SysReplay, 0u);
}

TEST_F(HistoryTest, IHistGetGivesThePageAndItsKindAndBoundsTheIndex) {
  S().PageTrail[1] = (3u << 28) | 11;
  S().PageFlags[11] = PageContinues | 0x5000;
  S().PageTrailCount = 2;
  Run("IHistGet 1, 1, 2\r\nIHistGet -1, 3, 4\r\nIHistGet 6400, 5, 6\r\nIHistCntGet 7\r\n"
      "IHistCntGet 99999999\r\nIHistGet 0, -5, 99999999\r\n");
  EXPECT_EQ(Reg(1), 11);
  EXPECT_EQ(Reg(2), static_cast<int32_t>(PageContinues | 0x3000));
  EXPECT_EQ(Reg(3), -1);
  EXPECT_EQ(Reg(4), 0);
  EXPECT_EQ(Reg(5), -1);
  EXPECT_EQ(Reg(6), 0);
  EXPECT_EQ(Reg(7), 2);
  EXPECT_EQ(S().ReplayEntry, 0);
}

TEST_F(HistoryTest, IHistRewindCutsTheTrailAtTheNewestEntryOfThePage) {
  const std::string text = "IHistRewind 11\r\nIHistCntGet 1\r\nIHistRewind 20\r\n";
  for (uint32_t p : {10u, 11u, 12u, 20u}) S().PageScript[p] = 1;
  const uint32_t trail[] = {10, (2u << 28) | 11, 12, (2u << 28) | 11, 12};
  std::memcpy(S().PageTrail, trail, sizeof trail);
  S().PageTrailCount = 5;
  Run(text);
  EXPECT_EQ(Reg(1), 3);
  // The second page was not in the trail: only the current page moved.
  EXPECT_EQ(S().PageTrailCount, 3u);
  EXPECT_EQ(S().CurPage, 20u);
  EXPECT_EQ(S().PageStartOffset, text.find("IHistRewind 20"));
}

TEST_F(HistoryTest, HistoryCtrlButtons) {
  struct Case {
    int32_t lines, top, voiceSlot;
    uint32_t repeat, pressed;
    uint32_t result;
    int32_t topAfter;
  } cases[] = {
      {3, 0, -1, 0x40000004, 0, 0, 0},             // up disabled on the first line
      {3, 1, -1, 0x40000004, 0, 0x40000000, 0},    // up
      {3, 2, -1, 0x80000008, 0, 0, 2},             // down disabled on the last line
      {3, 1, -1, 0x80000008, 0, 0x40000000, 2},    // down
      {3, 1, -1, 0, 0x20, 0x10000, 1},             // close key
      {3, 1, -1, 0, 0x10, 0, 1},                   // no voice allowed: the click does nothing
      {3, 1, 0, 0, 0x10, 0x20000, 1},              // voice button
      {3, 1, 9, 0, 0x10, 0x20000, 1},              // a slot past the four is only never playing
  };
  e().text.CharVoiceFlag[2] = 7;
  GblFlagSet(e(), 7);
  for (const Case& c : cases) {
    script::RegSet(e(), script::RegHistLines, c.lines);
    script::RegSet(e(), script::RegHistTop, c.top);
    script::RegSet(e(), script::RegHistVoiceSlot, c.voiceSlot);
    script::RegSet(e(), script::RegHistVoiceChr, 2);
    script::RegSet(e(), 50, 0x1234);
    e().input.KeyMasks.Current[input::KmRepeatA] = c.repeat;
    e().input.KeyMasks.Current[input::KmPressed] = c.pressed;
    e().input.PointerPos = {-100, -100};
    Run("HistoryCtrl 0, 50\r\n@[51]=@[50];\r\nHistoryCtrl 64, 50\r\n");
    EXPECT_EQ(static_cast<uint32_t>(Reg(51)), 0x80000001u);
    EXPECT_EQ(static_cast<uint32_t>(Reg(50)), 0x0001u | c.result) << c.top << " " << c.repeat;
    EXPECT_EQ(Reg(script::RegHistTop), c.topAfter);
  }
  e().text.CharVoiceFlag[2] = 8;  // the character's voice is switched off
  script::RegSet(e(), 50, 0x70001);
  Run("HistoryCtrl 64, 50\r\n@[51]=@[50];\r\nHistoryCtrl 999, 50\r\nHistoryCtrl 128, 50, 4, 5, 6\r\n"
      "HistoryCtrl 64, -1\r\nHistoryCtrl 64, 99999999\r\n");
  EXPECT_EQ(Reg(51), 0x1);  // no voice bit, the old result bits cleared
  EXPECT_EQ(e().text.ReplayTextOffset.x, 4);
  EXPECT_EQ(e().text.ReplayTextOffset.y, 5);
}

TEST_F(HistoryTest, TheThumbFollowsTheTopLineAndDraggingPicksALine) {
  ASSERT_EQ(display::DXGLcreateSurf(e(), 121, 16, 16, 0), 1);
  const display::Cell cells[2] = {{10, 20, 8, 100, 0, 0}, {30, 20, 8, 100, 0, 0}};
  ASSERT_EQ(display::DXGLsetCells(e(), 121, cells, 2, 1), 1);
  sprite::Obj* thumb = sprite::ObjAlloc(e(), 125);
  sprite::Obj* band = sprite::ObjAlloc(e(), 126);
  ASSERT_TRUE(thumb && band);
  script::RegSet(e(), script::RegHistLines, 10);
  script::RegSet(e(), script::RegHistTop, 3);
  script::RegSet(e(), script::RegHistBandFirst, 2);
  script::RegSet(e(), script::RegHistBandLast, 4);
  script::RegSet(e(), script::RegHistVoiceSlot, -1);
  Run("HistoryCtrl 0, 50\r\n");
  EXPECT_EQ(thumb->PosX, 10);
  EXPECT_EQ(thumb->PosY, 50);
  EXPECT_EQ(thumb->SrcH, 10);
  EXPECT_EQ(band->PosX, 30);
  EXPECT_EQ(band->PosY, 40);
  EXPECT_EQ(band->SrcH, 30);

  e().input.KeyMasks.Current[input::KmHeld] = 0x10;
  e().input.PointerPos = {12, 55};  // on the line already shown: nothing to do
  Run("HistoryCtrl 64, 50\r\n");
  EXPECT_EQ(Reg(50), 0x1);
  e().input.PointerPos = {12, 95};
  Run("HistoryCtrl 64, 50\r\n");
  EXPECT_EQ(static_cast<uint32_t>(Reg(50)), 0x40000001u);
  EXPECT_EQ(Reg(script::RegHistTop), 7);

  // No lines: the bars are left where they were, nothing divides by zero.
  script::RegSet(e(), script::RegHistLines, 0);
  Run("HistoryCtrl 0, 50\r\nHistoryCtrl 64, 50\r\n");
  EXPECT_EQ(thumb->PosY, 50);
}

}  // namespace
}  // namespace tavo::saves
