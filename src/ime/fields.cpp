/*
 * Edits, draws and scripts the text fields that take input method text. The IMMCtrl command looks
 * its sub-code up in kImmSubs, reads the arguments and runs a handler on the state in e.ime.
 * EditField does the work of one edit call: it inserts a finished result, then either applies
 * editing keys or follows a running composition, redraws if asked and updates the caret's pixel
 * position. The Redraw flag asks for new pictures, and Notify makes a later pass drop pending
 * input before keys count again. A field's numbers must be set before its text, because caret
 * positions are computed from them.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "display/surface.h"
#include "engine.h"
#include "ime/ime.h"
#include "input/input.h"
#include "script/args.h"
#include "script/executor.h"
#include "script/registers.h"
#include "sprite/objects.h"
#include "text/sprintf.h"

namespace tavo::ime {
namespace {

// The value comes from the script unchecked, so it is held to what the buffer may take.
int MaxLen(const TextField& f) { return std::clamp(f.Rec[FrMaxLen], 0, kFieldTextMax); }
int TextLen(const TextField& f) { return static_cast<int>(strnlen(f.Text, kBufSize - 1)); }

Caret CaretOf(const TextField& f, int index) {
  return StrLineCol(f.Text, TextLen(f), MaxLen(f), f.Rec[FrWidth], index);
}
int IndexOf(const TextField& f, const Caret& c) {
  int atEnd;
  return StrIndexAt(f.Text, TextLen(f), MaxLen(f), f.Rec[FrWidth], c.Column, c.Line, atEnd);
}

// A column is one byte wide and the advance covers two: advance 24 at column 3 gives 72 / 2 = 36.
// The product is unsigned because script values could overflow a signed one, which is undefined.
int32_t PixX(const TextField& f, const Caret& c) {
  return static_cast<int32_t>(static_cast<uint32_t>(f.Rec[FrAdvance]) * static_cast<uint32_t>(c.Column)) / 2;
}
int32_t PixY(const TextField& f, const Caret& c) {
  return static_cast<int32_t>(static_cast<uint32_t>(f.Rec[FrPitch]) * static_cast<uint32_t>(c.Line));
}

// Appends whole characters of src to out while out stays within maxLen bytes.
void AppendFitting(std::string& out, const char* src, int len, int maxLen) {
  for (int i = 0, size; i < len; i += size) {
    CharLenAt(src, len, i, size);
    // Stops at the first character that does not fit, even if a shorter one follows: with 3 bytes
    // in out and maxLen 4, a two-byte character ends the copy, so no half pair is stored.
    if (size == 0 || static_cast<int>(out.size()) + size > maxLen) break;
    out.append(src + i, static_cast<size_t>(size));
  }
}

void SetText(TextField& f, const std::string& s) {
  const size_t n = std::min(s.size(), static_cast<size_t>(kFieldTextMax));
  std::memcpy(f.Text, s.data(), n);
  // Clearing the rest leaves nothing of a longer former text behind the new one.
  std::memset(f.Text + n, 0, sizeof f.Text - n);
}

// Draws one string of a field line by line, from (column, line) on.
void DrawString(Engine& e, const TextField& f, int32_t surf, const char* s, int len, Caret at, int set) {
  const int width = f.Rec[FrWidth];
  int c = at.Column, l = at.Line, start = 0, startCol = c;
  // Draws the run from start up to `to` as one string. It captures by reference, so it uses the
  // line and start column current at the call.
  auto flush = [&](int to) {
    if (to <= start) return;
    const std::string text = HashDouble(s + start, to - start);
    const text::SPrintfDest dest{surf, 0, 0, PixX(f, {startCol, l, 0}), PixY(f, {0, l, 0}),
                                 static_cast<int32_t>(static_cast<uint32_t>(f.Rec[FrPixPerByte]) *
                                                      static_cast<uint32_t>(width)),
                                 f.Rec[FrHeight], 0};
    const text::SPrintfLook look{f.Rec[FrFont], f.Rec[FrAdvance], f.Rec[FrPitch],
                                 e.text.MsgSmoothSwitch.Current == 0 ? 1 : 0, f.Colours[set][0],
                                 f.Rec[FrOutline0], f.Rec[FrOutline1], f.Colours[set][2], f.Colours[set][1]};
    const script::FormatArg arg{0, text.c_str()};
    // The text goes in as an argument of %s, so a percent sign in it is not taken as a format.
    text::SPrintfDraw(e, dest, look, "%s", std::span(&arg, 1));
  };
  for (int i = 0, size; i < len; i += size) {
    CharLenAt(s, len, i, size);
    if (size == 0) break;
    // A character that would cross the width moves down whole: with width 10 and column 9, a
    // two-byte character gives 11, so the run is drawn and the character starts the next line,
    // leaving column 9 blank.
    if (c + size > width) {
      // The line may only advance after flush, which places the finished run by l.
      flush(i);
      ++l;
      c = 0;
      start = i;
      startCol = 0;
    }
    c += size;
  }
  flush(len);
}

void Redraw(Engine& e) {
  ImeSegmentsRec& sg = e.ime.ImeSegments;
  for (int n = 0; n < kFields; ++n) {
    const TextField& f = e.ime.TextFields[n];
    // A field without a picture object is skipped here but can still be edited.
    if (f.Rec[FrObj] <= 0) continue;
    const sprite::Obj* o = sprite::ObjGet(e, f.Rec[FrObj]);
    if (!o) continue;
    const int32_t surf = o->SrcSurf;
    display::DXGLfill(e, surf, nullptr, 0x00FF00);
    // Colour set 7 is for the field's own text; the composition segments below use sets 0 to 4.
    DrawString(e, f, surf, f.Text, TextLen(f), {}, 7);
    if (n != e.ime.Focus) continue;
    // The composition follows the caret; each segment starts where the last ended.
    std::string shown(f.Text, static_cast<size_t>(IndexOf(f, f.At)));
    for (int g = 0; g < 5; ++g) {
      const int len = e.ime.ImeState.SegLen[g];
      if (len <= 0) continue;
      const Caret at = StrLineCol(shown.c_str(), static_cast<int>(shown.size()), kBufSize * 2, f.Rec[FrWidth],
                                  static_cast<int>(shown.size()));
      DrawString(e, f, surf, sg.Seg[g], len, at, g);
      shown.append(sg.Seg[g], static_cast<size_t>(len));
    }
  }
  e.ime.ImeState.Redraw = 0;
}

}  // namespace

// Runs one edit step on the focused field and answers the code of the key that ended the edit, or
// 0. The low mode bits choose which ending keys count; mode 0x80000000 turns off all key handling
// but still takes in a finished result.
int32_t EditField(Engine& e, uint32_t mode) {
  ImeStateRec& st = e.ime.ImeState;
  ImeSegmentsRec& sg = e.ime.ImeSegments;
  TextField& f = e.ime.TextFields[std::clamp(e.ime.Focus, 0, kFields - 1)];
  const int maxLen = MaxLen(f);
  int32_t result = 0;

  if (sg.Present & 0x80) {
    const std::string add = StrFilterSjis(sg.Result, st.ResultLen);
    // The new text is built as head, result, tail, so the tail is what gets cut when space runs
    // out. With maxLen 10, four bytes on each side of the caret and a four-byte result, two tail
    // bytes remain.
    const int idx = IndexOf(f, f.At);
    const int len = TextLen(f);
    std::string out(f.Text, static_cast<size_t>(idx));
    AppendFitting(out, add.data(), static_cast<int>(add.size()), maxLen);
    // Taken before the tail is appended, so the caret lands behind the inserted text.
    const int caret = static_cast<int>(out.size());
    AppendFitting(out, f.Text + idx, len - idx, maxLen);
    SetText(f, out);
    f.At = CaretOf(f, caret);
    sg.Present &= ~0x80u;
    sg.Result[0] = 0;
    st.ResultLen = 0;
    st.Redraw = 1;
    // Without a running composition, this makes the same call skip the keys below and clear the
    // input state, so keys used to confirm the result do not also edit the field.
    st.Notify = 1;
  }

  if (!(sg.Present & 0x1F)) {
    if (!st.Notify && ImeGetOpen(e) && !(mode & 0x80000000u)) {
      const uint32_t rep = e.input.KeyMasks.Current[input::KmRepeatA];
      const uint32_t prs = e.input.KeyMasks.Current[input::KmPressed];
      const Caret old = f.At;
      int idx = IndexOf(f, old);
      int size = 0;
      const int len = TextLen(f);
      if (rep & 0x1) {
        idx = CharLenBefore(f.Text, len, idx, size);
      }
      if (rep & 0x2) idx = CharLenAt(f.Text, len, idx, size);
      if (rep & 0x4) {
        // Walks back to the nearest character on another line at or left of the old column. With
        // characters at columns 0, 2, 4 and 6 of the line above, column 5 lands on 4. On the first
        // line nothing matches, so the caret ends at the start of the text.
        while (idx > 0) {
          idx = CharLenBefore(f.Text, len, idx, size);
          const Caret c = CaretOf(f, idx);
          if (c.Line != old.Line && c.Column <= old.Column) break;
        }
      }
      if (rep & 0x8) {
        // The mirror of the walk above, taking the first character at or right of the old column:
        // from column 5 it lands on 6 of the next line. On the last line it runs to the end of the
        // text.
        while (idx < len) {
          idx = CharLenAt(f.Text, len, idx, size);
          const Caret c = CaretOf(f, idx);
          if (c.Line != old.Line && c.Column >= old.Column) break;
        }
      }
      if (rep & 0xF) {
        f.At = CaretOf(f, idx);
        if (!(f.At == old)) st.Redraw = 1;
      }
      if (rep & 0x1000000) {
        // Works at idx as moved by the keys above. At the end of the text size is 0 and nothing is
        // removed.
        CharLenAt(f.Text, TextLen(f), idx, size);
        if (size) {
          // Moves the rest of the buffer along with the tail, so the terminating NUL comes too.
          std::memmove(f.Text + idx, f.Text + idx + size, static_cast<size_t>(kBufSize - idx - size));
          f.At = CaretOf(f, idx);
          st.Redraw = 1;
        }
      }
      if (rep & 0x2000000) {
        // The length is read again because the removal just above may have shortened the text,
        // which makes len stale.
        const int at = CharLenBefore(f.Text, TextLen(f), idx, size);
        if (size) {
          std::memmove(f.Text + at, f.Text + idx, static_cast<size_t>(kBufSize - idx));
          idx = at;
          f.At = CaretOf(f, idx);
          st.Redraw = 1;
        }
      }
      // An ending key counts only if its mode bit is set too. When several are pressed in one call
      // the last test wins: with mode 0x11 and both of the first two keys, the answer is 0x10.
      if ((prs & 0x4000000) && (mode & 0x1)) result = 1, st.Redraw = 1;
      if ((prs & 0x8000000) && (mode & 0x10)) result = 0x10, st.Redraw = 1;
      if ((prs & 0x10000000) && (mode & 0x10000000)) result = 0x10000000, st.Redraw = 1;
    } else if (st.Notify) {
      // Reached on the first pass after a composition, an inserted result or a focus change; keys
      // act again from the next call.
      input::InputStateClear(e, 1, 1);
      st.Notify = 0;
    }
    // A composition that ended without a result leaves Shown at its own caret; the difference from
    // At then forces a redraw that removes the composition from the picture.
    if (!(f.Shown == f.At)) st.Redraw = 1;
    f.Shown = f.At;
  } else {
    const int idx = IndexOf(f, f.At);
    std::string shown(f.Text, static_cast<size_t>(idx));
    // A negative length would turn into a huge size_t, hence the lower bound of 0.
    for (int g = 0; g < 5; ++g) shown.append(sg.Seg[g], static_cast<size_t>(std::max(st.SegLen[g], 0)));
    const int lim = static_cast<int>(static_cast<uint32_t>(TextLen(f)) + static_cast<uint32_t>(e.ime.ImePolicy.Limit));
    const Caret c = StrLineCol(shown.c_str(), static_cast<int>(shown.size()), lim, f.Rec[FrWidth],
                               idx + st.CompCaret);
    if (!(c == f.Shown)) st.Redraw = 1;
    // Only the shown caret follows the composition. At stays where the result will be inserted.
    f.Shown = c;
    st.Notify = 1;
  }

  if (st.Redraw) Redraw(e);
  // Updated on every call, drawn or not, so that ImmEdit can hand the position to the script
  // straight afterwards.
  f.PixelX = PixX(f, f.Shown);
  f.PixelY = PixY(f, f.Shown);
  // The host's candidate list opens at the caret.
  if (const sprite::Obj* o = sprite::ObjGet(e, f.Rec[FrObj])) {
    // PixelX and PixelY are relative to the field's picture, so the object's position is added for
    // the host. Half an advance is the width of one column.
    e.sys.TextInputSetRect({o->PosX + f.PixelX, o->PosY + f.PixelY, f.Rec[FrAdvance] / 2, f.Rec[FrPitch]});
  }
  return result;
}

}  // namespace tavo::ime

namespace tavo::ime {
namespace {

bool RegOk(int32_t r) { return r >= 0 && r < script::kNumRegCount; }

// Text and caret stay. With the numbers at 0 the field has no picture object and a maximum length
// of 0.
void ClearField(TextField& f) {
  std::memset(f.Rec, 0, sizeof f.Rec);
  std::memset(f.Colours, 0, sizeof f.Colours);
}

// The numbers behind the sub-code, the text of 0x90.
struct ImmArgs {
  int32_t n[16] = {};
  char text[kBufSize * 4] = {};
};

// A sub-code's work: false when its arguments are refused (the result
// register is left as it was then); result is what goes to the register.
using ImmHandler = bool (*)(Engine& e, int32_t sub, const ImmArgs& a, int32_t& result);

bool FieldOk(int32_t f) { return f >= 0 && f < kFields; }

// The policy word of sub-codes 0x10-0x61 (by the high nibble).
int32_t* PolicyWord(State& s, int32_t sub) {
  // The get and set codes of a word share a high nibble, so 0x40 and 0x41 both reach the same
  // word.
  switch (sub & 0xF0) {
    case 0x10: return &s.ImePolicy.Enable;
    case 0x20: return &s.ImePolicy.Open;
    case 0x30: return &s.ImePolicy.Input;
    case 0x40: return reinterpret_cast<int32_t*>(&s.ImeState.ForcedConversion);
    case 0x50: return reinterpret_cast<int32_t*>(&s.ImeState.ForcedSentence);
    default: return &s.ImePolicy.Limit;
  }
}

// Resets the policy words only; the fields, their texts and the focus are kept.
bool ImmReset(Engine& e, int32_t, const ImmArgs&, int32_t&) {
  State& s = e.ime;
  s.ImePolicy.Enable = s.ImePolicy.Open = s.ImePolicy.Input = 0;
  s.ImeState.ForcedConversion = s.ImeState.ForcedSentence = 0;
  s.ImePolicy.Limit = 200;
  return true;
}

bool ImmWordGet(Engine& e, int32_t sub, const ImmArgs& a, int32_t&) {
  if (!RegOk(a.n[0])) return false;
  // The value goes to the register named in the arguments, while the command's own register gets
  // the result 0 afterwards. With 5 as the command's register, sub-code 0x60 and argument 9,
  // register 9 receives Limit and register 5 receives 0. Naming the same register twice therefore
  // loses the value.
  script::RegSet(e, a.n[0], *PolicyWord(e.ime, sub));
  return true;
}

bool ImmWordSet(Engine& e, int32_t sub, const ImmArgs& a, int32_t&) {
  *PolicyWord(e.ime, sub) = a.n[0];
  return true;
}

bool ImmFieldRec(Engine& e, int32_t, const ImmArgs& a, int32_t&) {
  if (!FieldOk(a.n[0])) return false;
  std::memcpy(e.ime.TextFields[a.n[0]].Rec, a.n + 1, sizeof e.ime.TextFields[0].Rec);
  return true;
}

bool ImmFieldColours(Engine& e, int32_t, const ImmArgs& a, int32_t&) {
  if (!FieldOk(a.n[0])) return false;
  // A colour set out of range is ignored yet still counts as done, so the result register is
  // written; a bad field number leaves that register alone.
  if (a.n[1] >= 0 && a.n[1] < kColourSets)
    std::memcpy(e.ime.TextFields[a.n[0]].Colours[a.n[1]], a.n + 2, 5 * sizeof(int32_t));
  return true;
}

bool ImmFieldText(Engine& e, int32_t, const ImmArgs& a, int32_t&) {
  if (!FieldOk(a.n[0])) return false;
  State& s = e.ime;
  TextField& f = s.TextFields[a.n[0]];
  std::string t;
  const int len = static_cast<int>(strnlen(a.text, sizeof a.text));
  // Cut at the buffer's limit, not at the field's own maximum length, which only bounds the caret
  // computation here.
  AppendFitting(t, a.text, len, kFieldTextMax);
  SetText(f, t);
  // Puts the caret at the end of the text. This uses the field's width and maximum length, so
  // sub-code 0x80 has to come before 0x90.
  f.At = f.Shown = CaretOf(f, TextLen(f));
  f.PixelX = PixX(f, f.At);
  f.PixelY = PixY(f, f.At);
  s.ImeState.Redraw = 1;
  return true;
}

bool ImmFocus(Engine& e, int32_t, const ImmArgs& a, int32_t&) {
  if (!FieldOk(a.n[0])) return false;
  State& s = e.ime;
  s.Focus = a.n[0];
  s.ImePolicy.Open = 1;
  s.ImeState.Redraw = 1;
  // Makes the next EditField call drop pending input, so keys pressed before the focus change do
  // not edit the new field.
  s.ImeState.Notify = 1;
  return true;
}

// mode, x register, y register (each -1 for none).
bool ImmEdit(Engine& e, int32_t, const ImmArgs& a, int32_t& result) {
  // Both registers are checked before EditField runs, so a refused call changes no text.
  if ((a.n[1] >= 0 && !RegOk(a.n[1])) || (a.n[2] >= 0 && !RegOk(a.n[2]))) return false;
  result = EditField(e, static_cast<uint32_t>(a.n[0]));
  const TextField& f = e.ime.TextFields[e.ime.Focus];
  if (a.n[1] >= 0) script::RegSet(e, a.n[1], f.PixelX);
  if (a.n[2] >= 0) script::RegSet(e, a.n[2], f.PixelY);
  return true;
}

bool ImmClose(Engine& e, int32_t, const ImmArgs&, int32_t&) {
  State& s = e.ime;
  // Takes in a result that is still waiting, without acting on keys, before the input method is
  // asked to close.
  EditField(e, 0x80000000u);
  s.ImePolicy.Open = 0;
  s.ImeState.Redraw = 1;
  s.ImeState.Notify = 1;
  return true;
}

// register, what: 0 the focused field's text, 1-5 a segment of the composition.
bool ImmReadText(Engine& e, int32_t, const ImmArgs& a, int32_t&) {
  if (!RegOk(a.n[0])) return false;
  const State& s = e.ime;
  const char* src = s.TextFields[s.Focus].Text;
  int len = TextLen(s.TextFields[s.Focus]);
  if (a.n[1] >= 1 && a.n[1] <= 5) {
    src = s.ImeSegments.Seg[a.n[1] - 1];
    len = std::clamp(s.ImeState.SegLen[a.n[1] - 1], 0, kBufSize - 1);
  }
  // The register count is capped at the end of the register file, so a text put near the last
  // register is cut short.
  script::RegStrPut(e, a.n[0], std::min(kBufSize / 4, script::kNumRegCount - a.n[0]), src, static_cast<size_t>(len));
  return true;
}

// A field, or -1 for every field.
bool ImmClear(Engine& e, int32_t, const ImmArgs& a, int32_t&) {
  // Without an argument the preset -1 stands, and every field is cleared.
  if (a.n[0] < -1 || a.n[0] >= kFields) return false;
  for (int i = 0; i < kFields; ++i)
    if (a.n[0] == -1 || a.n[0] == i) ClearField(e.ime.TextFields[i]);
  return true;
}

// Count numbers follow the sub-code, each preset to 0 unless Presets says
// otherwise; Text: a text follows them.
struct ImmSub {
  int32_t Code;
  int Count;
  int32_t Presets[3];
  bool Text;
  ImmHandler Handler;
};

// Count has to cover every a.n index the handler reads and stay within the 16 numbers of ImmArgs.
// Entries past Count keep their preset or 0.
constexpr ImmSub kImmSubs[] = {
    {0x00, 0, {}, false, ImmReset},
    {0x10, 1, {}, false, ImmWordGet},       {0x11, 1, {}, false, ImmWordSet},  // Enable
    {0x20, 1, {}, false, ImmWordGet},       {0x21, 1, {}, false, ImmWordSet},  // Open
    {0x30, 1, {}, false, ImmWordGet},       {0x31, 1, {}, false, ImmWordSet},  // Input
    {0x40, 1, {}, false, ImmWordGet},       {0x41, 1, {}, false, ImmWordSet},  // forced conversion
    {0x50, 1, {}, false, ImmWordGet},       {0x51, 1, {}, false, ImmWordSet},  // forced sentence
    {0x60, 1, {}, false, ImmWordGet},       {0x61, 1, {}, false, ImmWordSet},  // Limit
    {0x80, 13, {}, false, ImmFieldRec},
    {0x81, 7, {}, false, ImmFieldColours},
    {0x90, 1, {}, true, ImmFieldText},
    {0x91, 1, {}, false, ImmFocus},
    {0x92, 3, {0, -1, -1}, false, ImmEdit},
    {0x93, 0, {}, false, ImmClose},
    {0x94, 2, {}, false, ImmReadText},
    {0xFF, 1, {-1}, false, ImmClear},
};

const ImmSub* FindImmSub(int32_t sub) {
  for (const ImmSub& s : kImmSubs)
    if (s.Code == sub) return &s;
  return nullptr;
}

// IMMCtrl reg, sub, ...: an unknown sub-code reads nothing more and answers 0.
void CmdIMMCtrl(Engine& e, const char* a) {
  int32_t reg = -1, sub = 0;
  a = script::Calc(e, a, reg);
  a = script::Calc(e, a, sub);
  const ImmSub* s = FindImmSub(sub);
  ImmArgs args;
  if (s) {
    // Presets go in before the arguments are read. An edit call that gives only the mode keeps -1
    // for both registers, so no position is stored.
    std::copy(std::begin(s->Presets), std::end(s->Presets), args.n);
    a = script::CalcArgs(e, a, {args.n, static_cast<size_t>(s->Count)});
    if (s->Text) script::GetStrArg(e, a, args.text, sizeof args.text);
  }
  // Comes after the arguments are evaluated and before any handler runs, so a guarded call changes
  // neither fields nor the result register.
  if (script::ReplayGuard(e)) return;
  // A register number past the end drops the whole command, whereas a negative one runs the
  // handler and just discards the result.
  if (reg >= script::kNumRegCount) return;
  int32_t result = 0;
  if (s && !s->Handler(e, sub, args, result)) return;
  if (reg >= 0) script::RegSet(e, reg, result);
}

}  // namespace

std::span<const script::CmdEntry> ImeCommands() {
  // Static, because the returned span only points at the table and must stay valid after the call.
  static const script::CmdEntry kTable[] = {{"IMMCtrl", CmdIMMCtrl}};
  return kTable;
}

}  // namespace tavo::ime
