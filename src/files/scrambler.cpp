/*
 * Scrambles and restores buffers in place, word by word from the last word to the first. A
 * scrambled buffer is the data, zero padding to a whole word, the plain length and the writer key.
 * The engine forms take their keys from e.files.Keys, which the mode and key setters fill; the
 * WithKeys forms touch no engine state. The reader key must be the same for both directions, while
 * the writer key is carried in the data itself.
 */
#include "files/scrambler.h"

#include <cstdlib>
#include <cstring>

#include "base/words.h"
#include "files/file_access.h"
#include "files/layer.h"

namespace tavo::files {

namespace {

// The running state after a word: the plain word w feeds it in both directions.
uint32_t NextState(uint32_t state, uint32_t w, uint32_t offset) {
  return ((state - w) >> kStateShiftRight) ^ ((state + offset) << kStateShiftLeft);
}

uint32_t KeyFromClock(Layer& e) {
  platform::SystemTime t = e.sys.UtcTime();
  uint32_t ms = e.sys.Ticks();
  uint32_t k = uint32_t(t.Year) * t.Month + uint32_t(t.Day) * t.Hour + uint32_t(t.Minute) * t.Second +
               uint32_t(t.Milliseconds) * (uint32_t(t.DayOfWeek) + 1u) + (ms & 0xFFFFu) * (ms >> 16) + ms;
  return k * kKeyHashMul + kKeyHashAdd;
}

void SetKey(Layer& e, uint32_t mode, uint32_t& key, uint32_t value, const char* name) {
  switch (mode) {
    case KeyModeValue: key = value; break;
    case KeyModeName: key = KeyFromName(name ? name : ""); break;
    case KeyModeClock: key = KeyFromClock(e); break;
    default: break;
  }
}

}  // namespace

uint32_t KeyFromName(const char* name) {
  // The empty name gives the seed itself, and names that agree in their first 12 bytes share a
  // key.
  uint32_t h = kKeyHashSeed;
  for (int i = 0; i < kKeyNameMax && name[i]; ++i) {
    uint32_t b = static_cast<uint8_t>(name[i]);
    h = h * (b + kKeyHashMul) + b + kKeyHashAdd;
  }
  return h;
}

void ReadKeyMode(Layer& e, uint32_t mode) {
  if (mode <= KeyModeClock) e.files.Keys.ReadMode = mode;
}
void WriteKeyMode(Layer& e, uint32_t mode) {
  if (mode <= KeyModeClock) e.files.Keys.WriteMode = mode;
}
void ReadKeySet(Layer& e, uint32_t value, const char* name) {
  SetKey(e, e.files.Keys.ReadMode, e.files.Keys.ReadKey, value, name);
}
void WriteKeySet(Layer& e, uint32_t value, const char* name) {
  SetKey(e, e.files.Keys.WriteMode, e.files.Keys.WriteKey, value, name);
}

void ScramblerInit(Layer& e) {
  // The mode goes first, because ReadKeySet derives the key by the mode in force at the call.
  ReadKeyMode(e, KeyModeValue);
  ReadKeySet(e, kStartReaderKey);
  WriteKeyMode(e, KeyModeClock);
}

uint32_t ScrambledSize(uint32_t size) {
  // Computed in 64 bits so that the sum cannot wrap: 5 gives 8 + 8 = 16, while 0xFFFFFFF5 gives
  // 0x100000000 and is refused with 0.
  uint64_t p = ((uint64_t(size) + 3) & ~uint64_t(3)) + 8;
  return p > 0xFFFFFFFFu ? 0 : uint32_t(p);
}

uint32_t ScrambleWithKeys(uint8_t* buffer, uint32_t size, uint32_t capacity, uint32_t readerKey, uint32_t writerKey) {
  uint32_t p = ScrambledSize(size);
  if (p == 0 || capacity < p || !buffer) return 0;
  // For 5 plain bytes p is 16: zeros at 5 to 7, the length at 8, the writer key at 12.
  std::memset(buffer + size, 0, p - 8 - size);
  Store32(buffer + p - 8, size);
  Store32(buffer + p - 4, writerKey);
  uint32_t state = readerKey;
  uint32_t offset = (p - 4) + readerKey;
  // The writer key is the first word processed, so it enters the running state before any data
  // word does.
  for (uint32_t pos = p; pos >= 4; pos -= 4) {
    uint8_t* at = buffer + pos - 4;
    uint32_t w = Load32(at);
    Store32(at, (state ^ w) + offset);
    state = NextState(state, w, offset);
    offset -= kOffsetStep;
  }
  return p;
}

int UnscrambleWithKeys(uint8_t* buffer, uint32_t* size, uint32_t readerKey) {
  if (!buffer || !size) return 0;
  uint32_t n = *size;
  // Too short for a trailer, or not whole words: nothing to restore.
  if (n < 8 || (n & 3) != 0) return 0;
  uint32_t state = readerKey;
  uint32_t offset = (n - 4) + readerKey;
  for (uint32_t pos = n; pos >= 4; pos -= 4) {
    uint8_t* at = buffer + pos - 4;
    // Undoes (state ^ w) + offset in reverse order; state and offset must step exactly as they do
    // when scrambling.
    uint32_t w = (Load32(at) - offset) ^ state;
    Store32(at, w);
    state = NextState(state, w, offset);
    offset -= kOffsetStep;
  }
  uint64_t plain = Load32(buffer + n - 8);
  // For n = 16 only plain lengths 5 to 8 pass, since each of them pads to 8.
  if (((plain + 3) & ~uint64_t(3)) + 8 != n) return 0;
  *size = uint32_t(plain);
  return 1;
}

int Scramble(Layer& e, uint8_t* buffer, uint32_t* size, uint32_t capacity) {
  if (!size) return 0;
  uint32_t p = ScrambleWithKeys(buffer, *size, capacity, e.files.Keys.ReadKey, e.files.Keys.WriteKey);
  if (p == 0) return 0;
  *size = p;
  return 1;
}

int ScrambleGrow(Layer& e, uint8_t** block, uint32_t* size) {
  if (!block || !*block || !size) return 0;
  uint32_t p = ScrambledSize(*size);
  if (p == 0) return 0;
  // FileLoad blocks carry one spare byte behind the data; keep that.
  void* grown = std::realloc(*block, size_t(p) + 1);
  // When realloc fails, the old block is still valid and still belongs to the caller, with *size
  // unchanged.
  if (!grown) return 0;
  *block = static_cast<uint8_t*>(grown);
  std::memset(*block + *size, 0, size_t(p) + 1 - *size);
  return Scramble(e, *block, size, p);
}

int Unscramble(Layer& e, uint8_t* buffer, uint32_t* size, int flag) {
  return UnscrambleWithKeys(buffer, size, e.files.Keys.ReadKey);
}

}  // namespace tavo::files
