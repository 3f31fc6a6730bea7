/*
 * Draws Shift-JIS text glyph by glyph into an object's source surface and lays out a name with its
 * reading. MsgDrawChars splits the string, places a cell for each character from the object's
 * source origin and the window's cursor, and passes it to the installed raster function or to
 * TextRasterPixels. NamePlateDrawText changes the current window record, lets MsgDrawChars draw
 * from it and then puts the old record back. CurMsgWin and CurMsgObj must be chosen beforehand.
 * The cursor counts scaled pixels, while the text boxes hold positions divided by the scale.
 */
#include "text/text_draw.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/sjis.h"
#include "display/surface.h"
#include "engine.h"
#include "platform/fonts.h"
#include "sprite/objects.h"
#include "text/fonts.h"

namespace tavo::text {

const int32_t OutlineOffsets[kOutlineOffsetCount][2] = {
    {1, 1},  {1, 0},  {0, 1},   {1, -1}, {-1, 1}, {0, -1},  {-1, 0},  {-1, -1}, {2, 2},   {2, 1},   {1, 2},   {2, 0},
    {0, 2},  {2, -1}, {-1, 2},  {2, -2}, {-2, 2}, {1, -2},  {-2, 1},  {0, -2},  {-2, 0},  {-1, -2}, {-2, -1}, {-2, -2}};

namespace {

// 32-bit sums and products wrap as on the original machine.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Bytes is the width class, not the length in the source: a '#' pair takes two source bytes but
// has Bytes 1, so it moves the cursor by half an advance.
struct Char {
  uint16_t Code;
  int32_t Bytes;
};

std::vector<Char> SplitChars(const char* text) {
  std::vector<Char> out;
  for (const char* p = text; *p;) {
    uint8_t c = static_cast<uint8_t>(*p);
    // Without the p[1] test a '#' at the end would take the terminator as its character and the
    // loop would run on past the string.
    if (c == '#' && p[1]) {
      out.push_back({static_cast<uint8_t>(p[1]), 1});
      p += 2;
    } else if (sjis::CharLen(p) == 2) {
      out.push_back({static_cast<uint16_t>(c << 8 | static_cast<uint8_t>(p[1])), 2});
      p += 2;
    } else {
      out.push_back({c, 1});  // also a '#' at the very end: drawn as itself
      ++p;
    }
  }
  return out;
}

void PutPixel(const TextTarget& t, int64_t x, int64_t y, uint32_t rgb) {
  if (x < 0 || y < 0 || x >= t.Width || y >= t.Height) return;
  uint8_t* p = t.Pixels + y * t.Pitch + x * t.BytesPerPixel;
  p[0] = static_cast<uint8_t>(rgb);
  p[1] = static_cast<uint8_t>(rgb >> 8);
  p[2] = static_cast<uint8_t>(rgb >> 16);
  // The 32-bit kernels' word test reads byte 3: text pixels keep it 0.
  if (t.BytesPerPixel == 4) p[3] = 0;
}

// Takes the start of the text into both boxes. Box holds plain extremes, Span the start in reading
// order, row first and then x: if both start at x 100 and y 20, text starting at (10, 40) pulls
// Box[0] to 10 but leaves the Span start alone.
void BoxesBefore(Engine& e, int32_t x0, int32_t y0, int scale, bool emphasis, int32_t markH) {
  for (TextBox& b : e.text.TextDirtyRect) {
    if (emphasis) b.Box[1] = std::min(b.Box[1], Wrap((int64_t{y0} - markH) / scale));
    b.Box[0] = std::min(b.Box[0], x0 / scale);
    int32_t sx = x0 / scale, sy = y0 / scale;
    if (sy < b.Span[1] || (sy == b.Span[1] && sx < b.Span[0])) {
      b.Span[0] = sx;
      b.Span[1] = sy;
    }
  }
}

// The end side, called after the main pass. yb arrives already divided by the scale, x1 does not,
// so only x1 is divided here.
void BoxesAfter(Engine& e, int32_t x1, int32_t yb, int scale) {
  for (TextBox& b : e.text.TextDirtyRect) {
    int32_t ex = x1 / scale;
    b.Box[2] = std::max(b.Box[2], ex);
    b.Box[3] = std::max(b.Box[3], yb);
    if (yb > b.Span[3] || (yb == b.Span[3] && ex > b.Span[2])) {
      b.Span[2] = ex;
      b.Span[3] = yb;
    }
  }
}

}  // namespace

int TextScale(const Engine& e, const sprite::Obj& windowObj) {
  return windowObj.ExtMode == 18 && e.text.MsgSmoothSwitch.Current == 0 ? 2 : 1;
}

int32_t FontHandleOf(const Engine& e, int32_t slot, int scale) {
  if (slot < 0 || slot >= kFontSlots) return 0;
  return e.text.FontHandles[scale == 2 ? 1 : 0][slot];
}

bool PaletteColour(const Engine& e, int32_t index, uint32_t& rgb) {
  if (index < 0 || index >= kPaletteColours) return false;
  // A bad active palette falls back to palette 0; only a bad index makes the call fail, and rgb is
  // then left as it was.
  int32_t pal = e.text.ActivePalette >= 0 && e.text.ActivePalette < kPalettes ? e.text.ActivePalette : 0;
  rgb = e.text.FontColPalette[pal][index] & 0x00FFFFFFu;
  return true;
}

void TextRasterPixels(Engine& e, const TextTarget& t, const TextGlyphDraw& d) {
  if (!e.text.FontHost || !t.Pixels || (t.BytesPerPixel != 3 && t.BytesPerPixel != 4)) return;
  const platform::GlyphMask* g = platform::FontHostGlyph(*e.text.FontHost, d.Font, d.Code);
  // A character without a glyph gets no background either, though MsgDrawChars still moves the
  // cursor past it.
  if (!g) return;
  if (d.Opaque) {
    platform::FontMetrics m;
    platform::FontHostMetrics(*e.text.FontHost, d.Font, m);
    int64_t x0 = std::max<int64_t>(d.X, 0), x1 = std::min<int64_t>(int64_t{d.X} + g->Advance, t.Width);
    int64_t y0 = std::max<int64_t>(d.Y, 0), y1 = std::min<int64_t>(int64_t{d.Y} + m.Height, t.Height);
    for (int64_t y = y0; y < y1; ++y)
      for (int64_t x = x0; x < x1; ++x) PutPixel(t, x, y, d.BkColour);
  }
  // The mask clipped to the target once, then row by row.
  const int64_t gx = int64_t{d.X} + g->Left, gy = int64_t{d.Y} + g->Top;
  // Clip limits in mask coordinates: with gx = -3 and a mask 10 wide, cx0 is 3 and the first three
  // mask columns are dropped.
  const int64_t cx0 = std::max<int64_t>(0, -gx), cx1 = std::min<int64_t>(g->Width, int64_t{t.Width} - gx);
  const int64_t cy0 = std::max<int64_t>(0, -gy), cy1 = std::min<int64_t>(g->Height, int64_t{t.Height} - gy);
  const uint8_t b = static_cast<uint8_t>(d.Colour), gr = static_cast<uint8_t>(d.Colour >> 8),
                r = static_cast<uint8_t>(d.Colour >> 16);
  const int bpp = t.BytesPerPixel;
  for (const platform::GlyphMask::Span& sp : g->Spans) {
    if (sp.Y < cy0 || sp.Y >= cy1) continue;
    const int64_t x0 = std::max<int64_t>(sp.X0, cx0), x1 = std::min<int64_t>(sp.X1, cx1);
    uint8_t* p = t.Pixels + (gy + sp.Y) * t.Pitch + (gx + x0) * bpp;
    if (bpp == 4) {
      // The 32-bit kernels' word test reads byte 3: text pixels keep it 0.
      const uint32_t v = d.Colour & 0x00FFFFFFu;
      for (int64_t x = x0; x < x1; ++x, p += 4) std::memcpy(p, &v, 4);
    } else {
      for (int64_t x = x0; x < x1; ++x, p += 3) {
        p[0] = b;
        p[1] = gr;
        p[2] = r;
      }
    }
  }
}

void MsgDrawChars(Engine& e, const char* text) {
  MsgWin* w = e.text.CurMsgWin;
  if (!w || !text) return;
  sprite::Obj* o = sprite::ObjGet(e, e.text.CurMsgObj);
  if (!o) return;
  const int surfId = o->SrcSurf;
  display::SurfRec* s = display::SurfGet(e, surfId);
  if (!s) return;
  // A surface whose Pixels are already set was locked before this call and stays locked at the
  // end; only a lock taken here is released.
  const bool wasLocked = s->Pixels != nullptr;
  uint8_t* pixels = display::DXGLlock(e, surfId, 1);
  if (!pixels) return;
  const TextTarget target{pixels, s->Width, s->Height, s->Pitch, s->BytesPerPixel};
  TextRasterFn raster = e.text.Raster ? e.text.Raster : TextRasterPixels;

  const int scale = TextScale(e, *o);
  const int32_t font = FontHandleOf(e, w->Font.Slot, scale);
  const bool emphasis = w->Emphasis[0] != 0;
  const int32_t markFont = emphasis ? FontHandleOf(e, w->RubyFont.Slot, scale) : 0;
  const int32_t markW = Wrap(int64_t{w->RubyFont.Advance} * scale);
  const int32_t markH = Wrap(int64_t{w->RubyFont.LinePitch} * scale);
  uint16_t markCode = 0;
  int32_t markBytes = 1;
  if (emphasis) {
    const char* m = w->Emphasis;
    if (sjis::CharLen(m) == 2) {
      markCode = static_cast<uint16_t>(static_cast<uint8_t>(m[0]) << 8 | static_cast<uint8_t>(m[1]));
      markBytes = 2;
    } else {
      markCode = static_cast<uint8_t>(m[0]);
    }
  }
  const std::vector<Char> chars = SplitChars(text);

  // One pass over the string at an offset: marks first, then each character,
  // moving the cursor and the column on.
  struct Look {
    bool drawText;
    uint32_t colour;
    bool opaque;
    uint32_t back;
    bool drawMark;
    uint32_t markColour;
    bool markOpaque;
    uint32_t markBack;
  };
  auto pass = [&](int32_t dx, int32_t dy, const Look& look) {
    for (const Char& c : chars) {
      // Offsets are multiplied by the scale, so an outline one pixel wide becomes two pixels at
      // scale 2; the cursor is scaled already.
      int32_t x = Wrap(int64_t{dx} * scale + o->SrcX + w->CursorX);
      int32_t y = Wrap(int64_t{dy} * scale + o->SrcY + w->CursorY);
      // Rounded up before scaling, as TextWidth does: an advance of 25 gives 13 for a one-byte
      // character and 25 for a double-byte one, then 26 and 50 at scale 2.
      int32_t step = Wrap(((int64_t{w->Font.Advance} * c.Bytes + 1) / 2) * scale);
      if (emphasis && look.drawMark) {
        // Centred over the character: a step of 48 and a mark of 12 shift it by 18. A mark wider
        // than the step gets a negative shift and starts further left.
        TextGlyphDraw m{Wrap(int64_t{x} + (int64_t{step} - markW) / 2), Wrap(int64_t{y} - markH), markCode, markBytes,
                        markFont, look.markColour, look.markOpaque, look.markBack, true};
        raster(e, target, m);
      }
      if (look.drawText) {
        TextGlyphDraw d{x, y, c.Code, c.Bytes, font, look.colour, look.opaque, look.back, false};
        raster(e, target, d);
      }
      // Moves on even when neither colour could be resolved, so the layout does not depend on the
      // colours.
      w->CursorX = Wrap(int64_t{w->CursorX} + step);
      w->Col = Wrap(int64_t{w->Col} + c.Bytes);
    }
  };

  uint32_t back = 0, rubyBack = 0;
  const bool hasBack = PaletteColour(e, w->Colours[ColBack], back);
  const bool hasRubyBack = PaletteColour(e, w->RubyColours[ColBack], rubyBack);
  const bool shadow = (w->Flags & 1) != 0;
  if (shadow) {
    // A pass moves the cursor and column, so they are put back after each shadow pass; otherwise
    // the next pass and the main text would start behind the text.
    const int32_t col = w->Col, cx = w->CursorX, line = w->Line, cy = w->CursorY;
    Look look{};
    look.drawText = PaletteColour(e, w->Colours[ColShadow], look.colour);
    look.opaque = hasBack;
    look.back = back;
    look.drawMark = PaletteColour(e, w->RubyColours[ColShadow], look.markColour);
    look.markOpaque = hasRubyBack;
    look.markBack = rubyBack;
    const int32_t first = w->Colours[ColShadowFirst];
    // Entries past the table's end are not offsets: the passes stop at entry 23.
    const int32_t last = std::min(w->Colours[ColShadowLast], kOutlineOffsetCount - 1);
    // Both ends are included: 0 to 7 makes eight passes. A negative first, or a last below first,
    // makes none.
    for (int32_t k = first; first >= 0 && k <= last; ++k) {
      pass(OutlineOffsets[k][0], OutlineOffsets[k][1], look);
      w->Col = col;
      w->CursorX = cx;
      w->Line = line;
      w->CursorY = cy;
    }
  }

  // Kept before the main pass moves the cursor. The boxes are measured from the cursor alone,
  // without the object's source origin or the shadow offsets.
  const int32_t x0 = w->CursorX, y0 = w->CursorY;
  if (!chars.empty()) BoxesBefore(e, x0, y0, scale, emphasis, markH);
  Look main{};
  main.drawText = PaletteColour(e, w->Colours[ColText], main.colour);
  // With a shadow the main text is drawn transparently, since an opaque cell would paint over the
  // shadow under it.
  main.opaque = !shadow && hasBack;
  main.back = back;
  main.drawMark = PaletteColour(e, w->RubyColours[ColText], main.markColour);
  main.markOpaque = !shadow && hasRubyBack;
  main.markBack = rubyBack;
  pass(0, 0, main);
  if (!chars.empty()) BoxesAfter(e, w->CursorX, Wrap(int64_t{y0 / scale} + w->Font.LinePitch), scale);

  if (!wasLocked) display::DXGLlock(e, surfId, 0);
}

int32_t TextWidth(const char* text, int32_t advance, int scale) {
  int64_t w = 0;
  for (const Char& c : SplitChars(text)) w += c.Bytes == 2 ? int64_t{advance} : (int64_t{advance} + 1) / 2;
  return Wrap(w * scale);
}

RubyPlan RubyLayout(const char* base, int32_t baseAdvance, const char* ruby, int32_t rubyAdvance, int scale) {
  RubyPlan p{};
  p.BaseWidth = TextWidth(base, baseAdvance, scale);
  p.RubyWidth = TextWidth(ruby, rubyAdvance, scale);
  // Lengths are in bytes, so a double-byte character counts 2 and (nb - 2) / 2 is the number of
  // gaps between such characters. Empty strings fall under the "< 3" cases, so the divisions below
  // never see a zero.
  const int64_t nb = static_cast<int64_t>(std::strlen(base)), nr = static_cast<int64_t>(std::strlen(ruby));
  p.BaseAdvance = baseAdvance;
  p.RubyAdvance = rubyAdvance;
  if (p.BaseWidth < p.RubyWidth) {
    if (nb < 3) {
      p.BaseOffset = Wrap((int64_t{p.RubyWidth} - int64_t{baseAdvance} * scale) / 2);
      p.BaseAdvance = 0;
    } else {
      // Two characters with advance 24 under a reading 72 wide: (72 - 24) * 2 / (4 - 2) = 48, so
      // they start at 0 and 48 and the last one ends at 72.
      p.BaseAdvance = Wrap(((int64_t{p.RubyWidth} / scale - baseAdvance) * 2) / (nb - 2));
    }
  } else {
    if (nr < 3) {
      p.RubyOffset = Wrap((int64_t{p.BaseWidth} - int64_t{rubyAdvance} * scale) / 2);
      p.RubyAdvance = 0;
    } else {
      p.RubyAdvance = Wrap(((int64_t{p.BaseWidth} / scale - rubyAdvance) * 2) / (nr - 2));
    }
  }
  return p;
}

namespace {

// Byte count of the last character of a string (as the drawing splits it).
int32_t LastCharBytes(const char* text) {
  std::vector<Char> chars = SplitChars(text);
  return chars.empty() ? 0 : chars.back().Bytes;
}

int32_t SignedByte(int32_t v, int shift) { return static_cast<int8_t>(static_cast<uint32_t>(v) >> shift & 0xFF); }

}  // namespace

void NamePlateDrawText(Engine& e, const char* name, const char* reading, const PlateStyle& style) {
  const int32_t code = style.Code, mode = style.Mode;
  MsgWin* w = e.text.CurMsgWin;
  if (!w) return;
  if (!name) name = "";
  if (!reading) reading = "";
  sprite::Obj* o = sprite::ObjGet(e, e.text.CurMsgObj);
  const int scale = o ? TextScale(e, *o) : 1;
  // Two snapshots: copy1 is what the caller gets back, copy2 (taken below) holds the plate's
  // settings, from which both strings start.
  const MsgWin copy1 = *w;
  if (name[0]) {
    w->PlateCode = code;
    const int set = mode & 1;
    // Two layout sets are interleaved word by word: value 20 of set 1 is at index 41.
    auto k = [&](int layoutSet, int v) { return w->FaceLayout[2 * v + layoutSet]; };
    if (mode & PlateLook) {
      w->CursorX = Wrap(int64_t{k(set, 20)} * scale);
      w->CursorY = Wrap(int64_t{k(set, 21)} * scale);
      w->Colours[ColText] = w->RubyColours[ColText] = k(set, 24);
      w->Font.Slot = FontSlotResolve(e, k(set, 25));
      const int32_t look = k(set, 30);
      w->Colours[ColShadow] = w->RubyColours[ColShadow] = SignedByte(look, 0);
      w->Colours[ColShadowFirst] = w->RubyColours[ColShadowFirst] = SignedByte(look, 8);
      w->Colours[ColShadowLast] = w->RubyColours[ColShadowLast] = SignedByte(look, 16);
    } else {
      w->CursorX = Wrap(int64_t{w->CursorX} + int64_t{style.X} * scale);
      w->CursorY = Wrap(int64_t{w->CursorY} + int64_t{style.Y} * scale);
      w->Colours[ColText] = w->RubyColours[ColText] = style.Colour;
      w->Font.Slot = FontSlotResolve(e, style.Font);
    }
    // Without PlateLook the glyph sizes come from set 0, whatever mode & 1 says.
    const int sizes = (mode & PlateLook) ? set : 0;
    w->Font.GlyphW = k(sizes, 26);
    w->Font.GlyphH = k(sizes, 27);
    w->Font.Advance = k(sizes, 28);
    w->Font.LinePitch = k(sizes, 29);
    const MsgWin copy2 = *w;

    const int32_t plateAdv = copy2.Font.Advance, rubyAdv = copy2.RubyFont.Advance;
    RubyPlan p{};
    if (!(mode & PlateSpread)) {
      p = RubyLayout(name, plateAdv, reading, rubyAdv, scale);
    } else {
      const int64_t box = k(set, 22);
      const int64_t nn = static_cast<int64_t>(std::strlen(name)), nr = static_cast<int64_t>(std::strlen(reading));
      const int64_t ln = LastCharBytes(name), lr = LastCharBytes(reading);
      int64_t wn = TextWidth(name, plateAdv, scale), wr = TextWidth(reading, rubyAdv, scale);
      int64_t nameOff = 0, readOff = 0, nameAdv = plateAdv, readAdv = rubyAdv;
      // The wider string is spread over the box first, if that gives it more than its normal
      // advance, and the other is then fitted to the result.
      if (wn < wr) {
        const int64_t a = (((4 - lr) * rubyAdv / 2 + box) / (nr - lr + 2)) * 2;
        int64_t span = wr;
        if (a > rubyAdv) {
          readOff = (a - rubyAdv) * scale;
          readAdv = a;
          span = box * scale;
        }
        if (nn < 3) {
          nameOff = (span - int64_t{plateAdv} * scale) / 2;
          nameAdv = 0;
        } else {
          nameAdv = ((span / scale - plateAdv) * 2) / (nn - 2);
          nameOff = readOff;
        }
        // The plate is as wide as the reading's span: that is what gets centred.
        wn = span;
      } else {
        // For a name of two double-byte characters, advance 24 and box 120: (24 + 120) / 6 * 2 =
        // 48. The name starts at 48 - 24 = 24, its second character at 72, and 24 pixels stay free
        // on each side.
        const int64_t a = (((4 - ln) * plateAdv / 2 + box) / (nn - ln + 4)) * 2;
        if (a > plateAdv) {
          nameOff = (a - plateAdv) * scale;
          nameAdv = a;
          wn = box * scale;
        }
        if (nr < 3) {
          readOff = (wn - int64_t{rubyAdv} * scale) / 2;
          readAdv = 0;
        } else {
          readAdv = ((wn / scale - rubyAdv) * 2) / (nr - 2);
          readOff = nameOff;
        }
      }
      // Zero when the string fills the box; a plate wider than the box gets a negative value and
      // starts left of the cursor by half the excess.
      const int64_t centre = (box * scale - wn) / 2;
      p.BaseOffset = Wrap(nameOff + centre);
      p.RubyOffset = Wrap(readOff + centre);
      p.BaseAdvance = Wrap(nameAdv);
      p.RubyAdvance = Wrap(readAdv);
    }

    if (code & 1) {
      const int32_t rubySlot = copy2.RubyFont.Slot;
      const int32_t rubyHeight = rubySlot >= 0 && rubySlot < kFontSlots ? e.text.FontDescTable[rubySlot].Height : 0;
      w->CursorX = Wrap(int64_t{copy2.CursorX} + p.RubyOffset);
      w->CursorY = Wrap(int64_t{copy2.CursorY} - int64_t{rubyHeight} * scale);
      // MsgDrawChars draws with Font and Colours, so the ruby values are moved into those slots
      // for the reading.
      w->Font = copy2.RubyFont;
      w->Font.Advance = p.RubyAdvance;
      w->Colours[ColText] = copy2.RubyColours[ColText];
      MsgDrawChars(e, reading);
    }
    // The name is drawn last, so the cursor that Flags bit 0 keeps is the one behind the name, not
    // the reading.
    w->CursorX = Wrap(int64_t{copy2.CursorX} + p.BaseOffset);
    w->CursorY = copy2.CursorY;
    w->Font = copy2.Font;
    w->Font.Advance = p.BaseAdvance;
    w->Colours[ColText] = copy2.Colours[ColText];
    MsgDrawChars(e, name);
    if (o) o->Dirty = 1;
  }
  // Must be read before the record is restored. For an empty name both choices give the old
  // cursor, and Dx and Dy are still added.
  const int32_t cx = (style.Flags & 1) ? w->CursorX : copy1.CursorX;
  const int32_t cy = (style.Flags & 1) ? w->CursorY : copy1.CursorY;
  *w = copy1;
  w->CursorX = Wrap(int64_t{cx} + style.Dx);
  w->CursorY = Wrap(int64_t{cy} + style.Dy);
}

}  // namespace tavo::text
