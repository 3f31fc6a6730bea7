// The application shell: start-up, the paced main loop, the window's messages,
// window and full-screen switching, and the orderly end.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system.h"

namespace tavo {
struct Engine;
}

namespace tavo::core {

struct ShellOptions {
  std::string gameDir;          // the program directory
  uint64_t maxTicks = 0;        // > 0: close the window after that many ticks
  std::string screenshotPath;   // written at exit when set
  std::string registerDumpPath; // every non-zero number register, at exit
};

// The program: answers the shell's exit code (0x6820 for a normal end).
int ShellMain(platform::System& sys, const ShellOptions& options);
// The host exit status of a shell exit code: a normal end is success, other
// codes keep their low byte.
int HostExitStatus(int shellCode);

// Start-up steps after the single-instance check, up to the running loop; the
// engine is left ready for ShellLoop. Answers 0 or the failure's exit code.
int ShellStart(Engine& e, const ShellOptions& options);
// Runs the message loop and the ticks until the window is gone; answers 0x6820.
int ShellLoop(Engine& e, const ShellOptions& options);

// The window procedure.
void MainWndProc(Engine& e, const platform::Event& ev);
// DestroyWindow of the main window: the WM_DESTROY handling.
void DestroyMainWindow(Engine& e);

bool SysProbe(Engine& e, const std::string& gameDir);
void FindDisc(Engine& e);
bool WindowCreate(Engine& e);
void WinPlace(Engine& e, int centre);
void WinSetPos(Engine& e, int x, int y);
void WinClampPos(Engine& e, int& x, int& y);
int ScreenToWindow(Engine& e);
int ScreenToFull(Engine& e);

// The message boxes of the layers above files/ go through here (the file
// layer's error report asks the System itself, captioned with the title).
int WinMsgBox(Engine& e, const std::string& textSjis, const std::string& captionSjis, unsigned type);
// The application title (the caption of error boxes and the window).
std::string AppTitle(const Engine& e);

// Private message that finishes a display switch.
constexpr int kMsgSwitchDone = 0x500;

}  // namespace tavo::core
