// The page model: the page index, the current page, read marks that stop
// skipping, the page trail, the page hook, and the mode word with its skip,
// auto and history-replay bits.
#pragma once

#include <cstdint>
#include <span>

#include "script/command_table.h"

namespace tavo {
struct Engine;
}

namespace tavo::saves {

// Bits of PageFlags (bits 8-11 choose the page-wait cursor, 24-31 are the
// page hook classes).
enum : uint32_t {
  PageContinues = 0x1,     // continues the page before it
  PageEndsTrailCut = 0x2,  // a repeated page's trail cut ends here
  PageNoCapture = 0x10000,
  PageNotInTrail = 0x20000,
};

// Size of the "PageInfo" file: an 8-byte header and the three tables.
constexpr uint32_t kPageInfoSize = 8 + 3 * 32000 * 4;

std::span<const script::CmdEntry> PageCommands();

// op 1 ORs mask into the mode word (core::State::SysState), op 2 clears its
// bits, any other op sets the word to mask; then the active bits follow the
// requested ones. The only way the requested and active bits change together.
void SetModeFlags(Engine& e, uint32_t mask, int op);

// Carries out the stops the hot keys asked for, auto first; the keys that
// asked are taken out of the current key masks so that they do not also
// advance the text.
void PendingStops(Engine& e);

// True while the replayed page itself (not a page it runs on into) is shown
// in the replaying context.
bool IsReplayPage(const Engine& e);

// Read marks of page ids 0-31999; other ids are never marked.
bool ReadMarkTest(const Engine& e, uint32_t page);
void ReadMarkSet(Engine& e, uint32_t page);  // writes the global file when it changes

// The index's flags of a page (0 for an id outside the index), and those of
// the current page (kind bits ignored; 0 between pages).
uint32_t PageFlagsOf(const Engine& e, uint32_t page);
uint32_t CurPageFlags(const Engine& e);

// The offset of the page's IPageStart line in its script (which the caller
// has made the running one); flags (optional) receive its PageFlags. false
// for an id outside the index or a page the index does not hold.
bool PageLookup(const Engine& e, uint32_t page, uint32_t& offset, uint32_t* flags);

// Loads the page index from "PageInfo", or rebuilds it from the catalogued
// scripts when that file is missing or of another size. Answers 1.
int BuildPageInfo(Engine& e);

// Where a page start hands the game state to the save block (f: the page's
// flags with the global page mode).
void PageCapture(Engine& e, uint32_t f);

}  // namespace tavo::saves
