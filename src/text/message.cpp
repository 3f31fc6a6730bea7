#include "text/message.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/sjis.h"
#include "core/shell.h"
#include "display/surface.h"
#include "engine.h"
#include "input/state.h"
#include "saves/pages.h"
#include "script/args.h"
#include "script/executor.h"
#include "script/registers.h"
#include "sprite/objects.h"
#include "text/fonts.h"
#include "text/tags.h"
#include "text/text_draw.h"

namespace tavo::text {

using script::CmdStStop;
using script::CmdStText;
using script::CmdStWait;

namespace {

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
int32_t Scaled(int64_t v, int scale) { return Wrap(v * scale); }

// Blanks of a block: tabs, and spaces unless the window prints them.
bool IsBlockBlank(char c, const MsgWin* w) { return c == '\t' || (c == ' ' && (!w || !(w->Flags & 0x10))); }

// Passes over blanks, line ends with the blanks after them, and comments
// (';' or "//" to the end of the line).
uint32_t SkipSpace(const char* text, uint32_t p, const MsgWin* w) {
  while (IsBlockBlank(text[p], w)) ++p;
  for (;;) {
    char c = text[p];
    if (c == '\r' || c == '\n') {
      while (text[p] == '\r' || text[p] == '\n') ++p;
      while (IsBlockBlank(text[p], w)) ++p;
    } else if (c == ';' || (c == '/' && text[p + 1] == '/')) {
      while (text[p] && text[p] != '\r' && text[p] != '\n') p += sjis::CharLen(text + p);
    } else {
      return p;
    }
  }
}

// The offset behind the next ';' from q on, or kMsgNoPos at the end of the text.
uint32_t AfterSemicolon(const char* text, const char* q) {
  while (*q && *q != ';') q += sjis::CharLen(q);
  return *q ? static_cast<uint32_t>(q + 1 - text) : kMsgNoPos;
}

bool InReplay(const Engine& e) { return script::ReplayGuard(e); }

// The four text boxes (bounding box and span of both sets).
int32_t* TextRect(Engine& e, int i) {
  TextBox& b = e.text.TextDirtyRect[i / 2];
  return (i & 1) ? b.Span : b.Box;
}

void BoxesToCursor(Engine& e, const MsgWin& w, int scale, bool onlyEmpty) {
  for (int i = 0; i < 4; ++i) {
    int32_t* r = TextRect(e, i);
    if (onlyEmpty && !(r[0] == r[2] && r[1] == r[3])) continue;
    r[0] = r[2] = w.CursorX / scale;
    r[1] = r[3] = w.CursorY / scale;
  }
}

// The name string a plate would draw for character c, or null.
const char* PlateName(const Engine& e, int32_t string, int32_t c) {
  if (c < 0 || c >= kCharCount || string < 0 || string >= 8) return nullptr;
  return e.text.CharName[c][2 * (string / 2)];
}

int32_t Speaker(const Engine& e) { return e.text.MsgSpeaker[0] != 0 ? e.text.MsgSpeaker[0] : e.text.MsgSpeaker[1]; }

int32_t FaceModeOfPage(const Engine& e) {
  const int32_t k = e.text.PageKind;
  return k >= 0 && k < kPageKinds ? e.text.FaceMode[k] : 0;
}
int32_t ReplayFaceMode(const Engine& e) {
  const int32_t k = e.text.ReplayPageKind;
  return k >= 0 && k < kPageKinds ? e.text.FaceMode[k] : 0;
}

uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }

// The FaceMode bits that let an escape draw the page's plate: in play, and
// in replay through the replay page kind or through the other bit unless
// FmReplayPlateOff is set (no other bit: FmReplayPlateOff clear alone).
struct PlateRule {
  uint32_t Play, Replay, ReplayAlt;
};
constexpr PlateRule kErasePlate{FmErasePlate, FmReplayErasePlate, 0};
constexpr PlateRule kNewLinePlate{FmNewLinePlate, FmReplayNewLinePlate, FmReplayNewLineAlt};

// The page asks for its speaker's plate, it is not drawn yet, and the face
// mode of the page kind shown lets the escape draw it.
bool PlateDue(const Engine& e, bool replay, const PlateRule& rule) {
  const uint32_t pts = e.text.PageTextState;
  if (!(pts & PtsPlateDue) || (pts & PtsPlateDrawn)) return false;
  if (!replay) {
    const uint32_t fm = U(FaceModeOfPage(e));
    return (fm & rule.Play) && !(fm & FmNoPlate);
  }
  const uint32_t fm = U(ReplayFaceMode(e));
  return ((fm & rule.Replay) && !(fm & FmReplayNoPlate)) ||
         ((fm & rule.ReplayAlt) == rule.ReplayAlt && !(fm & FmReplayPlateOff));
}

// One step's context: the window, its object, the scale.
struct Step {
  Engine& e;
  const char* text;
  MsgWin* w;
  sprite::Obj* obj;  // the window object (may be missing)
  int scale;
  bool replay;
  uint32_t& status;

  void NewLine() {
    w->Col = w->LineStartCol;
    w->CursorX = w->LineStartX;
    w->Line = Wrap(int64_t{w->Line} + 1);
    w->CursorY = Wrap(int64_t{w->CursorY} + int64_t{w->Font.LinePitch} * scale);
  }
  void MarkDirty() {
    if (obj) obj->Dirty = 1;
  }
  void DrawOneByte(char c) {
    const char s[3] = {'#', c, 0};
    MsgDrawChars(e, s);
    MarkDirty();
  }
  void HalfSpace() {
    w->Col = Wrap(int64_t{w->Col} + 1);
    w->CursorX = Wrap(int64_t{w->CursorX} + ((int64_t{w->Font.Advance} + 1) / 2) * scale);
  }
  // The y move of \M and \MS: a smaller glyph sits lower on the line.
  void SetFont(const MsgFont& f) {
    const int32_t oldH = w->Font.GlyphH;
    w->Font = f;
    if (oldH > f.GlyphH) w->CursorY = Wrap(int64_t{w->CursorY} + (int64_t{oldH} - f.GlyphH) * scale);
  }

  uint32_t Escape(uint32_t pos);
  void Erase();
  void NewLineEscape();
  bool DrawPagePlate(const int32_t* fc);
  uint32_t PageWait(uint32_t pos);
};

}  // namespace

int PageReadIndex(const Engine& e) { return e.saves.PageRead ? 1 : 0; }

MsgFont MsgFontResolve(const Engine& e, int32_t font, int32_t w, int32_t h, int32_t advance, int32_t pitch) {
  const int slot = FontSlotResolve(e, font);
  int32_t dw = 0, dh = 0;
  if (slot >= 0) {
    dw = e.text.FontDescTable[slot].Width;
    dh = e.text.FontDescTable[slot].Height;
  }
  return MsgFont{slot, w >= 1 ? w : dw, h >= 1 ? h : dh, advance >= 1 ? advance : dw, pitch >= 1 ? pitch : dh};
}

void NamePlateDraw(Engine& e, int32_t string, int32_t character, const PlateStyle& style) {
  const char* name = PlateName(e, string, character);
  if (!name) return;
  // Each string is a fixed 32-byte field: copy it out with its end made sure.
  char n[33] = {}, r[33] = {};
  std::memcpy(n, name, 32);
  std::memcpy(r, name + 32, 32);
  NamePlateDrawText(e, n, r, style);
}

void MsgHideCells(Engine& e) {
  int32_t* h = e.text.MsgHideState;
  const int32_t count = std::clamp(h[HideCellCount], 0, kMsgCellCount);
  for (int i = 0; i < count; ++i) {
    sprite::Obj* o = sprite::ObjGet(e, e.text.MsgCells[i].Cell);
    if (!o) continue;
    if (h[HideRequest] != 2 && o->ShowDepth >= 0 && o->ShowDepth < 3) {
      o->ShowStack[o->ShowDepth] = o->Show;
      ++o->ShowDepth;
    }
    o->Show = 0;
    o->Dirty = 1;
  }
  e.text.MsgSmoothSwitch.Saved = e.text.MsgSmoothSwitch.Current;
  h[HideRequest] = 0;
  h[HideHidden] = 1;
}

void MsgShowCells(Engine& e) {
  int32_t* h = e.text.MsgHideState;
  const int32_t count = std::clamp(h[HideCellCount], 0, kMsgCellCount);
  for (int i = 0; i < count; ++i) {
    sprite::Obj* o = sprite::ObjGet(e, e.text.MsgCells[i].Cell);
    if (!o) continue;
    const int32_t mode = e.text.MsgCells[i].Mode;
    if (mode == 0) {
      o->Show = 0;
    } else if (mode == 1) {
      o->Show = 1;
    } else if (h[HideShowRequest] != 2 && o->ShowDepth > 0 && o->ShowDepth <= 3) {
      --o->ShowDepth;
      o->Show = o->ShowStack[o->ShowDepth];
    }
    o->Dirty = 1;
  }
  h[HideShowRequest] = 0;
  h[HideHidden] = 0;
  e.text.MsgSmoothSwitch.Current = e.text.MsgSmoothSwitch.Saved;
}

namespace {

void Step::Erase() {
  e.text.MsgSmoothSwitch.Current = e.text.MsgSmoothSwitch.Configured;
  scale = obj ? TextScale(e, *obj) : 1;
  // 1. The area to clear and the name-plate box kept in it.
  display::Rect area{0, 0, 0, 0}, keep{0, 0, 0, 0};
  int surf = -1;
  if (obj) {
    surf = obj->SrcSurf;
    if (!replay) {
      // A 2x window's text surface is the source rectangle scaled by
      // scale / 2; at scale 1 (smoothing off) the whole rectangle holds text.
      const int64_t aw = scale >= 2 ? (int64_t{obj->SrcW} * scale) / 2 : obj->SrcW;
      const int64_t ah = scale >= 2 ? (int64_t{obj->SrcH} * scale) / 2 : obj->SrcH;
      area = {obj->SrcX, obj->SrcY, Wrap(int64_t{obj->SrcX} + aw), Wrap(int64_t{obj->SrcY} + ah)};
      const int s = e.text.MsgSpeaker[0] != 0 ? 1 : 0;
      auto k = [&](int v) { return w->FaceLayout[2 * v + s]; };
      keep.left = Scaled(k(20), scale);
      keep.top = Scaled(k(21), scale);
      keep.right = Wrap(int64_t{keep.left} + int64_t{k(22)} * scale);
      keep.bottom = Wrap(int64_t{keep.top} + int64_t{k(23)} * scale);
    } else if (const display::SurfRec* sr = display::SurfGet(e, surf)) {
      area = {0, 0, sr->Width, sr->Height};
    }
  }
  // 2. The area less the kept box, in four bands, each cut to the area.
  if (obj && area.right > area.left && area.bottom > area.top) {
    const bool hasKeep = keep.right > keep.left && keep.bottom > keep.top;
    auto fill = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
      display::Rect c{std::max(l, area.left), std::max(t, area.top), std::min(r, area.right),
                      std::min(b, area.bottom)};
      if (c.right > c.left && c.bottom > c.top) display::DXGLfill(e, surf, &c, obj->ColourKey);
    };
    if (!hasKeep) {
      fill(area.left, area.top, area.right, area.bottom);
    } else {
      fill(area.left, area.top, area.right, keep.top);
      fill(area.left, std::max(keep.top, area.top), keep.left, std::min(keep.bottom, area.bottom));
      fill(keep.right, std::max(keep.top, area.top), area.right, std::min(keep.bottom, area.bottom));
      fill(area.left, keep.bottom, area.right, area.bottom);
    }
    obj->Dirty = 1;
  }
  // 3. A new page of text.
  const TextPoint npo = e.text.NamePlateOffset, rto = e.text.ReplayTextOffset;
  w->LineStartCol = 0;
  w->LineStartX = Scaled(int64_t{w->OriginX} + npo.x + rto.x, scale);
  w->Col = 0;
  w->CursorX = w->LineStartX;
  w->Line = 0;
  w->CursorY = Scaled(int64_t{w->OriginY} + npo.y + rto.y, scale);
  // 4. Colours and fonts from the defaults, the player's font style.
  std::memcpy(w->Colours, w->DefColours, sizeof w->Colours);
  std::memcpy(w->RubyColours, w->DefRubyColours, sizeof w->RubyColours);
  e.text.FontStyle.Current = e.text.FontStyle.Configured;
  w->Font = MsgFontResolve(e, w->DefFont[0], w->DefFont[1], w->DefFont[2], w->DefFont[3], w->DefFont[4]);
  w->RubyFont = MsgFontResolve(e, w->DefRubyFont[0], w->DefRubyFont[1], w->DefRubyFont[2], w->DefRubyFont[3],
                               w->DefRubyFont[4]);
  w->Waiting = 0;
  // 5. The name plate at the top of the page.
  if (PlateDue(e, replay, kErasePlate)) {
    const int32_t* fc = e.text.FaceConv[replay ? 0 : 1];
    if (DrawPagePlate(fc)) w->CursorY = Scaled(int64_t{w->OriginY} + fc[5] + rto.y, scale);
    e.text.NamePlateOffset.x = fc[4];
    w->LineStartX = w->CursorX = Scaled(int64_t{w->OriginX} + fc[4] + rto.x, scale);
    e.text.PageTextState |= PtsPlateDrawn;
  }
  // 6. The text boxes start at the cursor.
  BoxesToCursor(e, *w, scale, false);
}

void Step::NewLineEscape() {
  NewLine();
  if (PlateDue(e, replay, kNewLinePlate)) {
    const int32_t* fc = e.text.FaceConv[replay ? 0 : 1];
    const int32_t lineY = w->CursorY;
    // The plate starts at the line's left end, the text behind it.
    const int32_t left = Scaled(int64_t{w->OriginX} + e.text.ReplayTextOffset.x, scale);
    w->CursorX = left;
    if (DrawPagePlate(fc)) w->CursorY = Wrap(int64_t{fc[5]} * scale + lineY);
    e.text.NamePlateOffset.x = fc[4];
    w->CursorX = Wrap(int64_t{fc[4]} * scale + int64_t{left});
    e.text.PageTextState |= PtsPlateDrawn;
  }
  BoxesToCursor(e, *w, scale, true);
}

// The speaker's plate with FaceConv entry fc; false when its name string is
// empty (nothing is drawn then).
bool Step::DrawPagePlate(const int32_t* fc) {
  const int32_t c = Speaker(e);
  const char* name = PlateName(e, fc[2], c);
  if (!name || !name[0]) return false;
  NamePlateDraw(e, fc[2], c,
                {.Code = replay ? PlateReplay : PlateErase, .X = fc[0], .Y = fc[1], .Font = w->Font.Slot,
                 .Colour = fc[3]});
  e.text.NamePlateOffset.y = fc[5];
  return true;
}

uint32_t Step::PageWait(uint32_t pos) {
  const uint32_t after = pos + 2;
  if (replay) {
    w->Hold = 0;
    w->Waiting = 0;
    return after;
  }
  int32_t* h = e.text.MsgHideState;
  const bool obeyHide = !(U(w->Flags) & 0x80000000u);
  if (h[HideCellCount] > 0 && obeyHide) {
    if (h[HideHidden] && h[HideShowRequest]) {
      MsgShowCells(e);
      w->Hold = 0;
      status |= CmdStWait;
      return pos;
    }
    if (!h[HideHidden] && h[HideRequest]) {
      MsgHideCells(e);
      w->Hold = 1;
      status |= CmdStWait;
      return pos;
    }
  }
  if (((U(h[HideCurHide]) >> 8 & 0xFF) != 0 || h[HideHidden]) && obeyHide) {
    w->Hold = 1;
    status |= CmdStWait;
    return pos;
  }
  if (e.core.SysState & core::SysSkipActive) {
    w->Hold = 0;
    w->Waiting = 0;
    status |= CmdStWait;
    return after;
  }
  const bool advance = (e.input.MsgKeyFlags & input::MkfPageAdvance) &&
                       (e.input.KeyMasks.Current[input::KmRepeatB] & e.input.MsgKeyMasks[input::MkPageAdvance]);
  if (w->Waiting == 0 && w->Hold == 0) {
    // The key that finished the text does not also pass the wait.
    if (advance) w->Hold = 1;
    w->Waiting = 1;
    w->WaitMarkX = obj ? Wrap(int64_t{obj->PosX} + w->CursorX / scale) : w->CursorX / scale;
    w->WaitMarkY = obj ? Wrap(int64_t{obj->PosY} + w->CursorY / scale) : w->CursorY / scale;
    // Bits 8-11 of the current page's flags choose the cursor.
    w->WaitMarkKind = static_cast<int32_t>((saves::CurPageFlags(e) >> 8) & 0xF);
  }
  status |= CmdStWait;
  if (w->Hold == 0 && advance) {
    w->Waiting = 0;
    return after;
  }
  if (w->Hold != 0 && (e.input.MsgKeyFlags & input::MkfPageAdvance) && !advance) w->Hold = 0;
  return pos;
}

// --- the escapes ------------------------------------------------------------

// An escape being run: the backslash's offset, the letters behind it, and
// the second and third letter in upper case (0 from the text's end on).
struct EscapeAt {
  uint32_t Pos;
  const char* Name;
  char C1, C2;
};

// \# \/ \; \\ \_ \{ \}: the character itself.
uint32_t EscByte(Step& s, const EscapeAt& at) {
  s.DrawOneByte(at.Name[0]);
  return at.Pos + 2;
}

// \$ n;: the register text from register n on, line by line.
uint32_t EscRegText(Step& s, const EscapeAt& at) {
  int32_t n = -1;
  const char* q = script::Calc(s.e, at.Name + 1, n);
  const uint32_t end = AfterSemicolon(s.text, q);
  if (end == kMsgNoPos) return kMsgNoPos;
  // Only a register of the file names a text.
  if (n >= 0 && n < script::kNumRegCount) {
    const std::string t = script::RegStrGet(s.e, n);
    size_t from = 0;
    for (;;) {
      const size_t lf = t.find('\n', from);
      const std::string piece = t.substr(from, lf == std::string::npos ? std::string::npos : lf - from);
      MsgDrawChars(s.e, piece.c_str());
      if (lf == std::string::npos) break;
      s.NewLine();
      from = lf + 1;
    }
  }
  s.MarkDirty();
  return end;
}

uint32_t EscErase(Step& s, const EscapeAt& at) {
  s.Erase();
  return at.Pos + 2;
}

// \F expr: an expression read for nothing.
uint32_t EscExpr(Step& s, const EscapeAt& at) {
  int32_t v = 0;
  const char* q = script::Calc(s.e, at.Name + 1, v);
  // The byte after the expression is its separator; a character's lead
  // byte is never one, and the character is drawn whole.
  return *q && !sjis::IsLead(*q) ? static_cast<uint32_t>(q + 1 - s.text) : static_cast<uint32_t>(q - s.text);
}

// \MSR, \MS, \MDR, \MD, \MR, \M: colour and font of the text or the ruby.
uint32_t EscFont(Step& s, const EscapeAt& at) {
  Engine& e = s.e;
  MsgWin* w = s.w;
  const bool sized = at.C1 == 'S' || at.C1 == 'D';
  const bool ruby = sized ? at.C2 == 'R' : at.C1 == 'R';
  const int nameLen = 1 + (sized ? 1 : 0) + (ruby ? 1 : 0);
  const char* q = at.Name + nameLen;
  MsgFont& cur = ruby ? w->RubyFont : w->Font;
  int32_t* colours = ruby ? w->RubyColours : w->Colours;
  if (!sized) {
    int32_t a[2] = {colours[ColText], cur.Slot};
    q = script::CalcArgs(e, q, a);
    const uint32_t end = AfterSemicolon(s.text, q);
    if (end == kMsgNoPos) return kMsgNoPos;
    if (a[0] >= 0) colours[ColText] = a[0];
    const MsgFont f = MsgFontResolve(e, a[1], 0, 0, 0, 0);
    if (!ruby) {
      s.SetFont(f);
    } else {
      w->RubyFont.Slot = f.Slot;
      w->RubyFont.Advance = f.Advance;
      w->RubyFont.LinePitch = f.LinePitch;
    }
    return end;
  }
  int32_t a[6] = {colours[ColText], cur.Slot, cur.GlyphW, cur.GlyphH, cur.Advance, cur.LinePitch};
  q = script::CalcArgs(e, q, a);
  const uint32_t end = AfterSemicolon(s.text, q);
  if (end == kMsgNoPos) return kMsgNoPos;
  if (at.C1 == 'S') {
    if (a[0] >= 0) colours[ColText] = a[0];
    const MsgFont f = MsgFontResolve(e, a[1], a[2], a[3], a[4], a[5]);
    if (ruby) {
      w->RubyFont = f;
    } else {
      s.SetFont(f);
    }
  } else {
    int32_t* defColours = ruby ? w->DefRubyColours : w->DefColours;
    int32_t* def = ruby ? w->DefRubyFont : w->DefFont;
    if (a[0] >= 0) defColours[ColText] = a[0];
    std::memcpy(def, &a[1], 5 * sizeof(int32_t));
    colours[ColText] = defColours[ColText];
    cur = MsgFontResolve(e, def[0], def[1], def[2], def[3], def[4]);
  }
  return end;
}

uint32_t EscNewLine(Step& s, const EscapeAt& at) {
  s.NewLineEscape();
  return at.Pos + 2;
}

uint32_t EscPageWait(Step& s, const EscapeAt& at) { return s.PageWait(at.Pos); }

uint32_t EscWaitOn(Step& s, const EscapeAt& at) {
  s.w->NoWait = 0;
  return at.Pos + 2;
}

uint32_t EscNoWait(Step& s, const EscapeAt& at) {
  s.w->NoWait = 1;
  return at.Pos + 2;
}

// \T n; and \TK n;: n frames of waiting, which the held keys shorten with \TK.
uint32_t EscTimedWait(Step& s, const EscapeAt& at) {
  Engine& e = s.e;
  const bool keyed = at.C1 == 'K';
  sprite::Obj* ctx = e.script.CurContext;
  const char* q = at.Name + (keyed ? 2 : 1);
  if (ctx->WaitCount == 0) {
    int32_t n = 0;
    q = script::Calc(e, q, n);
    ctx->WaitCount = Wrap(int64_t{n} + 1);
  }
  int32_t step = 1;
  if (keyed) {
    const uint32_t held = e.input.KeyMasks.Current[input::KmHeld];
    step = (held & (1u << 5)) ? 16 : (held & (1u << 4)) ? 4 : 1;
  }
  ctx->WaitCount = Wrap(int64_t{ctx->WaitCount} - step);
  if (ctx->WaitCount > 0) {
    s.w->Hold = 1;
    s.status |= CmdStWait;
    return at.Pos;
  }
  ctx->WaitCount = 0;
  return AfterSemicolon(s.text, q);
}

// \VW obj, x, y, z;: an object moved, the window by the same; \V x, y; and
// \VA x, y;: the cursor from the text origin (\VA: less the face offset).
uint32_t EscMove(Step& s, const EscapeAt& at) {
  Engine& e = s.e;
  MsgWin* w = s.w;
  if (at.C1 == 'W') {
    int32_t a[4] = {0, 0, 0, 0};
    const char* q = script::CalcArgs(e, at.Name + 2, a);
    const uint32_t end = AfterSemicolon(s.text, q);
    if (end == kMsgNoPos) return kMsgNoPos;
    sprite::Obj* o = sprite::ObjGet(e, a[0]);
    if (!o) return end;  // no such object: nothing moves
    const int64_t dx = int64_t{a[1]} - o->PosX, dy = int64_t{a[2]} - o->PosY, dz = int64_t{a[3]} - o->Priority;
    o->PosX = a[1];
    o->PosY = a[2];
    o->Priority = a[3];
    o->Dirty = 1;
    if (s.obj && s.obj != o) {
      s.obj->PosX = Wrap(s.obj->PosX + dx);
      s.obj->PosY = Wrap(s.obj->PosY + dy);
      s.obj->Priority = Wrap(s.obj->Priority + dz);
      s.obj->Dirty = 1;
    }
    return end;
  }
  const bool face = at.C1 == 'A';
  int32_t a[2] = {0, 0};
  const char* q = script::CalcArgs(e, at.Name + (face ? 2 : 1), a);
  const uint32_t end = AfterSemicolon(s.text, q);
  if (end == kMsgNoPos) return kMsgNoPos;
  int64_t ox = w->OriginX, oy = w->OriginY;
  if (face) {
    ox -= w->FaceLayout[0];
    oy -= w->FaceLayout[2];
  }
  const TextPoint npo = e.text.NamePlateOffset, rto = e.text.ReplayTextOffset;
  w->CursorX = Scaled(ox + npo.x + rto.x + a[0], s.scale);
  w->CursorY = Scaled(oy + npo.y + rto.y + a[1], s.scale);
  BoxesToCursor(e, *w, s.scale, true);
  return end;
}

// \XP x, y;: the text origin; \XI col, x;: the line start; \X;: a half
// space that the next lines start behind.
uint32_t EscIndent(Step& s, const EscapeAt& at) {
  Engine& e = s.e;
  MsgWin* w = s.w;
  if (at.C1 == 'P' || at.C1 == 'I') {
    int32_t a[2] = {0, 0};
    const char* q = script::CalcArgs(e, at.Name + 2, a);
    const uint32_t end = AfterSemicolon(s.text, q);
    if (end == kMsgNoPos) return kMsgNoPos;
    if (at.C1 == 'P') {
      w->OriginX = a[0];
      w->OriginY = a[1];
    } else {
      const TextPoint npo = e.text.NamePlateOffset, rto = e.text.ReplayTextOffset;
      w->LineStartCol = Wrap(int64_t{a[0]} + npo.x + rto.x);
      w->LineStartX = Scaled(int64_t{a[1]} + npo.y + rto.y, s.scale);
    }
    return end;
  }
  const uint32_t end = AfterSemicolon(s.text, at.Name + 1);
  if (end == kMsgNoPos) return kMsgNoPos;
  s.HalfSpace();
  w->LineStartCol = w->Col;
  w->LineStartX = w->CursorX;
  return end;
}

using EscapeRun = uint32_t (*)(Step& s, const EscapeAt& at);

// The escapes by their first letter (upper case).
struct EscapeEntry {
  char Letter;
  EscapeRun Run;
};

constexpr EscapeEntry kEscapes[] = {
    {'#', EscByte},      {'/', EscByte},     {';', EscByte},     {'\\', EscByte},    {'_', EscByte},
    {'{', EscByte},      {'}', EscByte},     {'$', EscRegText},  {'E', EscErase},     {'F', EscExpr},
    {'M', EscFont},      {'N', EscNewLine},  {'P', EscPageWait}, {'R', EscWaitOn},    {'T', EscTimedWait},
    {'V', EscMove},      {'W', EscNoWait},   {'X', EscIndent},
};

uint32_t Step::Escape(uint32_t pos) {
  const char* p = text + pos + 1;
  // A tag name (with its '(') comes before the escapes: "\R(" is a ruby,
  // "\R" alone an escape.
  if (const int tag = MsgTagFind(p); tag >= 0) {
    const char* end = MsgTagRun(e, tag, p + std::strlen(MsgTagTable[tag]));
    return end ? static_cast<uint32_t>(end - text) : kMsgNoPos;
  }
  // The letters behind the backslash are read only up to the text's NUL: an
  // escape cut by the end of the text never looks past it.
  const char c = sjis::FoldUpper(p[0]);
  if (!c) return kMsgNoPos;
  const char c1 = sjis::FoldUpper(p[1]);
  const EscapeAt at{pos, p, c1, c1 ? sjis::FoldUpper(p[2]) : '\0'};
  for (const EscapeEntry& x : kEscapes) {
    if (x.Letter == c) return x.Run(*this, at);
  }
  core::WinMsgBox(e, "Message sequence error", core::AppTitle(e), platform::MbOk);
  status |= CmdStStop;
  return kMsgNoPos;
}

}  // namespace

uint32_t MsgTextStep(Engine& e, uint32_t pos, uint32_t& status) {
  status = 0;
  State& t = e.text;
  sprite::Obj* ctx = e.script.CurContext;
  if (!ctx) {
    status = CmdStStop;
    return kMsgNoPos;
  }
  const bool replay = InReplay(e);
  if (!replay) {
    // Stops the hot keys asked for are carried out here, and their keys do
    // not count again.
    saves::PendingStops(e);
    t.ReplayTextOffset = {0, 0};
    t.NamePlateOffset = {0, 0};
  }
  const char* text = script::CurScriptText(e);
  const uint32_t size = script::CurScriptSize(e);
  if (pos > size) pos = size;
  e.script.CmdStatus = 0;
  pos = SkipSpace(text, pos, t.CurMsgWin);

  if (text[pos] == '{') {
    int32_t id = 0;
    const char* q = script::Calc(e, text + pos + 1, id);
    if (replay) id = t.ReplayWindow;
    int index = 0;
    for (int i = 0; i < kMsgWinCount; ++i) {
      if (t.MsgWins[i].ObjId == id) {
        index = i;
        break;
      }
    }
    ctx->MsgWinId = index;
    MsgWin& w = t.MsgWins[index];
    t.CurMsgWin = &w;
    t.CurMsgObj = w.ObjId;
    const int64_t wait = w.Wait;
    int64_t eff;
    switch (t.TextSpeed[PageReadIndex(e)]) {
      case 0: eff = 0; break;
      case 1: eff = (wait + 1) / 2; break;
      case 3: eff = (3 * wait + 1) / 2; break;
      case 4: eff = 2 * wait; break;
      default: eff = wait; break;
    }
    w.EffWait = Wrap(eff);
    w.Hold = 0;
    w.NoWait = 0;
    if (e.script.CmdStatus & CmdStStop) {
      status |= CmdStStop;
      return kMsgNoPos;
    }
    pos = SkipSpace(text, static_cast<uint32_t>(q - text), &w);
  } else {
    const int index = ctx->MsgWinId >= 0 && ctx->MsgWinId < kMsgWinCount ? ctx->MsgWinId : 0;
    t.CurMsgWin = &t.MsgWins[index];
    t.CurMsgObj = t.MsgWins[index].ObjId;
  }

  MsgWin* w = t.CurMsgWin;
  sprite::Obj* obj = sprite::ObjGet(e, t.CurMsgObj);
  Step s{e, text, w, obj, obj ? TextScale(e, *obj) : 1, replay, status};
  const char c = text[pos];
  uint32_t next;
  if (c == 0) {
    // The text ends inside the block: the script ends here.
    core::WinMsgBox(e, "Message block without '}'", core::AppTitle(e), platform::MbOk);
    status |= CmdStStop;
    return kMsgNoPos;
  } else if ((c == '_' && !(w->Flags & 0x10)) || (c == ' ' && (w->Flags & 0x10))) {
    s.HalfSpace();
    next = pos + 1;
  } else if (c == '}') {
    t.CurMsgWin = nullptr;
    t.CurMsgObj = 0;
    status |= CmdStText;
    uint32_t p = pos + 1;
    while (text[p] && text[p] != '\r' && text[p] != '\n') p += sjis::CharLen(text + p);
    while (text[p] == '\r' || text[p] == '\n') ++p;
    next = p;
  } else if (c == '\\') {
    next = s.Escape(pos);
  } else {
    const bool charSkip = (e.input.MsgKeyFlags & input::MkfCharSkip) &&
                          (e.input.KeyMasks.Current[input::KmRepeatB] & e.input.MsgKeyMasks[input::MkCharSkip]);
    if (w->EffWait != 0 && !charSkip && w->NoWait == 0 && !(e.core.SysState & core::SysSkipActive) && !replay &&
        obj && obj->WaitCount < w->EffWait) {
      ++obj->WaitCount;
      status |= CmdStWait;
      return pos;
    }
    char ch[3] = {c, 0, 0};
    uint32_t len = 1;
    if (c == '#' && text[pos + 1]) {
      ch[1] = text[pos + 1];
      len = 2;
    } else if (sjis::CharLen(text + pos) == 2) {
      ch[1] = text[pos + 1];
      len = 2;
    }
    MsgDrawChars(e, ch);
    if (obj) {
      obj->WaitCount = 0;
      obj->Dirty = 1;
    }
    next = pos + len;
  }
  // An expression in an escape that failed (an unknown name) stops the script.
  if (e.script.CmdStatus & CmdStStop) status |= CmdStStop;
  return next;
}

}  // namespace tavo::text
