// The sounds of the menus: "SEcmove" replayed from channel 31 (loaded at
// start-up), "SEok" and "SEcancel" played from file on channel 30, all once
// at full volume.
#pragma once

namespace tavo {
struct Engine;
}

namespace tavo::ui {

enum class MenuSe { Move, Ok, Cancel };

// The one place the menus ask for a sound. It records the request; the sound
// layer's channel play is called from here once that layer is in the engine.
void MenuSoundPlay(Engine& e, MenuSe se);

}  // namespace tavo::ui
