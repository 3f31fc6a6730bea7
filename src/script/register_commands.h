// The register commands (RegSetStr ... RegCalc) and their text formatting.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "script/command_table.h"

namespace tavo {
struct Engine;
}

namespace tavo::script {

std::span<const CmdEntry> RegisterCommands();

// One value of a formatted text: a number, or a text for 's' (null: a number).
struct FormatArg {
  int32_t Num = 0;
  const char* Str = nullptr;
};
// The format with its conversions (flags '-' '#' '0', width, precision; d i u
// x X c s) filled from args (missing ones read 0), never longer than maxBytes
// and never ending in a lone lead byte. 's' prints a text value, and for a
// number value what numText gives (nothing when numText is null). Any other
// conversion letter drops its piece, the literal text behind it included.
std::string FormatText(const char* format, std::span<const FormatArg> args, size_t maxBytes,
                       std::string (*numText)(const Engine& e, int32_t value), const Engine& e);
// The text of RegPrintf: FormatText cut to 1023 bytes, where 's' takes the
// register text from the register an argument names.
std::string RegFormat(const Engine& e, const char* format, const int32_t* args, int argCount);
// The number text of RegSetNum before it is stored.
std::string RegNumText(int32_t wide, int32_t width, int32_t radix, int32_t isSigned, int32_t value);
// dst = dst op src of RegCalc (opword: code, operand kinds and float bits).
void RegCalcApply(Engine& e, int32_t dst, int32_t src, uint32_t opword);

}  // namespace tavo::script
