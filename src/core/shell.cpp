#include "core/shell.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/driver.h"
#include "core/excmd.h"
#include "core/system_commands.h"
#include "display/display.h"
#include "engine.h"
#include "ime/ime.h"
#include "input/cursor.h"
#include "files/fpk.h"
#include "files/scrambler.h"
#include "input/input.h"
#include "movie/movie.h"
#include "saves/global_data.h"
#include "saves/global_file.h"
#include "script/registers.h"
#include "sound/music.h"

namespace tavo::core {

using platform::Event;
using platform::EventType;

std::string AppTitle(const Engine& e) { return e.core.AppInfoText[0]; }

int WinMsgBox(Engine& e, const std::string& text, const std::string& caption, unsigned type) {
  return e.sys.MessageBox(text, caption, type);
}

int HostExitStatus(int code) { return code == ExitNormal ? 0 : (code & 0xFF); }

// --- probing ---------------------------------------------------------------

bool SysProbe(Engine& e, const std::string& gameDir) {
  // A current NT-family system without the first service pack's marker.
  e.core.OsVersion = 0x30301;
  std::string dir = gameDir;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (dir.empty()) return false;
  FindDisc(e);
  e.files.ExeDir = dir;
  platform::Rect d = e.sys.DesktopBounds();
  e.core.DesktopWidth = d.w;
  e.core.DesktopHeight = d.h;
  e.core.DesktopBpp = e.sys.DesktopBitsPerPixel();
  return true;
}

void FindDisc(Engine& e) {
  e.files.AltDir.clear();
  // Every disc is tried, so the last one that carries the marker wins.
  for (const std::string& root : platform::DiscMountPoints()) {
    if (platform::DirHasFileNoCase(root, "Tavo_disc1.hbc")) e.files.AltDir = root + "/Tavo";
  }
}

// --- window placement ------------------------------------------------------

void WinSetPos(Engine& e, int x, int y) {
  e.core.WinPosX = x;
  e.core.WinPosY = y;
  saves::GblValueSet(e, GblValWinX, x + 0x10000);
  saves::GblValueSet(e, GblValWinY, y + 0x10000);
}

void WinClampPos(Engine& e, int& x, int& y) {
  const int fw = kClientWidth, fh = kClientHeight;
  platform::Rect work = e.sys.DesktopWorkArea();
  if (saves::GblValueGet(e, GblValWinX) == 0 || saves::GblValueGet(e, GblValWinY) == 0) {
    platform::Rect desk = e.sys.DesktopBounds();
    WinSetPos(e, desk.x + (desk.w - fw) / 2, desk.y + (desk.h - fh) / 2);
  }
  x = saves::GblValueGet(e, GblValWinX) - 0x10000;
  y = saves::GblValueGet(e, GblValWinY) - 0x10000;
  // The window manager owns the frame: the client area stands for the window,
  // so the border width is 0 and the client's right edge is its width.
  const int bx = 0, r = fw, c = 0;
  bool changed = false;
  if (x + r - (r - bx) / 2 <= work.x) {
    x = work.x;
    changed = true;
  } else if (x + (r - bx) / 2 + bx >= work.x + work.w) {
    x = work.x + work.w - fw;
    changed = true;
  }
  if (y + bx + c - c / 2 <= work.y) {
    y = work.y;
    changed = true;
  } else if (y + c / 2 + bx >= work.y + work.h) {
    y = work.y + work.h - fh;
    changed = true;
  }
  if (changed) WinSetPos(e, x, y);
}

void WinPlace(Engine& e, int centre) {
  int x = 0, y = 0, w = kClientWidth, h = kClientHeight;
  if (e.core.FullScreen) {
    w = e.core.DesktopWidth;
    h = e.core.DesktopHeight;
  } else if (centre) {
    platform::Rect desk = e.sys.DesktopBounds();
    x = desk.x + (desk.w - w) / 2;
    y = desk.y + (desk.h - h) / 2;
    WinSetPos(e, x, y);
  } else {
    WinClampPos(e, x, y);
  }
  if (!e.core.FullScreen) e.sys.SetWindowPosition(x, y);
  e.core.WinRectX = x;
  e.core.WinRectY = y;
  e.core.WinRectW = w;
  e.core.WinRectH = h;
}

bool WindowCreate(Engine& e) {
  if (!e.sys.CreateMainWindow(AppTitle(e), kClientWidth, kClientHeight)) return false;
  e.core.WindowCreated = true;
  WinPlace(e, 0);
  e.sys.SetFullScreen(e.core.FullScreen != 0);
  return true;
}

// --- display switches ------------------------------------------------------

namespace {

// The steps both switches share; the surfaces, movies, cursor and input
// devices join in as their subsystems come.
void SwitchDisplay(Engine& e, bool full) {
  e.core.SwitchBusy = 1;
  e.display.DisplaySwitching = 1;
  movie::MoviePush(e);
  display::DXGLsaveSurfs(e);
  // The cursor file is let go across the switch and loaded again after it.
  std::memcpy(e.core.SwitchCursorName, e.input.Cursor.FileName, sizeof e.core.SwitchCursorName);
  e.core.SwitchCursorName[sizeof e.core.SwitchCursorName - 1] = 0;
  input::CursorLoad(e, "");
  e.sys.ShowMainWindow(false);
  const display::State& d = e.display;
  const uint32_t flags = (d.DXGLflags & ~display::DxFullScreen) | (full ? display::DxFullScreen : 0u);
  display::DXGLreset(e, d.ModeWidth, d.ModeHeight, d.ModeBpp, flags);
  e.core.FullScreen = full ? 1 : 0;
  e.sys.SetFullScreen(full);
  movie::MoviePop(e);
  input::InputReset(e);
  e.sys.PostEvent({EventType::Private, kMsgSwitchDone, full ? 1 : 0});
}

void SwitchDone(Engine& e, int full) {
  if (!e.core.AppQuitting) e.sys.ShowMainWindow(true);
  WinPlace(e, 0);
  input::CursorLoad(e, e.core.SwitchCursorName);
  script::RegSet(e, script::RegScreenSwitched, 1);
  if (!e.core.AppQuitting) {
    if (full) {
      saves::GblFlagSet(e, GblFlgFullScreen);
    } else {
      saves::GblFlagClear(e, GblFlgFullScreen);
    }
  }
  e.display.DisplaySwitching = 0;
  if (e.core.AppRunning) EngineRedraw(e);
  e.core.SwitchBusy = 0;
}

void Shutdown(Engine& e) {
  e.core.DriverActive = 0;
  e.core.AppQuitting = 1;
  if (e.core.FullScreen) {
    ScreenToWindow(e);
    saves::GblFlagSet(e, GblFlgFullScreen);  // the next start is in full screen again
  }
  EngineExit(e, 0);
  e.core.AppRunning = 0;
}

}  // namespace

int ScreenToFull(Engine& e) {
  if (e.core.FullScreen || e.core.SwitchBusy) return 1;
  int x, y;
  if (e.sys.GetWindowPosition(x, y)) WinSetPos(e, x, y);
  SwitchDisplay(e, true);
  return 1;
}

int ScreenToWindow(Engine& e) {
  if (!e.core.FullScreen || e.core.SwitchBusy) return 1;
  SwitchDisplay(e, false);
  return 1;
}

// --- the window procedure --------------------------------------------------

void DestroyMainWindow(Engine& e) {
  if (e.core.AppRunning) Shutdown(e);
  if (e.core.WindowCreated) {
    e.sys.DestroyMainWindow();
    e.core.WindowCreated = false;
  }
  e.core.QuitPosted = true;
}

void MainWndProc(Engine& e, const Event& ev) {
  input::InputEvent(e, ev);
  switch (ev.type) {
    case EventType::Wheel:
      e.core.WheelDelta += ev.a;
      break;
    case EventType::CloseCommand:
      if (script::RegGet(e, script::RegQuitReq) != 0) break;
      if (movie::MovieIsPlaying(e)) movie::MovieClose(e, -1);
      // A game that defines no system window 1 has nothing to ask with: the
      // Close command then ends the program in order, as a player expects.
      if (!ExCmdWindowDefined(e, 1)) {
        MainWndProc(e, {EventType::Close});
        break;
      }
      // System window 1 asks before quitting; when it is already open, the
      // quit code follows its (then idle) opening entry.
      {
        uint32_t word = 0;
        const uint32_t flags = static_cast<uint32_t>(ExCmdQueueOp(e, 2, 1, 0, &word));
        if (flags & ExwOpen) {
          const uint32_t quit = 0x100 | ExCmdQuitVoice;
          ExCmdQueueOp(e, 19, -1, -1, &quit);
        }
        const uint32_t open = 0x100 | ExCmdOpen;
        ExCmdQueueOp(e, 19, -1, -1, &open);
      }
      break;
    case EventType::KeyDown:
      if (ev.b && ev.a == platform::KeyReturn && !ev.c) {
        e.core.DriverActive = 0;
        if (e.core.FullScreen) {
          ScreenToWindow(e);
        } else {
          ScreenToFull(e);
        }
        input::InputStateClear(e, 1, 1);
        e.core.InputMuteRequest = 1;
        e.core.DriverActive = 1;
      } else if (ev.b && ev.a == platform::KeyF4) {
        script::RegSet(e, script::RegQuitReq, 1);
      }
      break;
    case EventType::Terminate:
      // As Alt+F4: the frame driver ends the program at its next logic frame,
      // with the shutdown saves, and nothing asks first.
      script::RegSet(e, script::RegQuitReq, 1);
      break;
    case EventType::Activate:
      e.core.AppActive = ev.a ? 1 : 0;
      if (!ev.a && e.core.FullScreen && !e.core.AppQuitting && !e.movie.MovieClosing) ScreenToWindow(e);
      break;
    case EventType::Focus:
      input::InputAcquire(e, ev.a ? 1 : 0);
      if (ev.a) {
        uint32_t show = 0xC000000Fu;  // what the IME may show; the filter narrows it
        ime::ImeMessage(e, ime::WmImeSetContext, 1, show);
      }
      break;
    case EventType::TextEditing:
      ime::ImeHostComposition(e, ev.text, ev.a);
      break;
    case EventType::TextInput:
      ime::ImeHostResult(e, ev.text);
      break;
    case EventType::Moved:
      if (e.core.DriverActive && !e.core.FullScreen) WinSetPos(e, ev.a, ev.b);
      break;
    case EventType::Paint:
      if (e.core.DriverActive) EngineRedraw(e);
      break;
    case EventType::Private:
      if (ev.a == kMsgSwitchDone) SwitchDone(e, ev.b);
      break;
    case EventType::Close:
      if (e.core.AppRunning) {
        Shutdown(e);
        e.core.QuitPosted = true;
      }
      break;
    default:
      break;
  }
}

// --- start-up and the loop -------------------------------------------------

int ShellStart(Engine& e, const ShellOptions& options) {
  if (!SysProbe(e, options.gameDir)) return ExitProbeFailed;
  files::ScramblerInit(e);
  files::MountArchives(e);
  AppInfoDefaults(e);
  e.core.ClientWidth = kClientWidth;
  e.core.ClientHeight = kClientHeight;
  // Defaults of the persistent settings; the global file, once read, overrides them.
  saves::GblFlagSet(e, GblFlgFullScreen);
  saves::GblFlagSet(e, GblFlgAnimCursor);
  saves::GblValueSet(e, GblValFontStyle, 2);
  saves::GblValueSet(e, GblValMsgSmooth, 1);
  saves::ReadGlobal(e);
  e.core.FullScreen = saves::GblFlagTest(e, GblFlgFullScreen) ? 1 : 0;
  script::RegSet(e, script::RegMsgSmooth, saves::GblValueGet(e, GblValMsgSmooth));
  e.text.MsgSmoothSwitch.Configured = saves::GblValueGet(e, GblValMsgSmooth) == 0;
  script::RegSet(e, script::RegFontStyle, saves::GblValueGet(e, GblValFontStyle));
  // A style outside the three the fonts know (only a damaged global file holds
  // one) falls back to the default.
  int32_t style = saves::GblValueGet(e, GblValFontStyle);
  if (style < 0 || style > 2) style = 2;
  e.text.FontStyle.Configured = e.text.FontStyle.Current = style;
  script::RegSet(e, script::RegStartZero, 0);
  if (!WindowCreate(e)) return ExitWindowFailed;
  if (!EngineInit(e, 0)) return ExitEngineFailed;
  e.core.AppRunning = 1;
  e.core.DriverActive = 1;
  e.core.Pacer.LastTick = e.sys.Ticks();
  return 0;
}

int ShellLoop(Engine& e, const ShellOptions& options) {
  uint64_t ticks = 0;
  while (!e.core.QuitPosted) {
    Event ev;
    if (e.sys.PollEvent(ev)) {
      MainWndProc(e, ev);
      continue;
    }
    uint32_t now = e.sys.Ticks();
    if (uint32_t wait = FramePacerWait(e.core.Pacer, now)) {
      e.sys.Sleep(wait);
      continue;
    }
    if (options.maxTicks && ticks >= options.maxTicks) {
      MainWndProc(e, {EventType::Close});
      continue;
    }
    e.sys.TickStarted(ticks++);
    EngineFrame(e, FramePacerTick(e.core.Pacer, now));
  }
  return ExitNormal;
}

namespace {
void DumpRegisters(const Engine& e, const std::string& path) {
  std::string out;
  for (int i = 0; i < script::kNumRegCount; ++i)
    if (e.script.NumReg[i]) out += std::to_string(i) + " " + std::to_string(e.script.NumReg[i]) + "\n";
  if (!platform::WriteHostFileAtomic(path, out.data(), out.size()))
    std::fprintf(stderr, "tavo: cannot write %s\n", path.c_str());
}
}  // namespace

int ShellMain(platform::System& sys, const ShellOptions& options) {
  if (!platform::AcquireSingleInstance("VERNAKO_GAMES_CLASS")) return ExitOtherInstance;
  auto engine = MakeEngine(sys);
  Engine& e = *engine;
  int code = ShellStart(e, options);
  if (code == 0) code = ShellLoop(e, options);
  // Each exit code's bits say which clean-up it needs.
  if (code & 0x2000) files::FpkUnmountAll(e);
  if (e.core.WindowCreated) {
    sys.DestroyMainWindow();
    e.core.WindowCreated = false;
  }
  if (!options.screenshotPath.empty() && !sys.WriteScreenshot(options.screenshotPath))
    std::fprintf(stderr, "tavo: cannot write %s\n", options.screenshotPath.c_str());
  if (!options.registerDumpPath.empty()) DumpRegisters(e, options.registerDumpPath);
  return code;
}

}  // namespace tavo::core
