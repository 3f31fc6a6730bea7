// Small name helpers of the sound commands.
#pragma once

#include <cstddef>
#include <cstring>

#include <string>

#include "base/sjis.h"
#include "files/file_access.h"
#include "script/args.h"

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

// name without its extension, ending in the '.' an extension goes behind.
inline std::string ExtBase(const std::string& name) {
  const char* s = name.c_str();
  const char* ext = files::GetExtPtr(s);
  if (*ext) return std::string(s, ext);
  if (!name.empty() && name.back() == '.') return name;
  return name + ".";
}

inline std::string WithExt(const std::string& name, const char* ext) { return ExtBase(name) + ext; }

inline std::string WithoutExt(const std::string& name) {
  std::string base = ExtBase(name);
  base.pop_back();
  return base;
}

// value x percent / 100 as the 32-bit arithmetic of the scripts gives it.
inline int32_t Percent(int32_t value, int32_t percent) {
  return SafeDiv(WrapMul(value, percent), 100);
}

}  // namespace tavo::sound
