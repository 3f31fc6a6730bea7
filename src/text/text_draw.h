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

// The pixel rasteriser: paints the cell when opaque, then the glyph's mask in
// the colour, byte 3 of 32-bit pixels written 0, clipped to the target.
void TextRasterPixels(Engine& e, const TextTarget& t, const TextGlyphDraw& d);

}  // namespace tavo::text
