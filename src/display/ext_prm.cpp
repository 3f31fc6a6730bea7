/*
 * Hands out records from a fixed bank in the display state and does 32-bit arithmetic on their
 * values. Callers hold a record number counted from 1, which is the bank index plus one.
 */
#include "display/ext_prm.h"

#include <cstdint>

#include "display/layer.h"

namespace tavo::display {

ExtPrm* ExtPrmGet(Layer& e, int n) {
  if (n < 1 || n > kExtPrmCount) return nullptr;
  return &e.display.ExtPrmBank[n - 1];
}

int ExtPrmAlloc(Layer& e, uint32_t owner) {
  ExtPrm* bank = e.display.ExtPrmBank;
  // The whole bank is searched for the owner before anything is claimed, since a free record may
  // lie ahead of the one it already has.
  for (int i = 0; i < kExtPrmCount; ++i) {
    if (bank[i].Owner == owner) return i + 1;
  }
  // Records are not cleared: a claimed record keeps its last owner's values.
  for (int i = 0; i < kExtPrmCount; ++i) {
    if (bank[i].Owner == 0) {
      bank[i].Owner = owner;
      return i + 1;
    }
  }
  return 0;
}

int ExtPrmFree(Layer& e, int n) {
  if (ExtPrm* r = ExtPrmGet(e, n)) r->Owner = 0;
  return 0;
}

int32_t ExtPrmCalc(Layer& e, int n, int k, int32_t value, int op) {
  ExtPrm* r = ExtPrmGet(e, n);
  if (!r || k < 0 || k >= kExtPrmValues) return 0;
  int32_t& v = r->Value[k];
  // Unsigned copies make overflow wrap instead of being undefined: INT32_MAX + 1 gives INT32_MIN.
  const uint32_t a = static_cast<uint32_t>(v), b = static_cast<uint32_t>(value);
  // A zero divisor and INT_MIN / -1 have no result: the value stays.
  const bool noDiv = value == 0 || (v == INT32_MIN && value == -1);
  switch (op) {
    case 0: v = value; break;
    case 1: v = static_cast<int32_t>(a | b); break;
    case 2: v = static_cast<int32_t>(a & ~b); break;
    case 3: v = static_cast<int32_t>(a & b); break;
    case 4: v = static_cast<int32_t>(a ^ b); break;
    case 16: v = static_cast<int32_t>(a + b); break;
    case 17: v = static_cast<int32_t>(a - b); break;
    case 18:
    case 34: v = static_cast<int32_t>(a * b); break;
    case 19:
    case 35:
      // Truncates towards zero: -7 / 2 is -3, and the remainder below is -1.
      if (!noDiv) v /= value;
      break;
    case 20:
      if (!noDiv) v %= value;
      break;
    // An unknown op changes nothing, so the call just reads the value.
    default: break;
  }
  return v;
}

}  // namespace tavo::display
