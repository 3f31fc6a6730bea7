#include "sound/voices.h"

#include "engine.h"

namespace tavo::sound {

int32_t VoicePlaying(Engine&, int32_t) { return 0; }
void SysVoiceClear(Engine&) {}
void SysVoiceSet(Engine&, int32_t, int32_t, int32_t, int32_t, const char*) {}
int32_t SysVoicePlay(Engine&, int32_t, int32_t, int32_t) { return 0; }
int32_t SysVoicePlaying(Engine&, int32_t) { return 0; }
std::span<const script::CmdEntry> VoiceCommands() { return {}; }

}  // namespace tavo::sound
