// The engine's two random generators: Random, a small generator whose one
// state word scripts may read and replace, and Random2, a Mersenne Twister.
// Each works on the state it is handed, so every engine keeps its own.
#pragma once

#include <cstdint>

namespace tavo::base {

// A number in 0..n-1 (0 for n = 0; the state still advances).
uint32_t Random(uint32_t& state, uint32_t n);

struct Mt19937 {
  uint32_t State[624] = {};
  int32_t Index = 625;  // 625: never seeded
  uint32_t Out[624] = {};
};
// MT19937 initialisation.
void MtSeed(Mt19937& mt, uint32_t seed);
// The next raw MT19937 output. Unseeded, the sequence of the seed 5489 is
// drawn.
uint32_t MtNext(Mt19937& mt);
// The next output modulo n (0 for n = 0).
uint32_t Random2(Mt19937& mt, uint32_t n);

// The seed the clock gives: year + month x day + hour x day-of-week - minute
// x second + the millisecond clock, all modulo 2^32 (the milliseconds of the
// date are not used). `clock` is anything with UtcTime() and Ticks(), read in
// that order.
template <class Clock>
uint32_t ClockSeed(Clock& clock) {
  const auto t = clock.UtcTime();
  const uint32_t seed = uint32_t{t.Year} + uint32_t{t.Month} * t.Day + uint32_t{t.Hour} * t.DayOfWeek -
                        uint32_t{t.Minute} * t.Second;
  return seed + clock.Ticks();
}

}  // namespace tavo::base
