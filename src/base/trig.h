// Table-driven fixed-point trigonometry: angles in 1/65536 of a turn, values
// in 16.16. The tables are built once on first use and never change, so every
// engine and every thread reads the same ones.
#pragma once

#include <cstdint>

namespace tavo::base {

int32_t Cos16(int32_t angle);
int32_t Sin16(int32_t angle);
// The angle (0-65535) and the length x 256 of the vector (x, y); either
// output may be null.
void AngDist(int32_t* angleOut, int32_t* distOut, int32_t x, int32_t y);

}  // namespace tavo::base
