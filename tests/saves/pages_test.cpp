/*
 * Runs short scripts frame by frame and checks what the page commands leave in the mode word, read
 * marks, trail, message window and registers. IPageStart makes a page current, decides whether
 * skipping may go on and adds the page to the trail; IPageEnd marks it read and waits for a key,
 * the auto wait or a skip. Scripts report their progress by storing numbers in registers, so a
 * test can see in which frame a line ran. Later groups cover the page hook, the end of a replay
 * and the page index, which is read from PageInfo or rebuilt from the catalogued scripts.
 */
#include "saves/pages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/driver.h"
#include "engine.h"
#include "files/files_fixture.h"
#include "input/state.h"
#include "saves/catalogue.h"
#include "script/executor.h"
#include "script/loader.h"
#include "script/registers.h"
#include "text/message.h"

namespace tavo::saves {
namespace {

constexpr uint32_t kAdvance = 0x10;  // a button in the default page-advance and auto-stop masks

// An engine with a game folder; the script under test is "test.gks",
// catalogued under key 1 so that its pages go into the trail.
class PagesTest : public test::FilesTest {
 protected:
  sprite::Obj* Load(const std::string& text) {
    sprite::Obj* ctx = UseScript(text);
    // Leaves the catalogue alone when key 1 is already taken. Otherwise entry 0 would be
    // overwritten and Count set to 1, which would spoil a catalogue that the test filled itself.
    if (!CatalogueName(e(), 1)) {
      std::strcpy(e().files.Catalogue.Name[0], "test.gks");
      e().files.Catalogue.Key[0] = 1;
      e().files.Catalogue.Count = 1;
    }
    return ctx;
  }
  // One logic frame with the given repeat-B and held words; true when the script stopped.
  bool Frame(uint32_t repeatB = 0, uint32_t held = 0) {
    // Both words are written in every call, so a frame without arguments also means that the keys
    // were let go.
    e().input.KeyMasks.Current[input::KmRepeatB] = repeatB;
    e().input.KeyMasks.Current[input::KmHeld] = held;
    return core::ScriptRun(e()) != 0;
  }
  // Returns the frame in which the script stopped, counted from 1. A result of 1 proves that
  // nothing waited, and maxFrames + 1 means that the script was still running.
  int Run(const std::string& text, int maxFrames = 50) {
    Load(text);
    for (int f = 1; f <= maxFrames; ++f)
      if (Frame()) return f;
    return maxFrames + 1;
  }
  int32_t Reg(int n) { return script::RegGet(e(), n); }
  uint32_t& Sys() { return e().core.SysState; }
  State& S() { return e().saves; }
};

TEST_F(PagesTest, ISkipSetChangesRequestedAndActiveBitsTogether) {
  // The active bit lies eight bits below its request: 0x10000 goes with 0x100 for skip, 0x20000
  // with 0x200 for auto. Ending auto takes both away, 0x3030300 - 0x20200 = 0x3010100. Without an
  // operation the argument replaces the whole word and the active bit is derived again, so 0x20040
  // becomes 0x20240.
  struct Case {
    uint32_t before;
    const char* args;
    uint32_t after;
  } cases[] = {
      {0x3000000, "0x10000, 1", 0x3010100},  // skip starts
      {0x3030300, "0x20000, 2", 0x3010100},  // auto ends
      {0x3000000, "0x100, 1", 0x3000000},    // an active bit alone follows its request
      {0x3010100, "0x20040", 0x20240},       // no op: the whole word
      {0x3010100, "", 0},
  };
  for (const Case& c : cases) {
    Sys() = c.before;
    Run(std::string("ISkipSet ") + c.args + "\r\nISkipGet 100\r\n");
    EXPECT_EQ(static_cast<uint32_t>(Reg(100)), c.after) << c.args;
  }
}

TEST_F(PagesTest, ReadMarksLetSkippingRunAndAnUnreadPageStopsIt) {
  ReadMarkSet(e(), 10);
  Run("ISkipSet 0x10000, 1\r\nIPageStart 10, 0\r\nISkipGet 101\r\nIPageStart 11, 0\r\nISkipGet 102\r\n");
  EXPECT_EQ(Reg(101) & 0x10100, 0x10100);
  EXPECT_EQ(Reg(102) & 0x10100, 0);
  // These describe page 11, unread, and page 10 before it, read: each page start moves the old
  // state to PrevPageRead.
  EXPECT_EQ(S().PageRead, 0u);
  EXPECT_EQ(S().PrevPageRead, 1u);
}

TEST_F(PagesTest, WithSkipUnreadOnlyAnUnreadPageAfterAReadOneStops) {
  // Page 9 is the one page read beforehand. The script has no IPageEnd, so no page becomes read on
  // the way and the states stay as listed.
  ReadMarkSet(e(), 9);
  Sys() |= core::SysSkipUnread;
  Run("ISkipSet 0x10000, 1\r\n"
      "IPageStart 20, 0\r\nISkipGet 101\r\n"   // unread, nothing read before: on
      "IPageStart 21, 0\r\nISkipGet 102\r\n"   // unread after unread: on
      "IPageStart 9, 0\r\nISkipGet 103\r\n"    // read: on
      "IPageStart 22, 0\r\nISkipGet 104\r\n");  // unread after read: stops
  EXPECT_EQ(Reg(101) & 0x10100, 0x10100);
  EXPECT_EQ(Reg(102) & 0x10100, 0x10100);
  EXPECT_EQ(Reg(103) & 0x10100, 0x10100);
  EXPECT_EQ(Reg(104) & 0x10100, 0);
}

TEST_F(PagesTest, APageEndWaitsUntilAKeyHeldAtArrivalIsLetGoAndPressedAgain) {
  S().PageFlags[10] = 0x500;
  Load("IPageStart 10, 0\r\nIPageEnd 0, 1\r\n@[100]=1;\r\n");
  const text::MsgWin& w = e().text.MsgWins[0];
  // The key is already down as the page end is reached, so Hold is set and this press does not
  // count. Without Hold, a key kept down from the page before would run through page after page.
  EXPECT_FALSE(Frame(kAdvance));
  EXPECT_EQ(w.Waiting, 1);
  EXPECT_EQ(w.Hold, 1);
  EXPECT_EQ(w.WaitMarkKind, 5);  // bits 8-11 of the page's flags
  EXPECT_EQ(S().CurPage, 10u);
  EXPECT_TRUE(ReadMarkTest(e(), 10));  // the mark is set as the page end is reached
  EXPECT_FALSE(Frame(kAdvance));
  // Letting go clears Hold but does not end the page; a new press is still needed.
  EXPECT_FALSE(Frame(0));
  EXPECT_EQ(w.Hold, 0);
  EXPECT_FALSE(Frame(0));
  EXPECT_EQ(Reg(100), 0);
  EXPECT_FALSE(Frame(kAdvance));  // pressed again: the page ends, the next line runs next frame
  EXPECT_EQ(S().CurPage, kNoPage);
  EXPECT_EQ(w.Waiting, 0);
  EXPECT_EQ(Reg(100), 0);
  EXPECT_TRUE(Frame(0));
  EXPECT_EQ(Reg(100), 1);
}

TEST_F(PagesTest, SkipEndsEachPageInOneFrameAndBreaksTheTick) {
  // The pages must be read beforehand, or the first IPageStart would stop the skipping.
  for (uint32_t p : {1u, 2u, 3u}) ReadMarkSet(e(), p);
  Load("ISkipSet 0x10000, 1\r\n"
       "IPageStart 1, 0\r\nIPageEnd 0\r\n@[100]=1;\r\n"
       "IPageStart 2, 0\r\nIPageEnd 0\r\n@[100]=2;\r\n"
       "IPageStart 3, 0\r\nIPageEnd 0\r\n@[100]=3;\r\n");
  for (int page = 1; page <= 3; ++page) {
    // Cleared before each frame, so that the check below sees a break asked for by this page and
    // not by the one before.
    e().core.FrameBreak = 0;
    EXPECT_FALSE(Frame());
    // The line after IPageEnd runs in the next frame, so the register is one page behind.
    EXPECT_EQ(Reg(100), page - 1);
    EXPECT_EQ(e().core.FrameBreak, 1u);
  }
  EXPECT_TRUE(Frame());
  EXPECT_EQ(Reg(100), 3);
}

TEST_F(PagesTest, AutoEndsThePageOnceItsWaitHasPassed) {
  // The two waits differ widely so that the test can tell which was used. Reaching the page end
  // sets the read mark of page 10, yet the wait stays the unread one, because it follows the state
  // taken at the page start.
  e().text.AutoWait[0] = 40;  // unread pages
  e().text.AutoWait[1] = 1000;
  Load("ISkipSet 0x20000, 1\r\nIPageStart 10, 0\r\nIPageEnd 0\r\n@[100]=1;\r\n");
  EXPECT_FALSE(Frame());  // 16 ms
  EXPECT_EQ(e().text.MsgWins[0].Waiting, 1);
  EXPECT_FALSE(Frame());  // 32 ms
  EXPECT_EQ(S().CurPage, 10u);
  EXPECT_FALSE(Frame());  // 48 ms: past the wait
  EXPECT_EQ(S().CurPage, kNoPage);
  EXPECT_TRUE(Frame());
  EXPECT_EQ(Reg(100), 1);
  EXPECT_EQ(Sys() & 0x20200, 0x20200u);  // auto goes on
}

TEST_F(PagesTest, HoldingAnAutoStopKeyAtThePageEndEndsAuto) {
  e().text.AutoWait[0] = 1000;
  Load("ISkipSet 0x20000, 1\r\nIPageStart 10, 0\r\nIPageEnd 0\r\n@[100]=1;\r\n");
  EXPECT_FALSE(Frame());
  // The key is given in the held word, not in the repeat word. It ends auto but does not turn the
  // page, and the wait of 1000 ms is far from over after two frames.
  EXPECT_FALSE(Frame(0, kAdvance));
  EXPECT_EQ(Sys() & 0x20200, 0u);
  // Now the reader is waited for.
  EXPECT_FALSE(Frame());
  // Keys were up in the frame before, so this counts as a new press and ends the page.
  EXPECT_FALSE(Frame(kAdvance));
  EXPECT_TRUE(Frame());
  EXPECT_EQ(Reg(100), 1);
}

TEST_F(PagesTest, WaitZeroEndsThePageAtOnceWithoutHiding) {
  e().text.MsgHideState[text::HideCellCount] = 1;
  e().text.MsgHideState[text::HideRequest] = 1;
  // With a second argument of 0 the page end does not wait, and the hide request stays pending
  // because it is not carried out on this path.
  EXPECT_EQ(Run("IPageStart 10, 0\r\nIPageEnd 0, 0\r\n@[100]=1;\r\n"), 1);
  EXPECT_EQ(Reg(100), 1);
  EXPECT_EQ(S().CurPage, kNoPage);
  EXPECT_EQ(e().text.MsgHideState[text::HideHidden], 0);
  EXPECT_EQ(e().text.MsgHideState[text::HideRequest], 1);
}

TEST_F(PagesTest, APageEndCarriesOutHideAndShowRequestsAndWaitsWhileHidden) {
  sprite::Obj* cell = sprite::ObjAlloc(e(), 50);
  cell->Show = 1;
  // Points at the live array, so later reads through h see what the frames changed.
  int32_t* h = e().text.MsgHideState;
  h[text::HideCellCount] = 1;
  e().text.MsgCells[0] = {50, 1};
  h[text::HideRequest] = 1;
  Sys() |= core::SysSkipRequested | core::SysSkipActive;  // even skipping waits while the window is hidden
  // Page 10 must be read, or its start would end the skipping and the last step would wait for a
  // key.
  ReadMarkSet(e(), 10);
  Load("IPageStart 10, 0\r\nIPageEnd 0\r\n@[100]=1;\r\n");
  EXPECT_FALSE(Frame());
  EXPECT_EQ(cell->Show, 0);
  EXPECT_EQ(h[text::HideHidden], 1);
  EXPECT_FALSE(Frame());
  EXPECT_EQ(S().CurPage, 10u);
  // The frame that carries out the show request does no more than that; the page is still open
  // after it, and the skip takes effect one frame later.
  h[text::HideShowRequest] = 1;
  EXPECT_FALSE(Frame());
  EXPECT_EQ(cell->Show, 1);
  EXPECT_EQ(h[text::HideHidden], 0);
  EXPECT_FALSE(Frame());  // shown again: the skip ends the page
  EXPECT_EQ(S().CurPage, kNoPage);
  EXPECT_TRUE(Frame());
  EXPECT_EQ(Reg(100), 1);
}

TEST_F(PagesTest, PendingStopsAreCarriedOutAtThePageStartAndUseTheirKeys) {
  Sys() = 0x3030300 | core::SysSkipStopPending | core::SysAutoStopPending;
  // The two masks share no bits, so the result shows whether both were taken out of the key words:
  // 0xFFFF without 0x0F and 0xF0 is 0xFF00.
  e().input.MsgKeyMasks[input::MkAutoStop] = 0x0F;
  e().input.MsgKeyMasks[input::MkSkipStop] = 0xF0;
  UseScript("IPageStart 10, 0\r\n");
  for (uint32_t& w : e().input.KeyMasks.Current) w = 0xFFFF;
  // The page counts as read, so skipping ends here because of the pending stop and not because the
  // page is new.
  ReadMarkSet(e(), 10);
  uint32_t status = 0;
  // Executes the one line directly, since Frame would overwrite two of the key words that the test
  // has just filled.
  script::CmdExec(e(), 0, status);
  EXPECT_EQ(Sys(), 0x3000000u);
  for (uint32_t w : e().input.KeyMasks.Current) EXPECT_EQ(w, 0xFF00u);
}

TEST_F(PagesTest, PageIdsOutsideTheIndexAreNeverMarkedOrLookedUp) {
  // 31999 is the last page id with a mark and 32000 the first one without.
  ReadMarkSet(e(), 31999);
  EXPECT_TRUE(ReadMarkTest(e(), 31999));
  ReadMarkSet(e(), 32000);
  EXPECT_FALSE(ReadMarkTest(e(), 32000));
  EXPECT_EQ(PageFlagsOf(e(), 32000), 0u);
  // A failed lookup must leave the caller's offset as it was, which the odd starting value shows.
  uint32_t offset = 7;
  EXPECT_FALSE(PageLookup(e(), 0xFFFFFFFF, offset, nullptr));
  EXPECT_EQ(offset, 7u);
  ReadMarkSet(e(), 31999);  // already set: nothing changes
  Sys() |= core::SysSkipRequested | core::SysSkipActive;
  EXPECT_EQ(Run("IPageStart 32000, 0\r\nIPageEnd 0, 0\r\nIPageStart -1, 0\r\nIPageEnd 0, 0\r\n@[100]=1;\r\n"), 1);
  EXPECT_EQ(Reg(100), 1);
  // Pages outside the index still join the trail, although they have no marks, flags or script
  // there.
  EXPECT_EQ(S().PageTrailCount, 2u);
  EXPECT_EQ(S().PageTrail[0], 32000u);
  // Counts the bits of the whole table, so a mark written to a wrong place would also be found.
  // The one bit left is page 31999.
  uint32_t marks = 0;
  for (uint32_t w : S().ReadMarks) marks += static_cast<uint32_t>(__builtin_popcount(w));
  EXPECT_EQ(marks, 1u);
}

TEST_F(PagesTest, IPageResetClearsTheModesAndThePageState) {
  Sys() = 0x3030300 | core::SysSkipUnread;
  S().PageRead = 1;
  // 0x70 becomes 1: the reset replaces the old text state instead of adding to it.
  e().text.PageTextState = 0x70;
  Run("IPageReset\r\n");
  EXPECT_EQ(Sys(), 0x3000000u | core::SysSkipUnread);
  EXPECT_EQ(S().PageRead, 0u);
  EXPECT_EQ(S().PrevPageRead, 1u);
  EXPECT_EQ(e().text.PageTextState, 1u);
}

// --- the trail ---------------------------------------------------------------------

TEST_F(PagesTest, AReachedPageCutsItsEarlierEntryUpToTheEndOfTheCut) {
  // 1 is the catalogue key of the running script. Earlier entries are cut just for pages that the
  // index places in that script.
  for (uint32_t p = 1; p <= 4; ++p) S().PageScript[p] = 1;
  S().PageFlags[2] = PageEndsTrailCut;
  e().text.PageKind = 3;
  // Reaching page 2 again cuts its earlier entry. That entry has the flag that ends a cut, so the
  // cut stops there and the trail becomes 1, 3, 4, 2, with the page kind in the top bits.
  Run("IPageStart 1\r\nIPageStart 2\r\nIPageStart 3\r\nIPageStart 4\r\nIPageStart 2\r\n");
  const uint32_t k = 3u << 28;
  ASSERT_EQ(S().PageTrailCount, 4u);
  EXPECT_EQ(S().PageTrail[0], k | 1);
  EXPECT_EQ(S().PageTrail[1], k | 3);
  EXPECT_EQ(S().PageTrail[3], k | 2);
  S().PageTrailMarks[1] = 7;  // page 3's mark goes with it
  // Page 3 stands at index 1. The cut runs from there over page 4 up to and including page 2,
  // which ends it, so 1, 3, 4, 2 becomes 1, 3.
  Run("IPageStart 3\r\n");
  ASSERT_EQ(S().PageTrailCount, 2u);
  EXPECT_EQ(S().PageTrail[1], k | 3);
  EXPECT_EQ(S().PageTrailMarks[1], 255);
  EXPECT_EQ(S().ReplayEntry, 2);
  // A page the index places in another script is not de-duplicated.
  S().PageScript[3] = 9;
  Run("IPageStart 3\r\n");
  EXPECT_EQ(S().PageTrailCount, 3u);
}

TEST_F(PagesTest, AFullTrailDropsTheOldestPageWithItsContinuations) {
  S().PageFlags[101] = S().PageFlags[102] = PageContinues;
  // Entries 0 to 2 are page 100 and its two continuations; from entry 3 on the ids are 1003 and
  // up.
  for (uint32_t i = 0; i < kTrailSize; ++i) S().PageTrail[i] = i < 3 ? 100 + i : 1000 + i;
  S().PageTrailCount = kTrailSize;
  Run("IPageStart 50\r\n");
  // Three entries go and one is added, so the count falls by 2. Dropping page 100 alone would
  // leave continuations without their first page at the front.
  ASSERT_EQ(S().PageTrailCount, static_cast<uint32_t>(kTrailSize) - 2);
  EXPECT_EQ(S().PageTrail[0], 1003u);
  EXPECT_EQ(S().PageTrail[S().PageTrailCount - 1], 50u);
}

TEST_F(PagesTest, TheTrailSkipsUnlistedPagesAndScripts) {
  S().PageFlags[5] = PageNotInTrail;
  // Page 5 is kept out by its own flag and page 6 by the mode 0x20000. Setting the mode back to 0
  // lets page 7 in.
  Run("IPageStart 5\r\nIGblPageMode 0x20000\r\nIPageStart 6\r\nIGblPageMode 0\r\nIPageStart 7\r\n");
  ASSERT_EQ(S().PageTrailCount, 1u);
  EXPECT_EQ(S().PageTrail[0], 7u);
  // Key 1 now belongs to another name, so the running script has no key and page 8 cannot join the
  // trail.
  e().files.Catalogue.Key[0] = 0;  // the running script is no longer catalogued
  std::strcpy(e().files.Catalogue.Name[1], "other.gks");
  e().files.Catalogue.Key[1] = 1;
  UseScript("IPageStart 8\r\n");
  for (int f = 0; f < 3 && !Frame(); ++f) {
  }
  EXPECT_EQ(S().PageTrailCount, 1u);
}

TEST_F(PagesTest, AContinuationPageKeepsTheRingLockAndStillJoinsTheTrail) {
  S().PageFlags[11] = PageContinues;
  S().QSaveLock = 1;
  e().text.PageTextState = 0x6F;
  Run("IPageStart 11\r\n");
  EXPECT_EQ(S().QSaveLock, 1);
  EXPECT_EQ(S().PageTrailCount, 1u);
  EXPECT_EQ(e().text.PageTextState, 0x1Fu);  // bits 0-4 kept, bit 4 added, the plate bits cleared
  // Page 12 is not a continuation, so its start releases the lock.
  Run("IPageStart 12\r\n");
  EXPECT_EQ(S().QSaveLock, 0);
  // On a continuation page -1 turns into 1, while a lock already at 1 stays.
  S().QSaveLock = -1;
  Run("IPageStart 11\r\n");
  EXPECT_EQ(S().QSaveLock, 1);
}

// --- the page hook -----------------------------------------------------------------

class PageHookTest : public PagesTest {
 protected:
  void SetUp() override {
    // The label other comes before the hook's own label and sets register 1. That register staying
    // 0 proves that the call entered at h and not at the top of the script.
    const std::string hook = ":other\r\n@[1]=1;\r\n:h\r\n@[500]=@[500]+1;\r\nReturn\r\n";
    // Slot 1 leaves slot 0 to the script under test.
    script::SlotSetText(e(), 1, "hook.gks", hook.data(), hook.size());
    std::strcpy(S().PageHookScript, "hook.gks");
    std::strcpy(S().PageHookLabel, "h");
    S().PageFlags[10] = 0x06000000;  // classes 2 and 4
  }
};

TEST_F(PageHookTest, APageOfAHookedClassCallsTheHookAsAGosub) {
  // Register 23 names the hooked classes and register 73 the ones switched off. The page has
  // classes 2 and 4. In the fourth case both are hooked but 4 is switched off, and that is enough
  // to prevent the call although class 2 remains. 0x100 alone names neither class, so nothing is
  // called.
  struct Case {
    int32_t sysCfg, hookOff, calls;
  } cases[] = {{0x02, 0, 1}, {0x01, 0, 0}, {0x106, 0x01, 1}, {0x06, 0x04, 0}, {0x100, 0, 0}};
  for (const Case& c : cases) {
    script::RegSet(e(), 500, 0);
    script::RegSet(e(), 23, c.sysCfg);
    script::RegSet(e(), 73, c.hookOff);
    Run("IPageStart 10, 0\r\n@[501]=1;\r\n");
    EXPECT_EQ(Reg(500), c.calls) << c.sysCfg << " " << c.hookOff;
    EXPECT_EQ(Reg(501), 1);
    EXPECT_EQ(Reg(1), 0);
    // The hook's Return took its frame off again, so repeated pages do not fill the stack.
    EXPECT_EQ(e().script.StackDepth[script::kMainStack], 0u);
  }
}

TEST_F(PageHookTest, WithoutAHookNothingIsCalledOrReported) {
  S().PageHookScript[0] = 0;
  script::RegSet(e(), 23, 0x02);
  // The stack is full on purpose: any attempt to call would stop the script and print a message,
  // so silence shows that none was made.
  e().script.StackDepth[script::kMainStack] = script::kCallDepthMax;
  testing::internal::CaptureStderr();
  Run("IPageStart 10, 0\r\n@[501]=1;\r\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Reg(501), 1);
  EXPECT_EQ(e().script.StackDepth[script::kMainStack], static_cast<uint32_t>(script::kCallDepthMax));
}

TEST_F(PageHookTest, AHookLabelThatIsMissingLeavesNoReturnFrame) {
  std::strcpy(S().PageHookLabel, "nowhere");
  script::RegSet(e(), 23, 0x02);
  testing::internal::CaptureStderr();
  Run("IPageStart 10, 0\r\n@[501]=1;\r\n");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("ExtLabel not found"), std::string::npos);
  // A missing label is reported but does not stop the script: it goes on with the next line, and
  // the depth below is back at 0.
  EXPECT_EQ(Reg(501), 1);
  EXPECT_EQ(e().script.StackDepth[script::kMainStack], 0u);
}

TEST_F(PageHookTest, AFullCallStackStopsTheScript) {
  script::RegSet(e(), 23, 0x02);
  // Unlike a missing label, a full stack stops the script at once. Neither the hook nor the next
  // line runs, because there is no room to keep the place to return to.
  e().script.StackDepth[script::kMainStack] = script::kCallDepthMax;
  testing::internal::CaptureStderr();
  EXPECT_EQ(Run("IPageStart 10, 0\r\n@[501]=1;\r\n"), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Call stack over"), std::string::npos);
  EXPECT_EQ(Reg(501), 0);
  EXPECT_EQ(Reg(500), 0);
}

// --- the history replay's page end ---------------------------------------------

TEST_F(PagesTest, AReplayRunsOnIntoContinuationPagesThenReturns) {
  S().PageFlags[11] = PageContinues;
  S().PageTrail[0] = 10;
  S().PageTrail[1] = 11;
  S().PageTrail[2] = 12;
  S().PageTrailCount = 3;
  const std::string text = "IPageEnd 0\r\nIPageEnd 0\r\n@[100]=1;\r\n:back\r\n@[101]=1;\r\n";
  sprite::Obj* ctx = Load(text);
  // Puts the engine into the middle of a replay by hand, standing on page 10 at trail entry 0. The
  // first IPageEnd finds that entry 1 is a continuation and moves ReplayStep to 1. The second
  // finds page 12, which is none, and ends the replay.
  Sys() |= core::SysReplay;
  S().ReplayContext = ctx;
  S().ReplayEntry = 0;
  S().ReplayStep = 0;
  S().ReplayTarget = 1;
  e().input.MsgKeyFlags = 0x03;
  script::CallFrame& f = e().script.CallFrames[script::kMainStack][0];
  std::strcpy(f.File, "test.gks");
  // The return goes to the offset of the line :back, so register 100 stays 0 and register 101
  // becomes 1.
  f.LineOffset = static_cast<uint32_t>(text.find(":back"));
  e().script.StackDepth[script::kMainStack] = 1;
  e().text.PageVoice[0] = 42;
  EXPECT_TRUE(Frame());
  EXPECT_EQ(S().ReplayStep, 1);
  EXPECT_EQ(e().text.ReplayVoices[0][0], -1);  // no voice was kept on that page
  EXPECT_EQ(Sys() & core::SysReplay, 0u);
  EXPECT_EQ(S().ReplayContext, nullptr);
  EXPECT_EQ(e().text.ActivePalette, 0);
  EXPECT_EQ(e().input.MsgKeyFlags, 0xCFu);
  EXPECT_EQ(Reg(100), 0);
  EXPECT_EQ(Reg(101), 1);
  EXPECT_EQ(e().script.StackDepth[script::kMainStack], 0u);
}

// --- the page index -------------------------------------------------------------

const char kStory[] =
    "; IPageStart 1, 1 in a comment\r\n"
    "IPageStart 5, 0x102\r\n"
    "{ IPageStart 6, 1 }\r\n"
    "  ipagestart 7\r\n"
    "@[1]=2; // IPageStart 2, 2\r\n"
    "#fileend\r\n"
    "IPageStart 8, 3\r\n";

class PageInfoTest : public PagesTest {
 protected:
  // Gives the catalogue one picture and one script. The picture comes first and has no file
  // written here, so the scan must pass over it to reach the script, whose key 4 is what the index
  // has to hold.
  void SetUp() override {
    game_.write("story.gks", kStory);
    Catalogue(0, 3, "pic.BMP");
    Catalogue(1, 4, "story.gks");
  }
  void Catalogue(int entry, uint32_t key, const char* name) {
    std::strcpy(e().files.Catalogue.Name[entry], name);
    e().files.Catalogue.Key[entry] = key;
  }
  // Builds the file from three tables of 32000 words after an 8-byte head: script keys at 8,
  // offsets at 8 + 128000 = 128008 and flags at 256008. Page 31999 fills the last word of each
  // table.
  static std::string PageInfo(size_t size, uint32_t page, uint32_t script, uint32_t offset, uint32_t flags) {
    std::string f(size, '\0');
    // Writes the lowest byte first and skips bytes past the end, so the same helper can make files
    // that are too short.
    auto put = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i)
        if (at + i < f.size()) f[at + i] = static_cast<char>(v >> (8 * i));
    };
    put(8 + 4 * page, script);
    put(128008 + 4 * page, offset);
    put(256008 + 4 * page, flags);
    return f;
  }
  void ExpectScanned() {
    const std::string story = kStory;
    EXPECT_EQ(S().PageScript[5], 4u);
    // The offset points at the command itself, not at the start of its line, which matters for
    // page 7 with its two leading blanks.
    EXPECT_EQ(S().PageOffset[5], story.find("IPageStart 5"));
    EXPECT_EQ(S().PageFlags[5], 0x102u);
    EXPECT_EQ(S().PageScript[7], 4u);
    EXPECT_EQ(S().PageOffset[7], story.find("ipagestart 7"));
    EXPECT_EQ(S().PageFlags[7], 0u);
    // None of these may be indexed: 1 stands in a comment, 2 behind //, 6 inside message braces
    // and 8 after #fileend.
    for (uint32_t p : {1u, 2u, 6u, 8u}) EXPECT_EQ(S().PageScript[p], 0u) << p;
  }
};

TEST_F(PageInfoTest, AMissingPageInfoIsRebuiltFromTheCataloguedScripts) {
  S().PageScript[9] = 1;  // left over from before: the rebuild starts empty
  EXPECT_EQ(BuildPageInfo(e()), 1);
  ExpectScanned();
  EXPECT_EQ(S().PageScript[9], 0u);
  EXPECT_LT(script::FindScriptSlot(e(), "story.gks"), 0);  // loaded for the scan only
  // The slot it was read into no longer hides the scripts behind it.
  const std::string other = ":x\r\n";
  script::SlotSetText(e(), 5, "other.gks", other.data(), other.size());
  EXPECT_EQ(script::FindScriptSlot(e(), "other.gks"), 5);
  EXPECT_GE(BuildPageInfo(e()), 1);
  EXPECT_EQ(script::FindScriptSlot(e(), "other.gks"), 5);
}

TEST_F(PageInfoTest, APageInfoOfTheRightSizeIsTakenAsItIs) {
  game_.write("PageInfo", PageInfo(kPageInfoSize, 31999, 4, 1234, 0x300));
  EXPECT_EQ(BuildPageInfo(e()), 1);
  EXPECT_EQ(S().PageScript[31999], 4u);
  EXPECT_EQ(S().PageOffset[31999], 1234u);
  EXPECT_EQ(S().PageFlags[31999], 0x300u);
  // The scan would have found page 5 in story.gks, so its absence shows that the file alone filled
  // the index.
  EXPECT_EQ(S().PageScript[5], 0u);
}

TEST_F(PageInfoTest, APageInfoOfAnotherSizeIsRefusedForTheScan) {
  // One byte short, one byte long and the bare head. Each file that reaches so far carries an
  // entry for page 31999, which must not get into the rebuilt index.
  for (size_t size : {size_t{kPageInfoSize} - 1, size_t{kPageInfoSize} + 1, size_t{8}}) {
    game_.write("PageInfo", PageInfo(size, 31999, 4, 1234, 0x300));
    EXPECT_EQ(BuildPageInfo(e()), 1);
    EXPECT_EQ(S().PageScript[31999], 0u) << size;
    ExpectScanned();
  }
}

TEST_F(PageInfoTest, TheRunningScriptStaysLoadedWhenItIsScanned) {
  const std::string text = "IPageStart 20, 0x200\r\nIPageInit\r\n@[100]=1;\r\n";
  game_.write("test.gks", text);
  // Entry 2 takes key 1, so Load finds it and leaves the picture and the story in place.
  Catalogue(2, 1, "test.gks");
  EXPECT_EQ(Run(text), 1);
  EXPECT_EQ(Reg(100), 1);
  EXPECT_EQ(S().PageScript[20], 1u);
  EXPECT_EQ(S().PageFlags[20], 0x200u);
  // Scripts loaded just for the scan are dropped afterwards, but this one is being executed.
  // Dropping it would take away the text of the line that follows IPageInit.
  EXPECT_EQ(script::FindScriptSlot(e(), "test.gks"), 0);
  EXPECT_EQ(S().PageScript[5], 4u);
}

// --- the message text's view of the page -------------------------------------------

TEST_F(PagesTest, MessageTextReadsThePageReadStateAndItsWaitCursor) {
  S().PageFlags[10] = 0xA00;
  ReadMarkSet(e(), 10);
  Load("IPageStart 10, 0\r\n{0\\P}\r\n");
  // Page 10 already has its mark, yet the index is still 0: it follows the state that IPageStart
  // takes over, not the table of marks.
  EXPECT_EQ(text::PageReadIndex(e()), 0);
  Frame();
  EXPECT_EQ(text::PageReadIndex(e()), 1);
  // Gives the message time to reach its wait at \P. The window's wait cursor comes from bits 8-11
  // of the page's flags, so 0xA00 gives 0xA.
  for (int f = 0; f < 3; ++f) Frame();
  EXPECT_EQ(e().text.MsgWins[0].Waiting, 1);
  EXPECT_EQ(e().text.MsgWins[0].WaitMarkKind, 0xA);
}

}  // namespace
}  // namespace tavo::saves
