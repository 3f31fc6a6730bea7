#include "core/system_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/shell.h"
#include "engine.h"
#include "script/executor.h"
#include "script/loader.h"
#include "sprite/objects.h"
#include "script/registers.h"
#include "support/recording_system.h"

namespace tavo::core {
namespace {

class SystemCommandsTest : public ::testing::Test {
 protected:
  SystemCommandsTest() : engine_(MakeEngine(sys)) {
    e().core.DriverActive = 1;
    AppInfoDefaults(e());
  }
  Engine& e() { return *engine_; }
  // Runs the text as the main context's script; answers the status.
  uint32_t Run(const std::string& text) {
    texts_.push_back(text);
    script::SlotSetText(e(), 0, "t.gks", text.data(), text.size());
    sprite::Obj* main = sprite::ObjAlloc(e(), sprite::kMainContextId);
    e().script.CurScriptSlot = 0;
    e().script.CurContext = main;
    uint32_t status = 0;
    script::CmdExec(e(), 0, status);
    return status;
  }
  test::RecordingSystem sys;
  std::unique_ptr<Engine> engine_;
  std::vector<std::string> texts_;
};

TEST_F(SystemCommandsTest, GameEndQuitsAtOnceOrAfterAskingAndWaits) {
  EXPECT_EQ(Run("GameEnd(0)\r\n"), script::CmdStWait);
  EXPECT_EQ(script::RegGet(e(), script::RegQuitReq), 1);
  EXPECT_TRUE(sys.boxes.empty());
  // While the quit is pending the command only waits.
  EXPECT_EQ(Run("GameEnd(1)\r\n"), script::CmdStWait);
  EXPECT_TRUE(sys.boxes.empty());

  script::RegSet(e(), script::RegQuitReq, 0);
  sys.answers = {platform::IdCancel};
  e().core.Pacer.LastTick = 0;
  sys.Sleep(500);
  EXPECT_EQ(Run("GameEnd(1)\r\n"), script::CmdStStop);  // went on to the end of the text
  EXPECT_EQ(script::RegGet(e(), script::RegQuitReq), 0);
  ASSERT_EQ(sys.boxes.size(), 1u);
  EXPECT_EQ(sys.boxes[0].type, platform::MbOkCancel | platform::MbIconWarning);
  EXPECT_NE(sys.boxes[0].text.find('\n'), std::string::npos);
  // The time spent in the box is not caught up.
  EXPECT_EQ(e().core.Pacer.LastTick, sys.Ticks());
}

TEST_F(SystemCommandsTest, MsgBoxMapsFlagsAndStoresTheAnswer) {
  const char text[] = "Line one\\Nline two \\\\ \\x\x95\x5c";
  script::RegStrPut(e(), 100, 20, text, sizeof text - 1);
  sys.answers = {platform::IdNo};
  Run("MsgBox(0x10302, 100, 50)\r\n");
  ASSERT_EQ(sys.boxes.size(), 1u);
  EXPECT_EQ(sys.boxes[0].type, platform::MbYesNo | platform::MbIconInfo | platform::MbDefButton2);
  // \N is a line feed, \\ one backslash, a backslash before anything else is
  // dropped, and the trail byte 0x5C of a pair is no escape.
  EXPECT_EQ(sys.boxes[0].text, "Line one\nline two \\ x\x95\x5c");
  EXPECT_EQ(sys.boxes[0].caption, "Tavo");
  EXPECT_EQ(script::RegGet(e(), 50), 0x4000000);
}

TEST_F(SystemCommandsTest, CfgCtrlSetsTheFrameCapByLevel) {
  struct {
    int level, maxFrames;
  } cases[] = {{3, 16}, {255, 1}, {1, 4}, {-1, 1}, {0, 1}, {2, 8}};
  for (auto c : cases) {
    Run("CfgCtrl(0xFF00, 1, " + std::to_string(c.level) + ")\r\n");
    EXPECT_EQ(e().core.Pacer.MaxFrames, c.maxFrames) << c.level;
  }
}

TEST_F(SystemCommandsTest, CfgCtrlSwitchesTheDisplayOnlyWhenItChanges) {
  e().core.FullScreen = 0;
  Run("CfgCtrl(0xFF00, 0, 0)\r\n");
  EXPECT_EQ(e().core.SwitchBusy, 0u);
  Run("CfgCtrl(0xFF00, 0, 1)\r\n");
  EXPECT_EQ(e().core.FullScreen, 1u);
  EXPECT_EQ(e().core.SwitchBusy, 1u);
}

TEST_F(SystemCommandsTest, CfgCtrlPagesAndMessageSettings) {
  Run("CfgCtrl(1, 2, 10, 20)\r\nCfgCtrl(17, 300, 2, 1)\r\nCfgCtrl(17, 301, 2, 2)\r\nCfgCtrl(1, 4, 99)\r\n");
  EXPECT_EQ(script::RegGet(e(), 300), 20);
  EXPECT_EQ(script::RegGet(e(), 301), 0);  // omitted values are 0
  Run("CfgCtrl(2, 1, \"first\", \"second\")\r\nCfgCtrl(18, 400, 1, 1)\r\n");
  EXPECT_EQ(script::RegStrGet(e(), 400), "second");
  // An omitted message setting repeats the one before it.
  Run("CfgCtrl(0xFF00, 18, 5, 6)\r\n");
  for (int r = 15; r <= 22; ++r) EXPECT_EQ(script::RegGet(e(), r), r == 15 ? 5 : 6) << r;
  Run("CfgCtrl(0xFF00, 48, 0x80010003)\r\nCfgCtrl(0xFF00, 33, 50)\r\n");
  EXPECT_EQ(static_cast<uint32_t>(script::RegGet(e(), script::RegSysCfg)), 0x80010003u);
  EXPECT_EQ(script::RegGet(e(), 2), 50);
}

TEST(SplitCommandLine, FollowsTheWindowsRules) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  const Case kCases[] = {
      {"", {}},
      {"  \t ", {}},
      {"tool\\run", {"tool\\run"}},
      {"  tool\\run  one\ttwo  ", {"tool\\run", "one", "two"}},
      // Quotes group and go; in the program a backslash before one is no escape.
      {"\"my tool\\run\" \"two words\" x\"y z\"", {"my tool\\run", "two words", "xy z"}},
      {"\"dir\\\" a", {"dir\\", "a"}},
      // Backslashes in arguments: only those before a quote are special.
      {"p a\\b a\\\\b", {"p", "a\\b", "a\\\\b"}},
      {"p \\\"x \\\\\"y z\" \\\\\\\"w", {"p", "\"x", "\\y z", "\\\"w"}},
      {"p \"a \"\"b\"\" c\" \"\"", {"p", "a \"b\" c", ""}},
      // A Shift-JIS pair whose trail byte is 0x5C stays whole before a quote.
      {"p \"\x95\x5C\" q", {"p", "\x95\x5C", "q"}},
  };
  for (const Case& c : kCases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
}

TEST_F(SystemCommandsTest, VolumeStepsGiveTheirMasterVolume) {
  EXPECT_EQ(VolumeStepMaster(100), 100);
  EXPECT_EQ(VolumeStepMaster(50), 90);
  EXPECT_EQ(VolumeStepMaster(0), 0);
  EXPECT_EQ(VolumeStepMaster(-5), 0);
  EXPECT_EQ(VolumeStepMaster(250), 100);
}

TEST_F(SystemCommandsTest, AppInfoSettingsByKey) {
  Run("GetAppInfo(500, 1, 256)\r\n");
  EXPECT_EQ(script::RegStrGet(e(), 500), "%s ");
  Run("GetAppInfo(501, 1, 258)\r\nGetAppInfo(502, 1, 9999)\r\n");
  EXPECT_EQ(script::RegGet(e(), 501), 1);
  EXPECT_EQ(script::RegGet(e(), 502), 0);
  const char title[] = "\x83\x65\x83\x58\x83\x67";  // katakana
  script::RegStrPut(e(), 600, 4, title, sizeof title - 1);
  Run("SetAppInfo(0, 600)\r\n");
  EXPECT_EQ(sys.title, title);
  EXPECT_EQ(AppTitle(e()), title);
  // A cut in the middle of a pair never leaves its lead byte.
  Run("GetAppInfo(700, 1, 0)\r\n");
  EXPECT_EQ(script::RegStrGet(e(), 700), "\x83\x65");
}

TEST_F(SystemCommandsTest, WinMenuWalksTheSystemMenuAndChangesNothing) {
  // Minimise (3) and close (6) included: the command the walk posts reaches no
  // handler of the main window.
  Run("WinMenu(0, 3)\r\nWinMenu(-1, 3, 0)\r\nWinMenu(-1, 3, -1, -1, 1)\r\nWinMenu(-1, 3)\r\nWinMenu(-1, 6)\r\n"
      "WinMenu(-1, 0)\r\n");
  EXPECT_EQ(sys.minimised, 0);
  platform::Event ev;
  while (sys.PollEvent(ev)) EXPECT_NE(ev.type, platform::EventType::CloseCommand);
}

}  // namespace
}  // namespace tavo::core
