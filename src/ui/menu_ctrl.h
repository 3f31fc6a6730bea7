// Control menus: menus the scripts define once (MenuCtrl) and the engine runs
// by itself in every logic frame after the scripts (MenuCtrlUpdate): hover
// and state of each control, its animation and its key bindings.
#pragma once

#include <cstdint>
#include <span>

#include "script/command_table.h"

namespace tavo {
struct Engine;
}

namespace tavo::ui {

// Carries out sub-command `sub` of menu `menu` with the parameters in
// MenuCtrlParams; answers its result (0 for a menu outside 0-63).
int32_t MenuCtrlSet(Engine& e, int32_t menu, int32_t sub);
// Runs one action code for a control; args holds nargs arguments. Answers 1
// when it acted and adds the arguments it used to consumed.
int RunControlAction(Engine& e, int menu, int control, int32_t action, const int32_t* args, int nargs, int& consumed);
// The per-frame run of every control menu.
void MenuCtrlUpdate(Engine& e);

std::span<const script::CmdEntry> MenuCtrlCommands();

}  // namespace tavo::ui
