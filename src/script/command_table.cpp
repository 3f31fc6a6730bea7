/*
 * Strings the subsystems' command tables and the engine's extra commands into one numbered
 * sequence. FindCommand turns script text into a position in that sequence, and CommandAt turns
 * the position back into the entry with its handler. Both walk the tables in the same order, so an
 * index holds only while that order, the table sizes and the extra list stay as they were. The
 * sequence is not stored anywhere but counted anew on each call.
 */
#include "script/command_table.h"

#include <iterator>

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
#include "script/executor.h"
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

namespace tavo::script {

void CmdNop(Engine&, const char*) {}

// Listing a name here makes its lookup succeed with a handler that does nothing, where an unlisted
// name would give kNoCommand. This table comes last in kTables, so an entry of the same name in
// another subsystem's table is found first.
std::span<const CmdEntry> NopCommands() {
  // Static because the returned span and the pointers CommandAt hands out refer to this storage
  // after the call.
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
// The subsystems' tables in the order of the command table. A subsystem adds
// its table here when its commands are built.
const TableFn kTables[] = {
    FlowCommands,
    RegisterCommands,
    core::SystemCommands,
    core::ExCmdCommands,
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
}  // namespace

// A linear search in which the first match wins, so a repeated name is reached only through its
// earliest entry.
uint32_t FindCommand(const Engine& e, const char* text) {
  uint32_t index = 0;
  for (TableFn fn : kTables) {
    for (const CmdEntry& c : fn()) {
      if (MatchIdent(text, c.Name, nullptr)) return index;
      ++index;
    }
  }
  // The index runs on from the tables, so the first extra command has the number CommandCount()
  // returns.
  for (const CmdEntry& c : e.script.ExtraCommands) {
    if (MatchIdent(text, c.Name, nullptr)) return index;
    ++index;
  }
  return kNoCommand;
}

const CmdEntry* CommandAt(const Engine& e, uint32_t index) {
  for (TableFn fn : kTables) {
    std::span<const CmdEntry> t = fn();
    if (index < t.size()) return &t[index];
    // Makes the index relative to the next table: with tables of 3 and 2 entries, index 4 becomes
    // 1, the second entry of the second table. The size test above keeps the unsigned subtraction
    // from wrapping.
    index -= static_cast<uint32_t>(t.size());
  }
  if (index < e.script.ExtraCommands.size()) return &e.script.ExtraCommands[index];
  // kNoCommand also ends here as long as the whole sequence has at most 65535 entries.
  return nullptr;
}

// Counts the subsystems' tables without the engine's extra commands.
uint32_t CommandCount() {
  uint32_t n = 0;
  for (TableFn fn : kTables) n += static_cast<uint32_t>(fn().size());
  return n;
}

}  // namespace tavo::script
