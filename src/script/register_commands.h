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

// The text of RegPrintf: the format with its conversions (flags '-' '#' '0',
// width, precision; d i u x X c s) filled from args, cut to 1023 bytes. 's'
// takes the register text from the register an argument names.
std::string RegFormat(const Engine& e, const char* format, const int32_t* args, int argCount);
// The number text of RegSetNum before it is stored.
std::string RegNumText(int32_t wide, int32_t width, int32_t radix, int32_t isSigned, int32_t value);
// dst = dst op src of RegCalc (opword: code, operand kinds and float bits).
void RegCalcApply(Engine& e, int32_t dst, int32_t src, uint32_t opword);

}  // namespace tavo::script
