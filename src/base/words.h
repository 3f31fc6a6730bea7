#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace tavo {

// Little-endian 32-bit words of stored files, at any alignment. Through
// memcpy the compiler makes each one a single load or store, where a byte
// assembly costs four (and four sanitizer checks).
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

inline void Store32(uint8_t* p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

}  // namespace tavo
