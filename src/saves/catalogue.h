// The file catalogue: the files the scripts register under small numbers, by
// whose keys (number + 1) saves and the page index name scripts, pictures and
// music; and its script commands, which also use it as a small database.
#pragma once

#include <cstdint>
#include <span>

#include "script/command_table.h"

namespace tavo {
struct Engine;
}

namespace tavo::saves {

std::span<const script::CmdEntry> FileCommands();

// The name of the first entry holding key; nullptr for key 0 or a key no entry holds.
const char* CatalogueName(const Engine& e, uint32_t key);

// The key of the first used entry whose name begins, without regard to ASCII
// case, with `name` up to and including its last '.' (the whole name when it
// has none); 0 when there is none.
uint32_t CatalogueKeyByPrefix(const Engine& e, const char* name);

}  // namespace tavo::saves
