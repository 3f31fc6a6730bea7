#include "core/excmd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/driver.h"
#include "core/shell.h"
#include "engine.h"
#include "script/executor.h"
#include "script/registers.h"
#include "sprite/objects.h"
#include "support/engine_fixture.h"
#include "text/state.h"

namespace tavo::core {
namespace {

class ExCmdTest : public test::EngineTest {
 protected:
  void SetQueue(std::vector<uint32_t> words) {
    e().core.ExCmdCount = static_cast<int32_t>(words.size());
    for (size_t i = 0; i < words.size(); ++i) e().core.ExCmdQueue[i] = words[i];
  }
  std::vector<uint32_t> Queue() {
    return {e().core.ExCmdQueue, e().core.ExCmdQueue + e().core.ExCmdCount};
  }
  int32_t Op(int32_t op, int32_t a, int32_t b, uint32_t word = 0) { return ExCmdQueueOp(e(), op, a, b, &word); }
  void SetRow(int w, int row, std::vector<uint32_t> v) {
    v.resize(16);
    ExCmdQueueOp(e(), 1, w, row, v.data());
  }
  uint32_t& Flags(int w) { return e().core.ExCmdTable[w * 256]; }
  // Window w: a base picture (object base) and `cells` cells side by side,
  // 100 x 40 each, at (100, 100); cell c uses object base + 1 + c.
  void Define(int w, uint32_t flags, int cells, int base = 100) {
    SetRow(w, 0, {flags, static_cast<uint32_t>(cells), 0, 0, 0x1FF /* cancel: quit */, 0, 0x100u * w + 0x10, 0,
                  0x100u * w + 0x11, 0, 0x100u * w + 0x12, 0, 0x100u * w + 0x13});
    SetRow(w, 1, {1, 0xFFFFFFFFu, static_cast<uint32_t>(base), 0, 0, 400, 40, 0, 0, 100, 100, 10});
    for (int c = 0; c < cells; ++c) {
      const uint32_t ax = static_cast<uint32_t>(-100 * c);  // cell c sits 100c right of the base
      SetRow(w, 2 + 2 * c, {2, 0xFFFFFFFFu, static_cast<uint32_t>(base + 1 + c), 0, 0, 100, 40, ax, 0, 0, 0, 11});
      SetRow(w, 3 + 2 * c, {3, 0xFFFFFFFFu, 0, 0, 40, 100, 40, ax, 0});
    }
  }
  void Pointer(int x, int y) { e().input.PointerPos = {x, y}; }
  void Release(uint32_t bits) { e().input.KeyMasks.Current[input::KmReleased] = bits; }
  void RunScript(const std::string& text) {
    texts_.push_back(text);
    UseScript(texts_.back());
    uint32_t status = 0;
    script::CmdExec(e(), 0, status);
  }
  std::vector<std::string> texts_;
};

TEST_F(ExCmdTest, InsertionIntoAFullQueue) {
  std::vector<uint32_t> full;
  for (uint32_t i = 0; i < 16; ++i) full.push_back(i << 8 | 0x10);
  SetQueue(full);
  EXPECT_EQ(Op(19, -1, 5, 0xABCD), 5);  // before the sixth entry: the sixteenth falls off
  std::vector<uint32_t> want = full;
  want.insert(want.begin() + 5, 0xABCD);
  want.pop_back();
  EXPECT_EQ(Queue(), want);
  SetQueue(full);
  EXPECT_EQ(Op(19, 0x7F, 0, 0xABCD), 0);  // no match: at the end, behind the sixteenth
  EXPECT_EQ(Queue(), full);
}

TEST_F(ExCmdTest, MatchingOperations) {
  struct Case {
    std::vector<uint32_t> before;
    int32_t op, a, b;
    uint32_t word;
    int32_t result;
    std::vector<uint32_t> after;
  };
  const std::vector<Case> cases = {
      {{0x301, 0x200, 0x300}, 16, 3, 0, 0, 0, {0x200}},
      {{0x301, 0x200, 0x300}, 16, -1, 0, 0, 0, {}},
      {{0x301, 0x200, 0x300}, 17, 3, 0, 0, 2, {0x301, 0x200, 0x300}},
      {{0x301, 0x200, 0x300}, 18, 3, -2, 0, 2, {0x301, 0x200, 0x300}},      // n = -2: the count
      {{0x301, 0x200, 0x300}, 18, 3, -1, 0, 0x301, {0x301, 0x200, 0x300}},  // n = -1: the first
      {{0x301, 0x200, 0x300}, 18, 3, 1, 0, 0x300, {0x301, 0x200, 0x300}},
      {{0x301, 0x200, 0x300}, 18, 3, 2, 0, 2, {0x301, 0x200, 0x300}},       // none, n < count
      {{0x301, 0x200, 0x300}, 18, 3, 3, 0, 0x300, {0x301, 0x200, 0x300}},   // n >= count: the last
      {{0x301, 0x200, 0x300}, 18, 5, 9, 0, 0, {0x301, 0x200, 0x300}},
      {{0x301, 0x200, 0x300}, 19, 2, -2, 0x2FF, 0, {0x301, 0x2FF, 0x200, 0x300}},  // n < 0: before the first
      {{0x301, 0x200, 0x300}, 19, 3, 1, 0x3FF, 1, {0x301, 0x200, 0x3FF, 0x300}},
      {{0x301, 0x200, 0x300}, 19, 3, 7, 0x3FF, 2, {0x301, 0x200, 0x300, 0x3FF}},   // behind the last match
      {{0x301, 0x300, 0x200}, 19, 3, 7, 0x3FF, 2, {0x301, 0x300, 0x3FF, 0x200}},
      {{0x301, 0x200}, 19, 3, 1, 0x3FF, 1, {0x301, 0x200, 0x3FF}},                  // none: at the end
      {{0x301, 0x300, 0x200}, 20, 3, 5, 0xAA, 2, {0x301, 0x300, 0xAA}},              // behind the last
      {{0x301, 0x200, 0x300}, 20, 3, 5, 0xAA, 2, {0x301, 0x200, 0x300}},             // nothing behind it
      {{0x301, 0x200, 0x300}, 20, 3, -5, 0xAA, 0, {0xAA, 0x200, 0x300}},
      {{0x301, 0x200, 0x300}, 21, 3, 1, 0, 1, {0x301, 0x200}},
      {{0x301, 0x300, 0x200}, 21, 3, 4, 0, 2, {0x301, 0x300}},
      {{0x301, 0x200, 0x300}, 21, 7, 0, 0, 0, {0x301, 0x200, 0x300}},
      {{0x301}, 3, 0, 0, 0, 0, {0x301}},
      {{0x301}, 22, 0, 0, 0, 0, {0x301}},
      {{0x301}, 255, 0, 0, 0, 0, {0x301}},
  };
  for (const Case& c : cases) {
    SetQueue(c.before);
    EXPECT_EQ(Op(c.op, c.a, c.b, c.word), c.result) << "op " << c.op << " a " << c.a << " b " << c.b;
    EXPECT_EQ(Queue(), c.after) << "op " << c.op << " a " << c.a << " b " << c.b;
  }
}

TEST_F(ExCmdTest, TableIndicesOutsideTheTableAreRefused) {
  std::vector<uint32_t> v(16, 7);
  const uint32_t before = e().core.ExitVoiceId;
  for (auto [w, row] : {std::pair{16, 0}, {-1, 0}, {0, 16}, {0, -1}, {0x10000, 0}}) {
    EXPECT_EQ(ExCmdQueueOp(e(), 1, w, row, v.data()), 0);
    uint32_t word = 0;
    EXPECT_EQ(ExCmdQueueOp(e(), 2, w, row, &word), 0);
  }
  for (uint32_t x : e().core.ExCmdTable) ASSERT_EQ(x, 0u);
  EXPECT_EQ(e().core.ExitVoiceId, before);
  SetRow(15, 15, v);
  for (uint32_t word : {16u, 0xFFFFFFFFu}) EXPECT_EQ(ExCmdQueueOp(e(), 2, 15, 15, &word), 0);
  uint32_t word = 15;
  EXPECT_EQ(ExCmdQueueOp(e(), 2, 15, 15, &word), 7);
}

TEST_F(ExCmdTest, ScriptCommandWritesRowsQueuesAndAnswers) {
  script::RegSet(e(), 24, 9);
  // CmdExec runs one command: each line on its own.
  for (const char* l : {"ExCmdCtrl(-1, 1, 2, 3, 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16)\r\n",
                        "ExCmdCtrl(20, 2, 2, 3, 15)\r\n", "ExCmdCtrl(21, 19, 4, 0, 0x401)\r\n",
                        "ExCmdCtrl(22, 17, 4)\r\n", "ExCmdCtrl(23, 1, 99, 0, 5,5,5)\r\n",
                        "ExCmdCtrl(24, 77)\r\n"})
    RunScript(l);
  EXPECT_EQ(script::RegGet(e(), 20), 16);
  EXPECT_EQ(e().core.ExCmdTable[2 * 256 + 3 * 16], 1u);
  EXPECT_EQ(script::RegGet(e(), 21), 0);
  EXPECT_EQ(script::RegGet(e(), 22), 1);
  EXPECT_EQ(script::RegGet(e(), 23), 0);  // window 99 refused
  EXPECT_EQ(script::RegGet(e(), 24), 0);  // an unknown op answers 0
  EXPECT_EQ(Queue(), (std::vector<uint32_t>{0x401}));
  // Under the replay guard nothing happens and no answer is stored.
  script::RegSet(e(), 26, 9);
  texts_.push_back("ExCmdCtrl(26, 17, -1)\r\n");
  e().saves.ReplayContext = UseScript(texts_.back());
  e().core.SysState |= 0x800;
  uint32_t status = 0;
  script::CmdExec(e(), 0, status);
  texts_.push_back("ExCmdCtrl(25, 0)\r\n");
  e().saves.ReplayContext = UseScript(texts_.back());
  script::CmdExec(e(), 0, status);
  EXPECT_EQ(script::RegGet(e(), 26), 9);
  EXPECT_EQ(e().core.ExCmdCount, 1);
  e().core.SysState &= ~0x800u;
  RunScript("ExCmdCtrl(25, 0)\r\n");
  EXPECT_EQ(e().core.ExCmdCount, 0);
  for (uint32_t x : e().core.ExCmdTable) ASSERT_EQ(x, 0u);
}

TEST_F(ExCmdTest, OpeningSavesAndClosingRestoresCursorCurHideAndOverlay) {
  Define(1, 0, 2);
  Define(2, 0, 0, 200);
  e().input.Cursor.Forced = 0;
  e().text.MsgHideState[text::HideCurHide] = 3;
  e().sprite.OverlayOff = 0;
  SetQueue({0x101, 0x201});
  ExCmdFrame(e());
  EXPECT_EQ(e().core.ExCmdCount, 0);
  ASSERT_NE(sprite::ObjGet(e(), 100), nullptr);
  ASSERT_NE(sprite::ObjGet(e(), 102), nullptr);
  EXPECT_EQ(sprite::ObjGet(e(), 103), nullptr);
  ASSERT_NE(sprite::ObjGet(e(), 200), nullptr);
  EXPECT_EQ(sprite::ObjGet(e(), 101)->ColourKey, 0x00FF00u);
  EXPECT_EQ(sprite::ObjGet(e(), 101)->PosX, 100);
  EXPECT_EQ(e().input.Cursor.Forced, 1);
  EXPECT_EQ(e().text.MsgHideState[text::HideCurHide], 0x8003);
  EXPECT_EQ(e().sprite.OverlayOff, 1u);
  EXPECT_TRUE(Flags(1) & ExwOpen);
  // Opening an open window does nothing; closing in reverse order restores all.
  SetQueue({0x101, 0x200, 0x100});
  ExCmdFrame(e());
  EXPECT_EQ(sprite::ObjGet(e(), 100), nullptr);
  EXPECT_EQ(sprite::ObjGet(e(), 200), nullptr);
  EXPECT_EQ(e().input.Cursor.Forced, 0);
  EXPECT_EQ(e().text.MsgHideState[text::HideCurHide], 3);
  EXPECT_EQ(e().sprite.OverlayOff, 0u);
  EXPECT_FALSE(Flags(1) & ExwOpen);
}

TEST_F(ExCmdTest, TheBaseIsKeptOnTheScreen) {
  // x = 790, width 40, anchor 0: placed at 760; y below 0 goes to the anchor.
  SetRow(3, 1, {1, 0xFFFFFFFFu, 50, 0, 0, 40, 20, 0, 5, 790, 0xFFFFFFF0u, 0});
  SetQueue({0x301});
  ExCmdFrame(e());
  ASSERT_NE(sprite::ObjGet(e(), 50), nullptr);
  EXPECT_EQ(sprite::ObjGet(e(), 50)->PosX, 760);
  EXPECT_EQ(sprite::ObjGet(e(), 50)->PosY, 5);
}

TEST_F(ExCmdTest, OutOfRangeIdsCountsAndCellsStayInBounds) {
  // Object ids outside 0-1500, a cell count of 9 and a reference cell of 7.
  SetRow(4, 0, {ExwInteractive | ExwNearPointer | ExwPointerToRef, 9, 7});
  SetRow(4, 1, {1, 0xFFFFFFFFu, 5000, 0, 0, 10, 10});
  for (int c = 0; c < 4; ++c) SetRow(4, 2 + 2 * c, {1, 0xFFFFFFFFu, static_cast<uint32_t>(300 + c), 0, 0, 10, 10});
  SetRow(4, 10, {0xDEAD, 0, 999});  // row 10 would be cell 4's look
  SetQueue({0x401, 0x9901, 0xFF00});
  Pointer(700, 500);
  ExCmdFrame(e());
  EXPECT_TRUE(Flags(4) & ExwOpen);
  for (int c = 0; c < 4; ++c) EXPECT_NE(sprite::ObjGet(e(), 300 + c), nullptr);
  EXPECT_EQ(sprite::ObjGet(e(), 999), nullptr);
  EXPECT_EQ(e().core.ExCmdCount, 0);
  e().input.KeyMasks.Current[input::KmRepeatA] = 1u << 1;
  ExCmdFrame(e());  // no cell under the pointer, no valid reference: nothing moves
  SetQueue({0x400});
  ExCmdFrame(e());
  EXPECT_FALSE(Flags(4) & ExwOpen);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(sprite::ObjGet(e(), 300 + c), nullptr);
}

// A row naming the main context (1500) neither replaces it on opening nor
// frees it on closing; the window's other objects come and go as usual.
TEST_F(ExCmdTest, ARowNamingTheMainContextLeavesItAlone) {
  for (const bool asBase : {true, false}) {
    UseScript("");
    sprite::Obj* main = sprite::ObjGet(e(), sprite::kMainContextId);
    ASSERT_NE(main, nullptr);
    main->LinePos = 7;
    Define(5, 0, 1, asBase ? 1500 : 1499);
    SetQueue({0x501});
    ExCmdFrame(e());
    EXPECT_EQ(sprite::ObjGet(e(), sprite::kMainContextId), main) << asBase;
    EXPECT_EQ(main->LinePos, 7u) << asBase;
    EXPECT_EQ(sprite::ObjGet(e(), 1499) != nullptr, !asBase) << asBase;  // the base when the cell names 1500
    SetQueue({0x500});
    ExCmdFrame(e());
    EXPECT_EQ(sprite::ObjGet(e(), sprite::kMainContextId), main) << asBase;
    EXPECT_EQ(sprite::ObjGet(e(), 1499), nullptr) << asBase;
  }
}

TEST_F(ExCmdTest, DecideCancelAndCursorKeys) {
  Define(1, ExwInteractive, 4);
  SetQueue({0x101});
  ExCmdFrame(e());
  // Decide with no cell under the pointer: nothing queued, and cancel is not tested.
  Pointer(700, 500);
  Release(1u << 4 | 1u << 5);
  ExCmdFrame(e());
  EXPECT_EQ(e().core.ExCmdCount, 0);
  // Over cell 2: it takes the hover look and decide queues its result.
  Pointer(350, 110);
  Release(1u << 4);
  ExCmdFrame(e());
  EXPECT_EQ(Flags(1) & ExwHoverMask, 4u);
  EXPECT_EQ(sprite::ObjGet(e(), 103)->SrcSurf, 3);
  EXPECT_EQ(sprite::ObjGet(e(), 102)->SrcSurf, 2);
  EXPECT_EQ(Queue(), (std::vector<uint32_t>{0x112}));
  EXPECT_EQ(e().core.ExCmdTable[256 + 15], 0x112u);
  // Cancel queues the cancel result (a quit code here).
  SetQueue({});
  Release(1u << 5);
  ExCmdFrame(e());
  EXPECT_EQ(Queue(), (std::vector<uint32_t>{0x1FF}));
  SetQueue({});
  // Right with cell 3 of 4 under the pointer wraps to cell 0's centre.
  Release(0);
  Pointer(450, 110);
  e().input.KeyMasks.Current[input::KmRepeatA] = 1u << 1;
  ExCmdFrame(e());
  int x = -1, y = -1;
  sys_->GetPointer(x, y);
  EXPECT_EQ(x, 150);
  EXPECT_EQ(y, 120);
  // Left from cell 0 wraps to cell 3.
  Pointer(150, 120);
  e().input.KeyMasks.Current[input::KmRepeatA] = 1u << 30;
  ExCmdFrame(e());
  sys_->GetPointer(x, y);
  EXPECT_EQ(x, 450);
}

TEST_F(ExCmdTest, WindowFlagsStopTheQueueShieldHideAndPauseTheScripts) {
  Define(1, ExwInteractive | ExwStopQueue | ExwShieldHigher | ExwHideHigher | ExwPauseScripts, 1);
  Define(2, ExwInteractive, 1, 200);
  SetQueue({0x101, 0x201});
  EXPECT_EQ(ExCmdFrame(e()) & 1, 1u);  // window 1 pauses the scripts
  EXPECT_EQ(Queue(), (std::vector<uint32_t>{0x201}));  // the next entry waits a frame
  ExCmdFrame(e());
  EXPECT_TRUE(Flags(2) & ExwOpen);
  Pointer(150, 110);  // over both windows' cell 0
  ExCmdFrame(e());
  EXPECT_EQ(Flags(1) & ExwHoverMask, 1u);
  EXPECT_EQ(Flags(2) & ExwHoverMask, 0u);  // window 1 shields it
  EXPECT_EQ(sprite::ObjGet(e(), 200)->Show, 0);
  EXPECT_EQ(sprite::ObjGet(e(), 100)->Show, 1);
}

TEST_F(ExCmdTest, PausedScriptsDoNotRunInTheFrame) {
  UseScript("@[5]=1;\r\n");
  e().core.InputMuteRequest = 0;
  Define(1, ExwInteractive | ExwPauseScripts, 0);
  SetQueue({0x101});
  EngineFrame(e(), 1);
  EXPECT_EQ(script::RegGet(e(), 5), 0);
  SetQueue({0x100});  // closed before the scripts' turn: they run in that frame
  EngineFrame(e(), 1);
  EXPECT_EQ(script::RegGet(e(), 5), 1);
}

TEST_F(ExCmdTest, QuitCodesSetTheExitVoiceAndCloseTheWindows) {
  Define(1, 0, 1);
  Define(3, 0, 1, 300);
  e().core.ExCmdTable[15 * 256 + 15 * 16] = 42;
  SetQueue({0x101, 0x301});
  ExCmdFrame(e());
  SetQueue({0x2F1});  // closes windows 2-15 only
  ExCmdFrame(e());
  EXPECT_EQ(script::RegGet(e(), script::RegQuitReq), 1);
  EXPECT_EQ(e().core.ExitVoiceId, 42u);
  EXPECT_TRUE(Flags(1) & ExwOpen);
  EXPECT_FALSE(Flags(3) & ExwOpen);
  SetQueue({0x1F2});
  ExCmdFrame(e());
  EXPECT_TRUE(e().script.RequestWord & 0x2000000u);
  EXPECT_FALSE(Flags(1) & ExwOpen);
  // Tags above 15 open, close and close nothing; other codes are removed.
  SetQueue({0x1001, 0x10F0, 0x1055, 0x37});
  ExCmdFrame(e());
  EXPECT_EQ(e().core.ExCmdCount, 0);
}

TEST_F(ExCmdTest, TheCloseCommandAsksThroughWindowOneThenQuits) {
  Define(1, ExwInteractive, 2);
  e().core.AppRunning = 1;
  MainWndProc(e(), {platform::EventType::CloseCommand});
  EXPECT_EQ(Queue(), (std::vector<uint32_t>{0x101}));
  ExCmdFrame(e());
  EXPECT_TRUE(Flags(1) & ExwOpen);
  MainWndProc(e(), {platform::EventType::CloseCommand});
  EXPECT_EQ(Queue(), (std::vector<uint32_t>{0x101, 0x1F1}));
  ExCmdFrame(e());
  EXPECT_EQ(script::RegGet(e(), script::RegQuitReq), 1);
  EXPECT_FALSE(Flags(1) & ExwOpen);
  EXPECT_EQ(e().core.ExCmdCount, 0);
  // While the quit is pending the Close command does nothing.
  MainWndProc(e(), {platform::EventType::CloseCommand});
  EXPECT_EQ(e().core.ExCmdCount, 0);
  EXPECT_FALSE(e().core.QuitPosted);
}

TEST_F(ExCmdTest, WithoutWindowOneTheCloseCommandEndsInOrder) {
  e().core.AppRunning = 1;
  MainWndProc(e(), {platform::EventType::CloseCommand});
  EXPECT_TRUE(e().core.QuitPosted);
  EXPECT_EQ(e().core.ExCmdCount, 0);
}

}  // namespace
}  // namespace tavo::core
