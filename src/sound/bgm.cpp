/*
 * Picks, starts, stops and restarts the background music, and gives scripts the commands for it.
 * Loading and both ways of playing go through BgmRun, which resolves the name, steps down to
 * another kind when the level or a failure requires it, and records name, kind and parameters in
 * the sound state. Stopping and volume changes find the channel through that record. BgmStop also
 * clears it, so the old music has to be stopped before the new is recorded. Volumes are recorded
 * as asked for, and the master volume is applied on the way to the player.
 */
#include "sound/bgm.h"

#include <algorithm>
#include <string>

#include "engine.h"
#include "files/catalogue.h"
#include "files/error_box.h"
#include "files/file_access.h"
#include "files/fpk.h"
#include "script/args.h"
#include "script/executor.h"
#include "script/registers.h"
#include "sound/dsl.h"
#include "sound/music.h"
#include "sound/pcm.h"
#include "sound/sound_names.h"

namespace tavo::sound {

namespace {

bool ValidChannel(int ch) { return ch >= 0 && ch < kChannelCount; }

// The louder side gives the volume and the difference the pan: l = 100 and r = 60 become volume
// 100 and pan -40.
void SetVolPan(Engine& e, int ch, int32_t l, int32_t r) {
  DSLsetVolume(e, ch, std::max(l, r));
  DSLsetPan(e, ch, WrapSub(r, l));
}

// Music is looked up in the catalogue as pictures and IMPlay look up theirs:
// by the file part of the resolved path, so music found under "Sound\" keeps
// its key.
uint32_t CatalogueKeyOf(const Engine& e, const std::string& path) { return files::CatalogueKeyFor(e, path.c_str()); }

// A load brings no volume or loop points of its own, so with whole false only the channel enters
// the set. Name and kind are stored either way, because SameCurrent compares them and BgmStop
// reads the name's extension. Music without a catalogue key empties s.Music, so that no record of
// an earlier piece stays behind.
void RecordMusic(Engine& e, const std::string& path, uint32_t kind, const BgmParamSet& p, bool whole) {
  State& s = e.sound;
  CopyName(s.BgmName, path.c_str());
  s.BgmKind = kind;
  const uint32_t key = CatalogueKeyOf(e, path);
  if (whole) {
    s.BgmParams[kind] = p;
    s.Music = key ? MusicRecord{key, kind, p.Channel, p.LoopStart, p.LoopEnd, p.L, p.R} : MusicRecord{};
  } else {
    s.BgmParams[kind].Channel = p.Channel;
    if (key) {
      s.Music.Key = key;
      s.Music.Kind = kind;
      s.Music.Channel = p.Channel;
    } else {
      s.Music = MusicRecord{};
    }
  }
}

// The music asked for is the one playing: same kind, same file and the same
// channel. The same file on another channel is new music: the old channel is
// stopped, so that one music plays and MStop ends it.
bool SameCurrent(const Engine& e, const std::string& path, uint32_t kind, int ch) {
  return e.sound.BgmKind == kind && EqualNoCase(path.c_str(), e.sound.BgmName) && e.sound.BgmParams[kind].Channel == ch;
}

// Load opens without starting, PlayLoaded starts what was loaded before, and Play does both. Play
// alone leaves the same music running; the other two stop it first.
enum class Mode { Load, PlayLoaded, Play };

// Each step that fails or is not allowed rewrites path and kind, and the next test picks them up,
// so the order of the steps matters. At level 3 a found X.ogg is passed over and X.WAV is tried.
// If that fails, X.MID and X.DA are passed through without starting anything, and the result is X
// with KindNone. A bad channel, a null name or a failed search answers 0 and leaves the current
// music alone.
uint32_t BgmRun(Engine& e, Mode mode, const char* name, int ch, int32_t ls, int32_t le, int32_t l, int32_t r) {
  if (!ValidChannel(ch) || !name) return 0;
  const int32_t level = e.sound.Config.BgmLevel;
  std::string path;
  uint32_t kind = 0;
  if (!SoundSearch(e, name, level, ErrBgmLoad, path, kind)) return 0;
  const int32_t el = Percent(e.sound.Config.BgmMasterL, l), er = Percent(e.sound.Config.BgmMasterR, r);
  const bool play = mode == Mode::Play;
  // An Ogg file the level does not allow, or one that fails, gives way to
  // the WAVE file of the same name.
  if (kind == KindOgg) {
    // True from the start only when this very music is playing, which skips both the stop and the
    // open. Below level 4 nothing is stopped here, so a WAVE file of the same name that is already
    // playing is still recognised further down.
    bool ok = level >= 4 && play && SameCurrent(e, path, kind, ch);
    if (level >= 4 && !ok) {
      BgmStop(e);
      if (mode == Mode::Load) ok = OggOpen(e, ch, path.c_str()) != 0;
      else if (mode == Mode::PlayLoaded) ok = OggPlay(e, ch, path.c_str(), ls, le, el, er) != 0;
      else ok = OggOpen(e, ch, path.c_str()) && OggPlay(e, ch, path.c_str(), ls, le, el, er);
    }
    if (!ok) {
      path = WithExt(path, "WAV");
      kind = KindWAV;
    }
  }
  if (kind == KindWAV && level >= 3 && !(play && SameCurrent(e, path, kind, ch))) {
    BgmStop(e);
    // PlayLoaded makes no DSLloadTable call and goes straight to playing; the other modes go on
    // only if the table loads.
    bool ok = mode == Mode::PlayLoaded || DSLloadTable(e, ch, path.c_str()) != 0;
    if (ok && mode != Mode::Load) {
      SetVolPan(e, ch, el, er);
      // Volume and pan are set before the start. A negative loop start, such as the default -2,
      // passes 0 and any other passes 2.
      ok = DSLplay(e, ch, ls < 0 ? 0u : 2u) != 0;
    }
    if (!ok) {
      path = WithExt(path, "MID");
      kind = KindMID;
    }
  }
  if (kind == KindMID && level >= 2 && !(play && SameCurrent(e, path, kind, ch))) {
    BgmStop(e);
    path = WithExt(path, "DA");
    kind = KindDA;
  }
  if (kind == KindDA && level >= 1 && !(play && SameCurrent(e, path, kind, ch))) {
    BgmStop(e);
    path = WithoutExt(path);
    kind = KindNone;
  }
  // Has to follow the BgmStop calls, which would wipe the record. l and r go in without the master
  // volume, since BgmRestartForLevel applies it again. The set is stored under KindNone too, so a
  // later restart at a higher level finds channel, loop points and volume.
  RecordMusic(e, path, kind, BgmParamSet{ch, ls, le, l, r}, mode != Mode::Load);
  return kind;
}

}  // namespace

// The loop points and volumes only fill the parameter list: Load mode neither plays with them nor
// records them.
uint32_t BgmLoadFile(Engine& e, const char* name, int ch) { return BgmRun(e, Mode::Load, name, ch, -2, -2, 100, 100); }

uint32_t BgmPlayLoaded(Engine& e, const char* name, int ch, int32_t ls, int32_t le, int32_t l, int32_t r) {
  return BgmRun(e, Mode::PlayLoaded, name, ch, ls, le, l, r);
}

uint32_t BgmPlayFile(Engine& e, const char* name, int ch, int32_t ls, int32_t le, int32_t l, int32_t r) {
  return BgmRun(e, Mode::Play, name, ch, ls, le, l, r);
}

// The kind comes from the extension of the recorded name, not from BgmKind. The channel is read
// from that kind's set, so the player is stopped before the set is cleared. The number argument
// has no effect.
uint32_t BgmStop(Engine& e, int32_t) {
  State& s = e.sound;
  const uint32_t kind = KindOfExtension(s.BgmName);
  if (kind == KindOgg) OggStop(e, s.BgmParams[KindOgg].Channel);
  if (kind == KindWAV) DSLstop(e, s.BgmParams[KindWAV].Channel);
  s.BgmName[0] = '\0';
  s.BgmKind = KindNone;
  s.BgmParams[kind] = BgmParamSet{};
  s.Music = MusicRecord{};
  return kind;
}

int BgmSetVolume(Engine& e, int ch, int32_t l, int32_t r, uint32_t flags) {
  State& s = e.sound;
  int32_t ml, mr;
  // The master pair depends on the channel: the music channel takes the BGM pair. For another
  // channel the recorded name decides between the SE and the voice pair.
  if (ch == BgmChannel(e)) {
    ml = s.Config.BgmMasterL;
    mr = s.Config.BgmMasterR;
  } else if (IsSeName(s.BgmName)) {
    ml = s.Config.SeMasterL;
    mr = s.Config.SeMasterR;
  } else {
    ml = s.Config.VoiceMasterL;
    mr = s.Config.VoiceMasterR;
  }
  const uint32_t kind = std::min<uint32_t>(s.BgmKind, KindOgg);
  BgmParamSet& stored = s.BgmParams[kind];
  // In this mode l and r are percentages of the recorded volume; otherwise they replace it.
  if ((flags & 0xF) == 1) {
    l = Percent(stored.L, l);
    r = Percent(stored.R, r);
  }
  const int32_t el = Percent(ml, l), er = Percent(mr, r);
  if (kind == KindWAV) {
    DSLsetVolume(e, s.BgmParams[KindWAV].Channel, std::max(el, er));
    DSLsetPan(e, BgmChannel(e), WrapSub(er, el));
  } else if (kind == KindOgg) {
    OggVol(e, s.BgmParams[KindOgg].Channel, el, er);
  }
  // Without bit 31 the change is heard but not recorded, and the next relative change starts from
  // the old volume again. With 0x80000001 given twice, the second call scales the result of the
  // first.
  if (flags & 0x80000000u) {
    stored.L = l;
    stored.R = r;
    if (s.Music.Key) {
      s.Music.L = l;
      s.Music.R = r;
    }
  }
  return 1;
}

void BgmRestartForLevel(Engine& e) {
  State& s = e.sound;
  std::string name = s.BgmName;
  const uint32_t old = KindOfExtension(name.c_str());
  if (old == KindOgg) OggStop(e, s.BgmParams[KindOgg].Channel);
  if (old == KindWAV) DSLstop(e, s.BgmParams[KindWAV].Channel);
  const int32_t level = s.Config.BgmLevel;
  const std::string ogg = WithExt(name, "ogg"), wav = WithExt(name, "WAV");
  const bool hasOgg = !name.empty() && OggExist(e, ogg.c_str());
  const bool hasWav = !name.empty() && files::FpkExist(e, wav.c_str());
  // Level 4 prefers Ogg and falls back to WAVE; level 3 takes WAVE only. In the remaining cases
  // the name loses its extension, so neither start below applies. Level 0 and an empty name do
  // this without an error.
  if (level == 4 && hasOgg) {
    name = ogg;
  } else if ((level == 3 || level == 4) && hasWav) {
    name = wav;
  } else {
    const bool report = level != 0 && !name.empty();
    name = WithoutExt(name);
    if (report) files::ErrorBox(e, 0, ErrBgmLoad, "Sound Load Error:[%s]", name.c_str());
  }
  const uint32_t now = KindOfExtension(name.c_str());
  // The music restarts on its own channel with its own loop points and
  // volume, whichever kind it was: the set of the other kind may never have
  // been used (channel 0 at volume 0).
  const BgmParamSet p = s.BgmParams[std::min<uint32_t>(s.BgmKind, KindOgg)];
  const int32_t l = Percent(s.Config.BgmMasterL, p.L), r = Percent(s.Config.BgmMasterR, p.R);
  bool ok = false;
  if (now == KindOgg) {
    ok = OggOpen(e, p.Channel, name.c_str()) && OggPlay(e, p.Channel, name.c_str(), p.LoopStart, p.LoopEnd, l, r);
    // The variable now still says KindOgg, which lets the block below try the WAVE file under the
    // new name.
    if (!ok) name = WithExt(name, "WAV");
  }
  if (!ok && (now == KindWAV || now == KindOgg)) {
    if (files::FpkExist(e, name.c_str()) && DSLloadTable(e, p.Channel, name.c_str())) {
      SetVolPan(e, p.Channel, l, r);
      ok = DSLplay(e, p.Channel, 2) != 0;
    }
    // The bare name is kept, so that a later restart can build both file names from it.
    if (!ok) name = WithoutExt(name);
  }
  // The set of the kind now playing names its channel, so that MStop and
  // MVol reach it.
  const uint32_t playing = KindOfExtension(name.c_str());
  if (ok && (playing == KindOgg || playing == KindWAV)) s.BgmParams[playing] = p;
  CopyName(s.BgmName, name.c_str());
}

// --- the script commands -------------------------------------------------------

namespace {

constexpr size_t kNameBuf = 260;

bool ChannelGiven(int32_t ch) { return ch >= 0 && ch < kChannelCount; }

struct PlayArgs {
  // A channel still at -1 after reading fails ChannelGiven, and the command then does nothing.
  int32_t ch = -1, ls = -2, le = -2, l = 100, r = 100;
  char name[kNameBuf] = {};
};

// The order is fixed: channel, name, loop start, loop end, left, right. Each call begins where the
// one before it stopped.
void ReadPlayArgs(Engine& e, const char* p, PlayArgs& a) {
  p = script::Calc(e, p, a.ch);
  p = script::GetStrArg(e, p, a.name, sizeof a.name);
  p = script::Calc(e, p, a.ls);
  p = script::Calc(e, p, a.le);
  p = script::Calc(e, p, a.l);
  script::Calc(e, p, a.r);
}

void CmdMLoad(Engine& e, const char* args) {
  PlayArgs a;
  ReadPlayArgs(e, args, a);
  if (script::ReplayGuard(e) || !ChannelGiven(a.ch)) return;
  // BgmLoadFile takes no loop points, so they are handed over here, and only if the load really
  // ended in an Ogg file.
  if (BgmLoadFile(e, a.name, a.ch) == KindOgg) OggLoop(e, a.ch, a.ls, a.le);
}

void CmdMLPlay(Engine& e, const char* args) {
  PlayArgs a;
  ReadPlayArgs(e, args, a);
  if (script::ReplayGuard(e) || !ChannelGiven(a.ch)) return;
  BgmPlayLoaded(e, a.name, a.ch, a.ls, a.le, a.l, a.r);
}

void CmdMPlay(Engine& e, const char* args) {
  PlayArgs a;
  ReadPlayArgs(e, args, a);
  if (script::ReplayGuard(e) || !ChannelGiven(a.ch)) return;
  BgmPlayFile(e, a.name, a.ch, a.ls, a.le, a.l, a.r);
}

void CmdMStop(Engine& e, const char* args) {
  int32_t ignored = 0;
  script::Calc(e, args, ignored);
  if (script::ReplayGuard(e)) return;
  BgmStop(e, ignored);
}

void CmdMVol(Engine& e, const char* args) {
  int32_t ch = -1, l = 100, r = 100, flags = 0;
  const char* p = script::Calc(e, args, ch);
  p = script::Calc(e, p, l);
  p = script::Calc(e, p, r);
  script::Calc(e, p, flags);
  if (script::ReplayGuard(e) || !ChannelGiven(ch)) return;
  BgmSetVolume(e, ch, l, r, static_cast<uint32_t>(flags));
}

void CmdMGetPos(Engine& e, const char* args) {
  int32_t ch = 0, reg = -1;
  const char* p = script::Calc(e, args, ch);
  script::Calc(e, p, reg);
  if (script::ReplayGuard(e) || !ChannelGiven(ch) || reg < 0) return;
  switch (e.sound.BgmKind) {
    // No music reads as -1. A kind without a case of its own leaves the register unchanged.
    case KindNone: script::RegSet(e, reg, -1); break;
    case KindWAV: script::RegSet(e, reg, DSLgetPos(e, ch)); break;
    case KindOgg: script::RegSet(e, reg, OggGetPos(e, ch)); break;
    default: break;
  }
}

}  // namespace

std::span<const script::CmdEntry> MusicCommands() {
  // Static, because the span handed out points into this table after the function returns.
  static const script::CmdEntry kTable[] = {
      {"MLoad", CmdMLoad}, {"MLPlay", CmdMLPlay}, {"MPlay", CmdMPlay},
      {"MStop", CmdMStop}, {"MVol", CmdMVol},     {"MGetPos", CmdMGetPos},
  };
  return kTable;
}

}  // namespace tavo::sound
