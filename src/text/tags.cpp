#include "text/tags.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "display/picture.h"
#include "display/surface.h"
#include "engine.h"
#include "sound/pcm.h"
#include "saves/global_data.h"
#include "saves/pages.h"
#include "script/args.h"
#include "script/executor.h"
#include "script/registers.h"
#include "base/sjis.h"
#include "sprite/object_threads.h"
#include "sprite/objects.h"
#include "text/fonts.h"
#include "text/message.h"
#include "text/text_draw.h"

namespace tavo::text {

const char* const MsgTagTable[kMsgTagCount + 1] = {
    "Shadow(", "ShadowR(", "FontCol(", "R(",   "RA(",  "FaceInit(", "FaceConv(", "Face(",   "Name(",     "NameR(",
    "NameGet(", "Voice(",  "Efc(",     "EfcR(", "Col(", "ColF(",     "DifTbl(",   "DifCur(", "FaceMode(", "PageKind(",
    nullptr};

namespace {

constexpr int kFaceObj = 64;   // object and surface of the face picture
constexpr int kTextBuf = 1024; // a tag's text argument

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Character c's string s as a terminated copy, or empty when either number
// is outside CharName.
struct CharString {
  char Text[33] = {};
};
CharString CharStr(const Engine& e, int32_t c, int32_t s) {
  CharString r;
  if (c >= 0 && c < kCharCount && s >= 0 && s < 8) std::memcpy(r.Text, e.text.CharName[c][s], 32);
  return r;
}

sprite::Obj* WindowObj(Engine& e) { return sprite::ObjGet(e, e.text.CurMsgObj); }

int WindowScale(Engine& e) {
  const sprite::Obj* o = WindowObj(e);
  return o ? TextScale(e, *o) : 1;
}

void MarkWindowDirty(Engine& e) {
  if (sprite::Obj* o = WindowObj(e)) o->Dirty = 1;
}

// The colour slots a ruby takes over from the ruby set (3 and 4 are drawn by
// nothing and stay).
constexpr int kRubySlots[] = {ColText, ColBack, ColShadow, ColShadowFirst, ColShadowLast};

// ColF: slots 0-4 of the text set (mask bit i) and of the ruby set (bit 8 + i),
// each taking the next value; a value that is not there repeats the last one.
const char* ColF(Engine& e, MsgWin& w, const char* p) {
  int32_t mask = 0;
  p = script::Calc(e, p, mask);
  int32_t v = mask;  // the value read last
  const uint32_t m = static_cast<uint32_t>(mask);
  auto next = [&] {
    if (*p && *p != ')') p = script::Calc(e, p, v);
  };
  auto apply = [&](int32_t* def, int32_t* cur, int slot, uint32_t keepDef, uint32_t keepCur) {
    if (v >= -1) {
      if (!(m & keepDef)) def[slot] = v;
      if (!(m & keepCur)) cur[slot] = v;
    } else if (!(m & keepCur)) {
      cur[slot] = def[slot];
    }
  };
  for (int i = 0; i < 5; ++i) {
    if (m & (1u << i)) {
      next();
      apply(w.DefColours, w.Colours, i, 0x80, 0x40);
    }
    if (m & (1u << (8 + i))) {
      next();
      apply(w.DefRubyColours, w.RubyColours, i, 0x8000, 0x4000);
    }
  }
  return p;
}

// NameGet: string s of character c into the registers from r on as a register
// text of at most n registers. A text too long is cut to 4n - 1 bytes, never
// behind a lone lead byte, and the last byte of the n registers becomes 0.
void NameGet(Engine& e, int32_t s, int32_t c, int32_t r, int32_t n) {
  if (c < 0 || c >= kCharCount || s < 0 || s >= 8 || n < 1) return;
  const CharString name = CharStr(e, c, s);
  const size_t len = std::strlen(name.Text);
  const int64_t room = int64_t{n} * 4;
  if (static_cast<int64_t>(len) < room) {
    script::RegBytesPut(e, r, reinterpret_cast<const uint8_t*>(name.Text), len + 1);
    return;
  }
  // room is at most 32 here (len < 33).
  uint8_t out[33] = {};
  const size_t keep = static_cast<size_t>(room) - 1;
  // Walk the characters: a pair that the cut would split goes whole.
  size_t i = 0;
  while (i < keep) {
    const int cl = sjis::CharLen(name.Text + i);
    if (i + static_cast<size_t>(cl) > keep) break;
    i += static_cast<size_t>(cl);
  }
  std::memcpy(out, name.Text, i);
  script::RegBytesPut(e, r, out, static_cast<size_t>(room));
}

int32_t FontDescHeight(const Engine& e, int32_t slot) {
  return slot >= 0 && slot < kFontSlots ? e.text.FontDescTable[slot].Height : 0;
}

}  // namespace

int MsgTagFind(const char* text) {
  for (int t = 0; t < kMsgTagCount; ++t) {
    const char* name = MsgTagTable[t];
    size_t i = 0;
    // Tag names are ASCII: a lead or trail byte never matches, and the text's
    // NUL ends the comparison.
    while (name[i] && sjis::FoldUpper(text[i]) == sjis::FoldUpper(name[i])) ++i;
    if (!name[i]) return t;
  }
  return -1;
}

void MsgRubyDraw(Engine& e, const char* base, const char* ruby) {
  MsgWin* w = e.text.CurMsgWin;
  if (!w) return;
  const int scale = WindowScale(e);
  const RubyPlan p = RubyLayout(base, w->Font.Advance, ruby, w->RubyFont.Advance, scale);
  const MsgWin copy = *w;
  // The ruby a ruby line above the text, in the ruby font and colours.
  w->CursorX = Wrap(int64_t{copy.CursorX} + p.RubyOffset);
  w->CursorY = Wrap(int64_t{copy.CursorY} - int64_t{FontDescHeight(e, copy.RubyFont.Slot)} * scale);
  w->Font = copy.RubyFont;
  w->Font.Advance = p.RubyAdvance;
  for (int s : kRubySlots) w->Colours[s] = copy.RubyColours[s];
  MsgDrawChars(e, ruby);
  // The base on the line.
  w->CursorX = Wrap(int64_t{copy.CursorX} + p.BaseOffset);
  w->CursorY = copy.CursorY;
  w->Font = copy.Font;
  w->Font.Advance = p.BaseAdvance;
  for (int s : kRubySlots) w->Colours[s] = copy.Colours[s];
  MsgDrawChars(e, base);
  w->CursorX = Wrap(int64_t{copy.CursorX} + std::max(p.BaseWidth, p.RubyWidth));
  w->Font.Advance = copy.Font.Advance;
  MarkWindowDirty(e);
}

void FaceTag(Engine& e, int32_t f, int32_t n) {
  MsgWin* w = e.text.CurMsgWin;
  if (!w) return;
  State& t = e.text;
  const bool replay = script::ReplayGuard(e);
  int s = f != 0 ? 1 : 0;
  auto k = [&](int v) { return w->FaceLayout[2 * v + s]; };
  sprite::Obj* win = WindowObj(e);
  const int scale = win ? TextScale(e, *win) : 1;
  if (!replay) {
    bool plate = true;
    for (;;) {
      // The plate drawn before goes.
      if (t.PageTextState != 0 && win) {
        const int32_t x = Wrap(int64_t{k(20)} * scale), y = Wrap(int64_t{k(21)} * scale);
        const display::Rect r{x, y, Wrap(int64_t{x} + int64_t{k(22)} * scale), Wrap(int64_t{y} + int64_t{k(23)} * scale)};
        if (r.right > r.left && r.bottom > r.top) display::DXGLfill(e, win->SrcSurf, &r, win->ColourKey);
        win->Dirty = 1;
      }
      // No face object, a layout without faces, or a page kind without them.
      sprite::Obj* face = sprite::ObjGet(e, kFaceObj);
      const int32_t kind = t.PageKind;
      const uint32_t mode = kind >= 0 && kind < kPageKinds ? static_cast<uint32_t>(t.FaceMode[kind]) : 0;
      if (!face || k(4) < 1 || (mode & FmNoFace)) {
        plate = false;
        break;
      }
      // The picture, unless surface 64 holds it already. Register 200 alone
      // does not say so: a load restores it but may release the surface and
      // rebuild nothing, and a script may make a new surface 64.
      const display::SurfRec* held = display::SurfGet(e, kFaceObj);
      if (script::RegGet(e, script::RegFaceFile) != f || !held || held->Serial != t.FaceSurfSerial) {
        char name[32];
        std::snprintf(name, sizeof name, "face%02d.FBX", f);
        if (display::DXGLloadSurf(e, kFaceObj, name, 0)) {
          t.FaceSurfSerial = display::SurfGet(e, kFaceObj)->Serial;
        } else {
          // The picture before it must not stand in for this one: without a
          // picture the cell lies outside and the fall-back applies.
          display::DXGLreleaseSurf(e, kFaceObj);
        }
        script::RegSet(e, script::RegFaceFile, f);
      }
      // The cell.
      const int32_t cols = k(4);
      face->SrcX = WrapMul(SafeMod(n, cols), k(2));
      face->SrcY = WrapMul(SafeDiv(n, cols), k(3));
      face->SrcW = k(2);
      face->SrcH = k(3);
      face->AnchorX = k(5);
      face->AnchorY = k(6);
      face->Dirty = 1;
      script::RegSet(e, script::RegFaceCell, n);
      // A cell inside the picture is shown.
      if (const display::SurfRec* pic = display::SurfGet(e, kFaceObj)) {
        const int64_t x = face->SrcX, y = face->SrcY, xe = x + face->SrcW, ye = y + face->SrcH;
        if (x >= 0 && x < pic->Width && xe > 0 && xe <= pic->Width && y >= 0 && y < pic->Height && ye > 0 &&
            ye <= pic->Height)
          break;
      }
      // Otherwise the layout without a face.
      if (f == 0) {
        face->Dirty = 0;
        break;
      }
      f = 0;
      s = 0;
    }
    // The name plate beside the face.
    const int32_t ch = f != 0 ? f : n;
    const uint32_t style = ch >= 0 && ch < kCharCount ? t.CharStyle[ch] : 0;
    if (plate && (k(19) & 0x80) && (style & 0x80)) {
      int32_t mode = 0x10 + s;
      if (k(19) & 0x40) mode |= PlateSpread;
      if (!(t.PageTextState & PtsContinuation)) t.MsgSmoothSwitch.Current = t.MsgSmoothSwitch.Configured;
      NamePlateDraw(e, static_cast<int32_t>(style & 0x0F), ch, {.Code = PlateFace, .Mode = mode});
    }
  }
  // The layout's text origin and default font and colours; the current
  // ones follow at the next erase.
  w->OriginX = k(0);
  w->OriginY = k(1);
  if (k(7) >= 0) w->DefColours[ColText] = k(7);
  if (k(8) > -100) w->DefFont[0] = k(8);
  for (int i = 0; i < 4; ++i)
    if (k(9 + i) >= 0) w->DefFont[1 + i] = k(9 + i);
  if (k(13) >= 0) w->DefRubyColours[ColText] = k(13);
  if (k(14) > -100) w->DefRubyFont[0] = k(14);
  for (int i = 0; i < 4; ++i)
    if (k(15 + i) >= 0) w->DefRubyFont[1 + i] = k(15 + i);
  // The speaker, and the plates of the erase and new-line escapes.
  if (t.PageTextState != 0) {
    t.MsgSpeaker[0] = f;
    t.MsgSpeaker[1] = n;
    t.PageTextState |= 0x22;
  }
}

void VoiceChannelStop(Engine& e, int32_t ch) { sound::PcmStopChannel(e, ch); }
void VoiceFilePlay(Engine& e, const char* name, int32_t ch, int32_t volume) {
  sound::PcmPlayFile(e, name, ch, -1, -1, volume, volume);
}

VoiceRequest VoiceTag(Engine& e, int32_t slot, int32_t c, int32_t number, int32_t volume) {
  VoiceRequest r;
  State& t = e.text;
  if (script::ReplayGuard(e)) {
    if (e.saves.PageVoiceKept == 0) {
      t.PageVoice[0] = slot;
      t.PageVoice[1] = c;
      t.PageVoice[2] = number;
      t.PageVoice[3] = volume;
      e.saves.PageVoiceKept = 1;
      r.Action = VoiceAction::Kept;
    }
    return r;
  }
  if (slot < 0 || slot >= kVoiceSlots) return r;
  r.Channel = t.SEKWait.Channels[slot];
  r.Volume = volume;
  const int32_t cell = t.VoiceSlotCells[slot];
  if (cell != 0 && sprite::ThreadIndexOf(e, cell) >= 0) {
    sprite::ObjThreadStop(e, cell);
    VoiceChannelStop(e, r.Channel);
  }
  const uint32_t sys = e.core.SysState;
  if (sys & core::SysSkipActive) return r;
  const int read = PageReadIndex(e);
  const uint32_t sekBit = read ? 2u : 1u;
  if ((sys & core::SysAutoActive) && t.TextSpeed[read] == 0 && t.AutoWait[read] == 0 && !(t.SEKWait.Bits & sekBit))
    return r;
  if (c < 0 || c >= kCharCount) return r;
  if (!saves::GblFlagTest(e, t.CharVoiceFlag[c])) {
    VoiceChannelStop(e, r.Channel);
    r.Action = VoiceAction::Stopped;
    return r;
  }
  std::snprintf(r.Name, sizeof r.Name, "%02d_%05d", c, number);
  VoiceFilePlay(e, r.Name, r.Channel, volume);
  r.Action = VoiceAction::Played;
  return r;
}

namespace {

// --- the tags ---------------------------------------------------------------
// Each reads its arguments from p (behind its '(') and answers the position
// behind them; MsgTagRun skips on to the ')'.

template <bool Ruby>
const char* TagShadowRun(Engine& e, MsgWin& w, const char* p) {
  int32_t a[3] = {};
  p = script::CalcArgs(e, p, a);
  int32_t* def = Ruby ? w.DefRubyColours : w.DefColours;
  int32_t* cur = Ruby ? w.RubyColours : w.Colours;
  def[ColShadow] = cur[ColShadow] = a[0];
  def[ColShadowFirst] = cur[ColShadowFirst] = a[1];
  def[ColShadowLast] = cur[ColShadowLast] = a[2];
  return p;
}

const char* TagFontColRun(Engine& e, MsgWin&, const char* p) {
  int32_t a[1 + kPalettes] = {};
  p = script::CalcArgs(e, p, a);
  if (a[0] >= 0 && a[0] < kPaletteColours)
    for (int k = 0; k < kPalettes; ++k) e.text.FontColPalette[k][a[0]] = static_cast<uint32_t>(a[1 + k]);
  return p;
}

const char* TagRRun(Engine& e, MsgWin&, const char* p) {
  char base[kTextBuf] = {}, ruby[kTextBuf] = {};
  p = script::GetStrArg(e, p, base, sizeof base);
  p = script::GetStrArg(e, p, ruby, sizeof ruby);
  MsgRubyDraw(e, base, ruby);
  return p;
}

const char* TagRARun(Engine& e, MsgWin& w, const char* p) {
  char mark[kTextBuf] = {};
  p = script::GetStrArg(e, p, mark, sizeof mark);
  std::memset(w.Emphasis, 0, sizeof w.Emphasis);
  if (mark[0]) std::memcpy(w.Emphasis, mark, static_cast<size_t>(sjis::CharLen(mark)));
  return p;
}

const char* TagFaceInitRun(Engine& e, MsgWin& w, const char* p) {
  int32_t a[32];
  a[0] = 0;
  for (int i = 1; i <= 7; ++i) a[i] = 0;
  for (int i = 8; i < 32; ++i) a[i] = -1;
  p = script::CalcArgs(e, p, a);
  const int s = a[0] != 0 ? 1 : 0;
  auto set = [&](int k, int32_t v) { w.FaceLayout[2 * k + s] = v; };
  set(0, a[6]);
  set(1, a[7]);
  for (int k = 2; k <= 6; ++k) set(k, a[k - 1]);
  for (int k = 7; k <= 30; ++k) set(k, a[k + 1]);
  return p;
}

const char* TagFaceConvRun(Engine& e, MsgWin&, const char* p) {
  int32_t a[7] = {};
  p = script::CalcArgs(e, p, a);
  if (a[0] == 0 || a[0] == 1) std::memcpy(e.text.FaceConv[a[0]], a + 1, sizeof e.text.FaceConv[0]);
  return p;
}

const char* TagFaceRun(Engine& e, MsgWin&, const char* p) {
  int32_t a[2] = {};
  p = script::CalcArgs(e, p, a);
  FaceTag(e, a[0], a[1]);
  return p;
}

const char* TagNameRun(Engine& e, MsgWin&, const char* p) {
  int32_t a[2] = {};
  p = script::CalcArgs(e, p, a);
  const CharString name = CharStr(e, a[1], a[0]);
  MsgDrawChars(e, name.Text);
  MarkWindowDirty(e);
  return p;
}

const char* TagNameRRun(Engine& e, MsgWin&, const char* p) {
  int32_t a[2] = {};
  p = script::CalcArgs(e, p, a);
  const CharString name = CharStr(e, a[1], a[0]);
  const CharString reading = CharStr(e, a[1], a[0] >= 0 && a[0] < 7 ? a[0] + 1 : -1);
  MsgRubyDraw(e, name.Text, reading.Text);
  return p;
}

const char* TagNameGetRun(Engine& e, MsgWin&, const char* p) {
  int32_t a[4] = {};
  p = script::CalcArgs(e, p, a);
  NameGet(e, a[0], a[1], a[2], a[3]);
  return p;
}

const char* TagVoiceRun(Engine& e, MsgWin&, const char* p) {
  int32_t a[4] = {};
  p = script::CalcArgs(e, p, a);
  VoiceTag(e, a[0], a[1], a[2], a[3]);
  return p;
}

// Read and without effect: Efc(, EfcR( (one number), DifTbl( (ten), DifCur( (five).
template <int N>
const char* TagIgnoredRun(Engine& e, MsgWin&, const char* p) {
  int32_t a[N] = {};
  return script::CalcArgs(e, p, a);
}

const char* TagColRun(Engine& e, MsgWin& w, const char* p) {
  int32_t a[2] = {w.Colours[ColText], w.RubyColours[ColText]};
  p = script::CalcArgs(e, p, a);
  w.Colours[ColText] = a[0];
  w.RubyColours[ColText] = a[1];
  return p;
}

const char* TagColFRun(Engine& e, MsgWin& w, const char* p) { return ColF(e, w, p); }

const char* TagFaceModeRun(Engine& e, MsgWin&, const char* p) {
  int32_t a[2] = {};
  p = script::CalcArgs(e, p, a);
  if (a[0] >= 0 && a[0] < kPageKinds) e.text.FaceMode[a[0]] = a[1];
  return p;
}

const char* TagPageKindRun(Engine& e, MsgWin&, const char* p) {
  int32_t n = 0;
  p = script::Calc(e, p, n);
  e.text.PageKind = n;
  return p;
}

using TagRun = const char* (*)(Engine& e, MsgWin& w, const char* p);

// Indexed by tag number, in the order of MsgTagTable.
constexpr TagRun kTagRuns[] = {
    TagShadowRun<false>,  // Shadow(
    TagShadowRun<true>,   // ShadowR(
    TagFontColRun,        // FontCol(
    TagRRun,              // R(
    TagRARun,             // RA(
    TagFaceInitRun,       // FaceInit(
    TagFaceConvRun,       // FaceConv(
    TagFaceRun,           // Face(
    TagNameRun,           // Name(
    TagNameRRun,          // NameR(
    TagNameGetRun,        // NameGet(
    TagVoiceRun,          // Voice(
    TagIgnoredRun<1>,     // Efc(
    TagIgnoredRun<1>,     // EfcR(
    TagColRun,            // Col(
    TagColFRun,           // ColF(
    TagIgnoredRun<10>,    // DifTbl(
    TagIgnoredRun<5>,     // DifCur(
    TagFaceModeRun,       // FaceMode(
    TagPageKindRun,       // PageKind(
};
static_assert(std::size(kTagRuns) == kMsgTagCount);

}  // namespace

const char* MsgTagRun(Engine& e, int tag, const char* args) {
  MsgWin* w = e.text.CurMsgWin;
  if (!w) return nullptr;
  const char* p = args;
  if (tag >= 0 && tag < kMsgTagCount) p = kTagRuns[tag](e, *w, p);
  e.script.ArgComma = 0;
  while (*p && *p != ')') p = sjis::Next(p);
  return *p ? p + 1 : nullptr;
}

}  // namespace tavo::text
