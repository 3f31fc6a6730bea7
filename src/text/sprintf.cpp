#include "text/sprintf.h"

#include <memory>
#include <utility>

#include "base/sjis.h"
#include "display/display.h"
#include "display/surface.h"
#include "engine.h"
#include "script/args.h"
#include "script/executor.h"
#include "sprite/compositor.h"
#include "sprite/objects.h"
#include "text/fonts.h"
#include "text/text_draw.h"

namespace tavo::text {

namespace {

// The text surface borrows surface 0's entry; a text printed into surface 0
// itself borrows surface 1's, so that it reaches the script's surface.
int LentSurfFor(int32_t target) { return target == 0 ? 1 : 0; }
constexpr uint32_t kTextKey = 0x00FF00;
constexpr uint32_t kNoKey = 0xFFFFFFFFu;

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// The offset every text position of the page gets: behind a drawn name plate,
// plus the backlog's while a page is replayed.
struct Offset {
  int32_t x, y;
};
Offset PageTextOffset(const Engine& e) {
  const TextPoint& a = e.text.NamePlateOffset;
  const TextPoint& b = e.text.ReplayTextOffset;
  return Offset{Wrap(int64_t{a.x} + b.x), Wrap(int64_t{a.y} + b.y)};
}

// Lines of the text: a line ends at CR, LF, CR LF or LF CR; a lead byte takes
// its trail byte with it (a trail byte is never a line end).
template <typename Fn>
void ForEachLine(const std::string& text, Fn&& fn) {
  size_t start = 0, i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      fn(text.substr(start, i - start));
      const char other = c == '\r' ? '\n' : '\r';
      i += i + 1 < text.size() && text[i + 1] == other ? 2 : 1;
      start = i;
    } else {
      i += sjis::IsLead(c) && i + 1 < text.size() ? 2 : 1;
    }
  }
  fn(text.substr(start));
}

}  // namespace

std::string SPrintfFormat(const Engine& e, const char* format, std::span<const script::FormatArg> values) {
  return script::FormatText(format ? format : "", values, kSPrintfOut - 1, nullptr, e);
}

void SPrintfDraw(Engine& e, const SPrintfDest& dest, const SPrintfLook& look, const char* format,
                 std::span<const script::FormatArg> values) {
  const std::string out = SPrintfFormat(e, format, values);
  const int objId = e.text.CurMsgObj;
  if (objId < 0 || objId >= sprite::kObjCount) return;
  const int scale = look.Smoothing ? 2 : 1;
  auto tempSurf = display::SurfMakeDetached(e, Wrap(int64_t{dest.Width} * scale), Wrap(int64_t{dest.Height} * scale));
  if (!tempSurf) return;
  const int lent = LentSurfFor(dest.Target);

  // Lend the two table entries: the owners' records wait outside the tables.
  State& t = e.text;
  MsgWin* const savedWin = t.CurMsgWin;
  const int32_t savedSmooth = t.MsgSmoothSwitch.Current;
  const int32_t savedStyle = t.FontStyle.Current;
  std::unique_ptr<display::SurfRec> ownSurf = std::move(e.display.SurfTable[lent]);
  std::unique_ptr<sprite::Obj> ownObj = std::move(e.sprite.ObjTable[objId]);
  e.display.SurfTable[lent] = std::move(tempSurf);

  t.MsgSmoothSwitch.Current = look.Smoothing ? 0 : 1;
  t.FontStyle.Current = t.FontStyle.Configured;
  display::DXGLfill(e, lent, nullptr, kTextKey);
  sprite::Obj* o = sprite::ObjAlloc(e, objId);
  o->TargetSurf = dest.Target;
  o->PosX = dest.ObjX;
  o->PosY = dest.ObjY;
  o->SrcSurf = lent;
  o->SrcX = o->SrcY = 0;
  o->SrcW = Wrap(int64_t{dest.Width} * scale);
  o->SrcH = Wrap(int64_t{dest.Height} * scale);
  o->ExtMode = 18;  // half size: a 2x text is reduced, a 1x one copied with the key
  o->ColourKey = kTextKey;
  o->Show = 1;

  MsgWin w{};
  const Offset off = PageTextOffset(e);
  w.CursorX = Wrap((int64_t{off.x} + dest.X) * scale);
  w.CursorY = Wrap((int64_t{off.y} + dest.Y) * scale);
  const int slot = FontSlotResolve(e, look.Font);
  const FontDesc* fd = slot >= 0 ? &t.FontDescTable[slot] : nullptr;
  w.Font.Slot = slot;
  w.Font.GlyphW = fd ? fd->Width : 0;
  w.Font.GlyphH = fd ? fd->Height : 0;
  w.Font.Advance = look.Advance >= 0 ? look.Advance : w.Font.GlyphW;
  w.Font.LinePitch = look.LinePitch >= 0 ? look.LinePitch : w.Font.GlyphH;
  w.RubyFont.Slot = -1;
  for (int i = 0; i < kColourSlots; ++i) w.Colours[i] = w.RubyColours[i] = -1;
  w.Colours[ColText] = look.TextColour;
  w.Colours[ColBack] = look.BackColour;
  w.Colours[ColShadow] = look.ShadowColour;
  w.Colours[ColShadowFirst] = look.FirstOutline;
  w.Colours[ColShadowLast] = look.LastOutline;
  if (look.FirstOutline >= 0 && look.LastOutline >= 0 && look.LastOutline >= look.FirstOutline) w.Flags |= 1;
  t.CurMsgWin = &w;
  TextBox& b = t.TextDirtyRect[TextBoxB];
  const int32_t px = w.CursorX / scale, py = w.CursorY / scale;
  b = TextBox{{px, py, px, py}, {px, py, px, py}};

  const int32_t lineX = w.CursorX;
  ForEachLine(out, [&](const std::string& line) {
    MsgDrawChars(e, line.c_str());
    w.CursorX = lineX;
    w.CursorY = Wrap(int64_t{w.CursorY} + int64_t{w.Font.LinePitch} * scale);
  });

  display::DXGLlock(e, lent, 0);
  if (dest.DrawMode != 0) {
    sprite::ObjDraw(e, dest.Target, objId, nullptr);
  } else {
    const display::Rect span{Wrap(int64_t{b.Span[0]} * scale), Wrap(int64_t{b.Span[1]} * scale),
                             Wrap(int64_t{b.Span[2]} * scale), Wrap(int64_t{b.Span[3]} * scale)};
    const display::Rect to{Wrap(int64_t{dest.ObjX} * scale), Wrap(int64_t{dest.ObjY} * scale),
                           Wrap(int64_t{dest.ObjX} * scale + (int64_t{span.right} - span.left)),
                           Wrap(int64_t{dest.ObjY} * scale + (int64_t{span.bottom} - span.top))};
    display::DXGLcopyClip(e, lent, &span, dest.Target, &to, kNoKey);
  }

  // Free the temporaries and put the owners' records back.
  sprite::ObjFree(e, objId);
  display::DXGLlock(e, lent, 0);
  if (e.display.CurSurf == e.display.SurfTable[lent].get()) e.display.CurSurf = nullptr;
  e.display.SurfTable[lent] = std::move(ownSurf);
  e.sprite.ObjTable[objId] = std::move(ownObj);
  t.CurMsgWin = savedWin;
  t.MsgSmoothSwitch.Current = savedSmooth;
  t.FontStyle.Current = savedStyle;
}

namespace {

void CmdSPrintf(Engine& e, const char* a) {
  // A number left out keeps its preset, as with every command: surface,
  // place, font and text colour 0; advance and line pitch from the font;
  // no outline passes, no shadow and no background (-1), so that text drawn
  // without them is plain rather than boxed.
  int32_t n[11] = {0, 0, 0, 0, -1, -1, 0, -1, -1, -1, -1};
  a = script::CalcArgs(e, a, n);
  char format[kSPrintfOut] = {};
  a = script::GetStrArg(e, a, format, sizeof format);
  // The sixteen values: one left out reads 0.
  script::FormatArg values[16];
  for (script::FormatArg& v : values) a = script::Calc(e, a, v.Num);
  if (script::ReplayGuard(e)) return;
  // The back buffer means the frame surface presented last.
  const int32_t surf = n[0] == display::BackSurf ? display::BackSurf + static_cast<int32_t>(e.sprite.BackBufIndex) : n[0];
  const display::SurfRec* s = display::SurfGet(e, surf);
  if (!s) return;
  const SPrintfDest dest{surf, 0, 0, n[1], n[2], s->Width, s->Height, 1};
  const SPrintfLook look{n[3], n[4], n[5], 1, n[6], n[7], n[8], n[9], n[10]};
  SPrintfDraw(e, dest, look, format, values);
}

}  // namespace

std::span<const script::CmdEntry> SPrintfCommands() {
  static const script::CmdEntry kTable[] = {
      {"SPrintf", CmdSPrintf},
  };
  return kTable;
}

}  // namespace tavo::text
