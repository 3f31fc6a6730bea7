// The mouse cursor the scripts choose: a cursor file (still or animated)
// found by the cursor search, the system arrow, or none (the compositor's
// software cursor is used then).
#pragma once

#include <string>

namespace tavo {
struct Engine;
}

namespace tavo::input {

// The path the cursor search takes for `name`: its extension replaced by
// "ANI" ("OVL" while the animated-cursor setting is off), looked for as it
// is, under "Cursor\", then in the disc folder and its "Cursor\", and again
// with "CUR" and "OVL". The first path that exists, else the last one tried;
// found tells which.
std::string CursorSearch(Engine& e, const char* name, bool* found = nullptr);
// Loads the cursor file `name` (empty: none) and answers the stored name.
const char* CursorLoad(Engine& e, const char* name);
// Chooses the shown cursor; with force 0 only a changed choice is set again.
// An animated cursor that is shown steps to the frame of the host's clock.
void CursorUpdate(Engine& e, int force);
// Forgets the loaded cursor, its name, mode and forced switch; shows none.
void CursorReset(Engine& e);
// Frees the host's cursor of a loaded file (shutdown); the name is kept.
void CursorRelease(Engine& e);

}  // namespace tavo::input
