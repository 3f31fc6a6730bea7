// Effect mode 21 (slot 53), grid warp: a grid of node vectors one node every
// 16 pixels, in effect-table slot k0, says where each node samples the drawn
// object's source rectangle; the places between nodes are stepped linearly.
// Effect mode 22 (slot 54), row shift: a raster table gives each drawn row a
// shift and a tag; tag ranges choose the rows drawn and the rows shifted.
// With effect value 0 above 0 both weigh every pixel by a mask surface.
//
// Node columns, node rows and raster lines are checked against their block
// at set-up: a request that names any outside its block draws nothing (the
// grid) or stops at the first line outside (the raster table).
#pragma once

#include <cstdint>

#include "display/blit.h"
#include "kernels/geometry.h"

namespace tavo::display {
struct Layer;
}

namespace tavo::kernels {

uint32_t Ext24GridWarp(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32GridWarp(display::Layer& e, const display::BltRequest& r);
uint32_t Ext24MGridWarp(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32MGridWarp(display::Layer& e, const display::BltRequest& r);

uint32_t Ext24RowShift(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32RowShift(display::Layer& e, const display::BltRequest& r);
uint32_t Ext24MRowShift(display::Layer& e, const display::BltRequest& r);
uint32_t Ext32MRowShift(display::Layer& e, const display::BltRequest& r);

// The 16-step stepper of the grid warp: a value and its walk; after 16
// steps the value has moved by exactly the difference it was set up with.
struct Step16 {
  int64_t Value;
  Walk W;
};
// The walk is MakeWalk(to - from, 16), formed by shifts: it is set up for
// every 16 pixels drawn, where a division would cost more than the steps.
inline Step16 Step16Init(int64_t from, int64_t to) {
  const int64_t d = to - from;
  const int64_t mag = d < 0 ? -d : d;
  const int32_t sign = d > 0 ? 1 : d < 0 ? -1 : 0;
  return Step16{from, Walk{sign * (mag >> 4), sign, static_cast<uint32_t>((mag & 15) * 4096), 0}};
}
inline void Step16Next(Step16& s) { Next(s.Value, s.W); }

}  // namespace tavo::kernels
