// The argument readers of the command handlers.
#pragma once

#include <cstddef>

namespace tavo {
struct Engine;
}

namespace tavo::script {

// Reads a bare word (0-9 A-Z a-z _ : . \) or a quoted text into buf (cut to
// bufSize - 1 bytes) and returns the position behind it, its blanks and one
// ',' with the blanks after it.
const char* GetWordArg(const char* text, char* buf, size_t bufSize);

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

}  // namespace tavo::script
