// The map screen's entry points, driven by EvtCtrl sub-codes 0xF0-0xF2.
#pragma once

#include <cstdint>

namespace tavo {
struct Engine;
}

namespace tavo::calendar {

// Makes the map, hit picture, panel and marker objects from queue 2.
void EvtMapBuild(Engine& e);
// One update of the map screen with the state word in register regState;
// a, b and c are read by the command and not used.
void EvtMapUpdate(Engine& e, int32_t regState, int32_t a, int32_t b, int32_t c, int32_t chosen);
// Tests the pointer against the markers; regs: regMode, regKind, regEvent,
// regEntry, regX, regY.
void EvtMapInput(Engine& e, const int32_t regs[6]);

}  // namespace tavo::calendar
