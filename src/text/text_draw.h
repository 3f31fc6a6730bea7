// Drawing message text into a window's text surface: shadow and outline
// passes, emphasis marks, background colours, the 1x or 2x font of the
// window's slot, and the cursor, column and text-box bookkeeping.
#pragma once

#include <cstdint>

#include "text/state.h"

namespace tavo {
struct Engine;
}
namespace tavo::sprite {
struct Obj;
}

namespace tavo::text {

// The (dx, dy) offsets of the shadow passes: entry 0 alone is a drop shadow,
// 0-7 an outline of width 1, 0-23 one of width 2.
inline constexpr int kOutlineOffsetCount = 24;
extern const int32_t OutlineOffsets[kOutlineOffsetCount][2];

// 2 when the window object reduces its text (half-size effect, ExtMode 18) and
// smoothing is not switched off; else 1.
int TextScale(const Engine& e, const sprite::Obj& windowObj);
// The host font of a slot at a scale; 0 when the slot is out of range or has none.
int32_t FontHandleOf(const Engine& e, int32_t slot, int scale);
// The active palette's colour of a colour-set slot value, as 0x00RRGGBB; false
// for a value outside the palette (nothing is drawn in it).
bool PaletteColour(const Engine& e, int32_t index, uint32_t& rgb);

// Draws a zero-terminated Shift-JIS string at the cursor of CurMsgWin into the
// source surface of object CurMsgObj. "#" and the byte after it draw that byte
// alone; a lead byte and its trail byte form one character.
void MsgDrawChars(Engine& e, const char* text);

// Width of a text drawn with an advance: the advance for each double-byte
// character, (advance + 1) / 2 for each one-byte one, times scale.
int32_t TextWidth(const char* text, int32_t advance, int scale);

// Where a base text and its ruby start (offsets from the cursor, scaled) and
// the advances they are drawn with, by the ruby rule: the narrower of the two
// is centred (one character) or spread over the wider one.
struct RubyPlan {
  int32_t BaseOffset, BaseAdvance;
  int32_t RubyOffset, RubyAdvance;
  int32_t BaseWidth, RubyWidth;  // scaled
};
RubyPlan RubyLayout(const char* base, int32_t baseAdvance, const char* ruby, int32_t rubyAdvance, int scale);

// Plate codes: 1001 the face tag, 1002 the erase and new-page escapes, 1003
// the same during replay. An odd code draws the reading above the name.
enum : int32_t { PlateFace = 1001, PlateErase = 1002, PlateReplay = 1003 };
// Mode bits: 0x10 the plate look of face layout set (mode & 1); 0x1000000 the
// plate is spread over the plate box width.
enum : int32_t { PlateLook = 0x10, PlateSpread = 0x1000000 };

// How a name plate is drawn: the plate code, the mode bits, an offset from the
// cursor, the font and the text colour (the face layout gives all three with
// PlateLook), Flags bit 0 (the cursor stays where the drawing left it) and a
// last move of the cursor.
struct PlateStyle {
  int32_t Code = PlateFace;
  int32_t Mode = 0;
  int32_t X = 0, Y = 0;
  int32_t Font = 0;
  int32_t Colour = 0;
  int32_t Flags = 0;
  int32_t Dx = 0, Dy = 0;
};

// Draws a character's name with its reading as ruby in CurMsgWin and leaves
// the window record as it was, except the cursor: the cursor after drawing
// when Flags bit 0 is set, else the old one, plus (Dx, Dy). The text boxes keep
// what the drawing added. An empty name draws nothing.
void NamePlateDrawText(Engine& e, const char* name, const char* reading, const PlateStyle& style);

// The pixel rasteriser: paints the cell when opaque, then the glyph's mask in
// the colour, byte 3 of 32-bit pixels written 0, clipped to the target.
void TextRasterPixels(Engine& e, const TextTarget& t, const TextGlyphDraw& d);

}  // namespace tavo::text
