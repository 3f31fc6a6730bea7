// State of the text subsystem, owned by the engine instance.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/fonts.h"

namespace tavo::text {

inline constexpr int kFontSlots = 27;        // 9 sizes x 3 styles
inline constexpr int kFontHandleSlots = 32;  // per scale; 27 used
inline constexpr int kFontStyles = 3;        // 0 gothic, 1 mincho, 2 brush
inline constexpr int kFontSizes = 9;

// One font slot, in the layout of the classic font description the fonts are
// created from (words 0-12), the face (13) and the table's own size (14, 15).
struct FontDesc {
  int32_t Height;          // after creation: the 1x font's cell height
  int32_t Width;           // half a full-width glyph; after creation: the 1x font's widest glyph
  int32_t Escapement;
  int32_t Orientation;
  int32_t Weight;
  int32_t Italic;
  int32_t Underline;
  int32_t StrikeOut;
  int32_t CharSet;         // replaced by the chosen face's
  int32_t OutPrecision;
  int32_t ClipPrecision;
  int32_t Quality;
  int32_t PitchAndFamily;  // replaced by the chosen face's
  int32_t Face;            // index into FontList, -1 none
  int32_t TableWidth;      // the table's width, kept at creation
  int32_t TableHeight;     // the table's height, kept at creation
};
static_assert(sizeof(FontDesc) == 64);

// An enumerated face: the 60-byte record of the classic enumeration.
struct FontRec {
  int32_t Height;
  int32_t Width;
  int32_t Escapement;
  int32_t Orientation;
  int32_t Weight;
  uint8_t Italic;
  uint8_t Underline;
  uint8_t StrikeOut;
  uint8_t CharSet;
  uint8_t OutPrecision;
  uint8_t ClipPrecision;
  uint8_t Quality;
  uint8_t PitchAndFamily;
  char FaceName[platform::kFaceNameSize];
};
static_assert(sizeof(FontRec) == 60);

// The nine sizes (height, width) and the table every start-up begins from:
// slot = 3 x size + style.
inline constexpr int32_t kFontSizeTable[kFontSizes][2] = {
    {8, 4}, {10, 5}, {16, 8}, {20, 10}, {24, 12}, {30, 15}, {44, 22}, {60, 30}, {90, 45}};

constexpr std::array<FontDesc, kFontSlots> FontDescDefaults() {
  std::array<FontDesc, kFontSlots> t{};
  for (int slot = 0; slot < kFontSlots; ++slot) {
    int size = slot / 3;
    t[slot] = FontDesc{kFontSizeTable[size][0], kFontSizeTable[size][1], 0, 0, size < 6 ? 600 : 900,
                       0, 0, 0, 128, 7, 32, 2, 0, -1, 0, 0};
  }
  return t;
}

struct FontStyleState {
  int32_t Current = 2;     // resolves negative font numbers
  int32_t Configured = 2;  // the player's setting; taken over at every erase
};

struct State {
  std::array<FontDesc, kFontSlots> FontDescTable = FontDescDefaults();
  // [0] the 1x fonts, [1] the 2x fonts, by slot; 0 = none.
  int32_t FontHandles[2][kFontHandleSlots] = {};
  FontStyleState FontStyle;
  // Per style: the index of the pattern that found its face; -1 / -2 when the
  // first / second fall-back style found it, -3 none. Not saved with the game.
  int32_t FontFaceFound[kFontStyles] = {-3, -3, -3};
  std::vector<FontRec> FontList;
  // The host's fonts; opened at the first font start-up.
  platform::FontHostPtr FontHost;
};

}  // namespace tavo::text
