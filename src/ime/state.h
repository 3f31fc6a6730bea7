// State of the ime subsystem, owned by the engine instance: the policy the
// scripts set, the hold on the host's text input, the current composition
// split into segments, and the four text input fields.
#pragma once

#include <cstdint>

namespace tavo::ime {

inline constexpr int kBufSize = 1024;
inline constexpr int kSegments = 7;
inline constexpr int kCompBuffers = 6;  // string, attributes, clauses, reading string, attributes, clauses
inline constexpr int kFields = 4;
inline constexpr int kColourSets = 8;
inline constexpr int kFieldTextMax = 1023;

// Policy words: -1 leave unchanged, 0 force off, 1 force on.
struct ImePolicyRec {
  int32_t Enable = 0;
  int32_t Open = 0;
  int32_t Input = 0;
  int32_t Limit = 200;  // composition length limit in bytes
};

// The host side of the input context: what the IME holds. Text input of the
// platform layer stands in for the IME; its composition arrives as events
// and lands here, where the engine reads it as it would read the IME.
struct InputContext {
  int32_t Enabled = 1;
  int32_t Open = 0;
  uint32_t Conversion = 0;
  uint32_t Sentence = 0;
  int32_t Cursor = 0;  // GCS_CURSORPOS
  int32_t Composing = 0;
  char Comp[kCompBuffers][kBufSize] = {};
  int32_t CompLen[kCompBuffers] = {};
  char Result[kBufSize] = {};
  int32_t ResultLen = 0;
};

struct ImeStateRec {
  int32_t Window = 0;   // 1 while attached to the main window
  int32_t Context = 0;  // 1 while the input context is held
  int32_t Enabled = 0, Open = 0, InputActive = 0;  // as last read
  uint32_t ForcedConversion = 0, ForcedSentence = 0;
  int32_t Redraw = 0;
  int32_t Notify = 0;
  int32_t CompCaret = 0;
  int32_t SegLen[kSegments] = {};
  int32_t ResultLen = 0;
  int32_t CompLen[kCompBuffers] = {};
  int32_t InUpdate = 0;  // ImeUpdate re-entry guard
  int32_t InCut = 0;     // the length cut's guard
};

struct ImeSegmentsRec {
  uint32_t Present = 0;  // bit n: segment n has text; bit 7: a result string
  char Seg[kSegments][kBufSize] = {};
  char Result[kBufSize] = {};
  char Comp[kCompBuffers][kBufSize] = {};
};

struct Caret {
  int32_t Column = 0, Line = 0, AtEnd = 0;
  bool operator==(const Caret&) const = default;
};

struct TextField {
  // object id, max length, line width (bytes), font, pixel width per byte,
  // height, advance, line pitch, first outline, last outline, two unused.
  int32_t Rec[12] = {};
  int32_t Colours[kColourSets][5] = {};  // text, background, shadow, two unused
  char Text[kBufSize] = {};
  Caret At;
  Caret Shown;
  int32_t PixelX = 0, PixelY = 0;
};

enum : int {
  FrObj = 0, FrMaxLen, FrWidth, FrFont, FrPixPerByte, FrHeight, FrAdvance, FrPitch, FrOutline0, FrOutline1,
};

struct State {
  ImePolicyRec ImePolicy;
  ImeStateRec ImeState;
  ImeSegmentsRec ImeSegments;
  InputContext Host;
  TextField TextFields[kFields];
  int32_t Focus = 0;
};

}  // namespace tavo::ime
