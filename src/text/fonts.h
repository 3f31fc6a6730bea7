// Fonts and the text side's start-up and shut-down.
#pragma once

namespace tavo {
struct Engine;
}

namespace tavo::text {

// Empties the script cache and allocates the main script context (object 1500).
void ScriptFontInit(Engine& e);
// Releases the script texts.
void ScriptFontExit(Engine& e);

}  // namespace tavo::text
