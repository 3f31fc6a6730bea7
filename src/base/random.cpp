/*
 * Implements both generators over state the caller passes in, with Temper as the shared output
 * mix.
 */
#include "base/random.h"

namespace tavo::base {

namespace {

uint32_t Temper(uint32_t s) {
  s ^= s >> 11;
  s ^= (s << 7) & 0x9D2C5680u;
  s ^= (s << 15) & 0xEFC60000u;
  s ^= s >> 18;
  return s;
}

}  // namespace

uint32_t Random(uint32_t& state, uint32_t n) {
  uint32_t s = Temper(state * 1103515245u + 12345u);
  state = s;
  // One draw yields 16 bits, so a larger n takes a second as the low half, advancing the state
  // twice.
  if (n > 0x10000) {
    uint32_t r = Random(state, 0x10000);
    return ((s & 0xFFFF0000u) + r) % n;
  }
  return n == 0 ? 0 : (s >> 16) % n;
}

void MtSeed(Mt19937& m, uint32_t seed) {
  uint32_t* mt = m.State;
  mt[0] = seed;
  for (uint32_t i = 1; i < 624; ++i) mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + i;
  m.Index = 624;
}

uint32_t MtNext(Mt19937& m) {
  // Index 624 means seeded with the block used up; other values out of range seed 5489 first. The
  // whole block is then renewed and tempered into Out.
  if (m.Index < 0 || m.Index >= 624) {
    if (m.Index != 624) MtSeed(m, 5489);
    uint32_t* mt = m.State;
    for (int i = 0; i < 624; ++i) {
      uint32_t y = (mt[i] & 0x80000000u) | (mt[(i + 1) % 624] & 0x7FFFFFFFu);
      mt[i] = mt[(i + 397) % 624] ^ (y >> 1) ^ ((y & 1) ? 0x9908B0DFu : 0u);
    }
    for (int i = 0; i < 624; ++i) m.Out[i] = Temper(mt[i]);
    m.Index = 0;
  }
  return m.Out[m.Index++];
}

uint32_t Random2(Mt19937& mt, uint32_t n) {
  uint32_t v = MtNext(mt);
  return n == 0 ? 0 : v % n;
}

}  // namespace tavo::base
