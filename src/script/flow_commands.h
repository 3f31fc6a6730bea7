// The control-flow commands: jumps, calls and their stacks, forced and
// reserved jumps, waits, conditions, switches and loops.
#pragma once

#include <span>
#include <string>

#include "script/command_table.h"

namespace tavo {
struct Engine;
}
namespace tavo::sprite {
struct Obj;
}

namespace tavo::script {

std::span<const CmdEntry> FlowCommands();

// Clears the context's whole record, loads file + ".gks" (it becomes the
// running script), finds the label there and puts the context on it
// (LinePos and NextLine). False when the script or the label is missing.
bool ExtJumpTo(Engine& e, sprite::Obj* ctx, const char* file, const char* label);
// Pushes a return frame for the running context (its script and NextLine)
// and goes to the label in file + ".gks". False when the stack is full, the
// script or the label is missing (nothing is pushed then).
bool ExtCallTo(Engine& e, const char* file, const char* label);
// The call stack of the running context: its entry in ThreadIds, else 50.
int CurStack(const Engine& e);
// file with its extension replaced by (or given) ".gks", after ':' and '/'
// have become '\'.
std::string GksName(const char* file);

}  // namespace tavo::script
