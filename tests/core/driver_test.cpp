/*
 * Runs the engine's frame loop on tiny scripts and feeds its window procedure with hand-made
 * events. The test commands report their turns through gCounts, which the fixture points at its
 * own counters. Apart from the test that measures the muted run-up, the frame tests clear
 * InputMuteRequest before EngineFrame so that those extra frames do not distort the counts. The
 * window tests call MainWndProc directly and use Pump where a display switch has to be finished by
 * a queued message.
 */
#include "core/driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/shell.h"
#include "saves/global_data.h"
#include "script/command_table.h"
#include "script/registers.h"
#include "support/engine_fixture.h"
#include "support/run_engine.h"
#include "text/fonts.h"

namespace tavo::core {
namespace {

using script::CmdStGone;
using script::CmdStYield;

struct Counts {
  int ticks = 0;
  std::vector<int> order;  // context ids in the order they ran
};
// The commands are plain functions without access to the fixture, hence this global. They use it
// unchecked, so they may run only while a DriverTest exists.
Counts* gCounts = nullptr;

// "Tick": yields, counting the turns of the running context.
void CTick(Engine& e, const char*) {
  ++gCounts->ticks;
  gCounts->order.push_back(e.script.CurContextIndex);
  // The yield ends the turn and the redo keeps the script on this line, so a single "Tick" line
  // counts one turn per logic frame for as long as the test needs.
  e.script.CmdStatus = CmdStYield | script::CmdStRedo;
}
// "Quit": sets register 10 and goes on in the same turn.
void CQuit(Engine& e, const char*) { script::RegSet(e, script::RegQuitReq, 1); }
// "Leave": the running thread removes itself from the thread list.
void CLeave(Engine& e, const char*) {
  script::State& s = e.script;
  gCounts->order.push_back(s.CurContextIndex);
  for (uint32_t i = 0; i < s.ThreadCount; ++i) {
    if (static_cast<int>(s.ThreadIds[i]) != s.CurContextIndex) continue;
    // Closing the gap keeps the order of the threads behind, but moves the next one into the slot
    // that is running now.
    for (uint32_t j = i + 1; j < s.ThreadCount; ++j) s.ThreadIds[j - 1] = s.ThreadIds[j];
    --s.ThreadCount;
    break;
  }
  s.CmdStatus = CmdStGone;
}
const script::CmdEntry kCommands[] = {{"Tick", CTick}, {"Quit", CQuit}, {"Leave", CLeave}};

class DriverTest : public test::EngineTest {
 protected:
  DriverTest() {
    gCounts = &counts;
    e().script.ExtraCommands = kCommands;
    e().core.AppRunning = 1;
  }
  ~DriverTest() override { gCounts = nullptr; }
  Counts counts;
};

TEST_F(DriverTest, TheFirstFrameRunsSixtyTwoMutedFramesAndOneMore) {
  UseScript("Tick\r\n");
  EXPECT_EQ(EngineFrame(e(), 1), 0);
  EXPECT_EQ(counts.ticks, 63);
  EXPECT_EQ(EngineFrame(e(), 1), 0);
  EXPECT_EQ(counts.ticks, 64);
  // Becoming active again mutes once more, whatever the tick asked for.
  e().core.AppActive = 0;
  // While inactive, the requested 3 frames run as they are: 64 + 3 = 67. On reactivation the
  // request for 3 is replaced by 62 muted frames and one more.
  EngineFrame(e(), 3);
  EXPECT_EQ(counts.ticks, 67);
  e().core.AppActive = 1;
  EngineFrame(e(), 3);
  EXPECT_EQ(counts.ticks, 67 + 63);
}

TEST_F(DriverTest, QuitRequestTakesEffectAtTheNextLogicFrameOfTheSameTick) {
  UseScript("Quit\r\nTick\r\n");
  e().core.InputMuteRequest = 0;
  // Of the 4 frames requested only the first runs the script: it sets the register and goes on to
  // "Tick". The second finds the request and ends the engine, so the count stays at 1.
  EXPECT_EQ(EngineFrame(e(), 4), 1);
  EXPECT_EQ(counts.ticks, 1);  // the frame that set it ran to its yield
  EXPECT_EQ(e().core.AppRunning, 0u);
  EXPECT_TRUE(e().core.QuitPosted);
}

TEST_F(DriverTest, TheEndOfTheScriptEndsTheEngine) {
  UseScript("Tick\r\n");
  e().core.InputMuteRequest = 0;
  // "Tick" and its line break take 6 bytes, so position 6 is the end of the text.
  sprite::ObjGet(e(), sprite::kMainContextId)->LinePos = 6;  // behind the only line
  EXPECT_EQ(EngineFrame(e(), 1), 1);
  EXPECT_EQ(e().core.AppQuitting, 1u);
}

TEST_F(DriverTest, AThreadThatRemovesItselfDoesNotCostTheNextOneItsTurn) {
  // Offsets: 0 "Tick", 6 "Leave".
  UseScript("Tick\r\nLeave\r\n");
  e().core.InputMuteRequest = 0;
  for (int id : {10, 11, 12}) {
    sprite::Obj* o = sprite::ObjAlloc(e(), id);
    o->LinePos = id == 11 ? 6 : 0;
    e().script.ThreadIds[e().script.ThreadCount++] = id;
  }
  EXPECT_EQ(EngineFrame(e(), 1), 0);
  // When 11 leaves, 12 moves into its slot; a loop that simply stepped on would skip 12 in this
  // frame. The main context, 1500, runs before the threads.
  EXPECT_EQ(counts.order, (std::vector<int>{1500, 10, 11, 12}));
  EXPECT_EQ(e().script.ThreadCount, 2u);
}

TEST_F(DriverTest, LinesBeforeTheFirstLabelNeverRun) {
  test::TempDir dir;
  dir.write("system.gks", "Quit\r\n:start_here\r\nTick\r\n");
  e().files.ExeDir = dir.path();
  text::ScriptFontInit(e());
  ASSERT_EQ(ScriptStart(e(), "system.gks"), 1);
  EXPECT_STREQ(e().script.CurScriptName, e().script.ScriptSlots[0].Name);  // pages captured now can be found again
  const script::ScriptSlot& slot = e().script.ScriptSlots[0];
  // The start position lies directly behind the label's name, so its line break is still ahead of
  // "Tick".
  EXPECT_EQ(std::string(slot.Text.data() + sprite::ObjGet(e(), 1500)->LinePos, 6), "\r\nTick");
  e().core.InputMuteRequest = 0;
  EXPECT_EQ(EngineFrame(e(), 1), 0);
  EXPECT_EQ(script::RegGet(e(), script::RegQuitReq), 0);
  EXPECT_EQ(counts.ticks, 1);
}

// --- the window procedure -------------------------------------------------

using platform::Event;
using platform::EventType;

// Handlers may post further events; polling until the queue is empty delivers those too.
void Pump(Engine& e) {
  Event ev;
  while (e.sys.PollEvent(ev)) MainWndProc(e, ev);
}

TEST_F(DriverTest, AltEnterSwitchesOnceUntilTheSwitchHasFinished) {
  e().core.FullScreen = 0;
  Event altEnter{EventType::KeyDown, platform::KeyReturn, 1, 0};
  MainWndProc(e(), altEnter);
  // The mode changes at once, but SwitchBusy stays set until the queued message is handled, and
  // the second key press is refused because of it.
  EXPECT_EQ(e().core.FullScreen, 1u);
  EXPECT_EQ(e().core.SwitchBusy, 1u);
  EXPECT_EQ(e().core.InputMuteRequest, 1u);
  // A second press while the first switch's message is pending does nothing.
  MainWndProc(e(), altEnter);
  EXPECT_EQ(e().core.FullScreen, 1u);
  Pump(e());
  EXPECT_EQ(e().core.SwitchBusy, 0u);
  EXPECT_EQ(e().display.DisplaySwitching, 0u);
  EXPECT_TRUE(saves::GblFlagTest(e(), GblFlgFullScreen));
  EXPECT_EQ(script::RegGet(e(), script::RegScreenSwitched), 1);
  MainWndProc(e(), altEnter);
  Pump(e());
  EXPECT_EQ(e().core.FullScreen, 0u);
  EXPECT_FALSE(saves::GblFlagTest(e(), GblFlgFullScreen));
}

TEST_F(DriverTest, LosingActivationLeavesFullScreenOnly) {
  e().core.FullScreen = 0;
  MainWndProc(e(), {EventType::Activate, 0});
  EXPECT_EQ(e().core.FullScreen, 0u);
  EXPECT_EQ(e().core.SwitchBusy, 0u);
  // The same event is sent again with only the mode changed, so full screen alone accounts for the
  // different outcome.
  e().core.FullScreen = 1;
  MainWndProc(e(), {EventType::Activate, 0});
  Pump(e());
  EXPECT_EQ(e().core.FullScreen, 0u);
}

TEST_F(DriverTest, AltF4AsksToQuitAndTheCloseCommandWaitsWhileItIsPending) {
  MainWndProc(e(), {EventType::KeyDown, platform::KeyF4, 1, 0});
  EXPECT_EQ(script::RegGet(e(), script::RegQuitReq), 1);
  MainWndProc(e(), {EventType::CloseCommand});
  EXPECT_EQ(e().core.AppRunning, 1u);
  // Clearing the register stands for a declined quit; after that the close command works again.
  script::RegSet(e(), script::RegQuitReq, 0);
  MainWndProc(e(), {EventType::CloseCommand});
  EXPECT_EQ(e().core.AppRunning, 0u);
  EXPECT_TRUE(e().core.QuitPosted);
}

TEST_F(DriverTest, WheelMovesAccumulate) {
  MainWndProc(e(), {EventType::Wheel, 120});
  MainWndProc(e(), {EventType::Wheel, -360});
  EXPECT_EQ(e().core.WheelDelta, -240);
}

TEST_F(DriverTest, AStoredWindowPositionIsKeptOnTheDesktopAndNoneIsCentred) {
  int x = 0, y = 0;
  WinClampPos(e(), x, y);  // nothing stored: centred on the 1920 x 1080 desktop and stored
  EXPECT_EQ(x, (1920 - 800) / 2);
  EXPECT_EQ(y, (1080 - 600) / 2);
  // Positions are stored with 0x10000 added: the centred x of 560 is kept as 66096.
  EXPECT_EQ(saves::GblValueGet(e(), GblValWinX), x + 0x10000);
  WinSetPos(e(), -700, 5000);
  WinClampPos(e(), x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 1080 - 600);
}

}  // namespace
}  // namespace tavo::core
