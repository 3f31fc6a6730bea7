// Formatted text drawn into a surface: the engine's own % formatting (never
// the C library's on a script's format), drawn through a temporary message
// window whose text surface and object are lent table entries, and the
// script command SPrintf.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "script/command_table.h"
#include "script/register_commands.h"

namespace tavo {
struct Engine;
}

namespace tavo::text {

inline constexpr size_t kSPrintfOut = 4096;  // the formatted text, NUL included

// Where and how SPrintfDraw draws.
struct SPrintfDest {
  int32_t Target;       // surface the text ends up in
  int32_t X, Y;         // text position in the temporary window
  int32_t ObjX, ObjY;   // where the window is drawn in the target
  int32_t Width, Height;
  int32_t DrawMode;     // 0: copy the text's span unkeyed; else draw the window object
};
struct SPrintfLook {
  int32_t Font;          // a slot, or negative: a size in the configured style
  int32_t Advance;       // negative: the slot's width
  int32_t LinePitch;     // negative: the slot's height
  int32_t Smoothing;     // non-zero: drawn at 2x and reduced
  int32_t TextColour, FirstOutline, LastOutline, ShadowColour, BackColour;
};

// The text of a format with its values, at most 4095 bytes. A number value
// given to 's' prints nothing.
std::string SPrintfFormat(const Engine& e, const char* format, std::span<const script::FormatArg> values);

// Formats and draws line by line (a line ends at CR, LF, CR LF or LF CR).
// Surface 0 (surface 1 when the target is 0) and the object of CurMsgObj are
// lent to the temporary window: their table entries are taken out untouched
// for the call and put back after, so nothing of theirs is freed, re-created
// or re-recorded.
void SPrintfDraw(Engine& e, const SPrintfDest& dest, const SPrintfLook& look, const char* format,
                 std::span<const script::FormatArg> values);

std::span<const script::CmdEntry> SPrintfCommands();

}  // namespace tavo::text
