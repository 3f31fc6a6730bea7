// Effect-table generators: coordinate maps and their axis tables, the polar
// parameter map, whole 16-pixel grids and raster-table columns filled by rule
// from a few parameters, so that the kernels only read prepared tables.
#pragma once

#include <cstdint>
#include <span>

#include "script/command_table.h"

namespace tavo {
struct Engine;
}

namespace tavo::sprite {

// Each builds a fresh AxisMap in the slot (tables U and V zero). The sizes
// must fit the block's i16 header (0-32767); otherwise nothing happens and
// null is answered, as when the block cannot be had.
uint8_t* AxisMapBuildRadial(Engine& e, int32_t slot, int32_t width, int32_t height, int32_t countU, int32_t countV);
uint8_t* AxisMapBuildCircle(Engine& e, int32_t slot, int32_t width, int32_t height, int32_t countU, int32_t countV);
uint8_t* AxisMapBuildSpiral(Engine& e, int32_t slot, int32_t width, int32_t height, int32_t countU, int32_t countV);
// AxisMapCtrl's codes 256-307 on the map the slot holds (nothing for another
// code or a slot without a map).
void AxisMapTableOp(Engine& e, int32_t code, int32_t slot, int32_t p1, int32_t p2, int32_t p3, int32_t p4);

// 2^a x 2^b x 2^c entries (shift counts modulo 32). Answers 1 when built.
int PrmMapBuild(Engine& e, int32_t slot, int32_t a, int32_t b, int32_t c, int32_t d);

// PDiv16Auto: fills every node of the slot's grid; p[0] .. p[11] are P1 .. P12.
void PDiv16Generate(Engine& e, int32_t slot, int32_t code, const int32_t (&p)[12]);

// RstExAuto: changes lines first .. end - 1 (cut to the table) of each column
// by its operation byte of ops.
void RstExGenerate(Engine& e, int32_t slot, uint32_t ops, int32_t first, int32_t end, int32_t a, int32_t b,
                   int32_t c, int32_t d, int32_t count);

std::span<const script::CmdEntry> FxGeneratorCommands();

}  // namespace tavo::sprite
