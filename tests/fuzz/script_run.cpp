// Runs arbitrary bytes as a script for a few frames: expressions, assignment
// lines, register and control-flow commands must end in an error or a stop,
// never in a crash or an access outside the tables. A step budget ends the
// scripts that loop without yielding, so jumps, calls and loops are explored
// too. Every subsystem is renewed between inputs, since a script reaches them
// all, with the tables of many megabytes left as they are where that is safe:
// - the quick-save ring: an entry is read only below QSaveEnd, which a fresh
//   state sets to 0 and which only a push (writing the entry) raises, so no
//   input reads an entry an earlier input wrote;
// - the tables only some commands can write (RenewAfter names them): every
//   command of the engine's list runs through a hook that marks it, and such
//   a table is renewed after an input that ran one of its commands.
// The first input is preceded by a self-check: a script that fills those
// tables runs, the state is renewed, and the tables must then hold a fresh
// engine's bytes.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/driver.h"
#include "fuzz/fuzz_engine.h"
#include "script/loader.h"
#include "sprite/objects.h"

namespace {

using namespace tavo;

// ---- the commands an input ran ----------------------------------------------

// The engine's command list, each entry's handler behind a hook that marks
// the command as run; names and order as they were, so that every line finds
// the command it found before.
constexpr size_t kHookCapacity = 512;
script::CmdHandler gHandlers[kHookCapacity];
script::CmdEntry gHooked[kHookCapacity];
bool gRan[kHookCapacity];

template <size_t I>
TAVO_FUZZ_PLAIN void Hook(Engine& e, const char* args) {
  gRan[I] = true;
  gHandlers[I](e, args);
}

template <size_t... I>
constexpr std::array<script::CmdHandler, sizeof...(I)> Hooks(std::index_sequence<I...>) {
  return {&Hook<I>...};
}

size_t gHookedCount;

void HookCommands(Engine& e) {
  static constexpr auto kHooks = Hooks(std::make_index_sequence<kHookCapacity>{});
  const std::span<const script::CmdEntry> list = e.script.Commands;
  if (list.size() > kHookCapacity || !e.script.ExtraCommands.empty()) {
    std::fprintf(stderr, "fuzz_script_run: the command hooks do not cover the command list\n");
    std::abort();
  }
  for (size_t i = 0; i < list.size(); ++i) {
    gHandlers[i] = list[i].Handler;
    gHooked[i] = {list[i].Name, kHooks[i]};
  }
  gHookedCount = list.size();
}

// The engine runs the hooked list; made again after each renewal, since the
// engine's own links name its plain list.
void UseHooks(Engine& e) { e.script.Commands = {gHooked, gHookedCount}; }

// The command's place in the list; a name the list lacks stops the target,
// since the table it guards would then never be renewed.
size_t CommandIndex(const Engine& e, const char* name) {
  const uint32_t i = script::FindCommand(e, name);
  if (i >= kHookCapacity || std::string_view(script::CommandAt(e, i)->Name) != name) {
    std::fprintf(stderr, "fuzz_script_run: no command %s\n", name);
    std::abort();
  }
  return i;
}

// The tables renewed only after one of their commands ran (the renewal
// functions below say why each is safe), and those commands.
enum Table { Chips, Catalogue, Voices, Menus, Block, Thumbs, PicNames, ThreadLocals, kTableCount };
constexpr int kGuardsMax = 4;
constexpr const char* kGuardNames[kTableCount][kGuardsMax] = {
    {"ChipAlloc"},
    {"IFileSet"},
    {"SysVoice"},
    {"MenuCtrl"},
    {"IPageStart", "ScrSnap"},
    {"IPageStart", "ScrSnap", "ILoadReg"},
    {"IPageStart", "LoadPic", "LoadPicAdd", "LoadPicAddA"},
    {"IPageStart", "CAnime", "CExtAnime", "CLWrk"},
};
size_t gGuards[kTableCount][kGuardsMax];
int gGuardCount[kTableCount];

void FindGuards(const Engine& e) {
  for (int t = 0; t < kTableCount; ++t)
    for (const char* name : kGuardNames[t])
      if (name) gGuards[t][gGuardCount[t]++] = CommandIndex(e, name);
}

// Whether the input ran a command that may write the table.
TAVO_FUZZ_PLAIN bool Touched(Table t) {
  for (int i = 0; i < gGuardCount[t]; ++i)
    if (gRan[gGuards[t][i]]) return true;
  return false;
}

// ---- renewal ---------------------------------------------------------------------

// A script slot as a fresh engine has it but for its name table, 64 kB,
// which is read only below the count and written only at the count before
// the count grows past the entry: with the count at 0 no entry can be read.
TAVO_FUZZ_PLAIN void RenewSlot(script::ScriptSlot& sl) {
  using script::ScriptSlot;
  static_assert(sizeof(ScriptSlot) == 65656, "name the new member of script::ScriptSlot in RenewSlot");
  static const std::unique_ptr<ScriptSlot> fresh = std::make_unique<ScriptSlot>();
  const ScriptSlot& f = *fresh;
  auto put = [](auto& to, const auto& from) { fuzz::RenewMember(to, from); };
  put(sl.Name, f.Name);
  put(sl.Path, f.Path);
  put(sl.Text, f.Text);
  put(sl.Labels, f.Labels);
  put(sl.NameCount, f.NameCount);
  put(sl.Used, f.Used);
}

// The script state as a fresh engine has it, member by member: renewing it
// whole rewrites its 52 script slots, 3.4 MB, for every input. A slot nothing
// has loaded into is left as it is (its name table is read only below its
// count), and so are the defines past the count and the command list, which
// the engine sets once when it is made. A member added to the state fails the
// size check below until it is named here.
TAVO_FUZZ_PLAIN void RenewScript(tavo::script::State& s) {
  using namespace tavo;
  using script::State;
  static_assert(sizeof(State) == 4264984, "name the new member of script::State in RenewScript");
  static const std::unique_ptr<State> fresh = std::make_unique<State>();
  const State& f = *fresh;
  auto put = [](auto& to, const auto& from) {
    static_assert(std::is_trivially_copyable_v<std::remove_reference_t<decltype(to)>>);
    std::memcpy(&to, &from, sizeof to);
  };
  put(s.NumReg, f.NumReg);
  // The local registers of the contexts but the main one, 188 kB: a context
  // writes its own row while it runs, and only the main context runs but
  // after a thread start (CAnime, CExtAnime, or a load, whose block a page
  // capture of the same input made); CLWrk writes any row.
  if (Touched(ThreadLocals)) {
    put(s.LocalReg, f.LocalReg);
  } else {
    put(s.LocalReg[sprite::kMainContextId], f.LocalReg[sprite::kMainContextId]);
  }
  put(s.CmdStatus, f.CmdStatus);
  put(s.BadLineSeen, f.BadLineSeen);
  put(s.BadLineNext, f.BadLineNext);
  put(s.NextLine, f.NextLine);
  put(s.CmdLinePos, f.CmdLinePos);
  put(s.ArgComma, f.ArgComma);
  put(s.CalcDepth, f.CalcDepth);
  put(s.StepBudget, f.StepBudget);
  put(s.CurContext, f.CurContext);
  put(s.CurContextIndex, f.CurContextIndex);
  put(s.CurScriptSlot, f.CurScriptSlot);
  put(s.ThreadIds, f.ThreadIds);
  put(s.ThreadCount, f.ThreadCount);
  put(s.RequestWord, f.RequestWord);
  for (script::ScriptSlot& sl : s.ScriptSlots)
    if (sl.Used || sl.Name[0] || sl.Path[0] || !sl.Text.empty() || !sl.Labels.empty() || sl.NameCount)
      RenewSlot(sl);
  put(s.ScriptMru, f.ScriptMru);
  // A define is written only below the count, which only grows.
  const int defines = std::clamp(s.DefineCount, 0, script::kDefineMax);
  std::memcpy(s.GlobalDefine, f.GlobalDefine, sizeof(script::Define) * static_cast<size_t>(defines));
  put(s.DefineCount, f.DefineCount);
  // So is an included definition file's record, at the count; the records
  // past it are as the last renewal left them.
  const int incdefs = std::clamp(s.IncDefCount, 0, script::kIncDefMax);
  for (int i = 0; i < incdefs; ++i) fuzz::Renew(s.IncDefList[i]);
  put(s.IncDefCount, f.IncDefCount);
  put(s.CallFrames, f.CallFrames);
  put(s.StackDepth, f.StackDepth);
  put(s.CurScriptName, f.CurScriptName);
  put(s.ForceJumpEntries, f.ForceJumpEntries);
  put(s.ReserveJumpTable, f.ReserveJumpTable);
  put(s.RandomState, f.RandomState);
  put(s.Mt, f.Mt);
  put(s.ExtraCommands, f.ExtraCommands);
}

template <class Part>
const Part& FreshPart() {
  static const std::unique_ptr<Part> fresh = std::make_unique<Part>();
  return *fresh;
}

// The sprite state but for three tables renewed only after their commands:
// - the chip table, 1.6 MB: a chip record is written only while it is in use
//   (ChipNew hands it out, the chip commands and the particle steps change
//   only records in use, a free is a fresh record), and a record comes into
//   use only through ChipNew: from ChipAlloc, from a spawn of a record
//   already in use, or from a load of a block that captured one. So an input
//   that does not run ChipAlloc leaves every record fresh;
// - the picture names, 125 kB: the picture commands put names in, clears put
//   zeros, and a load puts in the block's names; the thumbnails, 55 kB:
//   ScrSnap makes them, ILoadReg reads one from a save, a page capture or a
//   load copies them. A load restores a block of the quick-save ring, which
//   only a page captured in the same input fills (IPageStart), or of a slot
//   file, which the target's missing game folder never holds.
TAVO_FUZZ_PLAIN void RenewSprite(sprite::State& s) {
  using sprite::State;
  static_assert(sizeof(State) == 1875432, "name the new member of sprite::State in RenewSprite");
  const State& f = FreshPart<State>();
  auto put = [](auto& to, const auto& from) { fuzz::RenewMember(to, from); };
  fuzz::FreeOwned(s.ObjTable);
  put(s.LayerList, f.LayerList);
  put(s.LayerListCount, f.LayerListCount);
  put(s.LayerOvlCount, f.LayerOvlCount);
  put(s.LayerGroupMask, f.LayerGroupMask);
  put(s.OvlSave, f.OvlSave);
  put(s.ObjClipRects, f.ObjClipRects);
  put(s.ObjClipCount, f.ObjClipCount);
  put(s.ForceRedraw, f.ForceRedraw);
  put(s.OverlayOff, f.OverlayOff);
  put(s.NoDrawFlag, f.NoDrawFlag);
  put(s.BackBufIndex, f.BackBufIndex);
  put(s.FramePresented, f.FramePresented);
  put(s.CursorRedrawAsked, f.CursorRedrawAsked);
  put(s.CursorAnimTime, f.CursorAnimTime);
  put(s.CursorAnimFrame, f.CursorAnimFrame);
  put(s.SoftCursorDrawn, f.SoftCursorDrawn);
  put(s.ThreadRunPos, f.ThreadRunPos);
  put(s.ThreadRunGone, f.ThreadRunGone);
  put(s.CellDefSurf, f.CellDefSurf);
  put(s.CellDefList, f.CellDefList);
  if (Touched(PicNames)) put(s.SurfPicNames, f.SurfPicNames);
  if (Touched(Thumbs)) {
    put(s.Thumbnail, f.Thumbnail);
    put(s.ThumbPreview, f.ThumbPreview);
  }
  put(s.ThumbSrcSurf, f.ThumbSrcSurf);
  put(s.FxSlotTable, f.FxSlotTable);
  if (Touched(Chips)) put(s.ChipTable, f.ChipTable);
  put(s.ChipFreeHint, f.ChipFreeHint);
  put(s.ChipUsedEnd, f.ChipUsedEnd);
  put(s.ChipHideMode, f.ChipHideMode);
  put(s.View, f.View);
}

// The display state but for the mode list, 64 kB: it is read only below its
// count, and the mode listing writes each entry before the count passes it.
// The surfaces are freed one by one where there are any.
TAVO_FUZZ_PLAIN void RenewDisplay(display::State& s) {
  using display::State;
  static_assert(sizeof(State) == 203464, "name the new member of display::State in RenewDisplay");
  const State& f = FreshPart<State>();
  auto put = [](auto& to, const auto& from) { fuzz::RenewMember(to, from); };
  fuzz::FreeOwned(s.SurfTable);
  fuzz::FreeOwned(s.ReserveCopy);
  put(s.SurfSerial, f.SurfSerial);
  put(s.DXGLflags, f.DXGLflags);
  put(s.DDrawUp, f.DDrawUp);
  put(s.DisplayModeCount, f.DisplayModeCount);
  put(s.ScreenBits, f.ScreenBits);
  put(s.PrimaryFormatDiffers, f.PrimaryFormatDiffers);
  put(s.ModeWidth, f.ModeWidth);
  put(s.ModeHeight, f.ModeHeight);
  put(s.ModeBpp, f.ModeBpp);
  put(s.SessionBits, f.SessionBits);
  put(s.ScreenOffsetX, f.ScreenOffsetX);
  put(s.ScreenOffsetY, f.ScreenOffsetY);
  put(s.DisplayRecreating, f.DisplayRecreating);
  put(s.SurfsSaved, f.SurfsSaved);
  put(s.DisplaySwitching, f.DisplaySwitching);
  put(s.PresentCount, f.PresentCount);
  put(s.CurSurf, f.CurSurf);
  put(s.BltTable, f.BltTable);
  put(s.BltTableSlots, f.BltTableSlots);
  put(s.BltTableIndex, f.BltTableIndex);
  put(s.BltTableChosen, f.BltTableChosen);
  put(s.Kernel, f.Kernel);
  put(s.ExtPrmBank, f.ExtPrmBank);
  put(s.SavedSurfaces, f.SavedSurfaces);
  put(s.SavedSurfacesCount, f.SavedSurfacesCount);
}

// The sound state but for the system voice table, 1.1 MB, which is renewed
// only when `voices`: only SysVoice's sub-commands write it (a play marks an
// entry only once it has found a name there, which only a set puts in).
TAVO_FUZZ_PLAIN void RenewSound(sound::State& s, bool voices) {
  using sound::State;
  static_assert(sizeof(State) == 1172696, "name the new member of sound::State in RenewSound");
  const State& f = FreshPart<State>();
  auto put = [](auto& to, const auto& from) { fuzz::RenewMember(to, from); };
  put(s.DslChannels, f.DslChannels);
  put(s.Primary, f.Primary);
  put(s.LastResult, f.LastResult);
  put(s.StreamVoices, f.StreamVoices);
  put(s.Config, f.Config);
  put(s.PcmChannelNames, f.PcmChannelNames);
  put(s.PcmChannelKind, f.PcmChannelKind);
  put(s.PcmChannelParams, f.PcmChannelParams);
  put(s.BgmName, f.BgmName);
  put(s.BgmKind, f.BgmKind);
  put(s.BgmParams, f.BgmParams);
  if (voices) put(s.SysVoiceTable, f.SysVoiceTable);
  put(s.Music, f.Music);
  put(s.Ogg, f.Ogg);
  put(s.Timeouts, f.Timeouts);
  put(s.MusicStepping, f.MusicStepping);
}

// The file state but for the catalogue, 1.1 MB, which is renewed only when
// `catalogue`: only IFileSet puts an entry in, and IFileReset changes only
// entries in use. The folders are the target's and stay.
TAVO_FUZZ_PLAIN void RenewFiles(files::State& s, bool catalogue) {
  using files::State;
  static_assert(sizeof(State) == 1145240, "name the new member of files::State in RenewFiles");
  const State& f = FreshPart<State>();
  auto put = [](auto& to, const auto& from) { fuzz::RenewMember(to, from); };
  put(s.AltDir, f.AltDir);
  put(s.UserSaveDir, f.UserSaveDir);
  put(s.UserSaveDirTold, f.UserSaveDirTold);
  // A slot changes only by a mount, which needs an archive file and which no
  // command starts, and by a clear, which leaves a fresh slot: each is
  // renewed only if it shows a mount all the same.
  for (files::FpkSlot& slot : s.FpkSlots)
    if (slot.Archive[0] || slot.Prefix[0] || slot.Count || slot.Reserved || !slot.Sorted || slot.Entries.capacity())
      put(slot, f.FpkSlots[0]);
  put(s.FpkSlotCount, f.FpkSlotCount);
  put(s.FileInArchive, f.FileInArchive);
  put(s.FileScrambled, f.FileScrambled);
  put(s.FileDirIndex, f.FileDirIndex);
  put(s.FbxExt, f.FbxExt);
  put(s.Keys, f.Keys);
  if (catalogue) put(s.Catalogue, f.Catalogue);
}

// The save state but for five tables, 10.8 MB of its 10.9:
// - the quick-save ring (see the top);
// - the slot file image and the restore's copy of a block: each use writes
//   them whole before it reads them (a slot file is read into the image and
//   used only when it was read whole; a restore copies its block in first);
// - the page index, renewed with the catalogue: it is filled from files only
//   (the page info file, or the scripts the catalogue names) and the
//   target's game folder does not exist; a fill cleared first writes fresh
//   zeros;
// - the current block, 192 kB, renewed only after a page start (the only
//   capture) or a ScrSnap (which puts its thumbnail in).
TAVO_FUZZ_PLAIN void RenewSaves(saves::State& s) {
  using fuzz::Keep;
  const fuzz::Kept none = {nullptr, 0};
  const fuzz::Kept block = Touched(Block) ? none : Keep(s.Block);
  const fuzz::Kept pages = Touched(Catalogue) ? none : Keep(s.PageScript, s.PageFlags);
  fuzz::RenewBut(s, {block, pages, Keep(s.SlotFile, s.RestoreCopy), Keep(s.QSaveRing, s.QSaveTimes)});
}

// Back to the state of a fresh engine. Done at the end of each input rather
// than at the start of the next, so that what an input allocates is freed
// within it: libFuzzer runs an input again, under a leak check, whenever it
// ends with more blocks than it started with.
TAVO_FUZZ_PLAIN void RenewAfter(Engine& e) {
  fuzz::Renew(e.core);
  RenewScript(e.script);
  RenewFiles(e.files, Touched(Catalogue));
  RenewDisplay(e.display);
  RenewSprite(e.sprite);
  fuzz::Renew(e.text);
  fuzz::Renew(e.input);
  fuzz::Renew(e.ime);
  RenewSound(e.sound, Touched(Voices));
  fuzz::Renew(e.movie);
  fuzz::Renew(e.calendar);
  RenewSaves(e.saves);
  // The control menus, 8 MB: only MenuCtrl writes them (each frame's menu
  // step, which writes every menu, runs in the driver's frame, not here).
  if (Touched(Menus)) {
    fuzz::Renew(e.ui);
  } else {
    fuzz::RenewBut(e.ui, {fuzz::Keep(e.ui.MenuCtrlMenus)});
  }
  e.Connect();
  UseHooks(e);
  std::memset(gRan, 0, sizeof gRan);
}

// ---- the run ---------------------------------------------------------------------

void RunInput(Engine& e, const char* text, size_t size) {
  e.core.DriverActive = 1;
  e.files.ErrQuiet = 1;
  e.files.ExeDir = "/nonexistent-tavo-fuzz";
  e.script.StepBudget = 1024;
  script::SlotSetText(e, 0, "fuzz.gks", text, size);
  sprite::Obj* main = sprite::ObjAlloc(e, sprite::kMainContextId);
  main->ScriptSlotNo = 0;
  for (int f = 0; f < 8; ++f)
    if (core::ScriptRun(e)) break;
}

// Each table renewed only after its commands, filled by a script of one of
// them, must hold a fresh engine's bytes after the renewal, and so must the
// plain parts and the links between the parts: a command that writes a table
// but is missing from its guards, or a member the renewal misses, fails here
// at once.
void SelfCheck(Engine& e) {
  struct Fill {
    const char* Script;
    const char* What;  // the table it fills
  };
  static const Fill kFills[] = {
      {"ChipAlloc 10, 1\nChipPrm 1, 20, 77, 0\n", "chip table"},
      {"IFileSet 5, \"a.txt\", 1, 2, 3, 4, 5, 6, 7, 8, \"w\", \"x\", \"y\", \"z\"\n", "catalogue"},
      {"SysVoice 1, 1, 1, 5, 1, \"v.wav\"\n", "system voice table"},
      {"MenuCtrl 0, 3, 0, 1, 2, 3\nMenuCtrl 0, 3, 4096, 5, 6, 7, 8\n", "control menus"},
      {"IPageStart 1, 0\n", "current save block"},
      {"SMake 7, 800, 600\nSFillR 7, 0, 0, 800, 600, 0xFF0000\nScrSnap 16, 7\n", "thumbnail"},
      {"SMake 7, 800, 600\nSFillR 7, 0, 0, 800, 600, 0xFF0000\nScrSnap 17, 7\n", "preview thumbnail"},
      {"LoadPic 5, \"x.bmp\"\n", "picture name table"},
      {"CLWrk 5, 3, 77, 0\n", "local registers"},
  };
  const std::unique_ptr<Engine> fresh = MakeEngine(e.sys);
  auto fail = [](const char* why, const char* what) {
    std::fprintf(stderr, "fuzz_script_run: self-check: %s %s\n", why, what);
    std::abort();
  };
  // Whether each table holds a fresh engine's bytes.
  auto fresh_tables = [&](auto&& each) {
    auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    each("chip table", same(e.sprite.ChipTable, fresh->sprite.ChipTable));
    each("catalogue", same(e.files.Catalogue, fresh->files.Catalogue));
    each("system voice table", same(e.sound.SysVoiceTable, fresh->sound.SysVoiceTable));
    each("control menus", same(e.ui.MenuCtrlMenus, fresh->ui.MenuCtrlMenus));
    each("current save block", same(e.saves.Block, fresh->saves.Block));
    each("thumbnail", same(e.sprite.Thumbnail, fresh->sprite.Thumbnail));
    each("preview thumbnail", same(e.sprite.ThumbPreview, fresh->sprite.ThumbPreview));
    each("picture name table", same(e.sprite.SurfPicNames, fresh->sprite.SurfPicNames));
    each("local registers", same(e.script.LocalReg, fresh->script.LocalReg));
  };
  // The plain parts byte for byte (the save state but for the tables it
  // keeps), and the links between the parts.
  auto plain_fresh = [&] {
    bool ok = std::memcmp(&e.core, &fresh->core, sizeof e.core) == 0 &&
              std::memcmp(&e.input, &fresh->input, sizeof e.input) == 0 &&
              std::memcmp(&e.ime, &fresh->ime, sizeof e.ime) == 0 &&
              std::memcmp(&e.ui, &fresh->ui, sizeof e.ui) == 0;
    const char* to = reinterpret_cast<const char*>(&e.saves);
    const char* from = reinterpret_cast<const char*>(&fresh->saves);
    auto at = [&](const void* p) { return static_cast<size_t>(static_cast<const char*>(p) - to); };
    const size_t plain[][2] = {{0, at(&e.saves.PageScript)},
                               {at(&e.saves.PageFlags) + sizeof e.saves.PageFlags, at(&e.saves.SlotFile)},
                               {at(&e.saves.RestoreCopy) + sizeof e.saves.RestoreCopy, at(&e.saves.QSaveRing)},
                               {at(&e.saves.QSaveTimes) + sizeof e.saves.QSaveTimes, sizeof e.saves}};
    for (const auto& r : plain) ok = ok && std::memcmp(to + r[0], from + r[0], r[1] - r[0]) == 0;
    return ok && e.script.Commands.data() == gHooked && e.files.ErrorCaption == e.core.AppInfoText[0] &&
           e.display.BltTable == fresh->display.BltTable && e.display.Kernel.FxSlots == e.sprite.FxSlotTable &&
           e.display.Kernel.RandomState == &e.script.RandomState;
  };
  for (const Fill& f : kFills) {
    RunInput(e, f.Script, std::strlen(f.Script));
    fresh_tables([&](const char* what, bool same) {
      if (same && std::strcmp(what, f.What) == 0) fail("its script does not fill the", what);
    });
    RenewAfter(e);
    fresh_tables([&](const char* what, bool same) {
      if (!same) fail("the renewal leaves a stale", what);
    });
    if (!plain_fresh()) fail("the renewal leaves a stale plain part or part link after:", f.Script);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavo;
  // Fresh when made; each input leaves it so.
  Engine& e = fuzz::TheEngine();
  static const bool checked = [&] {
    HookCommands(e);
    UseHooks(e);
    FindGuards(e);
    SelfCheck(e);
    return true;
  }();
  (void)checked;
  RunInput(e, reinterpret_cast<const char*>(data), size);
  RenewAfter(e);
  return 0;
}
