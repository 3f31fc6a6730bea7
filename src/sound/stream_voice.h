// Stream voices: queues of 44.1 kHz stereo 16-bit frames that the mixer adds
// to the channels' sound, for a writer that produces its sound as it goes
// (the movie player's soundtracks). A voice that runs dry plays silence.
#pragma once

#include <cstdint>

#include "sound/state.h"

namespace tavo {
struct Engine;
}

namespace tavo::sound {

// Opens voice v with room for `frames` frames (emptying it): 1, or 0 when
// the sound layer is down or v is out of range.
int DSLvoiceOpen(Engine& e, int v, uint32_t frames);
void DSLvoiceClose(Engine& e, int v);
// Queues up to `frames` frames; the frames taken (fewer when the queue is full).
uint32_t DSLvoiceWrite(Engine& e, int v, const int16_t* samples, uint32_t frames);
// Frames still queued (0 for a closed voice).
uint32_t DSLvoiceQueued(Engine& e, int v);
// Drops what is queued.
void DSLvoiceFlush(Engine& e, int v);
// A paused voice keeps its queue and plays nothing.
void DSLvoicePause(Engine& e, int v, bool paused);
// Volume in 1/100 dB (0 full, -10000 silent) and balance in 1/100 dB taken
// from the other side (negative: the right side is attenuated).
void DSLvoiceSetLevel(Engine& e, int v, int32_t volume, int32_t balance);

// The mixer's part: adds every open, unpaused voice into `out` (clipped),
// consuming what it plays.
void MixStreamVoices(StreamVoice* voices, int count, int16_t* out, int frames);

}  // namespace tavo::sound
