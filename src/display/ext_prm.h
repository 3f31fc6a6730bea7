// The effect parameter bank: one record of values per object effect.
#pragma once

#include <cstdint>

namespace tavo::display {
struct Layer;
}

namespace tavo::display {

constexpr int kExtPrmCount = 1501;  // records 1-1501; 0 = none
constexpr int kExtPrmValues = 19;   // value 0 travels in the request, 1-18 through Params

// The save block stores this exact 80-byte image per object.
struct ExtPrm {
  uint32_t Owner;  // object id; 0 = free
  int32_t Value[kExtPrmValues];
};
static_assert(sizeof(ExtPrm) == 80);

// The record number owned by `owner`, else the first free record claimed for
// it (owner 0 gets the first free record without claiming it); 0 when full.
int ExtPrmAlloc(Layer& e, uint32_t owner);
// Marks record n free; numbers outside 1-1501 are refused. Answers 0.
int ExtPrmFree(Layer& e, int n);
// Applies op to value k of record n and answers the new value; 0 (changing
// nothing) for n or k out of range. Division and remainder by 0 and
// INT_MIN / -1 leave the value as it was.
int32_t ExtPrmCalc(Layer& e, int n, int k, int32_t value, int op);
// The record, or null for a number outside 1-1501.
ExtPrm* ExtPrmGet(Layer& e, int n);

}  // namespace tavo::display
