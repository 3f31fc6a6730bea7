#include "ui/menu_sound.h"

#include "engine.h"
#include "sound/pcm.h"

namespace tavo::ui {

void MenuSoundPlay(Engine& e, MenuSe se) {
  const char* name = se == MenuSe::Move ? "SEcmove" : se == MenuSe::Ok ? "SEok" : "SEcancel";
  const int channel = se == MenuSe::Move ? 31 : 30;
  e.ui.SoundCount += 1;
  e.ui.LastSound = name;
  e.ui.LastSoundChannel = channel;
  // The move sound was loaded on channel 31 at start-up; the others are read
  // when they play.
  if (se == MenuSe::Move) {
    sound::PcmPlayLoaded(e, name, channel, -1, 0, 100, 100);
  } else {
    sound::PcmPlayFile(e, name, channel, -1, 0, 100, 100);
  }
}

}  // namespace tavo::ui
