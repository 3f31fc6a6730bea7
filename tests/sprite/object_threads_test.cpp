#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "display/cells.h"
#include "sprite/object_threads.h"
#include "sprite/object_test_support.h"
#include "support/run_engine.h"

namespace tavo::sprite {
namespace {

using script::CmdStGone;

class ObjectThreadsTest : public test::ObjectTest {
 protected:
  // Objects with threads, in this order, all at `pos` of the running script.
  void Threads(std::initializer_list<int> ids, uint32_t pos = 0) {
    for (int id : ids) {
      ObjAlloc(e(), id);
      ASSERT_TRUE(ObjThreadStart(e(), id, "test", pos));
    }
  }
  std::vector<uint32_t> Ids() {
    const script::State& s = e().script;
    return std::vector<uint32_t>(s.ThreadIds, s.ThreadIds + s.ThreadCount);
  }
};

TEST_F(ObjectThreadsTest, CAnimeRestartsAThreadInItsPlaceWithAnEmptyStack) {
  UseScript("Tick\r\n:a\r\nTick\r\n:b\r\nTick\r\n");
  Threads({4, 7});
  e().script.StackDepth[1] = 3;
  Cmd("CAnime 7, a");
  const uint32_t a = O(7).LinePos;
  EXPECT_NE(a, 0u);
  Cmd("CAnime 7, b");
  EXPECT_GT(O(7).LinePos, a);
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{4, 7}));
  EXPECT_EQ(e().script.StackDepth[1], 0u);
  EXPECT_STREQ(O(7).ScriptName, "test");
  // A missing object or the main context gets no thread.
  Cmd("CAnime 9, a");
  Cmd("CAnime 1500, a");
  EXPECT_EQ(e().script.ThreadCount, 2u);
}

TEST_F(ObjectThreadsTest, StoppingAMiddleThreadMovesTheLaterStacksDown) {
  Threads({1, 2, 3});
  script::State& s = e().script;
  for (int i = 0; i < 3; ++i) {
    s.StackDepth[i] = static_cast<uint32_t>(i + 1);
    std::snprintf(s.CallFrames[i][0].File, sizeof s.CallFrames[i][0].File, "stack%d", i);
  }
  Cmd("CAStop 2");
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(s.StackDepth[0], 1u);
  EXPECT_STREQ(s.CallFrames[0][0].File, "stack0");
  EXPECT_EQ(s.StackDepth[1], 3u);
  EXPECT_STREQ(s.CallFrames[1][0].File, "stack2");
  EXPECT_EQ(s.StackDepth[2], 0u);
  EXPECT_EQ(O(2).LinePos, 0u);
  EXPECT_STREQ(O(2).ScriptName, "");
  EXPECT_NE(ObjGet(e(), 2), nullptr);  // the object stays
  // Freeing an object stops its thread as well.
  ObjFree(e(), 1);
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{3}));
  EXPECT_EQ(s.StackDepth[0], 3u);
}

TEST_F(ObjectThreadsTest, AFiftyFirstThreadIsRefused) {
  for (int id = 0; id < 50; ++id) {
    ObjAlloc(e(), id);
    ASSERT_TRUE(ObjThreadStart(e(), id, "test", 6));
  }
  ObjAlloc(e(), 50);
  EXPECT_FALSE(ObjThreadStart(e(), 50, "test", 6));
  EXPECT_EQ(O(50).LinePos, 0u);
  EXPECT_EQ(e().script.ThreadCount, 50u);
  // Restarting one that runs still works.
  EXPECT_TRUE(ObjThreadStart(e(), 49, "test", 0));
}

TEST_F(ObjectThreadsTest, CAStopEndsTheRunningThreadOnlyWithFlagOne) {
  Threads({1, 2});
  RunAs(2);
  EXPECT_EQ(Cmd("CAStop 2"), 0u);
  Threads({2});
  EXPECT_EQ(Cmd("CAStop 1, 1"), 0u);  // another thread: the running one goes on
  EXPECT_EQ(Cmd("CAStop -1, 1") & CmdStGone, CmdStGone);
  EXPECT_EQ(e().script.ThreadCount, 0u);
  // From the main script everything stops and the main script goes on.
  RunAs(kMainContextId);
  Threads({1, 2});
  EXPECT_EQ(Cmd("CAStop -1, 1"), 0u);
  EXPECT_EQ(e().script.ThreadCount, 0u);
  // CInit from a thread frees its own object too.
  Threads({1, 2});
  RunAs(1);
  EXPECT_EQ(Cmd("CInit") & CmdStGone, CmdStGone);
  EXPECT_EQ(ObjGet(e(), 1), nullptr);
  EXPECT_NE(ObjGet(e(), kMainContextId), nullptr);
}

TEST_F(ObjectThreadsTest, CChkAndCAChk) {
  Threads({3});
  ObjAlloc(e(), 4);
  Cmd("CChk 100, 3");
  Cmd("CChk 101, 5");
  Cmd("CChk 102, -1");
  Cmd("CChk 103, 1501");
  Cmd("CAChk 104, 3");
  Cmd("CAChk 105, 4");
  EXPECT_EQ(Reg(100), 3);
  EXPECT_EQ(Reg(101), -1);
  EXPECT_EQ(Reg(102), 1500);
  EXPECT_EQ(Reg(103), -1);
  EXPECT_EQ(Reg(104), 1);
  EXPECT_EQ(Reg(105), 0);
  RunAs(3);
  Cmd("CChk 102, -1");
  EXPECT_EQ(Reg(102), 3);
}

TEST_F(ObjectThreadsTest, WorkRegisterOperations) {
  ObjAlloc(e(), 2);
  struct Case {
    int32_t start, op, value, result;
  } cases[] = {
      {5, 0, 9, 9},          {5, 1, 2, 7},           {7, 2, 2, 5},          {6, 3, 3, 2},
      {6, 4, 3, 5},          {5, 16, 3, 8},          {5, 17, 8, -3},        {5, 18, 3, 15},
      {0x10000, 34, 0x10000, 0},                     {-23, 19, 4, -5},      {23, 20, 7, 2},
      {-23, 20, 7, -2},      {-2, 35, 2, 0x7FFFFFFF}, {INT32_MAX, 16, 1, INT32_MIN},
      {INT32_MIN, 19, -1, INT32_MIN},                {INT32_MIN, 20, -1, 0},
      {17, 19, 0, 17},       {17, 20, 0, 17},        {17, 35, 0, 17},  // a zero divisor changes nothing
  };
  for (const Case& c : cases) {
    O(2).Work[1] = c.start;
    Cmd("CWrk 2, 1, " + std::to_string(c.value) + ", " + std::to_string(c.op));
    EXPECT_EQ(O(2).Work[1], c.result) << c.start << " op " << c.op << " " << c.value;
    e().script.LocalReg[7][31] = c.start;
    Cmd("CLWrk 7, 31, " + std::to_string(c.value) + ", " + std::to_string(c.op));
    EXPECT_EQ(e().script.LocalReg[7][31], c.result) << "local " << c.start << " op " << c.op;
  }
  // Any other op reads into the register the value names.
  O(2).Work[3] = 44;
  Cmd("CWrk 2, 3, 300, 99");
  EXPECT_EQ(Reg(300), 44);
  // -1 is the running context; locals need no object.
  RunAs(2);
  Cmd("CWrk -1, 0, 12, 0");
  EXPECT_EQ(O(2).Work[0], 12);
  Cmd("CLWrk -1, 0, 13, 0");
  EXPECT_EQ(e().script.LocalReg[2][0], 13);
  Cmd("CLWrk 900, 0, 14, 0");
  EXPECT_EQ(e().script.LocalReg[900][0], 14);
  // Out of range numbers do nothing.
  for (const char* line : {"CWrk 2, 4, 1, 0", "CWrk 2, -1, 1, 0", "CWrk 1501, 0, 1, 0", "CLWrk 1501, 0, 1, 0",
                           "CLWrk 0, 32, 1, 0", "CWrk 2, 0, 5000, 99"})
    EXPECT_EQ(Cmd(line), 0u) << line;
  EXPECT_EQ(O(2).Work[0], 12);
}

// A 64 x 8 sheet whose pixel in column c is 0x00010000 + c (row 7: the key).
class HitTest : public ObjectThreadsTest {
 protected:
  void SetUp() override {
    Up();
    ASSERT_EQ(display::DXGLcreateSurf(e(), 20, 64, 8, 0), 1);
    uint8_t* px = display::DXGLlock(e(), 20, 1);
    const int pitch = display::SurfGet(e(), 20)->Pitch;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 64; ++x) {
        const uint32_t v = y == 7 ? 0x00FF00FFu : 0x00010000u + static_cast<uint32_t>(x);
        std::memcpy(px + y * pitch + x * 4, &v, 4);
      }
    o = ObjAlloc(e(), 1);
    o->SrcSurf = 20;
    o->SrcW = 32;
    o->SrcH = 8;
  }
  uint32_t At(int x, int y) {
    e().input.PointerPos = {x, y};
    return ObjPixelAtMouse(e(), 1);
  }
  Obj* o = nullptr;
};

TEST_F(HitTest, AZoomedObjectIsHitOverItsWholeExtent) {
  o->ZoomX = 0x20000;
  o->AnchorX = 16;
  o->PosX = 100;
  o->SrcX = 4;
  EXPECT_EQ(At(67, 0), 0u);
  // Without a key (0xFFFFFFFF) the answer is the pixel plus one.
  EXPECT_EQ(At(68, 0), 0x00010000u + 4 + 1u);  // column SrcX
  EXPECT_EQ(At(131, 0), 0x00010000u + 4 + 31 + 1u);
  EXPECT_EQ(At(132, 0), 0u);
  EXPECT_EQ(At(100, 0), 0x00010000u + 4 + 16 + 1u);
  // Hidden objects are still hit; the pointer outside the screen never hits.
  o->Show = 0;
  EXPECT_NE(At(100, 0), 0u);
  EXPECT_EQ(At(100, 600), 0u);
}

TEST_F(HitTest, MirroredKeyedAndOversizedCases) {
  o->PosX = 10;
  o->ColourKey = 0x00FF00FF;
  EXPECT_EQ(At(12, 0), 0x00010002u - 0x00FF00FFu);
  EXPECT_EQ(At(12, 7), 0u);  // the key colour itself
  o->ColourKey = 0xFFFFFFFF;
  EXPECT_EQ(At(12, 7), 0x00FF00FFu + 1u);
  // A mirrored object never hits.
  o->ZoomX = -0x10000;
  EXPECT_EQ(At(5, 0), 0u);
  EXPECT_EQ(At(12, 0), 0u);
  o->ZoomX = 0x10000;
  // A source rectangle reaching past the sheet covers nothing out there.
  o->SrcX = 48;
  o->SrcH = 20;
  EXPECT_NE(At(10 + 15, 0), 0u);
  EXPECT_EQ(At(10 + 16, 0), 0u);
  EXPECT_EQ(At(10, 8), 0u);
  o->SrcX = -4;
  EXPECT_EQ(At(10, 0), 0u);
  // Extreme fields neither overflow nor read anywhere.
  o->SrcX = 0;
  o->AnchorX = INT32_MAX;
  o->SrcW = INT32_MIN;
  o->ZoomX = INT32_MIN;
  EXPECT_EQ(At(10, 0), 0u);
  o->AnchorX = INT32_MIN;
  o->SrcW = INT32_MAX;
  o->ZoomX = INT32_MAX;
  EXPECT_EQ(At(10, 0), 0u);
  // Without a source surface there is nothing to hit.
  o->SrcSurf = 21;
  EXPECT_EQ(At(30, 0), 0u);
  Cmd("MChkChr 100, 1");
  EXPECT_EQ(Reg(100), 0);
}

TEST_F(ObjectThreadsTest, ACellTableIsDefinedByABlockOfCellLines) {
  Up();
  ASSERT_EQ(display::DXGLcreateSurf(e(), 9, 64, 16, 0), 1);
  UseScript(
      "CellTSet 9, cells\r\n"
      "@[100]=1;\r\n"
      ":end\r\nTick\r\nJump end\r\n"
      ":cells\r\n"
      "CellI 0, 0, 16, 16, 1, 2\r\n"
      "CellI 16, 0, 16, 16, 3, 4\r\n"
      "CellI 32, 0, 16, 16, 5, 6\r\n"
      "CellI 0, 0, 0, 0, 0, 0\r\n");
  ASSERT_EQ(core::ScriptRun(e()), 0);
  EXPECT_EQ(Reg(100), 1);  // returned behind CellTSet
  const display::SurfRec* s = display::SurfGet(e(), 9);
  ASSERT_NE(s->CellTable, nullptr);
  EXPECT_EQ(s->CellCount, 3);
  EXPECT_EQ(s->CellTable[2].x, 32);
  EXPECT_EQ(s->CellTable[2].ay, 6);
  EXPECT_EQ(e().script.StackDepth[script::kMainStack], 0u);
  EXPECT_TRUE(e().sprite.CellDefList.empty());
  Cmd("CellTReset 9");
  EXPECT_EQ(s->CellTable, nullptr);
}

// A definition that never ends (a loop of cell lines, here without any
// CellTSet at all) stops growing at 65536 cells.
TEST_F(ObjectThreadsTest, ACellDefinitionThatNeverEndsStopsGrowing) {
  Up();
  ASSERT_EQ(display::DXGLcreateSurf(e(), 9, 64, 16, 0), 1);
  UseScript("");
  e().sprite.CellDefSurf = 9;
  for (int i = 0; i < 70000; ++i) Cmd("CellI 1, 2, 3, 4, 0, 0");
  EXPECT_EQ(e().sprite.CellDefList.size(), 65536u);
}

TEST_F(ObjectThreadsTest, ACellLineWithoutADefinitionIsACallStackUnder) {
  UseScript("CellI 0, 0, 0, 0, 0, 0\r\nTick\r\n");
  EXPECT_EQ(core::ScriptRun(e()), 1);
}

// The scheduler and the thread stop together.
class SchedulerTest : public ObjectThreadsTest {};

TEST_F(SchedulerTest, StoppingAnEarlierThreadNeitherSkipsNorRepeatsOne) {
  // Offsets: 0 "Tick", 6 "CAStop 10", "CAStop 11", then a Tick.
  UseScript("Tick\r\nCAStop 10\r\nCAStop 11\r\nTick\r\n:loop\r\nTick\r\nJump loop\r\n");
  Threads({10, 11, 12, 13, 14});
  O(12).LinePos = 6;
  ASSERT_EQ(core::ScriptRun(e()), 0);
  EXPECT_EQ(ticks, (std::vector<int>{1500, 10, 11, 12, 13, 14}));
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{12, 13, 14}));
}

TEST_F(SchedulerTest, ThreadsThatEndThemselvesLeaveTheNextOneItsTurn) {
  UseScript("Tick\r\nCErase 11\r\nCAStop 12, 1\r\n:loop\r\nTick\r\nJump loop\r\n");
  Threads({10, 11, 12, 13});
  O(11).LinePos = 6;
  O(12).LinePos = 17;
  ASSERT_EQ(core::ScriptRun(e()), 0);
  EXPECT_EQ(ticks, (std::vector<int>{1500, 10, 13}));
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{10, 13}));
  EXPECT_EQ(ObjGet(e(), 11), nullptr);
  ticks.clear();
  ASSERT_EQ(core::ScriptRun(e()), 0);
  EXPECT_EQ(ticks, (std::vector<int>{1500, 10, 13}));
}

TEST_F(SchedulerTest, AThreadRestartingItselfGoesToTheNewLabel) {
  UseScript(":loop\r\nTick\r\nJump loop\r\n:self\r\nCAnime 5, other\r\n@[100]=9;\r\n:other\r\n@[101]=1;\r\nTick\r\n");
  ObjAlloc(e(), 5);
  Cmd("CAnime 5, self");
  ASSERT_EQ(core::ScriptRun(e()), 0);
  EXPECT_EQ(Reg(100), 0);
  EXPECT_EQ(Reg(101), 1);
}

TEST_F(ObjectThreadsTest, StartingFromAFileRefusesNamesThatDoNotFitTheRecord) {
  test::TempDir dir;
  dir.write("anim.gks", "Tick\r\n:first\r\nTick\r\n:second\r\nTick\r\n");
  e().files.ExeDir = dir.path();
  ObjAlloc(e(), 3);
  const uint32_t first = ObjThreadStartFile(e(), 3, "anim.txt", "", true);
  EXPECT_NE(first, 0u);
  EXPECT_STREQ(O(3).ScriptName, "anim.gks");
  EXPECT_EQ(O(3).ScriptSlotNo, script::FindScriptSlot(e(), "anim.gks"));
  EXPECT_EQ(e().script.CurScriptSlot, 0);  // the running script stays
  Cmd("CExtAnime 3, \"anim\", second");
  EXPECT_GT(O(3).LinePos, first);
  EXPECT_EQ(e().script.ThreadCount, 1u);
  // 28 characters and ".gks" would fill the 32-byte name without its NUL.
  const std::string longName(28, 'a');
  dir.write(longName + ".gks", ":x\r\nTick\r\n");
  EXPECT_EQ(ObjThreadStartFile(e(), 3, longName.c_str(), "x", false), 0u);
  EXPECT_STREQ(O(3).ScriptName, "anim.gks");
  EXPECT_EQ(ObjThreadStartFile(e(), 3, "missing", "", false), 0u);
  EXPECT_EQ(e().script.ThreadCount, 1u);
}

}  // namespace
}  // namespace tavo::sprite
