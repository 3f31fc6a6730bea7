// Voices: the voice slots' cells, the character table's voice settings and
// the system voices, short voice files chosen by id and variant.
#pragma once

#include <cstdint>
#include <span>

#include "script/command_table.h"

namespace tavo {
struct Engine;
}

namespace tavo::sound {

// The channel of the system voices' "is one playing" test (the exit voice).
constexpr int kSysVoiceChannel = 7;

// Selections of SysVoicePlay besides a variant 1-15.
constexpr int32_t SysVoiceByWeight = -1;
constexpr int32_t SysVoiceRepeatId = -2;
constexpr int32_t SysVoiceRepeatAny = -3;

// 1 when the page's read state waits for voices and the voice channel of the
// slot (0-3; -1 any) plays, else 0.
int32_t VoicePlaying(Engine& e, int32_t slot);

void SysVoiceClear(Engine& e);
// Defines entry [id][variant] for id 1-255, variant 1-15; otherwise nothing.
void SysVoiceSet(Engine& e, int32_t id, int32_t variant, int32_t weight, int32_t flags, const char* name);
// Plays a system voice of id on channel ch; the variant played, or 0.
int32_t SysVoicePlay(Engine& e, int32_t ch, int32_t id, int32_t selection);
// 1 while the system voice channel plays.
int32_t SysVoicePlaying(Engine& e, int32_t ignored);

// VoiceInit, VoiceChrSet, SysVoice.
std::span<const script::CmdEntry> VoiceCommands();

}  // namespace tavo::sound
