// Shift-JIS (CP932) byte rules shared by every scanner of the engine. Text stays
// Shift-JIS inside the engine; a lead byte and its trail byte always move
// together, and a trail byte (which can be '\\', '@', 'A'...) is never taken
// for a character of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tavo::sjis {

// True for a byte that starts a two-byte character.
inline bool IsLead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
inline bool IsLead(char c) { return IsLead(static_cast<uint8_t>(c)); }

// Length of the character at p: 2 for a pair, 1 otherwise (also for a lead
// byte followed by NUL, so a scanner never steps over the terminator).
inline int CharLen(const char* p) { return IsLead(*p) && p[1] != 0 ? 2 : 1; }

// Moves past the character at p; never past a NUL.
inline const char* Next(const char* p) { return *p ? p + CharLen(p) : p; }

// ASCII case folding of one byte. Only 'a'-'z' and 'A'-'Z' change; callers
// fold single-byte characters only, never the trail byte of a pair (which
// can be 'A'-'Z', 'a'-'z' or '\\').
inline char FoldUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline char FoldLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Copies src into a field of `size` bytes, cut so that the copy ends on a
// whole character, and always terminated. Answers the bytes copied.
inline size_t CopyCut(char* dst, size_t size, const char* src) {
  if (!dst || size == 0) return 0;
  size_t n = 0;
  while (src && src[n]) {
    const size_t len = static_cast<size_t>(CharLen(src + n));
    if (n + len + 1 > size) break;
    n += len;
  }
  if (n) std::memcpy(dst, src, n);
  dst[n] = 0;
  return n;
}

}  // namespace tavo::sjis
