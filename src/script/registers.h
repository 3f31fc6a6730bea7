// Registers: the global number registers, the locals of each context and the
// assignment lines.
#pragma once

#include <cstdint>

namespace tavo {
struct Engine;
}

namespace tavo::script {

// The '@' line (statement text up to and including its ';').
void AssignLine(Engine& e, const char* statement);
// The '$' line (statement text without its ';').
void StrAssignLine(Engine& e, const char* statement);

// Checked access to NumReg: an out-of-range number reads 0 and writes nothing.
int32_t RegGet(const Engine& e, int32_t n);
void RegSet(Engine& e, int32_t n, int32_t value);

}  // namespace tavo::script
