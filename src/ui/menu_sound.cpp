#include "ui/menu_sound.h"

#include "engine.h"

namespace tavo::ui {

void MenuSoundPlay(Engine& e, MenuSe se) {
  const char* name = se == MenuSe::Move ? "SEcmove" : se == MenuSe::Ok ? "SEok" : "SEcancel";
  const int channel = se == MenuSe::Move ? 31 : 30;
  e.ui.SoundCount += 1;
  e.ui.LastSound = name;
  e.ui.LastSoundChannel = channel;
  // Sound layer call point: PcmPlayLoaded (name, 31, -1, 0, 100, 100) for the
  // move sound, PcmPlayFile (name, 30, -1, 0, 100, 100) for the others.
}

}  // namespace tavo::ui
