// The background music: one current music at a time, an Ogg Vorbis file
// streamed through the music module on the slot of its channel or a WAVE
// file loaded whole into that channel, found by the sound search under the
// BGM format level; and the record a save keeps of it.
#pragma once

#include <cstdint>
#include <span>

#include "script/command_table.h"

namespace tavo {
struct Engine;
}

namespace tavo::sound {

uint32_t BgmLoadFile(Engine& e, const char* name, int ch);
uint32_t BgmPlayLoaded(Engine& e, const char* name, int ch, int32_t loopStart, int32_t loopEnd, int32_t l, int32_t r);
// Plays on when the same file of the same kind is current (only the records
// are rewritten).
uint32_t BgmPlayFile(Engine& e, const char* name, int ch, int32_t loopStart, int32_t loopEnd, int32_t l, int32_t r);
uint32_t BgmStop(Engine& e, int32_t ignored = 0);
int BgmSetVolume(Engine& e, int ch, int32_t l, int32_t r, uint32_t flags);
// After a change of the BGM level: stops the current music and starts it
// again as the best kind the new level allows.
void BgmRestartForLevel(Engine& e);

std::span<const script::CmdEntry> MusicCommands();

}  // namespace tavo::sound
