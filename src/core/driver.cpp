#include "core/driver.h"

#include <cstring>

#include "core/excmd.h"
#include "core/shell.h"
#include "display/blit.h"
#include "display/display.h"
#include "display/picture.h"
#include "kernels/dispatch.h"
#include "engine.h"
#include "ime/ime.h"
#include "input/input.h"
#include "saves/save_files.h"
#include "movie/movie.h"
#include "script/executor.h"
#include "script/flow_commands.h"
#include "script/loader.h"
#include "base/random.h"
#include "script/registers.h"
#include "sound/dsl.h"
#include "sound/music.h"
#include "sound/pcm.h"
#include "sprite/compositor.h"
#include "sprite/objects.h"
#include "sprite/particles.h"
#include "text/fonts.h"
#include "text/message.h"
#include "ui/menu_ctrl.h"

namespace tavo::core {

using script::CmdStGone;
using script::CmdStStop;
using script::CmdStText;

constexpr uint32_t kExitVoiceWaitMs = 30000;

int EngineInit(Engine& e, int noScript) {
  // Sound, music, the display and the blit tables, input, movies and the IME
  // come up in this order.
  e.core.DslReady = 0;
  sound::DSLcreate(e, sound::Format4S16);  // without sound the game runs silent
  sound::OggInit(e);
  const uint32_t dxFlags = display::DxEnumDrivers | display::DxEmulation | (e.core.FullScreen ? display::DxFullScreen : 0u);
  if (!display::DXGLinit(e, kClientWidth, kClientHeight, 32, dxFlags)) return 0;
  kernels::BltSelectTable(e, platform::CpuHasMmx() ? 1 : 0);
  e.sys.ShowMainWindow(true);
  WinPlace(e, 0);
  input::InputInit(e);
  input::CursorPosSet(e, kClientWidth / 2, kClientHeight / 2);
  movie::MovieInit(e);
  ime::ImeAttach(e);
  e.ime.ImePolicy = {0, 0, 0, 200};
  e.ime.ImeState.ForcedConversion = e.ime.ImeState.ForcedSentence = 0;
  if (!noScript) {
    text::ScriptFontInit(e);
    if (!ScriptStart(e, "system.gks")) return 0;
    e.script.RandomState = base::ClockSeed(e.sys);
    base::MtSeed(e.script.Mt, base::ClockSeed(e.sys));
  }
  // The cursor sheet and its scratch copy; a game without one shows no box.
  e.files.ErrQuiet = 1;
  display::DXGLloadSurf(e, display::CursorSurf, "cur.fbx", 0);
  display::DXGLloadSurf(e, display::CursorWorkSurf, "cur.fbx", 0);
  e.files.ErrQuiet = 0;
  display::DXGLcreateSurf(e, display::WorkSurf, kClientWidth, kClientHeight, 0);
  // The menus' cursor-move sound, replayed from its channel; a game without
  // it is not an error.
  const uint32_t quiet = e.files.ErrQuiet;
  e.files.ErrQuiet = 1;
  sound::PcmLoadFile(e, "SEcmove", 31);
  e.files.ErrQuiet = quiet;
  return 1;
}

int EngineExit(Engine& e, int keepFonts) {
  const uint32_t cfg = static_cast<uint32_t>(script::RegGet(e, script::RegSysCfg));
  // A last quick save of the page being read.
  if ((cfg & 0x10000) && saves::QSavePrepare(e)) saves::QSavePush(e);
  if (e.core.ExitVoiceId) ExCmdPlaySysVoice(e, static_cast<int32_t>(e.core.ExitVoiceId));
  if (!keepFonts) text::ScriptFontExit(e);
  ime::ImeDetach(e);
  movie::MovieReset(e);
  display::DXGLrelease(e);
  e.sys.ShowMainWindow(false);
  if (cfg & 0x80000000u) saves::SaveQSaveFile(e);
  // The exit voice finishes before the sound goes; a channel that never ends
  // cannot hold the program open.
  if (e.core.ExitVoiceId) sound::SoundWaitChannel(e, 7, kExitVoiceWaitMs);
  sound::OggExit(e);
  sound::DSLrelease(e);
  return input::InputTerm(e);
}

void EngineRedraw(Engine& e) {
  sprite::PresentFrame(e, static_cast<int>(e.sprite.BackBufIndex));
  movie::MoviePresent(e);  // a shown movie stays over the picture
}

int ScriptStart(Engine& e, const char* name) {
  int slot = script::LoadScript(e, name);
  if (slot < 0) return 0;
  sprite::Obj* main = sprite::ObjGet(e, sprite::kMainContextId);
  if (!main) main = sprite::ObjAlloc(e, sprite::kMainContextId);
  const script::ScriptSlot& s = e.script.ScriptSlots[slot];
  // A start script without a label has nothing that could run: a failed start.
  if (s.Labels.empty()) {
    WinMsgBox(e, std::string("Label not found : ") + name, AppTitle(e), platform::MbOk);
    return 0;
  }
  uint32_t pos = s.Labels[0];
  while (script::IsIdentChar(s.Text[pos]) || s.Text[pos] == ':') ++pos;
  main->TextMode = 0;
  main->LinePos = pos;
  e.script.CurScriptSlot = slot;
  std::memset(main->ScriptName, 0, sizeof main->ScriptName);
  std::strncpy(main->ScriptName, s.Name, sizeof main->ScriptName - 1);
  main->ScriptSlotNo = slot;
  // The start script is the one "the last jump went to": pages captured
  // before any jump name it, so a load can find it again.
  std::memset(e.script.CurScriptName, 0, sizeof e.script.CurScriptName);
  std::strncpy(e.script.CurScriptName, s.Name, sizeof e.script.CurScriptName - 1);
  return 1;
}

namespace {

enum class Turn { Done, Stop, Gone };

// One context's turn: command and message-text steps until it yields.
Turn RunContext(Engine& e, sprite::Obj* ctx) {
  for (;;) {
    uint32_t status = 0;
    uint32_t pos;
    if (ctx->TextMode == 0) {
      pos = script::CmdExec(e, ctx->LinePos, status);
    } else {
      pos = text::MsgTextStep(e, ctx->LinePos, status);
      if (pos == text::kMsgNoPos) status |= CmdStStop;
    }
    if (!e.core.DriverActive || (status & CmdStStop)) return Turn::Stop;
    if (status & CmdStGone) return Turn::Gone;
    ctx->LinePos = pos;
    if (status & CmdStText) ctx->TextMode = ctx->TextMode ? 0 : 1;
    if (status & 0xFD) return Turn::Done;
  }
}

void ClearForceArgs(Engine& e) {
  script::RegSet(e, script::RegForceArg0, 0);
  for (int i = 0; i < 8; ++i) script::RegSet(e, script::RegForceArgs + i, 0);
  script::RegSet(e, script::RegForceHit, 1);
}

}  // namespace

int ScriptRun(Engine& e) {
  script::State& s = e.script;
  s.CurContextIndex = sprite::kMainContextId;
  s.CurContext = sprite::ObjGet(e, sprite::kMainContextId);
  if (!s.CurContext) return 1;
  s.CurScriptSlot = s.CurContext->ScriptSlotNo;

  // A pending load restores its block before any script of this frame runs.
  if (s.RequestWord & saves::kLoadRequestBit) {
    ClearForceArgs(e);
    saves::RunPendingLoad(e);
    script::RegSet(e, script::RegForceHit, 1);
    s.CurContext = sprite::ObjGet(e, sprite::kMainContextId);
    if (!s.CurContext) return 1;
    s.CurScriptSlot = s.CurContext->ScriptSlotNo;
  }

  // Forced jumps: each entry whose trigger mask shares a bit with the request
  // word redirects its context (the main one) and consumes its bits; later
  // entries see the word the earlier ones left. Not while a load is pending.
  for (script::ForceJumpEntry& f : s.ForceJumpEntries) {
    if (!(f.Mask & s.RequestWord) || (s.RequestWord & saves::kLoadRequestBit)) continue;
    ClearForceArgs(e);
    bool ok = script::ExtJumpTo(e, sprite::ObjGet(e, static_cast<int>(f.Context)), f.File, f.Label);
    s.RequestWord &= ~f.Mask;
    if (!ok) return 1;  // the script or its label is missing: the script stops
    script::RegSet(e, script::RegForceArg0, f.Params[0]);
    for (int i = 0; i < 8; ++i) script::RegSet(e, script::RegForceArgs + i, f.Params[i + 1]);
    script::RegSet(e, script::RegForceHit, 1);
  }

  Turn t = RunContext(e, s.CurContext);
  if (t != Turn::Done) return 1;  // a stop, or the main context removed itself

  for (uint32_t i = 0; i < s.ThreadCount && i < static_cast<uint32_t>(script::kMaxThreads);) {
    uint32_t id = s.ThreadIds[i];
    sprite::Obj* ctx = sprite::ObjGet(e, static_cast<int>(id));
    if (!ctx) {
      ++i;
      continue;
    }
    s.CurContextIndex = static_cast<int>(id);
    s.CurContext = ctx;
    s.CurScriptSlot = ctx->ScriptSlotNo;
    // Stopping threads moves the entries of ThreadIds under the scheduler;
    // the thread stop keeps ThreadRunPos on the running thread's entry, or on
    // the next one when the running thread's own entry went.
    e.sprite.ThreadRunPos = static_cast<int32_t>(i);
    e.sprite.ThreadRunGone = 0;
    t = RunContext(e, ctx);
    const uint32_t at = static_cast<uint32_t>(e.sprite.ThreadRunPos);
    // Gone also when the entry no longer holds this thread (removed without
    // the thread stop): the place then already holds the next thread.
    const bool gone = e.sprite.ThreadRunGone != 0 || at >= s.ThreadCount || s.ThreadIds[at] != id;
    e.sprite.ThreadRunPos = -1;
    e.sprite.ThreadRunGone = 0;
    if (t == Turn::Stop) return 1;
    i = gone ? at : at + 1;
  }
  return 0;
}

int EngineFrame(Engine& e, int frames) {
  // Input that went to the IME is no key input: while an IME event waits for
  // the text field editor, the masks stay clear.
  ime::ImeUpdate(e);
  if (e.ime.ImeState.Notify) input::InputStateClear(e, 1, 1);
  e.core.Pacer.FramesRequested = frames;
  // Music decoded on the engine's own thread is fed once per tick.
  sound::OggPump(e);
  for (int f = 0; f < frames; ++f) {
    if (script::RegGet(e, script::RegQuitReq) == 1) {
      e.core.AppQuitting = 1;
      DestroyMainWindow(e);
      return 1;
    }
    if (!e.core.DriverActive) return 1;
    input::InputUpdate(e);
    // Input mute: after start, after a display switch and when the window
    // becomes active again, 62 logic frames run back to back with cleared
    // input, then one normal frame, whatever the tick asked for.
    if ((e.core.AppActive && !e.core.PrevAppActive) || e.core.InputMuteRequest) {
      e.core.InputMuteRequest = 0;
      e.core.MuteCounter = 1000 / kFrameInterval;
    }
    if (e.core.MuteCounter > 0) {
      input::InputStateClear(e, 1, 1);
      --e.core.MuteCounter;
      frames = f + 2;  // this frame and one more after the mute
    }
    e.core.PrevAppActive = e.core.AppActive;
    if (!(ExCmdFrame(e) & 1)) {
      if (ScriptRun(e)) {
        e.core.AppQuitting = 1;
        DestroyMainWindow(e);
        return 1;
      }
      ui::MenuCtrlUpdate(e);
      // The particles step after the scripts and the control menus.
      sprite::ChipUpdateAll(e);
    }
    e.sprite.FramePresented = 0;
    if (e.core.FrameBreak) {
      e.core.FrameBreak = 0;
      break;
    }
  }
  if (!e.core.DriverActive) return 1;
  sprite::ComposeAndPresent(e);
  return 0;
}

}  // namespace tavo::core
