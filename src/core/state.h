// State of the application shell and the frame driver.
#pragma once

#include <cstdint>
#include <string>

#include "core/frame_pacer.h"

namespace tavo::core {

constexpr int kClientWidth = 800;
constexpr int kClientHeight = 600;

// Process exit codes of the shell; only their low byte reaches the host.
enum : int {
  ExitOtherInstance = 1,
  ExitComFailed = 0x8010,
  ExitProbeFailed = 0xC011,
  ExitWindowFailed = 0xE812,
  ExitEngineFailed = 0xE813,
  ExitNormal = 0x6820,
};

// Persistent settings the shell owns, kept in the global data.
enum : int {
  GblValWinX = 13,
  GblValWinY = 14,
  GblFlgAnimCursor = 104,
  GblFlgFullScreen = 1000,
  GblValFontStyle = 8,
  GblValMsgSmooth = 9,
};

// Bits of the mode word SysState.
enum : uint32_t {
  SysReadStopsAtChoice = 0x20,      // choices end skip mode
  SysSkipUnread = 0x40,             // skipping may run on through unread pages
  SysSkipActive = 0x100,            // always equal to SysSkipRequested after SetModeFlags
  SysAutoActive = 0x200,            // always equal to SysAutoRequested after SetModeFlags
  SysReplay = 0x800,                // a history page is being replayed
  SysSkipRequested = 0x10000,
  SysAutoRequested = 0x20000,
  SysSkipStopPending = 0x100000,    // a skip-stop key was pressed during skip
  SysAutoStopPending = 0x200000,    // an auto-stop key was pressed during auto
  SysSkipKeyUsable = 0x1000000,     // the skip toggle key may act
  SysAutoKeyUsable = 0x2000000,     // the auto toggle key may act
  SysSkipKeyBlocked = 0x10000000,
  SysAutoKeyBlocked = 0x20000000,
};

// The application information settings: 19 texts and 8 values by key.
constexpr int kAppInfoTexts = 19;
constexpr int kAppInfoValues = 8;
constexpr int kAppInfoTextSize = 256;

// The extended-command queue: 16 entries; 16 system windows of 16 rows x 16 words.
constexpr int kExCmdQueueSize = 16;
constexpr int kExCmdWindows = 16;
constexpr int kExCmdWindowWords = 256;

// The configuration pages of CfgCtrl.
struct ConfigPage {
  int32_t a[16];
  char s[16][256];
  int32_t b[16];
};

struct State {
  // The engine mode word, read and written by the page, history, input, text
  // and save code (bits above; both toggle keys may act at start).
  uint32_t SysState = SysSkipKeyUsable | SysAutoKeyUsable;

  // Shell (window and loop).
  uint32_t FullScreen = 0;
  int32_t ClientWidth = kClientWidth, ClientHeight = kClientHeight;
  uint32_t AppRunning = 1;
  uint32_t DriverActive = 0;
  uint32_t AppQuitting = 0;
  uint32_t AppActive = 1;
  uint32_t SwitchBusy = 0;
  int32_t WheelDelta = 0;
  uint32_t InputMuteRequest = 1;
  FramePacer Pacer;
  int32_t WinPosX = 0, WinPosY = 0;
  char SwitchCursorName[260] = {};  // the cursor file kept across a display switch
  int32_t WinRectX = 0, WinRectY = 0, WinRectW = 0, WinRectH = 0;
  uint32_t OsVersion = 0;
  int32_t DesktopBpp = 32;
  int32_t DesktopWidth = 0, DesktopHeight = 0;
  char AppInfoText[kAppInfoTexts][kAppInfoTextSize] = {};  // Shift-JIS; [0] is the application title
  int32_t AppInfoValue[kAppInfoValues] = {};
  ConfigPage ConfigPages[4] = {};
  bool WindowCreated = false;
  bool QuitPosted = false;   // the loop ends at the next turn

  // Frame driver.
  int32_t MuteCounter = 0;
  uint32_t PrevAppActive = 1;
  uint32_t FrameBreak = 0;
  uint32_t DslReady = 0;

  // Extended-command queue and the system-window definition table.
  uint32_t ExCmdQueue[kExCmdQueueSize] = {};
  int32_t ExCmdCount = 0;
  uint32_t ExCmdTable[kExCmdWindows * kExCmdWindowWords] = {};  // window w: words w * 256 onward
  uint32_t ExitVoiceId = 0;  // the system voice EngineExit plays; 0 = none
};

}  // namespace tavo::core
