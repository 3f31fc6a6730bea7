// The sound layer: 32 numbered channels, each holding at most one buffer of
// the software mixer, filled whole from a WAVE file or written into as a
// stream. Failures of the layer go to the debugger output and the call fails;
// a file that cannot be loaded goes to ErrorBox with a class that shows no box.
#pragma once

#include <cstdint>

namespace tavo {
struct Engine;
}

namespace tavo::sound {

// The standard output-format bits the layer accepts (11.025, 22.05 and
// 44.1 kHz; mono and stereo; 8 and 16 bits).
enum : uint32_t {
  Format1M08 = 0x1, Format1S08 = 0x2, Format1M16 = 0x4, Format1S16 = 0x8,
  Format2M08 = 0x10, Format2S08 = 0x20, Format2M16 = 0x40, Format2S16 = 0x80,
  Format4M08 = 0x100, Format4S08 = 0x200, Format4M16 = 0x400, Format4S16 = 0x800,
};
// The ErrorBox class of a WAVE file that cannot be loaded.
constexpr uint32_t ErrDslLoad = 0x7000000;

// Starts the layer on the host's audio output (restarting a running one).
// 0 without a main window, without audio output or for a format value that
// is not one of the bits above.
int DSLcreate(Engine& e, uint32_t format);
void DSLrelease(Engine& e);
// Loads a WAVE file whole into channel ch (replacing what it held): 1 or 0.
int DSLloadTable(Engine& e, int ch, const char* name);
// Replaces the channel's buffer with a silent one of the format and data
// bytes already in the channel record: 1 or 0.
int DSLcreateStream(Engine& e, int ch);
// Copies n bytes into the buffer at offset, wrapping round its end; the
// bytes written (0 without a buffer, or when the region is not inside it).
uint32_t DSLwrite(Engine& e, int ch, uint32_t offset, const void* src, uint32_t n);
// Plays from the current position; looping when flags has bit 1.
int DSLplay(Engine& e, int ch, uint32_t flags);
int DSLstop(Engine& e, int ch);
void DSLstopAll(Engine& e);
void DSLreleaseAll(Engine& e);
// out := 1 while the channel plays, else 0 (the record's flag word follows).
int DSLgetStatus(Engine& e, int ch, uint32_t& out);
// v in percent: 100 is 0 dB, 0 is -100 dB, linear in decibels (clamped).
int DSLsetVolume(Engine& e, int ch, int32_t v);
// p from -100 (left) to 100 (right), clamped.
int DSLsetPan(Engine& e, int ch, int32_t p);
// The play cursor in sample frames; -1 when down, empty or not playing.
int32_t DSLgetPos(Engine& e, int ch);

// Notification positions of a stream buffer: up to 8 byte offsets (1 or 0),
// and the mask of those the play cursor reached since the last take (bit i =
// offset i; playing from an offset reaches it at once).
int DSLsetNotify(Engine& e, int ch, const uint32_t* offsets, uint32_t count);
uint32_t DSLtakeNotify(Engine& e, int ch);

// The mixer's entry for the host's audio output (user = the Engine).
void DSLmix(void* user, int16_t* out, int frames);

}  // namespace tavo::sound
