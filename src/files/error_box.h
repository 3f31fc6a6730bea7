// The engine's single error report.
#pragma once

#include <cstdint>

namespace tavo::files {
struct Layer;
}

namespace tavo::files {

// Error categories (kindMask bits).
enum : uint32_t {
  ErrScript = 0x10,
  ErrGraph = 0x100,
  ErrData = 0x1000,
  ErrSound = 0x1000000,
  ErrMovie = 0x10000000,
};

// Shows `format` with the path in it (a "%s") as a system-modal stop box for
// the categories that show one, then, with postClose, closes the main window.
// Nothing at all while ErrQuiet is set.
void ErrorBox(Layer& e, int postClose, uint32_t kindMask, const char* format, const char* path);
// Follows the report of a file of `category` that could not be loaded with
// the reason in the player's words on the debug output: the game folder that
// does not exist, the folder searched for a file that is not there, or the
// file that was found but could not be used. Nothing while ErrQuiet is set.
void ExplainLoadError(Layer& e, const char* name, const char* category);

}  // namespace tavo::files
