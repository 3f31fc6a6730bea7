/*
 * Exercises the script commands for keys and the pointer in two ways. The first test posts
 * messages to MainWndProc and lets EngineFrame run a looping script, so its registers show what a
 * script sees frame by frame. The others call a command's handler through Run and read the outcome
 * from a register, the engine's input state or the pointer. The fixture's constructor calls
 * InputInit and places the pointer before a command can run.
 */
#include "input/key_commands.h"

#include <gtest/gtest.h>

#include "core/driver.h"
#include "core/shell.h"
#include "input/input.h"
#include "saves/pages.h"
#include "script/registers.h"
#include "support/engine_fixture.h"

namespace tavo::input {
namespace {

using platform::Event;
using platform::EventType;

// Jumps back to the start of the script and ends the context's turn, so the
// lines before it run once per logic frame.
void CmdAgain(Engine& e, const char*) {
  e.script.NextLine = 0;
  e.script.CmdStatus |= script::CmdStJump | script::CmdStYield;
}
const script::CmdEntry kTestCommands[] = {{"Again", CmdAgain}};

class KeyCommandsTest : public test::EngineTest {
 protected:
  KeyCommandsTest() {
    e().script.ExtraCommands = kTestCommands;
    e().core.DesktopWidth = 1920;
    e().core.DesktopHeight = 1080;
    InputInit(e());
    e().sys.WarpPointer(400, 300);
  }
  // An unknown name fails here and skips the handler, but ASSERT_NE returns only from Run, so the
  // calling test goes on.
  void Run(const char* cmd, const char* args) {
    uint32_t index = script::FindCommand(e(), cmd);
    ASSERT_NE(index, script::kNoCommand) << cmd;
    script::CommandAt(e(), index)->Handler(e(), args);
  }
  int32_t Reg(int n) { return script::RegGet(e(), n); }
};

TEST_F(KeyCommandsTest, ScriptSeesKeysThroughTheWindowAndTheFrameDriver) {
  UseScript(
      "KeyStsGet 130, 100\r\n"
      "KeyStsGet 2, 101\r\n"
      "KeyStsSet 2, 0, 0\r\n"
      "KeyStsGet 2, 102\r\n"
      "KeyStsGet 0, 103\r\n"
      "KeyStsGet 128, 104\r\n"
      "Again\r\n");
  core::EngineFrame(e(), 1);  // the start's input mute runs out in this call
  core::MainWndProc(e(), {EventType::KeyDown, 0x01});
  core::MainWndProc(e(), {EventType::KeyDown, 0x1C});
  core::EngineFrame(e(), 1);
  // Together the two keys give 0x180003F0 in the raw word; the current words lack bit 0x20 and
  // read 0x180003D0.
  const int32_t esc = 0x100002E0, ret = 0x08000110;
  EXPECT_EQ(Reg(100), esc | ret | 0x10);  // raw: Escape's button 5 is there
  EXPECT_EQ(Reg(101), (esc | ret | 0x10) & ~0x20);
  EXPECT_EQ(Reg(102), 0);  // cleared for the rest of the frame
  EXPECT_EQ(Reg(103), (esc | ret | 0x10) & ~0x20);
  EXPECT_EQ(Reg(104), esc | ret | 0x10);
  core::EngineFrame(e(), 1);
  EXPECT_EQ(Reg(101), 0);  // pressed only in the frame of the press
  EXPECT_EQ(Reg(103), (esc | ret | 0x10) & ~0x20);

  // Losing the focus lets nothing count; getting it back mutes a while.
  core::MainWndProc(e(), {EventType::Activate, 0});
  core::MainWndProc(e(), {EventType::Focus, 0});
  core::EngineFrame(e(), 1);
  // Register 103 held key bits after the frame before, so a zero shows that the script ran and
  // read an empty word.
  EXPECT_EQ(Reg(103), 0);
  EXPECT_EQ(Reg(104), 0);
}

TEST_F(KeyCommandsTest, KeyStsGetAndSetAddressTheWords) {
  uint32_t* cur = e().input.KeyMasks.Current;
  uint32_t* raw = e().input.KeyMasks.Raw;
  // A different single bit in each word makes a result name the word it came from: 0x10 to 0x100
  // for the current group, 0x1000 to 0x10000 for the raw one, which is reached by adding 128.
  // Selector 99 reads the same word as 0.
  for (int w = 0; w < KmWords; ++w) {
    cur[w] = 0x10u << w;
    raw[w] = 0x1000u << w;
  }
  struct Case {
    const char* args;
    int32_t want;
  } gets[] = {
      {"1, 200", 0x80},     {"2, 200", 0x10},     {"3, 200", 0x20},     {"4, 200", 0x100},
      {"0, 200", 0x40},     {"99, 200", 0x40},    {"128, 200", 0x4000}, {"129, 200", 0x8000},
      {"130, 200", 0x1000}, {"131, 200", 0x2000}, {"132, 200", 0x10000}, {"(2, 200)", 0x10},
  };
  for (const Case& c : gets) {
    script::RegSet(e(), 200, -7);
    Run("KeyStsGet", c.args);
    EXPECT_EQ(Reg(200), c.want) << c.args;
  }
  Run("KeyStsGet", "2, 5000");  // no such register: nothing is written
  Run("KeyStsGet", "2, -1");

  // Operation 1 sets bits (0x10 | 0x3 = 0x13) and 2 clears them (0x13 without 0x11 = 0x2).
  // Operation 0 assigns, and so does the unknown 9.
  Run("KeyStsSet", "2, 0x3, 1");
  EXPECT_EQ(cur[KmPressed], 0x13u);
  Run("KeyStsSet", "2, 0x11, 2");
  EXPECT_EQ(cur[KmPressed], 0x2u);
  Run("KeyStsSet", "7, 0x55, 0");
  EXPECT_EQ(cur[KmHeld], 0x55u);
  Run("KeyStsSet", "4, 0x66, 9");
  EXPECT_EQ(cur[KmRepeatB], 0x66u);
  EXPECT_EQ(raw[KmPressed], 0x1000u);  // the raw group is never changed

  Run("KeyReset", "");
  for (int w = 0; w < KmWords; ++w) {
    EXPECT_EQ(cur[w], 0u);
    EXPECT_EQ(raw[w], 0u);
  }
}

TEST_F(KeyCommandsTest, MessageKeysAndSwitches) {
  Run("MsgKeySet", "1, 2, 3, 4, 5, 0x80000000");
  const uint32_t want[6] = {1, 2, 3, 4, 5, 0x80000000u};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(e().input.MsgKeyMasks[i], want[i]);
  // Or-ing in 0x30 can give 0xFF only if the other six bits were set beforehand. Without an
  // operation the value is assigned.
  Run("MsgKeySts", "0x30, 1");
  EXPECT_EQ(e().input.MsgKeyFlags, 0xFFu);
  Run("MsgKeySts", "0x0F, 2");
  EXPECT_EQ(e().input.MsgKeyFlags, 0xF0u);
  Run("MsgKeySts", "0x3");
  EXPECT_EQ(e().input.MsgKeyFlags, 0x3u);
  Run("KeyMouse", "1");
  EXPECT_EQ(e().input.KeyMouseFlag, 1u);
  Run("KeyMouse", "0");
  EXPECT_EQ(e().input.KeyMouseFlag, 0u);
}

TEST_F(KeyCommandsTest, CommandsDoNothingWhileAPageIsReplayed) {
  e().core.SysState |= core::SysReplay;
  e().saves.ReplayContext = e().script.CurContext = UseScript("");
  e().input.KeyMasks.Current[KmPressed] = 0x10;
  Run("KeyReset", "");
  Run("KeyStsSet", "2, 0, 0");
  Run("KeyMouse", "1");
  script::RegSet(e(), 200, -7);
  Run("KeyStsGet", "2, 200");
  EXPECT_EQ(e().input.KeyMasks.Current[KmPressed], 0x10u);
  EXPECT_EQ(e().input.KeyMouseFlag, 0u);
  EXPECT_EQ(Reg(200), -7);
}

TEST_F(KeyCommandsTest, MPosAndMClipPlaceThePointer) {
  int x, y;
  Run("MPos", "(120, 80)");
  e().sys.GetPointer(x, y);
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 80);
  // In a window MClip does nothing.
  Run("MClip", "100, 100, 200, 50");
  EXPECT_EQ(e().input.MouseClipOn, 0u);
  e().sys.GetPointer(x, y);
  EXPECT_EQ(x, 120);
  e().core.FullScreen = 1;
  Run("MClip", "100, 100, 200, 50");
  e().sys.GetPointer(x, y);
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 108);
  // The clip is given as left, top, width and height, with the far edge excluded: the pointer at
  // 500, 500 comes back at 100 + 200 - 1 = 299 and 100 + 50 - 1 = 149.
  for (auto [px, py, wx, wy] : {std::tuple{0, 0, 100, 100}, std::tuple{500, 500, 299, 149},
                                std::tuple{250, 120, 250, 120}}) {
    e().sys.WarpPointer(px, py);
    InputUpdate(e());
    PointerPos(e(), x, y);
    EXPECT_EQ(x, wx);
    EXPECT_EQ(y, wy);
  }
}

}  // namespace
}  // namespace tavo::input
