// Table-driven fixed-point trigonometry (angles in 1/65536 of a turn, values
// in 16.16) and the path separator fix-up of file-name arguments.
#pragma once

#include <cstdint>

namespace tavo {
struct Engine;
}

namespace tavo::script {

int32_t Cos16(Engine& e, int32_t angle);
int32_t Sin16(Engine& e, int32_t angle);
// The angle (0-65535) and the length x 256 of the vector (x, y); either
// output may be null.
void AngDist(Engine& e, int32_t* angleOut, int32_t* distOut, int32_t x, int32_t y);
// Every ':' and '/' of the text becomes '\'.
void FixPath(char* text);

}  // namespace tavo::script
