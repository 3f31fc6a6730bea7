// The sound commands' functions: finding a sound by name under a format
// level, loading or decoding it into a channel of the sound layer and playing
// it at the channel's volume times the master volume of its class.
#pragma once

#include <cstdint>
#include <string>

namespace tavo {
struct Engine;
}

namespace tavo::sound {

// ErrorBox classes of a sound that cannot be found (neither shows a box).
constexpr uint32_t ErrSeLoad = 0x1000000;
constexpr uint32_t ErrBgmLoad = 0x2000000;
constexpr uint32_t ErrPcmLoad = 0x4000000;

// Plays the remembered SE from its registers (script::RegLoopSeName on) (nothing for an empty name):
// whether its name was kept with an extension or without, the search picks
// the file the SE level allows. The kind played, as PcmPlayFile answers.
uint32_t PlayRememberedSe(Engine& e);

// A sound is an SE when the file part of its name (behind the last '\' or
// ':') begins with "SE" in any case.
bool IsSeName(const char* name);
// The kind a file extension names (0 for any other).
uint32_t KindOfExtension(const char* name);
// The channel of the current background music, -1 when none is current.
int32_t BgmChannel(const Engine& e);

// Finds a sound under a format level: the name as given, else with the
// extensions the level allows, then the same under "Sound\". true with the
// path and kind found; false (reported with errClass when the name is not
// empty, or silently for a name whose own extension is no sound kind).
bool SoundSearch(Engine& e, const char* name, int32_t level, uint32_t errClass, std::string& path, uint32_t& kind);

uint32_t PcmPlayFile(Engine& e, const char* name, int ch, int32_t loop, int32_t fourth, int32_t l, int32_t r);
uint32_t PcmLoadFile(Engine& e, const char* name, int ch);
uint32_t PcmPlayLoaded(Engine& e, const char* name, int ch, int32_t loop, int32_t fourth, int32_t l, int32_t r);
uint32_t PcmStopChannel(Engine& e, int ch);
int PcmSetVolume(Engine& e, int ch, int32_t l, int32_t r, uint32_t flags);

void SeMasterVolume(Engine& e, int32_t l, int32_t r);
void VoiceMasterVolume(Engine& e, int32_t l, int32_t r);
void BgmMasterVolume(Engine& e, int32_t l, int32_t r);

// Mode 0 copies the three levels out; any other mode stores the given ones
// (a null pointer leaves that level out) and restarts the remembered SE when
// the SE level changed (mode 2: always).
void SoundFormatConfig(Engine& e, int32_t mode, int32_t ignored, int32_t* pcm, int32_t* se, int32_t* bgm);

// Waits in 16 ms sleeps while channel ch plays, at most limitMs.
void SoundWaitChannel(Engine& e, int ch, uint32_t limitMs);

}  // namespace tavo::sound
