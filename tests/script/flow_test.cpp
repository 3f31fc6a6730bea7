/*
 * Runs whole scripts frame by frame to check control flow: jumps, calls, waits, loops, blocks, and
 * redirects between contexts and scripts. A test loads a text, lets RunScript or RunFrames carry
 * it to its end or a frame limit, and then reads registers the script wrote as proof of which
 * lines ran. The frame count returned matters too, since it shows whether a command held its
 * context. Registers and the call stack outlive a script, so tests that run several reset what
 * they compare.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine.h"
#include "script/loader.h"
#include "script/registers.h"
#include "sprite/objects.h"
#include "support/script_fixture.h"

namespace tavo::script {
namespace {

// Adds a second script and extra thread contexts to the script fixture, for commands that cross
// either border.
class FlowTest : public test::ScriptTest {
 protected:
  // Puts a second script into slot 1.
  void Other(const std::string& text) { SlotSetText(e(), 1, "other.gks", text.data(), text.size()); }
  // A thread context `id` that starts at the line behind `marker` of slot 0.
  sprite::Obj* Thread(int id, const std::string& text, const std::string& marker) {
    sprite::Obj* o = sprite::ObjAlloc(e(), id);
    o->ScriptSlotNo = 0;
    // The marker must occur in the text: the position is the find result plus the marker's length,
    // and a failed find would wrap to a small, wrong offset.
    o->LinePos = static_cast<uint32_t>(text.find(marker) + marker.size());
    // The object alone is not run; listing its id here makes it a thread of the frame loop.
    e().script.ThreadIds[e().script.ThreadCount++] = static_cast<uint32_t>(id);
    return o;
  }
};

// Register 1 is set only if Return comes back to the line behind Call, and Jump fin keeps the
// script from entering sub a second time.
TEST_F(FlowTest, JumpsCallsAndReturns) {
  RunScript(
      "Call sub\r\n"
      "@[1]=@[1]+1;\r\n"
      "Jump fin\r\n"
      ":sub\r\n"
      "@[2]=5;\r\n"
      "Return\r\n"
      ":fin\r\n"
      "@[3]=1;\r\n");
  EXPECT_EQ(Reg(1), 1);
  EXPECT_EQ(Reg(2), 5);
  EXPECT_EQ(Reg(3), 1);
  EXPECT_EQ(e().script.StackDepth[kMainStack], 0u);
}

TEST_F(FlowTest, StackOverAndUnderStopTheScript) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunScript(":l\r\nCall l\r\n"), 1);
  // The script calls itself without returning: 32 frames fit, the next call stops it. The depth
  // stays at 32 afterwards, so it is set to 0 by hand to give Return an empty stack.
  EXPECT_EQ(e().script.StackDepth[kMainStack], 32u);
  e().script.StackDepth[kMainStack] = 0;
  EXPECT_EQ(RunScript("Return\r\n@[1]=1;\r\n"), 1);
  EXPECT_EQ(Reg(1), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Call stack over"), std::string::npos);
  EXPECT_NE(err.find("Call stack under"), std::string::npos);
}

TEST_F(FlowTest, MissingLabelsStopTheScript) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunScript("Jump nowhere\r\n@[1]=1;\r\n"), 1);
  // An indented label line is no label.
  EXPECT_EQ(RunScript("Jump L\r\n  :L\r\n@[1]=1;\r\n"), 1);
  EXPECT_EQ(Reg(1), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Label not found : nowhere"), std::string::npos);
}

// A wait of n holds the script for n frames, and the frame in which it goes on is counted as well:
// Wait(3) takes 4, two waits of 2 take 2+2+1 = 5. Zero and negative counts pass at once.
TEST_F(FlowTest, WaitHoldsTheContextForItsFrames) {
  EXPECT_EQ(RunScript("Wait(1)\r\n"), 2);
  EXPECT_EQ(RunScript("Wait(3)\r\n"), 4);
  EXPECT_EQ(RunScript("Wait(0)\r\n"), 1);
  EXPECT_EQ(RunScript("Wait(-1)\r\n"), 1);
  EXPECT_EQ(RunScript("Wait(2)\r\nWait(2)\r\n"), 5);
}

TEST_F(FlowTest, WaitDoesNothingWhileItsContextReplaysAPage) {
  UseScript("Wait(5)\r\nJump L\r\n:L\r\n");
  // Both parts are set: the state bit and the context being replayed. Otherwise Wait(5) alone
  // would take the run to 6 frames.
  e().core.SysState |= 0x800;
  e().saves.ReplayContext = e().script.CurContext;
  EXPECT_EQ(RunFrames(10), 1);  // no wait, and the jump (no guard) still runs
}

TEST_F(FlowTest, LoopRunsItsBodyCountTimes) {
  // Loop stands behind its body, so the body has already run once when the count is looked at; 0
  // and -2 therefore still give one pass.
  for (auto [count, runs] : {std::pair{3, 3}, {0, 1}, {1, 1}, {-2, 1}}) {
    RegSet(e(), 1, 0);
    RunScript(":L\r\n@[1]=@[1]+1;\r\nLoop(" + std::to_string(count) + ", L)\r\n");
    EXPECT_EQ(Reg(1), runs) << count;
  }
}

// If jumps when its condition is true and does not mind a missing label when it is false. If2 with
// 0 goes on behind else or endif. A case without a value stands for 0, and reaching the next case,
// even an indented one, leaves the block. On counts its labels from 0, so 1 picks b; with 5 and
// two labels it runs on to the next line.
TEST_F(FlowTest, ConditionsAndBlocks) {
  struct Case {
    const char* text;
    int32_t r1, r2, r3;
  } cases[] = {
      {"If(1, yes)\r\n@[1]=1;\r\n:yes\r\n@[2]=1;\r\n", 0, 1, 0},
      {"If(0, missing)\r\n@[1]=1;\r\n", 1, 0, 0},
      {"If2(0)\r\n@[1]=1;\r\nelse\r\n@[2]=1;\r\nendif\r\n@[3]=1;\r\n", 0, 1, 1},
      {"If2(1)\r\n@[1]=1;\r\nElse\r\n@[2]=1;\r\nEndIf\r\n@[3]=1;\r\n", 1, 0, 1},
      {"If2(0)\r\n@[1]=1;\r\nendif\r\n@[3]=1;\r\n", 0, 0, 1},
      // The line right behind If2 is looked at with its blanks: this "else" is missed.
      {"If2(0)\r\n  else\r\n@[1]=1;\r\n  endif\r\n@[2]=1;\r\n", 0, 1, 0},
      {"Switch(2)\r\ncase 1\r\n@[1]=1;\r\ncase 2\r\n@[2]=1;\r\n  case 3\r\n@[3]=1;\r\nendswitch\r\n@[4]=1;\r\n", 0, 1, 0},
      {"Switch(9)\r\ncase 1\r\n@[1]=1;\r\nendswitch\r\n@[2]=1;\r\n", 0, 1, 0},
      {"Switch(0)\r\ncase\r\n@[1]=1;\r\ncase 1\r\n@[2]=1;\r\nendswitch\r\n", 1, 0, 0},
      {"On(1, a, b, c)\r\n:a\r\n@[1]=1;\r\n:b\r\n@[2]=1;\r\n", 0, 1, 0},
      {"On(5, a, b)\r\n:a\r\n@[1]=1;\r\n:b\r\n@[2]=1;\r\n", 1, 1, 0},
      // A command behind a label's name runs after a jump to it.
      {"Jump L\r\n@[2]=1;\r\n:L @[1]=1;\r\n", 1, 0, 0},
  };
  for (const Case& c : cases) {
    // Registers keep their values from one script to the next, so a leftover 1 would hide a line
    // that did not run.
    for (int r = 1; r <= 4; ++r) RegSet(e(), r, 0);
    RunScript(c.text);
    EXPECT_EQ(Reg(1), c.r1) << c.text;
    EXPECT_EQ(Reg(2), c.r2) << c.text;
    EXPECT_EQ(Reg(3), c.r3) << c.text;
  }
}

// When the closing line is not found the context stops in its first frame instead of running on.
// An Else reached by running looks for its endif too, which is why the assignment behind it does
// not run.
TEST_F(FlowTest, UnterminatedBlocksStop) {
  EXPECT_EQ(RunScript("If2(0)\r\n@[1]=1;\r\n"), 1);
  EXPECT_EQ(RunScript("Switch(1)\r\ncase 2\r\n"), 1);
  EXPECT_EQ(RunScript("Else\r\n@[1]=1;\r\n"), 1);
  EXPECT_EQ(Reg(1), 0);
}

// Arguments go to consecutive registers from 100 on, each stored before the next is evaluated. The
// second one thus reads the new 5 and stores 6 in register 101, and the subroutine adds them to
// 11.
TEST_F(FlowTest, CallSubStoresItsArgumentsAtOnce) {
  RunScript(
      "CallSub s, 100, 5, @[100]+1\r\n"
      "Jump fin\r\n"
      ":s\r\n@[1]=@[100]+@[101];\r\nReturn\r\n"
      ":d\r\nReturn\r\n"
      ":fin\r\n");
  EXPECT_EQ(Reg(100), 5);
  EXPECT_EQ(Reg(101), 6);
  EXPECT_EQ(Reg(1), 11);
  RunScript("CallSub d\r\nJump fin\r\n:d\r\n@[1]=@[2020];\r\nReturn\r\n:fin\r\n");
  EXPECT_EQ(e().script.StackDepth[kMainStack], 0u);
}

// The first call looks at the top frame, offset 30, and removes nothing: the second still counts
// 3. The last asks for more frames than exist and ends with count 0 and the offset of the bottom
// frame, 10.
TEST_F(FlowTest, CallPopLooksAtAndDropsFrames) {
  RunScript(
      "CallPush \"test\", 10\r\nCallPush \"test\", 20\r\nCallPush \"test\", 30\r\n"
      "CallPop(-1, 1, 20, 3)\r\n"
      "CallPop(0, 4)\r\n"
      "CallPop(5, 5, -1, 6)\r\n");
  EXPECT_EQ(Reg(1), 3);
  EXPECT_EQ(RegStrGet(e(), 20), "test.gks");
  EXPECT_EQ(Reg(3), 30);
  EXPECT_EQ(Reg(4), 3);
  EXPECT_EQ(Reg(5), 0);
  EXPECT_EQ(Reg(6), 10);
}

TEST_F(FlowTest, GetLabelReportsOffsets) {
  std::string text = "GetLabel here, 10, 20\r\nGetLabel nothere, 30, 21\r\nGetExtLabel \"other\", lbl, 22\r\n:here\r\n";
  Other("x\r\n:lbl\r\n");
  RunScript(text);
  // The offset reported lies directly behind the label's name, not on the next line. In the other
  // script "x" and its line end take 3 bytes and ":lbl" 4, hence 7 below. A missing label gives -1
  // and leaves the name register alone.
  EXPECT_EQ(Reg(20), static_cast<int32_t>(text.find(":here") + 5));
  EXPECT_EQ(RegStrGet(e(), 10), "test.gks");
  EXPECT_EQ(Reg(21), -1);
  EXPECT_EQ(Reg(30), 0);
  EXPECT_EQ(Reg(22), 7);
}

TEST_F(FlowTest, ExtCallAndReturnAcrossScripts) {
  Other(":lbl\r\n@[5]=1;\r\nReturn\r\n");
  RunScript("ExtCall \"other\", lbl\r\n@[6]=@[5]+1;\r\n");
  EXPECT_EQ(Reg(6), 2);
  // Return has to restore the calling script as well as the position, or the next line would be
  // read from the wrong text.
  EXPECT_STREQ(e().script.CurScriptName, "test.gks");
}

TEST_F(FlowTest, AForcedJumpFromAThreadRedirectsTheMainContextNextFrame) {
  std::string text =
      "Wait(100)\r\n"
      ":thread\r\n"
      "ForceJump(1, 3, 0, \"test\", target, 4, 11, 12, 13, 14, 15, 16, 17, 18, 19)\r\n"
      "ForceJump(0, 3)\r\n"
      "Wait(1000)\r\n"
      ":target\r\n"
      "@[1]=@[198]+@[187];\r\n";
  UseScript(text);
  Thread(5, text, ":thread\r\n");
  // Frame one: the main context waits while the thread arms entry 3 and fires it. Frame two: the
  // main context continues at target and reaches the end. Of the values passed along, 11 arrives
  // in register 198 and 12 to 19 in 180 to 187, so the sum is 11+19 = 30.
  EXPECT_EQ(RunFrames(10), 2);
  EXPECT_EQ(Reg(1), 30);
  EXPECT_EQ(Reg(180), 12);
  EXPECT_EQ(Reg(196), 1);
  EXPECT_EQ(e().script.RequestWord, 0u);
}

// Both redirects are applied before the main context runs again, so the higher index wins: it
// continues at B with 20, and no line of A runs.
TEST_F(FlowTest, EntriesFiredInOneFrameRedirectInIndexOrder) {
  EXPECT_EQ(RunScript("ForceJump(1, 0, 0, \"test\", A, 1, 10)\r\n"
                      "ForceJump(1, 1, 0, \"test\", B, 2, 20)\r\n"
                      "ForceJump(0, 0)\r\nForceJump(0, 1)\r\n"
                      "Wait(5)\r\n"
                      ":A\r\n@[1]=@[198];\r\nWait(5)\r\n"
                      ":B\r\n@[2]=@[198];\r\n"),
            2);
  EXPECT_EQ(Reg(1), 0);
  EXPECT_EQ(Reg(2), 20);
  // An entry cleared by another mode no longer fires.
  RegSet(e(), 2, 0);
  EXPECT_EQ(RunScript("ForceJump(1, 0, 0, \"test\", B, 1, 10)\r\nForceJump(2, 0)\r\nForceJump(0, 0)\r\n"
                      "Wait(1)\r\n:B\r\n@[2]=1;\r\n"),
            2);
  EXPECT_EQ(Reg(2), 1);  // reached by running on, not by the jump
  EXPECT_EQ(e().script.ForceJumpEntries[0].Mask, 0u);
}

TEST_F(FlowTest, ConnectFromAThreadRestartsTheMainContext) {
  Other("@[7]=@[7]+1;\r\nWait(1000)\r\n");
  std::string text = "Wait(1000)\r\n:thread\r\nConnect \"other\"\r\n@[8]=1;\r\nWait(1000)\r\n";
  UseScript(text);
  Thread(6, text, ":thread\r\n");
  // The thread's Connect acts on the main context, not on the thread, and takes effect in the next
  // frame; hence two frames.
  RunFrames(2);
  sprite::Obj* main = sprite::ObjGet(e(), sprite::kMainContextId);
  EXPECT_EQ(main->ScriptSlotNo, 1);
  EXPECT_EQ(Reg(7), 1);  // ran from the top in the second frame
  EXPECT_EQ(Reg(8), 1);  // the thread went on
}

TEST_F(FlowTest, ExtJumpClearsTheWholeRecordOfTheThreadsObject) {
  Other(":lbl\r\nWait(1000)\r\n");
  std::string text = "Wait(1000)\r\n:thread\r\nExtJump \"other\", lbl\r\n";
  UseScript(text);
  sprite::Obj* o = Thread(7, text, ":thread\r\n");
  // Non-zero values, so that the clearing can be seen. The script slot and name are filled in
  // after it, or they would be lost as well.
  o->PosX = 5;
  o->Show = 1;
  RunFrames(1);
  EXPECT_EQ(o->PosX, 0);
  EXPECT_EQ(o->Show, 0);
  EXPECT_EQ(o->ScriptSlotNo, 1);
  EXPECT_STREQ(o->ScriptName, "other");
}

// The reserved jump behaves as a call: sub sets register 1, its Return leads back, and register 2
// then copies the 7. Afterwards a reservation for 33 is added so that ReserveJump(0, -2) has an
// entry to remove.
TEST_F(FlowTest, WaitRRunsTheReservationOfItsContext) {
  RunScript(
      "ReserveJump(2, -1, \"test\", sub)\r\n"
      "WaitR(5)\r\n"
      "@[2]=@[1];\r\n"
      "Jump fin\r\n"
      ":sub\r\n@[1]=7;\r\nReturn\r\n"
      ":fin\r\n"
      "ReserveJump(1, 33, \"\", x)\r\n"
      "ReserveJump(0, -2)\r\n");
  EXPECT_EQ(Reg(2), 7);
  for (const ReserveJumpEntry& r : e().script.ReserveJumpTable) EXPECT_EQ(r.Mode, 0u);
}

}  // namespace
}  // namespace tavo::script
