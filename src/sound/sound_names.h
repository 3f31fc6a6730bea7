// Small name helpers of the sound commands.
#pragma once

#include <cstddef>
#include <cstring>

#include "script/sjis.h"

namespace tavo::sound {

inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whole texts equal without regard to ASCII case.
inline bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (LowerAscii(*a) != LowerAscii(*b)) return false;
  return *a == *b;
}

// Copies a name into a record of N bytes, cut to N - 1 (never leaving half a
// Shift-JIS pair at the cut).
template <size_t N>
void CopyName(char (&dst)[N], const char* src) {
  sjis::CopyCut(dst, N, src);
}

}  // namespace tavo::sound
