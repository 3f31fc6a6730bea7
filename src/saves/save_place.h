// Where the save files, the quick-save file and the global file live. A game
// installed where the player cannot write (a system package, a mounted disc
// image) keeps its saves in the player's data folder instead, under
// "tavo/<the game folder's name>/" with the same names and relative folders.
#pragma once

#include <string>

namespace tavo {
struct Engine;
}

namespace tavo::saves {

// The engine path to use for a save file named relative to the game folder:
// the name itself while its folder there can be written (or made), else the
// same name under the player's data folder. For a write that folder is
// created; a read takes the player's copy when there is one and the game
// folder's otherwise. Absolute names are left as they are.
std::string SavePlace(Engine& e, const std::string& enginePath, bool forWrite);

}  // namespace tavo::saves
