// The dispatch arrays: for each pixel depth and form, the kernel of every
// slot. Built at compile time from the base rows (kernels/base_kernels.h) and
// the effect rows (dispatch.cpp); the display layer calls them through
// display::BltCall.
#pragma once

#include "display/blit.h"

namespace tavo::display {
struct Layer;
}

namespace tavo::kernels {

// The array `array` (display::BltArr16 .. BltArrM32), or null outside them.
const display::BltFunc* BltArrayTable(int array);

// The choice of array for the session: bits per pixel and MMX (1/0).
int BltArrayFor(int bits, int mmx);

// Points the display's BltTable at the array for the session's depth and the
// processor (`mmx`: it has the MMX form). Runs once; later calls change nothing.
void BltSelectTable(display::Layer& e, int mmx);

// The array an engine starts with, before the depth is known: MMX 32-bit.
void BltUseStartArray(display::Layer& e);

}  // namespace tavo::kernels
