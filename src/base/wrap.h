// 32-bit arithmetic as the scripts expect it: sums, products and shifts wrap
// at 2^32 (computed unsigned, so never signed-overflow UB), division never
// traps, and float to integer conversion follows the x86.
#pragma once

#include <cstdint>
#include <cstring>

namespace tavo {

inline int32_t WrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t WrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t WrapMul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
inline int32_t WrapNeg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }
// Division and remainder by 0 give 0; INT_MIN / -1 gives INT_MIN and its remainder 0.
inline int32_t SafeDiv(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return WrapNeg(a);
  return a / b;
}
inline int32_t SafeMod(int32_t a, int32_t b) {
  if (b == 0 || b == -1) return 0;
  return a % b;
}
inline int32_t Shl(int32_t a, int32_t n) { return static_cast<int32_t>(static_cast<uint32_t>(a) << (n & 31)); }
// Arithmetic right shift (sign bits shifted in).
inline int32_t Sar(int32_t a, int32_t n) {
  uint32_t u = static_cast<uint32_t>(a), s = static_cast<uint32_t>(n) & 31;
  uint32_t r = u >> s;
  if (a < 0 && s) r |= ~(0xFFFFFFFFu >> s);
  return static_cast<int32_t>(r);
}

// Float to integer truncation as the x86 converts: NaN and values out of the
// 32-bit range give 0x80000000.
inline int32_t FloatToInt32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}
inline float BitsToFloat(int32_t v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}
inline int32_t FloatToBits(float f) {
  int32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

}  // namespace tavo
