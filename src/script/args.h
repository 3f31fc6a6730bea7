// The argument readers of the command handlers: the expression evaluator, its
// operands (numbers, registers, system registers and functions, defines) and
// the word and text readers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "base/wrap.h"

namespace tavo {
struct Engine;
}

namespace tavo::script {

// Evaluates the integer expression at `text` and returns the position behind
// it (and behind one following ',' with its blanks). `value` is written only
// when at least one operand was read; `read` (optional) tells whether one was.
// Expressions nest through register indices and function arguments, each
// level a call deeper: past kCalcDepthMax levels the expression is a script
// error ("Expression nested too deeply") that stops the script, reads no value
// and leaves the stack of the thread untouched by script text of any length.
constexpr int32_t kCalcDepthMax = 256;
const char* Calc(Engine& e, const char* text, int32_t& value, bool* read = nullptr);
// Reads one expression per value with Calc, in order; each one the text
// leaves out keeps the preset the caller gave it. The position behind the last.
const char* CalcArgs(Engine& e, const char* text, std::span<int32_t> values);
// One operand (an optional '-' in front negates it); the position behind it,
// its blanks and one ',' with its blanks (then ArgComma = 1).
const char* CalcOperand(Engine& e, const char* text, int32_t& value);
// The system register or function named at `text` (behind its '%').
const char* SysReg(Engine& e, const char* text, int32_t& value, bool negate);
// A number in C syntax (0x hexadecimal, leading 0 octal), read as a 32-bit
// strtoul does; the position behind it and its blanks.
const char* ParseNumber(const char* text, int32_t& value);
// The value of the define or numbered name at `text` (the running script's
// own names first); the position behind the name and its blanks. An unknown
// name is a script error and reads 0.
const char* FindDefnum(Engine& e, const char* text, int32_t& value);

// Reads a bare word (0-9 A-Z a-z _ : . \) or a quoted text into buf (cut to
// bufSize - 1 bytes) and returns the position behind it, its blanks and one
// ',' with the blanks after it.
const char* GetWordArg(const char* text, char* buf, size_t bufSize);
// A quoted text, or the register text kept from the register an expression
// names (a negative number leaves buf as the caller preset it).
const char* GetStrArg(Engine& e, const char* text, char* buf, size_t bufSize);

// Every ':' and '/' of a file-name argument becomes '\\'.
void FixPath(char* text);

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// The steps [First, End) of a walk of `count` steps from `a` and from `b` on
// which a + i lies in [0, sizeA) and b + i in [0, sizeB); none when First >=
// End. Starts and counts come from scripts and may be anything: only these
// steps are walked, so a count of two billion costs no walk of two billion.
struct StepRange {
  int64_t First, End;
};
inline StepRange StepsInside(int64_t count, int64_t a, int64_t sizeA, int64_t b, int64_t sizeB) {
  return {std::max<int64_t>({0, -a, -b}), std::min<int64_t>({count, sizeA - a, sizeB - b})};
}

}  // namespace tavo::script
