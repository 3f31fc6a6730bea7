// State of the text subsystem, owned by the engine instance.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/fonts.h"

namespace tavo {
struct Engine;
}

namespace tavo::text {

// Words of MsgHideState.
enum : int {
  HideCellCount = 0,
  HideRequest = 1,
  HideShowRequest = 2,
  HideHidden = 3,   // 1 while the message window is hidden
  HideCurHide = 4,  // the script's CurHide word
  HideSpare = 5,
};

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

// A font block of a message window: slot and the four sizes.
struct MsgFont {
  int32_t Slot;  // FontDescTable slot (a negative number resolved)
  int32_t GlyphW;
  int32_t GlyphH;
  int32_t Advance;
  int32_t LinePitch;
};

// Colour-set slots: indexes into the active FontColPalette, -1 none.
enum : int {
  ColText = 0,
  ColBack = 1,     // -1 transparent
  ColShadow = 2,
  ColShadowFirst = 5,  // first and last OutlineOffsets entry of the shadow passes
  ColShadowLast = 6,
};
inline constexpr int kColourSlots = 7;
inline constexpr int kMsgWinCount = 32;

// One message window: 137 words, saved with the game as this exact image.
struct MsgWin {
  int32_t ObjId;
  int32_t DefFont[5];
  int32_t DefRubyFont[5];
  int32_t Spare11[3];
  // The colour sets of a window no script has coloured yet: text in palette
  // entry 0, no background (-1) and no shadow passes (-1), so that text and
  // ruby draw plainly until a script asks for more. All zeros would give every
  // ruby an opaque black box (background entry 0).
  int32_t DefColours[kColourSlots] = {0, -1, 0, -1, -1, -1, -1};
  int32_t DefRubyColours[kColourSlots] = {0, -1, 0, -1, -1, -1, -1};
  int32_t Wait;
  int32_t EffWait;
  int32_t Flags;  // bit 0 shadow passes, bit 4 spaces are text, bit 31 \P ignores hiding
  MsgFont Font;
  int32_t Colours[kColourSlots] = {0, -1, 0, -1, -1, -1, -1};
  int32_t Spare43[2];
  MsgFont RubyFont;
  int32_t RubyColours[kColourSlots] = {0, -1, 0, -1, -1, -1, -1};
  int32_t Spare57[2];
  int32_t OriginX, OriginY;
  int32_t LineStartCol;
  int32_t LineStartX;
  int32_t Col;
  int32_t Line;
  int32_t CursorX, CursorY;  // scaled, relative to the window object's SrcX, SrcY
  int32_t PlateCode;
  char Emphasis[4];  // up to two bytes of mark text and a 0
  int32_t FaceLayout[62];
  int32_t NoWait;
  int32_t Hold;
  int32_t Waiting;
  int32_t WaitMarkX, WaitMarkY;
  int32_t WaitMarkKind;
};
static_assert(sizeof(MsgWin) == 137 * 4);
static_assert(offsetof(MsgWin, Font) == 31 * 4 && offsetof(MsgWin, RubyFont) == 45 * 4);
static_assert(offsetof(MsgWin, CursorX) == 65 * 4 && offsetof(MsgWin, Emphasis) == 68 * 4);
static_assert(offsetof(MsgWin, FaceLayout) == 69 * 4 && offsetof(MsgWin, NoWait) == 131 * 4);

// {left, top, right, bottom} of the text drawn and its span {start x, start y,
// end x, end y}, in unscaled window pixels.
struct TextBox {
  int32_t Box[4];
  int32_t Span[4];
};

// Bits of PageTextState.
enum : uint32_t {
  PtsContinuation = 0x10,  // a continuation page
  PtsPlateDue = 0x20,      // the page has a speaker: the erase or new-line escape may draw his plate
  PtsPlateDrawn = 0x40,    // that plate was drawn on this page
};

// Bits of a FaceMode entry: the face picture, and whether the erase (\E)
// and new-line (\N) escapes draw the page's name plate, in play and in replay.
enum : uint32_t {
  FmNoFace = 0x80,
  FmReplayNewLineAlt = 0x200,  // \N in replay as well, unless FmReplayPlateOff
  FmReplayPlateOff = 0x8000,   // \E in replay only through the replay page kind
  FmErasePlate = 0x10000,
  FmNewLinePlate = 0x20000,
  FmNoPlate = 0x800000,  // neither in play
  FmReplayErasePlate = 0x1000000,
  FmReplayNewLinePlate = 0x2000000,
  FmReplayNoPlate = 0x80000000u,  // neither of the two above
};

enum : int { TextBoxA = 0, TextBoxB = 1 };

inline constexpr int kPalettes = 7;
inline constexpr int kPaletteColours = 256;

constexpr std::array<std::array<uint32_t, kPaletteColours>, kPalettes> FontColPaletteDefaults() {
  constexpr uint32_t first[18] = {0xFF000000, 0xFFA00000, 0xFFC8A000, 0xFF007000, 0xFF000060, 0xFFFF20A0,
                                  0xFF8C3CA0, 0xFF28FFFF, 0xFF0000FF, 0xFFE050FF, 0xFFFF90F0, 0xFFFF0000,
                                  0,          0xFFFFFF00, 0xFF00F800, 0xFFFFFFFF, 0xFF808080, 0xFF404040};
  constexpr uint32_t second[18] = {0xFF000000, 0xFF780000, 0xFFA07800, 0xFF004800, 0xFF000038, 0xFFD80078,
                                   0xFF641478, 0xFF14D8D8, 0xFF0000D8, 0xFFB832D8, 0xFFD868C8, 0xFFD80000,
                                   0,          0xFFD8D800, 0xFF00D800, 0xFFD8D8D8, 0xFF585858, 0xFF181818};
  constexpr uint32_t entry12[kPalettes] = {0xFFFFA000, 0xFF882800, 0xFFFF90F0, 0xFF882800,
                                           0xFFEC8C00, 0xFF882800, 0xFFEC8C00};
  std::array<std::array<uint32_t, kPaletteColours>, kPalettes> p{};
  for (int k = 0; k < kPalettes; ++k) {
    for (int i = 0; i < 18; ++i) p[k][i] = k < 3 ? first[i] : second[i];
    p[k][12] = entry12[k];
  }
  return p;
}

inline constexpr int kMsgCellCount = 32;
inline constexpr int kPageKinds = 16;
inline constexpr int kCharCount = 128;
inline constexpr int kReplaySteps = 128;
inline constexpr int kVoiceSlots = 4;

// A cell listed with the message window: mode 0 stays hidden when the window
// shows, 1 is shown with it, any other mode gets its pushed Show back.
struct MsgCell {
  int32_t Cell;
  int32_t Mode;
};

struct SekWaitState {
  uint32_t Bits = 0;  // bit 0 unread pages, bit 1 read pages
  int32_t Channels[4] = {-1, -1, -1, -1};
};

struct TextPoint {
  int32_t x, y;
};

struct MsgSmoothState {
  int32_t Current = 0;     // 1: text at 1x even in a half-size window
  int32_t Configured = 0;  // taken over at every erase
  int32_t Saved = 0;       // kept while the window is hidden
};

// One character (or emphasis mark) handed to the rasteriser.
struct TextGlyphDraw {
  int32_t X, Y;       // the character cell's top-left, in surface pixels
  uint16_t Code;      // a byte, or lead << 8 | trail
  int32_t Bytes;      // 1 or 2
  int32_t Font;       // host font handle (0 none)
  uint32_t Colour;    // 0x00RRGGBB
  bool Opaque;        // the cell is painted in BkColour first
  uint32_t BkColour;  // 0x00RRGGBB
  bool Mark;          // an emphasis mark
};
struct TextTarget {
  uint8_t* Pixels;
  int32_t Width, Height, Pitch, BytesPerPixel;
};
using TextRasterFn = void (*)(Engine& e, const TextTarget& t, const TextGlyphDraw& d);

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

  MsgWin MsgWins[kMsgWinCount] = {};
  // The window of the block being stepped (or a temporary one), null outside a block.
  MsgWin* CurMsgWin = nullptr;
  int32_t CurMsgObj = 0;
  MsgSmoothState MsgSmoothSwitch;
  std::array<std::array<uint32_t, kPaletteColours>, kPalettes> FontColPalette = FontColPaletteDefaults();
  int32_t ActivePalette = 0;
  TextBox TextDirtyRect[2] = {};
  // Draws one character; null draws into the pixels (tests record instead).
  TextRasterFn Raster = nullptr;

  int32_t MsgHideState[6] = {};
  // The cells hidden and shown with the message window, in the order added;
  // the count is MsgHideState[HideCellCount].
  MsgCell MsgCells[kMsgCellCount] = {};

  // The reader's settings: text speed 0-4 and auto wait for unread (0) and
  // read (1) pages, the voice-wait bits and the four voice channels.
  int32_t TextSpeed[2] = {2, 2};
  int32_t AutoWait[2] = {0, 0};
  SekWaitState SEKWait;

  // The page's name-plate state word (bit 4 continuation page, bits 5-7 the
  // plate state), the text offset behind a drawn plate and the offset the
  // backlog adds to every text position.
  uint32_t PageTextState = 0;
  TextPoint NamePlateOffset{};
  TextPoint ReplayTextOffset{};
  // Name plates: entry 1 in play, 0 in replay; {plate x, plate y, name string,
  // plate colour slot, text x offset, text y offset}.
  int32_t FaceConv[2][6] = {{0, 0, 0, 11, 28, 40}, {0, 0, 0, 11, 28, 40}};
  // Per page kind: the face and plate bits (FaceMode bits below).
  int32_t FaceMode[kPageKinds] = {};
  // The surface 64 the face tag last loaded a picture into (its Serial; 0
  // none): register 200 names that picture only while this surface is there.
  uint32_t FaceSurfSerial = 0;
  int32_t PageKind = 0;
  // The page kind and window a replayed page's text uses.
  int32_t ReplayPageKind = 0;
  int32_t ReplayWindow = 0;
  // The speaker with a face (0 none) and the default speaker.
  int32_t MsgSpeaker[2] = {};
  // Per character four {name, reading} pairs of 32-byte strings, each ending
  // in a 0 within its 32 bytes.
  char CharName[kCharCount][8][32] = {};
  // Per character: bit 0x80 a name plate beside the face, bits 0-3 its name
  // string; and the number of the global flag that lets the character speak.
  uint32_t CharStyle[kCharCount] = {};
  int32_t CharVoiceFlag[kCharCount] = {};
  // The object whose script thread belongs to each of the four voice slots.
  int32_t VoiceSlotCells[kVoiceSlots] = {};
  // The current page's first voice {slot, character, number, volume} and the
  // history's per replayed step: its voice and its two text boxes.
  int32_t PageVoice[4] = {};
  int32_t ReplayVoices[kReplaySteps][4] = {};
  int32_t ReplayTextRects[kReplaySteps][2][4] = {};
};

}  // namespace tavo::text
