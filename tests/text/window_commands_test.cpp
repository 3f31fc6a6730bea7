/*
 * Runs the message window script commands as argument strings and checks what they leave in engine
 * text state, sprite objects and script registers. Hiding takes two steps: CmdMsgHideSet files a
 * request, and CmdMsgHideUpd applies it to the listed cells, so the tests call them in that order.
 * Other commands take an operation code that sets, combines or reads values; a read writes to the
 * registers whose numbers are passed as the remaining arguments.
 */
#include "text/window_commands.h"

#include <gtest/gtest.h>

#include "engine.h"
#include "saves/global_data.h"
#include "saves/pages.h"
#include "script/registers.h"
#include "support/engine_fixture.h"
#include "text/message.h"

namespace tavo::text {
namespace {

class WindowCommandsTest : public test::EngineTest {
 protected:
  // Cells 50 (mode 0), 51 (mode 1) and 52 (mode 7), all shown.
  void ListCells() {
    for (int id = 50; id < 53; ++id) sprite::ObjAlloc(e(), id)->Show = 1;
    CmdMsgCSet(e(), "50, 0");
    CmdMsgCSet(e(), "51, 1");
    CmdMsgCSet(e(), "52, 7");
  }
  // The object must already be allocated, since the lookup result is dereferenced unchecked;
  // ListCells does that for 50 to 52.
  int32_t Show(int id) { return sprite::ObjGet(e(), id)->Show; }
  // Points at the live state array, so each call sees the latest update; index it with the Hide...
  // constants.
  const int32_t* Hide() { return e().text.MsgHideState; }
};

TEST_F(WindowCommandsTest, HideAndShowFollowEachCellsMode) {
  ListCells();
  // A value other than 0 or 1 tells a restored Show apart from one merely set to 1.
  sprite::ObjGet(e(), 52)->Show = 5;  // a value of its own, pushed and popped back
  CmdMsgHideSet(e(), "1");
  CmdMsgHideUpd(e(), "");
  EXPECT_EQ(Hide()[HideHidden], 1);
  EXPECT_EQ(Show(50), 0);
  EXPECT_EQ(Show(51), 0);
  EXPECT_EQ(Show(52), 0);
  EXPECT_EQ(e().sprite.ForceRedraw, 1u);
  CmdMsgHideSet(e(), "0");
  CmdMsgHideUpd(e(), "");
  EXPECT_EQ(Hide()[HideHidden], 0);
  EXPECT_EQ(Show(50), 0);  // mode 0 stays hidden
  EXPECT_EQ(Show(51), 1);  // mode 1 is shown
  EXPECT_EQ(Show(52), 5);  // other modes get their own value back
  // Depth 0 proves that the push made by the hide was matched by one pop.
  EXPECT_EQ(sprite::ObjGet(e(), 52)->ShowDepth, 0);
}

TEST_F(WindowCommandsTest, RequestTwoNeitherPushesNorPops) {
  ListCells();
  // 129 is 128 + 1: the low part asks for a hide, and 128 leaves the saved Show values alone.
  CmdMsgHideSet(e(), "129");  // hide without pushing
  CmdMsgHideUpd(e(), "");
  EXPECT_EQ(sprite::ObjGet(e(), 52)->ShowDepth, 0);
  CmdMsgHideSet(e(), "1");  // a hide while hidden stays pending
  CmdMsgHideUpd(e(), "");
  EXPECT_EQ(Hide()[HideRequest], 1);
  CmdMsgHideSet(e(), "128");  // show without popping
  CmdMsgHideUpd(e(), "");
  EXPECT_EQ(Hide()[HideHidden], 0);
  EXPECT_EQ(Show(52), 0);  // nothing was popped: it stays hidden
  EXPECT_EQ(Show(51), 1);
  // The pending hide is carried out now that the window shows.
  CmdMsgHideUpd(e(), "");
  EXPECT_EQ(Hide()[HideHidden], 1);
  EXPECT_EQ(Hide()[HideRequest], 0);
}

TEST_F(WindowCommandsTest, WithoutCellsTheRequestsStayPending) {
  CmdMsgHideSet(e(), "1");
  CmdMsgHideUpd(e(), "");
  EXPECT_EQ(Hide()[HideHidden], 0);
  EXPECT_EQ(Hide()[HideRequest], 1);
  ListCells();
  CmdMsgHideUpd(e(), "");
  EXPECT_EQ(Hide()[HideHidden], 1);
  // Cell -1 empties the whole list instead of naming one entry.
  CmdMsgCReset(e(), "-1");
  EXPECT_EQ(Hide()[HideCellCount], 0);
  EXPECT_EQ(Hide()[HideHidden], 1);  // emptying the list does not show the window
}

TEST_F(WindowCommandsTest, CellListKeepsOrderSkipsDuplicatesAndHoldsThirtyTwo) {
  // Ids 0 to 31 fill the list and 32 to 39 are dropped, so index equals id until something is
  // removed.
  for (int id = 0; id < 40; ++id) CmdMsgCSet(e(), (std::to_string(id) + ", 1").c_str());
  CmdMsgCSet(e(), "3, 0");
  EXPECT_EQ(Hide()[HideCellCount], 32);
  EXPECT_EQ(e().text.MsgCells[3].Mode, 1);
  // Removal closes the gap: cell 6 moves to index 5 and cell 31 to index 30, which frees index 31
  // for cell 77. Removing 99, which is not listed, changes nothing.
  CmdMsgCReset(e(), "5");
  CmdMsgCReset(e(), "99");
  EXPECT_EQ(Hide()[HideCellCount], 31);
  EXPECT_EQ(e().text.MsgCells[5].Cell, 6);
  CmdMsgCSet(e(), "77");
  EXPECT_EQ(e().text.MsgCells[31].Cell, 77);
  EXPECT_EQ(e().text.MsgCells[31].Mode, -1);
}

TEST_F(WindowCommandsTest, SEKWaitSetChangesTheBitsAndAlwaysTheChannels) {
  CmdSEKWaitSet(e(), "0, 3, 4, 5, 6, 7");
  EXPECT_EQ(e().text.SEKWait.Bits, 3u);
  EXPECT_EQ(e().text.SEKWait.Channels[3], 7);
  // 3 and-not 1 leaves 2. The channels are omitted here, yet the call still overwrites them.
  CmdSEKWaitSet(e(), "2, 1");  // and-not
  EXPECT_EQ(e().text.SEKWait.Bits, 2u);
  CmdSEKWaitSet(e(), "99, 50");  // a read code
  EXPECT_EQ(script::RegGet(e(), 50), 2);
  EXPECT_EQ(e().text.SEKWait.Bits, 2u);
  for (int32_t ch : e().text.SEKWait.Channels) EXPECT_EQ(ch, -1);
}

TEST_F(WindowCommandsTest, MsgConfigReadsAndWritesTheEightSettings) {
  e().text.TextSpeed[0] = 3;
  e().text.AutoWait[0] = 40;
  CmdMsgConfig(e(), "0, 100, 101, -1, -1, -1, -1, -1, -1");
  EXPECT_EQ(script::RegGet(e(), 100), 3);
  EXPECT_EQ(script::RegGet(e(), 101), 40);
  // Registers 200 to 207 hold 1 to 8, so a stored value reveals its argument: AutoWait[1] becomes
  // 6 from register 205, the sixth.
  for (int i = 0; i < 8; ++i) script::RegSet(e(), 200 + i, i + 1);
  CmdMsgConfig(e(), "1, 200, 201, 202, 203, 204, 205, 206, 207");
  EXPECT_EQ(e().text.TextSpeed[0], 1);
  EXPECT_EQ(e().text.AutoWait[1], 6);
  EXPECT_EQ(e().text.SEKWait.Bits, 3u);
  EXPECT_NE(e().core.SysState & core::SysSkipUnread, 0u);
  EXPECT_NE(e().core.SysState & core::SysReadStopsAtChoice, 0u);
}

TEST_F(WindowCommandsTest, MsgSmoothSetsTheSettingAndSavesOrRestoresTheSwitch) {
  CmdMsgSmooth(e(), "0");
  EXPECT_EQ(script::RegGet(e(), script::RegMsgSmooth), 0);
  EXPECT_EQ(saves::GblValueGet(e(), 9), 0);
  // The switch is the inverse of the setting: smoothing 0 gives Configured 1, and smoothing 1
  // gives 0.
  EXPECT_EQ(e().text.MsgSmoothSwitch.Configured, 1);
  CmdMsgSmooth(e(), "1");
  EXPECT_EQ(e().text.MsgSmoothSwitch.Configured, 0);
  e().text.MsgSmoothSwitch.Current = 1;
  // 128 saves Current while it is 1; 129 brings that 1 back after it has been cleared.
  CmdMsgSmooth(e(), "128");
  e().text.MsgSmoothSwitch.Current = 0;
  CmdMsgSmooth(e(), "129");
  EXPECT_EQ(e().text.MsgSmoothSwitch.Current, 1);
}

TEST_F(WindowCommandsTest, MsgRectAndMsgVoiceReachOnlyTheBoxesAndStepsThatExist) {
  e().text.TextDirtyRect[TextBoxA] = TextBox{{1, 2, 3, 4}, {5, 6, 7, 8}};
  CmdMsgRect(e(), "0x10000, 99, 300, 301, 302, 303");  // read the span of set A
  EXPECT_EQ(script::RegGet(e(), 300), 5);
  EXPECT_EQ(script::RegGet(e(), 303), 8);
  // Code 16 adds, turning 1, 2, 3, 4 into 11, 12, 13, 14.
  CmdMsgRect(e(), "0, 16, 10, 10, 10, 10");  // add to the bounding box
  EXPECT_EQ(e().text.TextDirtyRect[TextBoxA].Box[3], 14);
  // Code 19 divides each value by its own argument: 11 stays because its divisor is 0, while 13 /
  // 2 truncates to 6.
  CmdMsgRect(e(), "0, 19, 0, 0, 2, 2");  // a zero divisor leaves the value
  EXPECT_EQ(e().text.TextDirtyRect[TextBoxA].Box[0], 11);
  EXPECT_EQ(e().text.TextDirtyRect[TextBoxA].Box[2], 6);
  // 0x100000 selects the history and the low bits the step, so this writes rectangle 0 of step 5.
  CmdMsgRect(e(), "0x100005, 0, 9, 9, 9, 9");
  EXPECT_EQ(e().text.ReplayTextRects[5][0][2], 9);
  // Steps past the history's 128 and rectangles 2-15 address nothing.
  CmdMsgRect(e(), "0x10FFFF, 0, 1, 1, 1, 1");
  CmdMsgRect(e(), "0x120000, 0, 1, 1, 1, 1");
  CmdMsgVoice(e(), "0x1000FF, 0, 1, 1, 1, 1");
  EXPECT_EQ(e().text.TextDirtyRect[TextBoxA].Box[0], 11);
  CmdMsgVoice(e(), "0x100007, 0, 4, 3, 2, 1");
  EXPECT_EQ(e().text.ReplayVoices[7][0], 4);
  CmdMsgVoice(e(), "0, 0, 8");  // the page's voice; omitted values set -1
  EXPECT_EQ(e().text.PageVoice[0], 8);
  EXPECT_EQ(e().text.PageVoice[3], -1);
}

TEST_F(WindowCommandsTest, MsgFaceOperatesOnBothSpeakers) {
  CmdMsgFace(e(), "0, 0, 4, 9");
  CmdMsgFace(e(), "0, 16, 1, 1");
  // Here 255 is the read code, where CmdMsgRect and CmdSEKWaitSet use 99. Setting 4 and 9 and then
  // adding 1 to each gives the 5 and 10 read back.
  CmdMsgFace(e(), "0, 255, 60, 61");
  EXPECT_EQ(script::RegGet(e(), 60), 5);
  EXPECT_EQ(script::RegGet(e(), 61), 10);
}

}  // namespace
}  // namespace tavo::text
