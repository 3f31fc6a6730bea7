/*
 * Turns script commands into calls on the PCM, music and movie functions. A handler that takes
 * arguments parses them first, then returns if script::ReplayGuard is true, so no sound function
 * runs on that path, and only then checks its numbers and acts. SoundCommands hands out the table
 * that ties the command names to these handlers.
 */
#include "sound/sound_commands.h"

#include "engine.h"
#include "movie/movie.h"
#include "script/args.h"
#include "script/executor.h"
#include "script/registers.h"
#include "sound/bgm.h"
#include "sound/dsl.h"
#include "sound/music.h"
#include "sound/pcm.h"

namespace tavo::sound {

namespace {

constexpr size_t kNameBuf = 260;

bool ChannelGiven(int32_t ch) { return ch >= 0 && ch < kChannelCount; }

// The movie player and the music are shut down before the sound layer under them is released, and
// come back only once the layer exists again.
void CmdSndInit(Engine& e, const char*) {
  if (script::ReplayGuard(e)) return;
  movie::MovieReset(e);
  OggExit(e);
  DSLrelease(e);
  DSLcreate(e, Format4S16);
  OggInit(e);
  movie::MovieInit(e);
}

// PcmPlay and PcmLPlay: N ch, S file, N loop, N fourth, N L, N R.
struct PlayArgs {
  // ch starts at -1, which ChannelGiven refuses, so a channel number that parsing leaves unset
  // plays nothing.
  int32_t ch = -1, loop = -1, fourth = 0, l = 100, r = 100;
  char name[kNameBuf] = {};
};

const char* ReadPlayArgs(Engine& e, const char* p, PlayArgs& a) {
  p = script::Calc(e, p, a.ch);
  p = script::GetStrArg(e, p, a.name, sizeof a.name);
  p = script::Calc(e, p, a.loop);
  p = script::Calc(e, p, a.fourth);
  p = script::Calc(e, p, a.l);
  return script::Calc(e, p, a.r);
}

void CmdPcmPlay(Engine& e, const char* args) {
  PlayArgs a;
  ReadPlayArgs(e, args, a);
  if (script::ReplayGuard(e) || !ChannelGiven(a.ch)) return;
  PcmPlayFile(e, a.name, a.ch, a.loop, a.fourth, a.l, a.r);
}

void CmdPcmLPlay(Engine& e, const char* args) {
  PlayArgs a;
  ReadPlayArgs(e, args, a);
  if (script::ReplayGuard(e) || !ChannelGiven(a.ch)) return;
  PcmPlayLoaded(e, a.name, a.ch, a.loop, a.fourth, a.l, a.r);
}

void CmdPcmLoad(Engine& e, const char* args) {
  int32_t ch = -1;
  char name[kNameBuf] = {};
  const char* p = script::Calc(e, args, ch);
  script::GetStrArg(e, p, name, sizeof name);
  if (script::ReplayGuard(e) || !ChannelGiven(ch)) return;
  PcmLoadFile(e, name, ch);
}

// A negative channel stops everything, so given is needed to keep a missing number from acting
// like a real one. Numbers from kChannelCount up are ignored.
void CmdPcmStop(Engine& e, const char* args) {
  int32_t ch = 0;
  bool given = false;
  script::Calc(e, args, ch, &given);
  if (script::ReplayGuard(e) || !given || ch >= kChannelCount) return;
  if (ch >= 0) {
    PcmStopChannel(e, ch);
    return;
  }
  // Every channel; the background music's own channel stops the music.
  const int32_t bgm = BgmChannel(e);
  for (int c = 0; c < kChannelCount; ++c) {
    // With no current music bgm is -1, which matches no c, and all channels take the plain stop.
    if (c == bgm) BgmStop(e);
    else PcmStopChannel(e, c);
  }
}

void CmdPcmVol(Engine& e, const char* args) {
  int32_t ch = -1, l = 0, r = 0, flags = 0;
  const char* p = script::Calc(e, args, ch);
  p = script::Calc(e, p, l);
  p = script::Calc(e, p, r);
  script::Calc(e, p, flags);
  if (script::ReplayGuard(e) || !ChannelGiven(ch)) return;
  PcmSetVolume(e, ch, l, r, static_cast<uint32_t>(flags));
}

void CmdPcmGetPos(Engine& e, const char* args) {
  int32_t ch = 0, reg = -1;
  const char* p = script::Calc(e, args, ch);
  script::Calc(e, p, reg);
  if (script::ReplayGuard(e) || !ChannelGiven(ch) || reg < 0) return;
  // An empty channel answers -1. The kinds KindDA and KindMID leave the register as it was.
  switch (e.sound.PcmChannelKind[ch]) {
    case KindNone: script::RegSet(e, reg, -1); break;
    case KindWAV: script::RegSet(e, reg, DSLgetPos(e, ch)); break;
    case KindOgg: script::RegSet(e, reg, OggGetPos(e, ch)); break;
    default: break;
  }
}

// The target function is a template argument, so one body yields three handlers with the plain
// signature the table needs.
template <void (*Fn)(Engine&, int32_t, int32_t)>
void CmdMasterVol(Engine& e, const char* args) {
  int32_t l = 0, r = 0;
  const char* p = script::Calc(e, args, l);
  script::Calc(e, p, r);
  if (script::ReplayGuard(e)) return;
  Fn(e, l, r);
}

void CmdConfig(Engine& e, const char* args) {
  int32_t mode = 0, ignored = 0, regs[3] = {-1, -1, -1};
  const char* p = script::Calc(e, args, mode);
  p = script::Calc(e, p, ignored);
  script::CalcArgs(e, p, regs);
  if (script::ReplayGuard(e)) return;
  int32_t values[3];
  int32_t* ptrs[3];
  for (int i = 0; i < 3; ++i) {
    // The arguments are register numbers, not levels. One outside the register range gives a null
    // pointer, which leaves that level out: with 10, -1, 12 the SE level is neither read nor
    // stored.
    const bool used = regs[i] >= 0 && regs[i] < script::kNumRegCount;
    values[i] = used ? script::RegGet(e, regs[i]) : 0;
    ptrs[i] = used ? &values[i] : nullptr;
  }
  SoundFormatConfig(e, mode, ignored, ptrs[0], ptrs[1], ptrs[2]);
  if (mode != 0) return;
  // The pointers lead to the local values, so levels copied out in mode 0 reach the registers only
  // through this loop.
  for (int i = 0; i < 3; ++i)
    if (ptrs[i]) script::RegSet(e, regs[i], values[i]);
}

}  // namespace

std::span<const script::CmdEntry> SoundCommands() {
  // Static because the returned span refers to the table without owning it.
  static const script::CmdEntry kTable[] = {
      {"SndInit", CmdSndInit},
      {"Config", CmdConfig},
      {"PcmPlay", CmdPcmPlay},
      {"PcmLoad", CmdPcmLoad},
      {"PcmLPlay", CmdPcmLPlay},
      {"PcmStop", CmdPcmStop},
      {"PcmVol", CmdPcmVol},
      {"PcmGetPos", CmdPcmGetPos},
      {"SeMVol", CmdMasterVol<SeMasterVolume>},
      {"VoiceMVol", CmdMasterVol<VoiceMasterVolume>},
      {"BgmMVol", CmdMasterVol<BgmMasterVolume>},
  };
  return kTable;
}

}  // namespace tavo::sound
