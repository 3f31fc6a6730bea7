/*
 * Turns a sound name into an existing file, puts it on a channel of the sound layer and records
 * name, kind and parameters for that channel. PcmPlayFile, PcmLoadFile and PcmPlayLoaded all go
 * through PcmRun, which searches by the configured level and drops to a lower kind when the found
 * one fails. Later stops and volume changes go by the record, so its kind must match what occupies
 * the channel. Master volumes stay in the configuration and are combined in only when a volume is
 * applied. Changing the levels can restart the looping SE, remembered in script registers, and the
 * background music.
 */
#include "sound/pcm.h"

#include <algorithm>
#include <cstring>

#include "base/sjis.h"
#include "engine.h"
#include "files/error_box.h"
#include "files/file_access.h"
#include "files/fpk.h"
#include "script/args.h"
#include "script/registers.h"
#include "sound/bgm.h"
#include "sound/dsl.h"
#include "sound/music.h"
#include "sound/ogg_decode.h"
#include "sound/sound_names.h"

namespace tavo::sound {

namespace {

bool ValidChannel(int ch) { return ch >= 0 && ch < kChannelCount; }

void MasterOf(const Engine& e, bool se, int32_t& l, int32_t& r) {
  const SoundConfig& c = e.sound.Config;
  l = se ? c.SeMasterL : c.VoiceMasterL;
  r = se ? c.SeMasterR : c.VoiceMasterR;
}

// The three tries of one folder; true at the first hit.
bool TryKinds(Engine& e, const std::string& name, int32_t level, std::string& path, uint32_t& kind) {
  // Level 0 tries Ogg, WAV and MID. Any other level caps the kind, and the search goes down from
  // there: level 3 skips Ogg and tries WAV, then MID.
  if (level == 0 || level >= 4) {
    path = WithExt(name, "ogg");
    // Music files are looked up the way the music module looks them up.
    if (files::FpkExist(e, path.c_str())) {
      kind = KindOgg;
      return true;
    }
  }
  if (level == 0 || level >= 3) {
    path = WithExt(name, "WAV");
    if (files::FpkExist(e, path.c_str())) {
      kind = KindWAV;
      return true;
    }
  }
  if (level == 0 || level >= 2) {
    path = WithExt(name, "MID");
    if (files::FpkExist(e, path.c_str())) {
      kind = KindMID;
      return true;
    }
  }
  if (level == 0 || level >= 1) path = WithExt(name, "DA");  // CD audio is never looked for
  return false;
}

// The louder side becomes the volume and right minus left the pan: l 100 and r 60 give volume 100
// and pan -40.
void SetVolPan(Engine& e, int ch, int32_t l, int32_t r) {
  DSLsetVolume(e, ch, std::max(l, r));
  DSLsetPan(e, ch, WrapSub(r, l));
}

void Record(Engine& e, int ch, const std::string& path, uint32_t kind, const PcmParams& p) {
  State& s = e.sound;
  CopyName(s.PcmChannelNames[ch], path.c_str());
  s.PcmChannelKind[ch] = kind;
  s.PcmChannelParams[ch][kind] = p;
}

// The kinds below WAVE are never played: each stops the channel and falls on.
void FallBelowWave(Engine& e, int ch, int32_t level, std::string& path, uint32_t& kind) {
  // The two tests chain: at level 2 or above, x.MID becomes x.DA and then plain x with KindNone.
  // At level 0 neither holds, and kind and path stay as found.
  if (kind == KindMID && level >= 2) {
    PcmStopChannel(e, ch);
    path = WithExt(path, "DA");
    kind = KindDA;
  }
  if (kind == KindDA && level >= 1) {
    PcmStopChannel(e, ch);
    path = WithoutExt(path);
    kind = KindNone;
  }
}

// Play fills the channel and starts it, Load only fills it, and PlayLoaded starts what an earlier
// Load left there.
enum class Mode { Play, Load, PlayLoaded };

uint32_t PcmRun(Engine& e, Mode mode, const char* name, int ch, int32_t loop, int32_t fourth, int32_t l, int32_t r) {
  if (!ValidChannel(ch) || !name) return 0;
  const bool se = IsSeName(name);
  const int32_t level = se ? e.sound.Config.SeLevel : e.sound.Config.PcmLevel;
  std::string path;
  uint32_t kind = 0;
  // A failed search returns before anything is stopped, so the channel keeps its sound and its
  // record.
  if (!SoundSearch(e, name, level, se ? ErrSeLoad : ErrPcmLoad, path, kind)) return 0;
  int32_t ml, mr;
  MasterOf(e, se, ml, mr);
  const int32_t el = Percent(ml, l), er = Percent(mr, r);
  const uint32_t playFlags = loop < 0 ? 0u : 2u;
  bool decoded = false;
  if (mode == Mode::PlayLoaded) {
    if (kind == KindOgg) kind = KindWAV;  // an Ogg sound was decoded at load
    if (kind == KindWAV && level >= 3) {
      PcmStopChannel(e, ch);
      SetVolPan(e, ch, el, er);
      if (!DSLplay(e, ch, playFlags)) {
        path = WithExt(path, "MID");
        kind = KindMID;
      }
    }
  } else {
    if (kind == KindOgg && level >= 4) {
      PcmStopChannel(e, ch);
      bool ok = OggDecodeFile(e, ch, path.c_str()) != 0;
      if (ok && mode == Mode::Play) {
        SetVolPan(e, ch, el, er);
        ok = DSLplay(e, ch, playFlags) != 0;
      }
      // A failed decode or start hands the same base name to the WAV block below, which runs
      // because decoded stays false. After a success the path still ends in ogg but the kind is
      // WAV: the samples sit in the channel's buffer, so PcmStopChannel has to use DSLstop, not
      // OggStop.
      if (!ok) path = WithExt(path, "WAV");
      kind = KindWAV;
      decoded = ok;
    }
    if (kind == KindWAV && level >= 3 && !decoded) {
      PcmStopChannel(e, ch);
      bool ok = DSLloadTable(e, ch, path.c_str()) != 0;
      if (ok && mode == Mode::Play) {
        SetVolPan(e, ch, el, er);
        ok = DSLplay(e, ch, playFlags) != 0;
      }
      if (!ok) {
        path = WithExt(path, "MID");
        kind = KindMID;
      }
    }
  }
  FallBelowWave(e, ch, level, path, kind);
  // Load records only the channel number among the parameters; loop and volumes come with
  // PcmPlayLoaded, which records the full set.
  if (mode == Mode::Load) {
    CopyName(e.sound.PcmChannelNames[ch], path.c_str());
    e.sound.PcmChannelKind[ch] = kind;
    e.sound.PcmChannelParams[ch][kind].Channel = ch;
  } else {
    Record(e, ch, path, kind, PcmParams{ch, loop, fourth, l, r});
  }
  return kind;
}

}  // namespace

// Looks at the first two letters after the last backslash or colon, so Sound\Se01 is an SE, and so
// is second.wav. Stepping with sjis::Next matters because the second byte of a Shift-JIS character
// can equal a backslash.
bool IsSeName(const char* name) {
  if (!name) return false;
  const char* file = name;
  for (const char* p = name; *p; p = sjis::Next(p))
    if (*p == '\\' || *p == ':') file = p + 1;
  return LowerAscii(file[0]) == 's' && LowerAscii(file[1]) == 'e';
}

uint32_t KindOfExtension(const char* name) {
  const char* ext = files::GetExtPtr(name);
  if (EqualNoCase(ext, "ogg")) return KindOgg;
  if (EqualNoCase(ext, "wav")) return KindWAV;
  if (EqualNoCase(ext, "mid")) return KindMID;
  if (EqualNoCase(ext, "da")) return KindDA;
  return KindNone;
}

int32_t BgmChannel(const Engine& e) {
  const uint32_t k = e.sound.BgmKind;
  if (k == KindNone || k > KindOgg) return -1;
  return e.sound.BgmParams[k].Channel;
}

bool SoundSearch(Engine& e, const char* name, int32_t level, uint32_t errClass, std::string& path, uint32_t& kind) {
  if (!name) return false;
  // An exact name wins whatever the level. Otherwise the given folder is tried for all allowed
  // kinds before Sound\, so a MID there beats an Ogg in Sound\.
  if (*name && files::FpkExist(e, name)) {
    kind = KindOfExtension(name);
    if (kind == KindNone) return false;
    path = name;
    return true;
  }
  if (TryKinds(e, name, level, path, kind)) return true;
  if (TryKinds(e, std::string("Sound\\") + name, level, path, kind)) return true;
  if (*name) files::ErrorBox(e, 0, errClass, "Sound Load Error:[%s]", name);
  return false;
}

uint32_t PcmPlayFile(Engine& e, const char* name, int ch, int32_t loop, int32_t fourth, int32_t l, int32_t r) {
  return PcmRun(e, Mode::Play, name, ch, loop, fourth, l, r);
}

uint32_t PcmLoadFile(Engine& e, const char* name, int ch) { return PcmRun(e, Mode::Load, name, ch, -1, 0, 100, 100); }

uint32_t PcmPlayLoaded(Engine& e, const char* name, int ch, int32_t loop, int32_t fourth, int32_t l, int32_t r) {
  return PcmRun(e, Mode::PlayLoaded, name, ch, loop, fourth, l, r);
}

// Returns the kind that was there. It is read first because it selects both the stop call and the
// parameters to reset.
uint32_t PcmStopChannel(Engine& e, int ch) {
  if (!ValidChannel(ch)) return 0;
  State& s = e.sound;
  const uint32_t old = s.PcmChannelKind[ch];
  if (old == KindOgg) OggStop(e, ch);
  if (old == KindWAV) DSLstop(e, ch);
  s.PcmChannelNames[ch][0] = '\0';
  s.PcmChannelKind[ch] = KindNone;
  s.PcmChannelParams[ch][(old == KindOgg || old == KindWAV) ? old : 0] = PcmParams{};
  return old;
}

int PcmSetVolume(Engine& e, int ch, int32_t l, int32_t r, uint32_t flags) {
  if (!ValidChannel(ch)) return 0;
  State& s = e.sound;
  int32_t ml, mr;
  if (ch == BgmChannel(e)) {
    ml = s.Config.BgmMasterL;
    mr = s.Config.BgmMasterR;
  } else {
    MasterOf(e, IsSeName(s.PcmChannelNames[ch]), ml, mr);
  }
  const uint32_t kind = std::min<uint32_t>(s.PcmChannelKind[ch], KindOgg);
  PcmParams& stored = s.PcmChannelParams[ch][kind];
  // Low flag bits of 1 make l and r percentages of the stored volume; bit 31 stores the result.
  // The stored values exclude the master volume, so a new master can be applied again and again
  // without the changes adding up.
  if ((flags & 0xF) == 1) {
    l = Percent(stored.L, l);
    r = Percent(stored.R, r);
  }
  const int32_t el = Percent(ml, l), er = Percent(mr, r);
  // A music slot's volume is its channel's volume and pan, as for a sound.
  if (kind == KindWAV || kind == KindOgg) SetVolPan(e, ch, el, er);
  if (flags & 0x80000000u) {
    stored.L = l;
    stored.R = r;
  }
  return 1;
}

namespace {
void ApplyMaster(Engine& e, bool se) {
  const int32_t bgm = BgmChannel(e);
  for (int ch = 0; ch < kChannelCount; ++ch) {
    const char* name = e.sound.PcmChannelNames[ch];
    // PcmStopChannel empties the name, so stopped channels are skipped here. The music channel
    // follows its own master.
    if (!name[0] || ch == bgm || IsSeName(name) != se) continue;
    PcmSetVolume(e, ch, 100, 100, 1);
  }
}
}  // namespace

void SeMasterVolume(Engine& e, int32_t l, int32_t r) {
  e.sound.Config.SeMasterL = l;
  e.sound.Config.SeMasterR = r;
  ApplyMaster(e, true);
}

void VoiceMasterVolume(Engine& e, int32_t l, int32_t r) {
  e.sound.Config.VoiceMasterL = l;
  e.sound.Config.VoiceMasterR = r;
  ApplyMaster(e, false);
}

void BgmMasterVolume(Engine& e, int32_t l, int32_t r) {
  e.sound.Config.BgmMasterL = l;
  e.sound.Config.BgmMasterR = r;
  if (e.sound.BgmName[0]) BgmSetVolume(e, BgmChannel(e), 100, 100, 1);
}

namespace {
// Stops the remembered looping SE and plays it again under the new SE level.
void RestartLoopSe(Engine& e) {
  const SoundConfig& c = e.sound.Config;
  const std::string name = script::RegStrGet(e, script::RegLoopSeName, 16);
  const int32_t ch = script::RegGet(e, script::RegLoopSeChannel);
  // Whichever name was remembered (with an extension or without), the
  // channel is stopped and the search picks the file the new level allows.
  // An Ogg SE was decoded whole into the channel; the music slot of that
  // number is stopped as well when the name says Ogg or says nothing.
  const uint32_t kind = KindOfExtension(name.c_str());
  if (ValidChannel(ch) && (kind == KindOgg || kind == KindNone)) OggStop(e, ch);
  if (ValidChannel(ch)) DSLstop(e, ch);
  // At level 0 the SE stays silent, but the registers are kept, so a later level change can bring
  // it back.
  if (c.SeLevel != 0) PlayRememberedSe(e);
}
}  // namespace

uint32_t PlayRememberedSe(Engine& e) {
  const std::string name = script::RegStrGet(e, script::RegLoopSeName, 16);
  if (name.empty()) return KindNone;
  // With its extension the name could match exactly and bypass the level: se01.ogg at level 3
  // would be found but not played, while se01 leads to the WAV.
  const std::string base = KindOfExtension(name.c_str()) != KindNone ? WithoutExt(name) : name;
  return PcmPlayFile(e, base.c_str(), script::RegGet(e, script::RegLoopSeChannel), script::RegGet(e, script::RegLoopSeLoop),
                     script::RegGet(e, script::RegLoopSeFourth), script::RegGet(e, script::RegLoopSeLeft),
                     script::RegGet(e, script::RegLoopSeRight));
}

void SoundFormatConfig(Engine& e, int32_t mode, int32_t ignored, int32_t* pcm, int32_t* se, int32_t* bgm) {
  SoundConfig& c = e.sound.Config;
  if (mode == 0) {
    if (pcm) *pcm = c.PcmLevel;
    if (se) *se = c.SeLevel;
    if (bgm) *bgm = c.BgmLevel;
    return;
  }
  // Mode 2 sets the old levels to -1, so even an unchanged level such as 4 causes a restart. In
  // other modes only a real change does.
  const int32_t oldSe = mode == 2 ? -1 : c.SeLevel;
  const int32_t oldBgm = mode == 2 ? -1 : c.BgmLevel;
  if (pcm) c.PcmLevel = *pcm;
  if (se) c.SeLevel = *se;
  if (bgm) c.BgmLevel = *bgm;
  if (c.SeLevel != oldSe) RestartLoopSe(e);
  // Mode 3 leaves the background music as it is.
  if (mode != 3 && c.BgmLevel != oldBgm) BgmRestartForLevel(e);
}

void SoundWaitChannel(Engine& e, int ch, uint32_t limitMs) {
  // Polls in 16 ms steps, so the wait can overrun: a limit of 100 allows seven sleeps, 112 ms. A
  // limit of 0 returns at once.
  for (uint32_t waited = 0; waited < limitMs; waited += 16) {
    uint32_t playing = 0;
    if (!DSLgetStatus(e, ch, playing) || !playing) return;
    e.sys.Sleep(16);
  }
}

}  // namespace tavo::sound
