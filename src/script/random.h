// The engine's two random generators: Random, a small generator whose one
// state word scripts may read and replace, and Random2, a Mersenne Twister.
#pragma once

#include <cstdint>

namespace tavo {
struct Engine;
}

namespace tavo::script {

// A number in 0..n-1 (0 for n = 0; the state still advances).
uint32_t Random(Engine& e, uint32_t n);
// RandomState from the clock.
void RandomSeedTime(Engine& e);
// MT19937 initialisation.
void Random2Seed(Engine& e, uint32_t seed);
void Random2SeedTime(Engine& e);
// The next MT19937 output modulo n (0 for n = 0). Unseeded, the sequence of
// the seed 5489 is drawn.
uint32_t Random2(Engine& e, uint32_t n);
// The next raw MT19937 output.
uint32_t MtNext(Engine& e);

}  // namespace tavo::script
