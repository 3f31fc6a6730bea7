// Object menus and hover buttons: Menu and its twin SMenu build choices out
// of the scripts' own objects (an item's object is its highlight, shown
// under the pointer), and MWBTUpdate runs a row of hover buttons found
// through hit-map objects.
#pragma once

#include <cstdint>
#include <span>

#include "script/command_table.h"
#include "ui/state.h"

namespace tavo {
struct Engine;
}

namespace tavo::ui {

// What one menu frame ended with.
enum class MenuResult { Wait, Chosen, Cancelled, NoWait };

// One frame of Menu (twin false) or SMenu (twin true) over items
// 0..count-1 (count 0-32); writes the choice, -1 or -2 into register reg.
MenuResult MenuFrame(Engine& e, bool twin, int count, int reg, int32_t flags);

// Updates hover buttons 0..n-1 (n 0-32) with the state masks m[0..3].
void MwbtUpdate(Engine& e, int n, const uint32_t m[4], uint32_t flags);

// In command table order.
std::span<const script::CmdEntry> MenuCommands();

}  // namespace tavo::ui
