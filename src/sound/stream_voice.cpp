/*
 * Keeps each stream voice as a ring of stereo frames: DSLvoiceWrite appends behind the queued
 * frames and MixStreamVoices takes them from the front, both working from Read and Count. The
 * DSLvoice functions take the audio lock themselves. MixStreamVoices does not, so its caller must
 * already hold it.
 */
#include "sound/stream_voice.h"

#include <algorithm>

#include "engine.h"
#include "sound/mixer.h"

namespace tavo::sound {

namespace {

struct AudioGuard {
  explicit AudioGuard(Engine& e) : sys(e.sys) { sys.AudioLock(); }
  ~AudioGuard() { sys.AudioUnlock(); }
  platform::System& sys;
};

StreamVoice* Voice(Engine& e, int v) {
  if (v < 0 || v >= kStreamVoiceCount) return nullptr;
  return &e.sound.StreamVoices[v];
}

}  // namespace

int DSLvoiceOpen(Engine& e, int v, uint32_t frames) {
  StreamVoice* s = Voice(e, v);
  if (!s || !e.core.DslReady || frames == 0) return 0;
  // The new ring is allocated before the lock is taken, so the audio thread does not wait for it.
  StreamVoice fresh;
  fresh.Open = true;
  fresh.Ring.assign(static_cast<size_t>(frames) * 2, 0);
  AudioGuard g(e);
  *s = std::move(fresh);
  return 1;
}

void DSLvoiceClose(Engine& e, int v) {
  StreamVoice* s = Voice(e, v);
  if (!s) return;
  // Declared outside the locked block so that the old ring is freed after the unlock.
  StreamVoice old;
  {
    AudioGuard g(e);
    std::swap(old, *s);
  }
}

uint32_t DSLvoiceWrite(Engine& e, int v, const int16_t* samples, uint32_t frames) {
  StreamVoice* s = Voice(e, v);
  if (!s || !samples) return 0;
  AudioGuard g(e);
  if (!s->Open) return 0;
  const uint32_t cap = static_cast<uint32_t>(s->Ring.size() / 2);
  // Only free space is filled, so queued frames are never overwritten. With cap 8, Read 6 and
  // Count 1, three frames go to slots 7, 0 and 1.
  const uint32_t n = std::min(frames, cap - s->Count);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t at = (s->Read + s->Count + i) % cap;
    s->Ring[2 * at] = samples[2 * i];
    s->Ring[2 * at + 1] = samples[2 * i + 1];
  }
  s->Count += n;
  return n;
}

uint32_t DSLvoiceQueued(Engine& e, int v) {
  StreamVoice* s = Voice(e, v);
  if (!s) return 0;
  AudioGuard g(e);
  return s->Open ? s->Count : 0;
}

void DSLvoiceFlush(Engine& e, int v) {
  StreamVoice* s = Voice(e, v);
  if (!s) return;
  AudioGuard g(e);
  s->Read = s->Count = 0;
}

void DSLvoicePause(Engine& e, int v, bool paused) {
  StreamVoice* s = Voice(e, v);
  if (!s) return;
  AudioGuard g(e);
  s->Paused = paused;
}

void DSLvoiceSetLevel(Engine& e, int v, int32_t volume, int32_t balance) {
  StreamVoice* s = Voice(e, v);
  if (!s) return;
  volume = std::clamp(volume, kSilence, 0);
  balance = std::clamp(balance, -10000, 10000);
  AudioGuard g(e);
  // Balance only attenuates: volume -600 with balance 1000 gives -1600 on the left and leaves -600
  // on the right.
  s->GainL = GainOf(volume - std::max(balance, 0));
  s->GainR = GainOf(volume + std::min(balance, 0));
}

void MixStreamVoices(StreamVoice* voices, int count, int16_t* out, int frames) {
  for (int v = 0; v < count; ++v) {
    StreamVoice& s = voices[v];
    // Skipping an empty queue also keeps a voice without a ring from reaching the modulo by a zero
    // cap.
    if (!s.Open || s.Paused || s.Count == 0) continue;
    const uint32_t cap = static_cast<uint32_t>(s.Ring.size() / 2);
    const uint32_t n = std::min<uint32_t>(s.Count, static_cast<uint32_t>(std::max(frames, 0)));
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t at = (s.Read + i) % cap;
      for (int c = 0; c < 2; ++c) {
        const int32_t gain = c ? s.GainR : s.GainL;
        // Gains are 16.16 factors, so 32768 turns a sample of 10000 into 5000.
        const int32_t add = static_cast<int32_t>((static_cast<int64_t>(s.Ring[2 * at + c]) * gain) >> 16);
        out[2 * i + c] = static_cast<int16_t>(std::clamp(out[2 * i + c] + add, -32768, 32767));
      }
    }
    s.Read = (s.Read + n) % cap;
    s.Count -= n;
  }
}

}  // namespace tavo::sound
