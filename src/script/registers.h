// Registers: the global number registers, the locals of each context, the
// work registers of the context's object, register texts and the assignment
// lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavo {
struct Engine;
}

namespace tavo::script {

// Register files, numbered as RegCalc numbers them.
enum RegKind : int { RegNum = 0, RegWork = 1, RegLocal = 2, RegImmediate = 3 };

struct RegRef {
  RegKind Kind = RegNum;
  int32_t Index = -1;
};

// Reads a register operand at `text` (which starts with '@'): @[e], @name,
// @name[e] address NumReg, @@n, @@[e], @@name the running context's locals.
// Answers the position behind it.
const char* RegOperandRef(Engine& e, const char* text, RegRef& ref);
// The same, and the register's value.
const char* RegOperand(Engine& e, const char* text, int32_t& value, RegRef* ref = nullptr);

// Checked access to NumReg: an out-of-range number reads 0 and writes nothing.
int32_t RegGet(const Engine& e, int32_t n);
void RegSet(Engine& e, int32_t n, int32_t value);
// Checked access to any register file (immediates read their own number and
// store nothing).
int32_t RegRead(Engine& e, RegKind kind, int32_t n);
void RegWrite(Engine& e, RegKind kind, int32_t n, int32_t value);

// Byte i of the register text from register `reg` on (NumReg in memory
// order); out of range reads 0.
uint8_t RegByte(const Engine& e, int32_t reg, int64_t i);
// The register text from register `reg` on: up to its NUL, the end of NumReg
// or maxBytes bytes, never ending on half a Shift-JIS character.
std::string RegStrGet(const Engine& e, int32_t reg, size_t maxBytes = 4 * 4050);
// Stores text (len bytes, cut at an inner NUL) as a register text of `count`
// registers from `reg` on: at most 4 x count - 1 bytes and the NUL, cut so
// that it never ends on a lone Shift-JIS lead byte. A negative reg or a count
// below 1 stores nothing; the registers past the end of NumReg are never written.
void RegStrPut(Engine& e, int32_t reg, int32_t count, const char* text, size_t len);
// Copies raw bytes into the registers from `reg` on, in memory order; answers
// the count written (never past NumReg).
size_t RegBytesPut(Engine& e, int32_t reg, const uint8_t* data, size_t len);

// The '@' line (statement text up to and including its ';').
void AssignLine(Engine& e, const char* statement);
// The '$' line (statement text without its ';').
void StrAssignLine(Engine& e, const char* statement);

// Reads a "Dat" file and copies its bytes from `offset` on to dest: at most
// maxBytes when maxBytes >= 1, and never more than destSize. Answers the bytes
// copied, 0 on failure ("Data Load Error:[%s]\n").
uint32_t DataFileLoad(Engine& e, uint8_t* dest, size_t destSize, int32_t maxBytes, const char* name,
                      uint32_t offset);

}  // namespace tavo::script
