// The global file: what outlives every save (read marks, the global flags and
// values, the options chosen on each page), and the choice commands that
// remember and show those options.
#pragma once

#include <cstdint>
#include <span>

#include "saves/state.h"
#include "script/command_table.h"

namespace tavo {
struct Engine;
}

namespace tavo::saves {

// The file of name set 0 ("Tavo_gbl.dat" in the program directory, magic
// "TavoG100", unless IFNameSet 0 names another): the local time of writing
// (6 u16, not read back), the magic and the scrambler trailer of those 20
// bytes, then the four tables in the clear, little-endian.
inline constexpr char kGlobalFileName[] = "Tavo_gbl.dat";  // the default name
constexpr uint32_t kGlobalHeadPlain = 20;
constexpr uint32_t kGlobalHeadSize = 28;  // scrambled, with the trailer
constexpr uint32_t kGlobalFileSize = kGlobalHeadSize + 4000 + 128 + 5120 + 2048;
static_assert(kGlobalFileSize == 11324);

// 1 when the file was read; on any failure (missing, wrong size, trailer or
// magic) 0 and the tables are left as they were.
int ReadGlobal(Engine& e);
// 1 when written. 0 while writing is not enabled (GlobalDataLoaded 0) or when
// the file cannot be built or written; the old file then stays as it was.
int WriteGlobal(Engine& e);

// The pair remembering `page` (page ids 1-31999 by their low 28 bits), or
// nullptr when it has none. Page 0 never has one.
SelectionPair* SelectionFind(Engine& e, uint32_t page);

std::span<const script::CmdEntry> GlobalCommands();

}  // namespace tavo::saves
