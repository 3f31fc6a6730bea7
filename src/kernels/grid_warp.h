// Effect mode 21 (slot 53), grid warp: a grid of node vectors one node every
// 16 pixels, in effect-table slot k0, says where each node samples the drawn
// object's source rectangle; the places between nodes are stepped linearly.
// Effect mode 22 (slot 54), row shift: a raster table gives each drawn row a
// shift and a tag; tag ranges choose the rows drawn and the rows shifted.
// With effect value 0 above 0 both weigh every pixel by a mask surface (the
// *Mask kernels, reached only through their mode's kernel).
//
// Node columns, node rows and raster lines are checked against their block
// at set-up: a request that names any outside its block draws nothing (the
// grid) or stops at the first line outside (the raster table).
#pragma once

#include <cstdint>

#include "display/blit.h"

namespace tavo::kernels {

uint32_t Ext24GridWarp(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32GridWarp(display::Layer& e, const display::BltRequest& r);
uint32_t Ext24MGridWarp(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32MGridWarp(display::Layer& e, const display::BltRequest& r);
uint32_t Ext24GridWarpMask(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32GridWarpMask(display::Layer& e, const display::BltRequest& r);
uint32_t Ext24MGridWarpMask(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32MGridWarpMask(display::Layer& e, const display::BltRequest& r);

uint32_t Ext24RowShift(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32RowShift(display::Layer& e, const display::BltRequest& r);
uint32_t Ext24MRowShift(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32MRowShift(display::Layer& e, const display::BltRequest& r);
uint32_t Ext24RowShiftMask(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32RowShiftMask(display::Layer& e, const display::BltRequest& r);
uint32_t Ext24MRowShiftMask(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32MRowShiftMask(display::Layer& e, const display::BltRequest& r);

// The 16-step stepper of the grid warp: after 16 steps the value has moved
// by exactly the difference it was set up with.
struct Step16 {
  int64_t Value;
  int64_t Step;
  int32_t Sign;
  uint32_t Frac, Acc;
};
Step16 Step16Init(int64_t from, int64_t to);
inline void Step16Next(Step16& s) {
  s.Value += s.Step;
  s.Acc += s.Frac;
  if (s.Acc >= 65536u) {
    s.Value += s.Sign;
    s.Acc -= 65536u;
  }
}

}  // namespace tavo::kernels
