/*
 * Keeps two independent generators in the script state. One advances a single word by a
 * multiply-and-add step and scrambles it; the other refills 624 outputs at a time and hands them
 * out by index. Both use the same scrambling function and the same clock mix for time seeds.
 */
#include "script/random.h"

#include "engine.h"

namespace tavo::script {

namespace {

uint32_t Temper(uint32_t s) {
  s ^= s >> 11;
  s ^= (s << 7) & 0x9D2C5680u;
  s ^= (s << 15) & 0xEFC60000u;
  s ^= s >> 18;
  return s;
}

// year + month x day + hour x day-of-week - minute x second + the millisecond
// clock, all modulo 2^32 (the milliseconds of the date are not used).
uint32_t ClockMix(Engine& e) {
  platform::SystemTime t = e.sys.UtcTime();
  uint32_t seed = uint32_t{t.Year} + uint32_t{t.Month} * t.Day + uint32_t{t.Hour} * t.DayOfWeek -
                  uint32_t{t.Minute} * t.Second;
  return seed + e.sys.Ticks();
}

}  // namespace

uint32_t Random(Engine& e, uint32_t n) {
  uint32_t s = Temper(e.script.RandomState * 1103515245u + 12345u);
  e.script.RandomState = s;
  // The small path uses only the high 16 bits, so a larger n joins them with a second draw of 16
  // bits, and the state advances twice.
  if (n > 0x10000) {
    uint32_t r = Random(e, 0x10000);
    return ((s & 0xFFFF0000u) + r) % n;
  }
  return n == 0 ? 0 : (s >> 16) % n;
}

void RandomSeedTime(Engine& e) { e.script.RandomState = ClockMix(e); }

void Random2Seed(Engine& e, uint32_t seed) {
  uint32_t* mt = e.script.MtState;
  mt[0] = seed;
  for (uint32_t i = 1; i < 624; ++i) mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + i;
  e.script.MtIndex = 624;
}

void Random2SeedTime(Engine& e) { Random2Seed(e, ClockMix(e)); }

uint32_t MtNext(Engine& e) {
  State& s = e.script;
  if (s.MtIndex < 0 || s.MtIndex >= 624) {
    // Index 624 means freshly seeded or used up; other values outside the block first get the
    // default seed.
    if (s.MtIndex != 624) Random2Seed(e, 5489);
    uint32_t* mt = s.MtState;
    for (int i = 0; i < 624; ++i) {
      uint32_t y = (mt[i] & 0x80000000u) | (mt[(i + 1) % 624] & 0x7FFFFFFFu);
      mt[i] = mt[(i + 397) % 624] ^ (y >> 1) ^ ((y & 1) ? 0x9908B0DFu : 0u);
    }
    for (int i = 0; i < 624; ++i) s.MtOut[i] = Temper(mt[i]);
    s.MtIndex = 0;
  }
  return s.MtOut[s.MtIndex++];
}

uint32_t Random2(Engine& e, uint32_t n) {
  uint32_t v = MtNext(e);
  return n == 0 ? 0 : v % n;
}

}  // namespace tavo::script
