// State of the saves subsystem: the persistent global data, the mode word,
// the objects of the saved scene and the page index. (The registry of the
// surfaces recorded for saving is the display's, the file catalogue the file
// layer's.)
#pragma once

#include <cstdint>

#include "files/state.h"
#include "platform/system.h"
#include "saves/save_block.h"
#include "saves/save_files.h"
#include "sprite/object.h"

namespace tavo::saves {

constexpr int kGlobalFlagCount = 1024;
constexpr int kGlobalValueCount = 1280;

// The file catalogue belongs to the file layer (the loaders look keys up
// there); its commands and the saves name it as their own.
using files::FileCatalogue;
using files::kCatalogueNameSize;
using files::kCatalogueSize;
using files::kCatalogueStrings;
using files::kCatalogueStringSize;
using files::kCatalogueValues;

constexpr int kPageCount = 32000;    // page ids 0-31999, global across the scripts
constexpr int kTrailSize = 6400;
constexpr uint32_t kNoPage = 0xFFFFFFFFu;
constexpr uint32_t kPageIdMask = 0x0FFFFFFF;  // a trail entry or CurPage without its page kind
constexpr int kHookScriptSize = 260;
constexpr int kHookLabelSize = 64;
constexpr int kSelectionPairs = 256;

// What is remembered of a page's choice: mask bit n, option n was chosen
// there before; bit 16 + n (options 0-15), the script marked option n for its
// own palette. Page 0 marks a free pair.
struct SelectionPair {
  uint32_t Page = 0;
  uint32_t Mask = 0;
};

constexpr int kHistCtrlRecords = 15;

// The fixed objects and roles of the records are in saves/history.cpp.
struct HistCtrlRec {
  int32_t St = 0;      // 0 disabled, 1 normal, 2 under the pointer, 3/4 the same in the lit look
  int32_t Shown = -1;  // the state whose cell is shown
};

// ---- save files and the quick-save ring ----
constexpr int kQSaveCount = 50;
constexpr int kNameSetCount = 3;
constexpr int kLoadCallScriptSize = 260;
constexpr int kLoadCallLabelSize = 256;

// How one family of save files is named: folder, base name, extension and
// the 8 bytes every file of the family carries as its magic.
struct SaveNameSet {
  char Dir[260];
  char Base[260];
  char Ext[4];
  uint8_t Magic[8];
};

struct State {
  uint32_t GlobalFlags[kGlobalFlagCount / 32] = {};
  int32_t GlobalValues[kGlobalValueCount] = {};

  // The context a history replay runs in.
  sprite::Obj* ReplayContext = nullptr;

  // The objects that belong to the saved scene (object id + 1, 0 = free).
  uint32_t SavedObjects[kSavedObjSlots] = {};
  int32_t SavedObjectsCount = 0;
  // The last captured page; PageCaptured says whether there was one.
  SaveBlock Block = {};
  uint32_t PageCaptured = 0;

  // The page index: per page id the catalogue key of the script holding it
  // (0 none), the offset of its IPageStart line in that script's loaded text
  // and the page's flags.
  uint32_t PageScript[kPageCount] = {};
  uint32_t PageOffset[kPageCount] = {};
  uint32_t PageFlags[kPageCount] = {};

  // The page being read: page kind << 28 | page id, kNoPage between pages.
  uint32_t CurPage = kNoPage;
  uint32_t PageStartOffset = 0;  // of the current page's IPageStart line
  uint32_t GlobalPageMode = 0;   // OR-ed into every page's capture and trail decisions
  uint32_t PageRead = 0;         // 1 when the current page carries a read mark
  uint32_t PrevPageRead = 0;     // PageRead before the current page
  int32_t AutoTimer = 0;         // ms the auto mode has waited at this page end
  uint32_t PageVoiceKept = 0;    // 1 once the page's first voice record is kept

  // Bit n: page n has been read. Kept with the global data.
  uint32_t ReadMarks[kPageCount / 32] = {};

  // The pages seen, oldest first, with the option chosen on each (255 none),
  // and the replay cursor of the backlog: the entry a replay is about, the
  // continuation pages it has run into, and the step shown highlighted (-1 none).
  uint32_t PageTrail[kTrailSize] = {};
  uint8_t PageTrailMarks[kTrailSize] = {};
  uint32_t PageTrailCount = 0;
  int32_t ReplayEntry = 0;
  int32_t ReplayStep = 0;
  int32_t ReplayTarget = -1;
  // The registers as they were when the replay began: the replayed page may
  // compute what it draws, but reading the backlog changes no game state.
  // The local row is the replaying context's (its index in ReplayLocalsOf).
  int32_t ReplayRegs[script::kNumRegCount] = {};
  int32_t ReplayLocals[script::kLocalRegCount] = {};
  int32_t ReplayLocalsOf = -1;

  // The script and label called as a gosub at the start of hooked pages.
  char PageHookScript[kHookScriptSize] = {};
  char PageHookLabel[kHookLabelSize] = {};

  // The rest of the global data and its writing switch: while 0, changes stay
  // in memory and the global file is not written.
  SelectionPair SelectionMarks[kSelectionPairs] = {};
  uint32_t GlobalDataLoaded = 0;

  // The slot file a load reads and checks: one buffer for every load, where a
  // fresh block of this size would be a new mapping each time.
  uint8_t SlotFile[kSlotFileSize] = {};
  // The copy of the block being restored (the caller's block may be the
  // engine's own), kept for the same reason.
  SaveBlock RestoreCopy = {};

  // The quick-save ring's lock: 1 the current page is pushed, -1 just loaded, 0 free.
  int32_t QSaveLock = 0;

  // ---- save files and the quick-save ring ----
  // 0 the global file, 1 slot files 0-0xFFFF, 2 numbers from 0x10000 (the
  // quick-save file among them).
  SaveNameSet SaveNameSets[kNameSetCount] = {
      {"", "Tavo_gbl", "dat", {'T', 'a', 'v', 'o', 'G', '1', '0', '0'}},
      {"Save", "Tavo_s", "dat", {'T', 'a', 'v', 'o', 'S', '1', '0', '0'}},
      {"", "", "", {}},
  };
  // Copies of the save block, oldest first; QSaveEnd are valid, the next push
  // goes to QSavePos and cuts the ring there.
  SaveBlock QSaveRing[kQSaveCount] = {};
  platform::SystemTime QSaveTimes[kQSaveCount] = {};
  int32_t QSaveEnd = 0;
  int32_t QSavePos = 0;
  // Register 23 as the configuration last set it; a load does not change it.
  int32_t SysCfgKeep = 0;
  // The call a load makes once the page is restored (empty label: none).
  char LoadCallScript[kLoadCallScriptSize] = {};
  char LoadCallLabel[kLoadCallLabelSize] = {};

  // The backlog controls: per record its button state and the state last
  // shown; the thumb and band keep the register values last laid out for.
  HistCtrlRec HistoryCtrlTable[kHistCtrlRecords] = {};
  int32_t HistThumbLaid[2] = {-1, -1};    // L, T
  int32_t HistBandLaid[3] = {-1, -1, -1};  // F, B, L
};

}  // namespace tavo::saves
