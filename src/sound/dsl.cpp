/*
 * Calls on a numbered channel become operations on that channel's mixer buffer, and the audio host
 * pulls the mixed sound out through DSLmix. Loading a file or making a stream builds the new
 * buffer outside the audio lock and moves it in under the lock, so mixing is held up only for the
 * move. Calls that act on a held buffer mostly find it through Loaded, which refuses while the
 * layer is down. DSLcreate must therefore succeed first, and bit 0 of a channel's Flags remembers
 * that it was started.
 */
#include "sound/dsl.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine.h"
#include "files/error_box.h"
#include "files/file_access.h"
#include "platform/debug_output.h"
#include "sound/mixer.h"
#include "sound/sound_names.h"
#include "sound/stream_voice.h"
#include "sound/wave.h"

namespace tavo::sound {

namespace {

// Changes of the mixer buffers are made under the host's audio lock.
struct AudioGuard {
  explicit AudioGuard(Engine& e) : sys(e.sys) { sys.AudioLock(); }
  ~AudioGuard() { sys.AudioUnlock(); }
  platform::System& sys;
};

// Returns 0 so that a caller can pass the failure straight on; the -1 stays in LastResult until a
// later DSLcreate succeeds.
int Fail(Engine& e, const char* line) {
  platform::DebugOutput(line);
  e.sound.LastResult = -1;
  return 0;
}

// The channel's record when the layer is up and the channel holds a buffer.
DslChannel* Loaded(Engine& e, int ch) {
  if (!e.core.DslReady || ch < 0 || ch >= kChannelCount) return nullptr;
  DslChannel& c = e.sound.DslChannels[ch];
  return c.Buffer.Exists ? &c : nullptr;
}

// An unknown code gives 0, which MixBufferCreate refuses as a rate, so DSLcreateStream fails on
// such a record.
uint32_t RateOfCode(uint8_t code) {
  switch (code) {
    case Rate11025: return 11025;
    case Rate22050: return 22050;
    case Rate44100: return 44100;
    case Rate16000: return 16000;
    default: return 0;
  }
}

// Only the record is rounded to a code: DSLloadTable gives the buffer the file's own rate, so an
// 8000 Hz file is recorded as Rate44100 but keeps its speed.
uint8_t CodeOfRate(uint32_t rate) {
  switch (rate) {
    case 11025: return Rate11025;
    case 22050: return Rate22050;
    case 16000: return Rate16000;
    default: return Rate44100;
  }
}

// Exactly one bit must be set; its index i gives the rate by i / 4, stereo by bit 0 and 16 bits by
// bit 1. For 0x80, i is 7: 22050 Hz, 2 channels, 16 bits. Zero or several bits clear out and fail.
bool PrimaryOf(uint32_t format, PrimaryFormat& out) {
  static const uint32_t kRates[3] = {11025, 22050, 44100};
  for (int i = 0; i < 12; ++i) {
    if (format != (1u << i)) continue;
    out.Rate = kRates[i / 4];
    out.Channels = (i & 1) ? 2 : 1;
    out.Bits = (i & 2) ? 16 : 8;
    return true;
  }
  out = PrimaryFormat{};
  return false;
}

// The caller holds the audio lock. The rewind makes the next play start at frame 0.
void StopLocked(DslChannel& c) {
  MixBufferStop(c.Buffer);
  MixBufferSetPosition(c.Buffer, 0);
  c.Flags &= ~1u;
}

// Stops and drops the channel's buffer; its memory is handed back, for a
// buffer made again at the same size.
std::vector<uint8_t> ReleaseChannel(Engine& e, DslChannel& c) {
  AudioGuard g(e);
  if (c.Flags & 1u) StopLocked(c);
  // Taken out before the release, which overwrites the whole buffer record.
  std::vector<uint8_t> memory = std::move(c.Buffer.Data);
  MixBufferRelease(c.Buffer);
  return memory;
}

}  // namespace

void DSLmix(void* user, int16_t* out, int frames) {
  State& s = static_cast<Engine*>(user)->sound;
  MixBuffer* list[kChannelCount];
  for (int i = 0; i < kChannelCount; ++i) list[i] = &s.DslChannels[i].Buffer;
  // MixBuffers overwrites the output block, so it has to run before the stream voices are mixed
  // into it.
  MixBuffers(list, kChannelCount, out, frames);
  MixStreamVoices(s.StreamVoices, kStreamVoiceCount, out, frames);
}

int DSLcreate(Engine& e, uint32_t format) {
  if (!e.core.WindowCreated) return Fail(e, "DSLcreate : Windows Handle error\n");
  if (e.core.DslReady) DSLrelease(e);
  const bool known = PrimaryOf(format, e.sound.Primary);
  if (!e.sys.AudioOpen(&DSLmix, &e)) {
    Fail(e, "DSLcreate : DirectSoundCreate error\n");
    const std::string problem = e.sys.AudioProblem();
    const std::string text = "tavo: no sound device could be opened" + (problem.empty() ? "" : " (" + problem + ")") +
                             "; the game goes on without sound\n";
    platform::DebugOutput(text.c_str());
    return 0;
  }
  // The output always runs at 44.1 kHz, 16-bit stereo; a format value
  // outside the standard set is refused as the play format.
  if (!known) {
    // The output is already open but DslReady is still 0, so DSLrelease would not close it later.
    e.sys.AudioClose();
    return Fail(e, "DSLcreate : SetFormat play format error\n");
  }
  {
    // DSLmix may be called as soon as the output is open, so the channels are cleared under the
    // lock.
    AudioGuard g(e);
    for (DslChannel& c : e.sound.DslChannels) c = DslChannel{};
  }
  e.sound.LastResult = 0;
  e.core.DslReady = 1;
  return 1;
}

void DSLrelease(Engine& e) {
  if (!e.core.DslReady) return;
  // DslReady must still be set here: DSLstop goes through Loaded, which refuses every channel once
  // it is 0.
  DSLstopAll(e);
  DSLreleaseAll(e);
  e.sys.AudioClose();
  e.core.DslReady = 0;
}

int DSLloadTable(Engine& e, int ch, const char* name) {
  if (!e.core.DslReady || ch < 0 || ch >= kChannelCount || !name) return 0;
  DslChannel& c = e.sound.DslChannels[ch];
  // The old sound goes before the file is read, so a failed load leaves the channel without a
  // buffer but with the new name.
  ReleaseChannel(e, c);
  CopyName(c.Name, name);
  uint32_t size = 0;
  uint8_t* image = files::FileLoad(e, name, &size, 0, 0);
  if (!image) {
    files::ErrorBox(e, 0, ErrDslLoad, "Sound Load Error:[%s]\n", name);
    return 0;
  }
  WaveInfo w;
  if (!EqualNoCase(files::GetExtPtr(name), "wav") || !ParseWave(image, size, w)) {
    files::FileFree(image);
    return 0;
  }
  MixBuffer fresh;
  if (!MixBufferCreate(fresh, w.Rate, w.Channels, static_cast<int>(w.BytesPerSample * 8), w.DataBytes,
                       platform::System::kAudioRate)) {
    files::FileFree(image);
    return Fail(e, "DSLloadTable : CreateSoundBuffer  error\n");
  }
  std::memcpy(fresh.Data.data(), image + w.DataOffset, w.DataBytes);
  files::FileFree(image);
  c.DataBytes = w.DataBytes;
  c.RateCode = CodeOfRate(w.Rate);
  c.ChannelsMinus1 = static_cast<uint8_t>(w.Channels - 1);
  c.BytesPerSampleMinus1 = static_cast<uint8_t>(w.BytesPerSample - 1);
  c.Kind = 1;
  c.DataOffset = w.DataOffset;
  {
    AudioGuard g(e);
    c.Buffer = std::move(fresh);
  }
  return 1;
}

// The caller fills in the rate code, channels, sample size and DataBytes first; releasing the old
// buffer leaves those fields alone. The two fields stored less one turn 1 and 1 into 2 channels of
// 16 bits.
int DSLcreateStream(Engine& e, int ch) {
  if (!e.core.DslReady || ch < 0 || ch >= kChannelCount) return 0;
  DslChannel& c = e.sound.DslChannels[ch];
  // The old buffer's memory serves the new one when the sizes match: a
  // music slot makes its stream buffer afresh at each play.
  MixBuffer fresh;
  fresh.Data = ReleaseChannel(e, c);
  c.Name[0] = '\0';
  if (!MixBufferCreate(fresh, RateOfCode(c.RateCode), c.ChannelsMinus1 + 1, 8 * (c.BytesPerSampleMinus1 + 1),
                       c.DataBytes, platform::System::kAudioRate))
    return Fail(e, "DSLloadTable : CreateSoundBuffer  error\n");
  // Buffers from DSLloadTable lack this mark, so DSLsetNotify fails on them.
  fresh.CanNotify = true;
  AudioGuard g(e);
  c.Buffer = std::move(fresh);
  return 1;
}

// A count of 0 with null offsets is valid and removes the positions.
int DSLsetNotify(Engine& e, int ch, const uint32_t* offsets, uint32_t count) {
  DslChannel* c = Loaded(e, ch);
  if (!c) return 0;
  AudioGuard g(e);
  return MixBufferSetNotify(c->Buffer, offsets, count) ? 1 : 0;
}

uint32_t DSLtakeNotify(Engine& e, int ch) {
  DslChannel* c = Loaded(e, ch);
  if (!c) return 0;
  AudioGuard g(e);
  return MixBufferTakeNotify(c->Buffer);
}

uint32_t DSLwrite(Engine& e, int ch, uint32_t offset, const void* src, uint32_t n) {
  if (ch < 0 || ch >= kChannelCount || !src) return 0;
  AudioGuard g(e);
  MixBuffer& b = e.sound.DslChannels[ch].Buffer;
  const uint32_t size = static_cast<uint32_t>(b.Data.size());
  // The lock of a region: it starts inside the buffer and is no larger.
  if (!b.Exists || offset >= size || n > size) return 0;
  // In a 400-byte buffer, 200 bytes written at offset 300 split into 100 at the end and 100 at the
  // start; without a wrap the second copy has length 0.
  const uint32_t first = std::min(n, size - offset);
  std::memcpy(b.Data.data() + offset, src, first);
  std::memcpy(b.Data.data(), static_cast<const uint8_t*>(src) + first, n - first);
  return n;
}

int DSLplay(Engine& e, int ch, uint32_t flags) {
  DslChannel* c = Loaded(e, ch);
  if (!c) return 0;
  AudioGuard g(e);
  MixBufferPlay(c->Buffer, (flags & 2u) != 0);
  c->Flags |= 1u;
  return 1;
}

// Succeeds for a loaded channel even if it was not started.
int DSLstop(Engine& e, int ch) {
  DslChannel* c = Loaded(e, ch);
  if (!c) return 0;
  AudioGuard g(e);
  if (c->Flags & 1u) StopLocked(*c);
  return 1;
}

void DSLstopAll(Engine& e) {
  for (int ch = 0; ch < kChannelCount; ++ch) DSLstop(e, ch);
}

void DSLreleaseAll(Engine& e) {
  AudioGuard g(e);
  for (DslChannel& c : e.sound.DslChannels) {
    if (c.Flags & 1u) StopLocked(c);
    MixBufferRelease(c.Buffer);
    c.Flags = 0;
  }
}

int DSLgetStatus(Engine& e, int ch, uint32_t& out) {
  out = 0;
  DslChannel* c = Loaded(e, ch);
  if (!c) return 0;
  // The flag word is also written by the music threads: under the lock.
  AudioGuard g(e);
  // The mixer ends a one-shot buffer without touching Flags, so the flag word catches up here;
  // when the sound is over the whole word is cleared, not just bit 0.
  if (c->Buffer.Playing) {
    c->Flags |= 1u;
    out = 1;
  } else {
    c->Flags = 0;
  }
  return 1;
}

int DSLsetVolume(Engine& e, int ch, int32_t v) {
  DslChannel* c = Loaded(e, ch);
  if (!c) return 0;
  v = std::clamp(v, 0, 100);
  AudioGuard g(e);
  // For example, 75 becomes -2500, which is -25 dB.
  MixBufferSetVolume(c->Buffer, 100 * v - 10000);
  return 1;
}

// The pan lowers the far side by one decibel per step. The music sink relies on this: for left 100
// and right 60 it sets volume 100 and pan -40, which leaves the right at -40 dB, the same as a
// volume of 60.
int DSLsetPan(Engine& e, int ch, int32_t p) {
  DslChannel* c = Loaded(e, ch);
  if (!c) return 0;
  p = std::clamp(p, -100, 100);
  AudioGuard g(e);
  MixBufferSetPan(c->Buffer, 100 * p);
  return 1;
}

int32_t DSLgetPos(Engine& e, int ch) {
  DslChannel* c = Loaded(e, ch);
  if (!c) return -1;
  uint32_t bytes;
  {
    AudioGuard g(e);
    if (!c->Buffer.Playing) return -1;
    bytes = MixBufferPosition(c->Buffer);
  }
  // Bytes become frames: 400 bytes of 16-bit stereo are halved twice to 100.
  if (c->Buffer.Bits == 16) bytes /= 2;
  if (c->Buffer.Channels == 2) bytes /= 2;
  return static_cast<int32_t>(bytes);
}

}  // namespace tavo::sound
