/*
 * Takes the host's text input, holds it as an IME composition and sorts it into display segments.
 * ImeHostComposition and ImeHostResult write the text into e.ime.Host and then send the IME
 * messages to ImeMessage themselves. ImeMessage first runs ImeUpdate, which brings the enable,
 * open and input switches in line with the policy, and hands composition messages to
 * ImeComposition, which enforces the length limit and copies the host's buffers into
 * e.ime.ImeSegments. ImeAttach has to run first: while detached, the switches, buffers and
 * messages are refused with 0 or -1.
 */
#include "ime/ime.h"

#include <algorithm>
#include <cstring>

#include "engine.h"

namespace tavo::ime {
namespace {

bool Attached(const Engine& e) { return e.ime.ImeState.Window && e.ime.ImeState.Context; }

// The host's text input runs exactly while the IME is enabled and open.
void SyncHost(Engine& e) {
  const InputContext& h = e.ime.Host;
  if (h.Enabled && h.Open) {
    e.sys.TextInputStart();
  } else {
    e.sys.TextInputStop();
  }
}

// Which host buffer a GCS_ value names (-1 result string, -2 none).
int BufferOf(uint32_t index) {
  switch (index) {
    case GcsCompStr: return 0;
    case GcsCompAttr: return 1;
    case GcsCompClause: return 2;
    case GcsCompReadStr: return 3;
    case GcsCompReadAttr: return 4;
    case GcsCompReadClause: return 5;
    case GcsResultStr: return -1;
    default: return -2;
  }
}

constexpr uint32_t kCompAll =
    GcsCompStr | GcsCompAttr | GcsCompClause | GcsCompReadStr | GcsCompReadAttr | GcsCompReadClause;
// The order must match the indices BufferOf returns, since entry b is read into and written from
// Comp[b].
constexpr uint32_t kCompBuf[kCompBuffers] = {GcsCompStr, GcsCompAttr, GcsCompClause,
                                             GcsCompReadStr, GcsCompReadAttr, GcsCompReadClause};

// Segment by clause attribute: next state (-1 keeps it) and segment.
constexpr int8_t kNextState[6][6] = {
    {4, 3, 1, 2, -1, -1}, {4, 3, -1, 2, -1, -1}, {4, -1, 5, -1, -1, -1},
    {4, -1, 5, -1, -1, -1}, {-1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1},
};
// Looked up with the state before the character, while kNextState gives the state after it.
// Attributes 2, 1, 2 from state 0 give segment 0 and state 1, segment 2 and state 3, then segment
// 4 and state 5, so the same attribute lands in a different segment depending on what came before.
constexpr int8_t kSegOf[6][6] = {
    {3, 2, 0, 1, 5, 6}, {3, 2, 0, 1, 5, 6}, {3, 5, 4, 1, 5, 6},
    {3, 2, 4, 5, 5, 6}, {3, 5, 5, 5, 5, 6}, {5, 5, 4, 5, 5, 6},
};

void ReadBuffers(Engine& e) {
  for (int b = 0; b < kCompBuffers; ++b) {
    const int n = ImeGetCompStr(e, kCompBuf[b], e.ime.ImeSegments.Comp[b], kBufSize);
    e.ime.ImeState.CompLen[b] = std::max(n, 0);
  }
}

// Cancels the IME's composition, sets the six buffers as its composition and
// reverts to it; the cancel's own messages are not acted on.
void SetBack(Engine& e, const char (*buf)[kBufSize], const int32_t* len) {
  // ImeComposition returns at once while this is set. buf must not point into the host's own
  // buffers, because the cancel empties them before the loop below copies buf back.
  e.ime.ImeState.InCut = 1;
  ImeNotify(e, NiCompositionStr, CpsCancel, 0);
  e.ime.ImeState.InCut = 0;
  for (int b = 0; b < kCompBuffers; ++b) ImeSetCompStr(e, kCompBuf[b], buf[b], len[b]);
  ImeNotify(e, NiCompositionStr, CpsRevert, 0);
}

void Split(Engine& e) {
  ImeSegmentsRec& sg = e.ime.ImeSegments;
  ImeStateRec& st = e.ime.ImeState;
  const char* str = sg.Comp[0];
  const int len = st.CompLen[0];
  const uint8_t* attr = reinterpret_cast<const uint8_t*>(sg.Comp[1]);
  const int attrLen = st.CompLen[1];
  int s = 0, g = 5;
  for (int i = 0; i < len;) {
    int size;
    CharLenAt(str, len, i, size);
    if (size == 0) break;
    // There is one attribute byte per text byte, and a two-byte character goes by its first. 6
    // stands for a missing attribute and, like other values above 5, leaves the state and the
    // previous character's segment in force; at the start that is segment 5.
    const int a = i < attrLen ? attr[i] : 6;
    if (a <= 5) {
      g = kSegOf[s][a];
      if (kNextState[s][a] >= 0) s = kNextState[s][a];
    }
    // A character goes in whole or not at all, with one byte kept for the NUL. SegLen is added to,
    // so ImeComposition must zero it before each split.
    if (st.SegLen[g] + size < kBufSize) {
      std::memcpy(sg.Seg[g] + st.SegLen[g], str + i, static_cast<size_t>(size));
      st.SegLen[g] += size;
      sg.Seg[g][st.SegLen[g]] = 0;
      sg.Present |= 1u << g;
    }
    i += size;
  }
}

}  // namespace

void ImeAttach(Engine& e) {
  ImeDetach(e);
  e.ime.ImeState.Window = 1;
  e.ime.ImeState.Context = 1;
}

void ImeDetach(Engine& e) {
  if (e.ime.ImeState.Context) {
    e.ime.Host.Open = 0;
    SyncHost(e);
  }
  e.ime.ImeState.Window = 0;
  e.ime.ImeState.Context = 0;
}

int ImeGetEnable(Engine& e) {
  ImeStateRec& st = e.ime.ImeState;
  if (!Attached(e)) return 0;
  st.Enabled = e.ime.Host.Enabled;
  if (!st.Enabled) st.Open = st.InputActive = 0;
  return st.Enabled;
}

int ImeGetOpen(Engine& e) {
  ImeStateRec& st = e.ime.ImeState;
  if (!Attached(e)) return 0;
  st.Open = e.ime.Host.Open;
  if (!st.Open) st.InputActive = 0;
  return st.Open;
}

int ImeGetInput(Engine& e) { return Attached(e) ? e.ime.ImeState.InputActive : 0; }

int ImeEnable(Engine& e, int on) {
  if (!Attached(e)) return 0;
  const int32_t p = e.ime.ImePolicy.Enable;
  // A policy of 0 refuses switching on, 1 refuses switching off, and -1 lets both through. The
  // result 1 means the request was carried out, not that the IME is now on.
  if ((on && p == 0) || (!on && p == 1)) return 0;
  e.ime.Host.Enabled = on ? 1 : 0;
  SyncHost(e);
  ImeGetEnable(e);
  return 1;
}

int ImeSetOpen(Engine& e, int on) {
  if (!Attached(e)) return 0;
  const int32_t p = e.ime.ImePolicy.Open;
  if ((on && p == 0) || (!on && p == 1)) return 0;
  e.ime.Host.Open = on ? 1 : 0;
  SyncHost(e);
  ImeGetOpen(e);
  return 1;
}

int ImeSetInput(Engine& e, int on) {
  if (!Attached(e)) return 0;
  const int32_t p = e.ime.ImePolicy.Input;
  if ((on && p == 0) || (!on && p == 1)) return 0;
  e.ime.ImeState.InputActive = on ? 1 : 0;
  return 1;
}

int ImeSetConversion(Engine& e, int32_t conversion, int32_t sentence) {
  if (!Attached(e)) return 0;
  if (conversion != -1) e.ime.Host.Conversion = static_cast<uint32_t>(conversion);
  if (sentence != -1) e.ime.Host.Sentence = static_cast<uint32_t>(sentence);
  return 1;
}

int ImeGetConversion(Engine& e, uint32_t& conversion, uint32_t& sentence) {
  conversion = sentence = 0;
  if (!Attached(e)) return 0;
  conversion = e.ime.Host.Conversion;
  sentence = e.ime.Host.Sentence;
  return 1;
}

int ImeSetCompStr(Engine& e, uint32_t index, const char* data, int len) {
  if (!Attached(e)) return 0;
  const int b = BufferOf(index);
  if (b < -1) return 0;
  char* dst = b < 0 ? e.ime.Host.Result : e.ime.Host.Comp[b];
  int32_t& n = b < 0 ? e.ime.Host.ResultLen : e.ime.Host.CompLen[b];
  // One byte is kept for the NUL, so 1024 bytes are cut to 1023. A negative length becomes 0, and
  // data is then not read.
  len = std::clamp(len, 0, kBufSize - 1);
  if (len) std::memmove(dst, data, static_cast<size_t>(len));
  dst[len] = 0;
  n = len;
  if (b == 0) e.ime.Host.Cursor = std::min(e.ime.Host.Cursor, len);
  return 1;
}

int ImeGetCompStr(Engine& e, uint32_t index, char* buf, int size) {
  if (!Attached(e) || size < 1) return -1;
  // Answered before buf is used, so a cursor query may pass a null buffer, though size must still
  // be at least 1.
  if (index == GcsCursorPos) return e.ime.Host.Cursor;
  const int b = BufferOf(index);
  if (b < -1) return -1;
  const char* src = b < 0 ? e.ime.Host.Result : e.ime.Host.Comp[b];
  const int n = std::min(b < 0 ? e.ime.Host.ResultLen : e.ime.Host.CompLen[b], size - 1);
  std::memcpy(buf, src, static_cast<size_t>(n));
  buf[n] = 0;
  return n;
}

int ImeNotify(Engine& e, uint32_t action, uint32_t index, uint32_t) {
  if (!Attached(e)) return 0;
  // Only the cancel changes anything: it empties the six composition buffers, resets the cursor
  // and leaves the result string alone. The revert is accepted without effect.
  if (action == NiCompositionStr && index == CpsCancel) {
    InputContext& h = e.ime.Host;
    for (int b = 0; b < kCompBuffers; ++b) h.CompLen[b] = 0, h.Comp[b][0] = 0;
    h.Cursor = 0;
  }
  return 1;
}

void ImeUpdate(Engine& e) {
  ImeStateRec& st = e.ime.ImeState;
  const ImePolicyRec& p = e.ime.ImePolicy;
  if (!Attached(e) || st.InUpdate) return;
  st.InUpdate = 1;
  // Each switch is read after the one before it is settled, because reading a disabled or closed
  // state clears the switches that depend on it.
  const int en = ImeGetEnable(e);
  if (p.Enable == 0 && en) ImeEnable(e, 0);
  if (p.Enable == 1 && !en) ImeEnable(e, 1);
  const int op = ImeGetOpen(e);
  if (p.Open == 0 && op) ImeSetOpen(e, 0);
  if (p.Open == 1 && !op) ImeSetOpen(e, 1);
  const int in = ImeGetInput(e);
  if (p.Input == 0 && in) ImeSetInput(e, 0);
  if (p.Input == 1 && !in && ImeSetInput(e, 1) && !ImeGetOpen(e)) ImeSetOpen(e, 1);

  uint32_t conv, sent;
  ImeGetConversion(e, conv, sent);
  uint32_t c = conv, s = sent;
  static constexpr uint32_t kConv[][2] = {{0x4000, 0x19}, {0x2000, 0x1B}, {0x400, 0x09}, {0x200, 0x0B},
                                          {0x100, 0x08},  {0x20, 0x13},   {0x02, 0x03},  {0x01, 0x00}};
  static constexpr uint32_t kSent[][2] = {{0x10, 0x08}, {0x08, 0x01}, {0x04, 0x10}, {0x02, 0x04}, {0x01, 0x00}};
  // The tables run from the highest flag down and a match replaces the whole word, so the lowest
  // listed flag that is set wins: ForcedConversion 0x4001 gives 0x19 and then 0x00.
  for (const auto& k : kConv)
    if ((st.ForcedConversion & k[0]) && c != k[1]) c = k[1];
  for (const auto& k : kSent)
    if ((st.ForcedSentence & k[0]) && s != k[1]) s = k[1];
  if (c != conv || s != sent) ImeSetConversion(e, static_cast<int32_t>(c), static_cast<int32_t>(s));

  // A redraw asked for while input is inactive stays pending. ImeMessage calls this function
  // before it handles the message, so a composition's redraw is posted by a later update.
  if (st.Redraw && st.InputActive) {
    e.sys.PostEvent({platform::EventType::Paint});
    st.Redraw = 0;
  }
  st.InUpdate = 0;
}

int ImeComposition(Engine& e, uint32_t lParam) {
  ImeStateRec& st = e.ime.ImeState;
  ImeSegmentsRec& sg = e.ime.ImeSegments;
  if (st.InCut) return 0;
  const int32_t limit = e.ime.ImePolicy.Limit;
  const bool comp = (lParam & (GcsCompStr | GcsCompAttr)) != 0;
  if (comp) {
    char probe[kBufSize];
    if (ImeGetCompStr(e, GcsCompStr, probe, kBufSize) > limit) {
      // ImeSegments still holds the previous composition here, so an overlong one is first
      // replaced by the one read before it. The cut below is reached only if that one is too long
      // as well, as after the limit was lowered.
      SetBack(e, sg.Comp, st.CompLen);
      ReadBuffers(e);
      if (st.CompLen[0] > limit) {
        // Cut after the last character that ends within the limit.
        char cut[kCompBuffers][kBufSize];
        int32_t len[kCompBuffers];
        for (int b = 0; b < kCompBuffers; ++b) {
          std::memcpy(cut[b], sg.Comp[b], kBufSize);
          len[b] = st.CompLen[b];
        }
        // With a limit of 5 and three two-byte characters, keep goes to 2 and then 4; the third
        // would end at 6, so it is removed whole.
        int keep = 0;
        for (int i = 0, size; i < len[0]; i += size) {
          CharLenAt(cut[0], len[0], i, size);
          if (size == 0 || i + size > limit) break;
          keep = i + size;
        }
        for (int i = keep, size; i < len[0]; i += size) {
          CharLenAt(cut[0], len[0], i, size);
          if (size == 0) break;
          // One reading byte per removed character, with the voicing mark's base.
          if (len[3] > 0) {
            const uint8_t last = static_cast<uint8_t>(cut[3][--len[3]]);
            if ((last == 0xDE || last == 0xDF) && len[3] > 0) --len[3];
          }
        }
        len[0] = keep;
        len[1] = std::min(len[1], keep);
        len[4] = std::min(len[4], len[3]);
        for (int b = 0; b < kCompBuffers; ++b) cut[b][len[b]] = 0;
        SetBack(e, cut, len);
      }
    }
  }
  // Cleared on each message that gets this far, so a message with only a result leaves no
  // composition segments behind.
  sg.Present = 0;
  for (int g = 0; g < kSegments; ++g) sg.Seg[g][0] = 0, st.SegLen[g] = 0;
  sg.Result[0] = 0;
  st.ResultLen = 0;
  if (comp) {
    ReadBuffers(e);
    Split(e);
  }
  if (lParam & GcsResultStr) {
    st.ResultLen = std::max(ImeGetCompStr(e, GcsResultStr, sg.Result, kBufSize), 0);
    sg.Present |= 0x80;
  }
  st.CompCaret = std::max(ImeGetCompStr(e, GcsCursorPos, nullptr, 1), 0) + st.SegLen[1];
  // An lParam of 0 reports an emptied composition: no segment is present, yet the old text still
  // has to be redrawn away.
  if (sg.Present || lParam == 0) {
    st.Redraw = 1;
    st.Notify = 1;
  }
  return 0;
}

int ImeMessage(Engine& e, uint32_t msg, uint32_t wParam, uint32_t& lParam) {
  ImeStateRec& st = e.ime.ImeState;
  if (!Attached(e)) return 0;
  ImeUpdate(e);
  switch (msg) {
    case WmImeStartComposition: case WmImeEndComposition: case WmImeControl: case WmImeSelect:
    case WmImeChar: case WmImeKeyDown: case WmImeKeyUp:
      return st.InputActive ? 0 : 1;
    case WmImeComposition: case WmImeCompositionFull:
      ImeComposition(e, lParam);
      return st.InputActive ? 0 : 1;
    case WmImeSetContext:
      // While input is inactive the top two and the lowest four bits are cleared for the caller:
      // 0xC000000F becomes 0. The message itself is still passed on.
      if (!st.InputActive) lParam &= 0x3FFFFFF0u;
      return 0;
    case WmImeNotify:
      switch (wParam) {
        case ImnCloseStatusWindow: case ImnOpenStatusWindow: case ImnChangeCandidate:
        case ImnCloseCandidate: case ImnOpenCandidate: case ImnGuideline:
          st.Redraw = 1;
          st.Notify = 1;
          return 1;
        default:
          return st.InputActive ? 0 : 1;
      }
    default:
      return 0;
  }
}

void ImeHostComposition(Engine& e, const std::string& sjis, int cursor) {
  InputContext& h = e.ime.Host;
  if (!Attached(e) || !h.Enabled || !h.Open) return;
  uint32_t lp = 0;
  if (!h.Composing) {
    h.Composing = 1;
    ImeMessage(e, WmImeStartComposition, 0, lp);
  }
  // The host gives one clause of typed input and no reading: the reading is
  // the string itself.
  const int n = static_cast<int>(std::min<size_t>(sjis.size(), kBufSize - 1));
  // Attribute 0 throughout makes Split put the whole text into segment 3.
  std::string attr(static_cast<size_t>(n), '\0');
  // The clause boundaries are 32-bit byte offsets, start and end: six bytes of text give 0 and 6,
  // stored as 8 bytes. Empty text has no clauses.
  const uint32_t clause[2] = {0, static_cast<uint32_t>(n)};
  ImeSetCompStr(e, GcsCompStr, sjis.data(), n);
  ImeSetCompStr(e, GcsCompAttr, attr.data(), n);
  ImeSetCompStr(e, GcsCompClause, reinterpret_cast<const char*>(clause), n ? 8 : 0);
  ImeSetCompStr(e, GcsCompReadStr, sjis.data(), n);
  ImeSetCompStr(e, GcsCompReadAttr, attr.data(), n);
  ImeSetCompStr(e, GcsCompReadClause, reinterpret_cast<const char*>(clause), n ? 8 : 0);
  h.Cursor = std::clamp(cursor, 0, n);
  lp = n ? (kCompAll | GcsCursorPos) : 0;
  ImeMessage(e, WmImeComposition, 0, lp);
  if (!n) {
    h.Composing = 0;
    lp = 0;
    ImeMessage(e, WmImeEndComposition, 0, lp);
  }
}

void ImeHostResult(Engine& e, const std::string& sjis) {
  InputContext& h = e.ime.Host;
  if (!Attached(e) || !h.Enabled || !h.Open || sjis.empty()) return;
  // The composition is emptied before the result is stored, and the message carries only the
  // result flag, so ImeComposition drops the segments and keeps just the result. It stays in
  // ImeSegments until the next composition message.
  ImeNotify(e, NiCompositionStr, CpsCancel, 0);
  ImeSetCompStr(e, GcsResultStr, sjis.data(), static_cast<int>(std::min<size_t>(sjis.size(), kBufSize - 1)));
  uint32_t lp = GcsResultStr;
  ImeMessage(e, WmImeComposition, 0, lp);
  h.Composing = 0;
  lp = 0;
  ImeMessage(e, WmImeEndComposition, 0, lp);
}

}  // namespace tavo::ime
