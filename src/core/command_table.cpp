/*
 * Joins the subsystems' command tables into one flat array the first time the list is asked for. A
 * command's index is its position in that array, so it depends on the order of kTables, the order
 * inside each table and the number of commands in every table before it. Both functions return
 * spans over static storage, so the views stay valid until the program ends and callers need not
 * copy them.
 */
#include "core/command_table.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "calendar/event_commands.h"
#include "core/excmd.h"
#include "core/system_commands.h"
#include "engine.h"
#include "ime/ime.h"
#include "input/key_commands.h"
#include "movie/movie.h"
#include "saves/catalogue.h"
#include "saves/global_file.h"
#include "saves/history.h"
#include "saves/pages.h"
#include "saves/save_block.h"
#include "saves/save_files.h"
#include "script/flow_commands.h"
#include "script/register_commands.h"
#include "sound/bgm.h"
#include "sound/sound_commands.h"
#include "sound/voices.h"
#include "sprite/effect_generators.h"
#include "sprite/effect_tables.h"
#include "sprite/object_commands.h"
#include "sprite/object_threads.h"
#include "sprite/particles.h"
#include "sprite/surface_commands.h"
#include "sprite/thumbnails.h"
#include "text/sprintf.h"
#include "text/window_commands.h"
#include "ui/menu_ctrl.h"
#include "ui/menus.h"

namespace tavo::core {

using script::CmdEntry;
using script::CmdNop;

// These names still take up places in the command list. As this table comes last in kTables,
// adding a name at its end shifts no other command, while removing one from the middle renumbers
// those behind it.
std::span<const CmdEntry> NopCommands() {
  static const CmdEntry kTable[] = {
      {"DebugS", CmdNop},    {"DebugW", CmdNop},     {"EndIf", CmdNop},     {"EndSwitch", CmdNop},
      {"MdlInit", CmdNop},   {"MdlChk", CmdNop},     {"MdlLoad", CmdNop},   {"MdlErase", CmdNop},
      {"MdlMode", CmdNop},   {"TweenCtrl", CmdNop},  {"CDrawMode", CmdNop}, {"CStencil", CmdNop},
      {"CPosM", CmdNop},     {"CReductR", CmdNop},   {"CRotate", CmdNop},   {"GLineAlloc", CmdNop},
      {"GLineLoad", CmdNop}, {"GLineFree", CmdNop},  {"GLineGet", CmdNop},  {"GLineSet", CmdNop},
      {"GLineSet2", CmdNop}, {"GLineAuto", CmdNop},  {"PDivAlloc", CmdNop}, {"PDivFree", CmdNop},
      {"PDivGet", CmdNop},   {"PDivSet", CmdNop},    {"PDivAuto", CmdNop},  {"GFillAlloc", CmdNop},
      {"GFillFree", CmdNop}, {"GFillGet", CmdNop},   {"GFillSet", CmdNop},  {"CurCtrl", CmdNop},
      {"MsgReinit", CmdNop}, {"ExtGame", CmdNop},    {"SysReset", CmdNop},
  };
  return kTable;
}

namespace {
using TableFn = std::span<const CmdEntry> (*)();
// The subsystems' tables in the order of the command table.
const TableFn kTables[] = {
    script::FlowCommands,
    script::RegisterCommands,
    SystemCommands,
    ExCmdCommands,
    sprite::ObjectCommands,
    sprite::ObjThreadCommands,
    sprite::SurfaceCommands,
    text::SPrintfCommands,
    sprite::ThumbnailCommands,
    sprite::FxTableCommands,
    sprite::FxGeneratorCommands,
    sprite::ChipCommands,
    text::MsgCommands,
    input::KeyCommands,
    ui::MenuCommands,
    ui::MenuCtrlCommands,
    ime::ImeCommands,
    sound::SoundCommands,
    sound::MusicCommands,
    sound::VoiceCommands,
    movie::MovieCommands,
    saves::PageCommands,
    saves::SaveBlockCommands,
    saves::SaveFileCommands,
    saves::FileCommands,
    saves::GlobalCommands,
    saves::HistoryCommands,
    calendar::EventCommands,
    NopCommands,
};

// Room for every command; the list is strung together once.
constexpr size_t kCommandCapacity = 512;

// Only the first Count entries are filled; the rest stay value-initialised and must not be handed
// out.
struct CommandList {
  std::array<CmdEntry, kCommandCapacity> Entries{};
  size_t Count = 0;
};

CommandList Build() {
  CommandList list;
  for (TableFn fn : kTables) {
    for (const CmdEntry& c : fn()) {
      // The test comes before the write, so a list of exactly 512 commands fits: the last goes to
      // index 511 and Count becomes 512. One command more ends the program at startup instead of
      // writing past the array.
      if (list.Count == kCommandCapacity) {
        std::fprintf(stderr, "tavo: more commands than the command list holds\n");
        std::abort();
      }
      list.Entries[list.Count++] = c;
    }
  }
  return list;
}

}  // namespace

// C++ runs the initialiser of a local static once, even with several threads calling. The span
// ends at Count, so a lookup doesn't meet the empty tail.
std::span<const CmdEntry> CommandTable() {
  static const CommandList list = Build();
  return {list.Entries.data(), list.Count};
}

}  // namespace tavo::core
