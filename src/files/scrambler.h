// The data-file scrambler: a reversible word-wise transform of the engine's
// own for scrambled archive entries, save files and the global file's header.
// It hides data from casual eyes; it is not encryption and protects nothing.
#pragma once

#include <cstdint>

namespace tavo::files {
struct Layer;
}

namespace tavo::files {

// The fixed values of the transform and the key derivations. Every stored
// scrambled file depends on them: changing any one of them makes existing
// saves and archives unreadable (the golden vector test pins them).
constexpr uint32_t kStartReaderKey = 0x5A3C96E1u;  // the reader key set at start-up
constexpr uint32_t kKeyHashSeed = 0x811C9DC5u;     // name hash: start value
constexpr uint32_t kKeyHashMul = 0x01000193u;      // name hash and clock key: multiplier
constexpr uint32_t kKeyHashAdd = 0x9E3779B9u;      // name hash and clock key: addend
constexpr int kKeyNameMax = 12;                    // bytes of a name that count
// The right shift count is 0 on purpose: any larger count drops the low bits
// of a word from the running state, and a change there would then no longer
// reach the words before it. With 0 the step from one state to the next is a
// bijection for a given word, so a change always travels to the first word.
constexpr unsigned kStateShiftRight = 0;           // running state: (state - w) >> 0
constexpr unsigned kStateShiftLeft = 7;            // running state: (state + offset) << 7
constexpr uint32_t kOffsetStep = 4;                // offset decrease per word

// Sets the reader or writer key mode (KeyModeValue, KeyModeName,
// KeyModeClock); any other value keeps the current mode.
void ReadKeyMode(Layer& e, uint32_t mode);
void WriteKeyMode(Layer& e, uint32_t mode);
// Computes the key by the current mode: the value itself, the hash of `name`
// (nullptr counts as empty), or the clock.
void ReadKeySet(Layer& e, uint32_t value, const char* name = nullptr);
void WriteKeySet(Layer& e, uint32_t value, const char* name = nullptr);
// Start-up: reader key fixed (mode 0 with kStartReaderKey), writer key from the clock.
void ScramblerInit(Layer& e);

// The key of a name by the hash (at most kKeyNameMax bytes, up to the NUL).
uint32_t KeyFromName(const char* name);
// The scrambled size of `size` plain bytes: the length padded to whole words
// plus the 8-byte trailer; 0 when it would not fit in 32 bits.
uint32_t ScrambledSize(uint32_t size);

// Scrambles size plain bytes in a buffer of `capacity` bytes with the given
// keys: the padding and trailer are written behind the data. Answers the
// scrambled size, or 0 when the buffer is too small.
uint32_t ScrambleWithKeys(uint8_t* buffer, uint32_t size, uint32_t capacity, uint32_t readerKey, uint32_t writerKey);
// Restores a scrambled buffer in place; 1 and size = the plain length when the
// trailer fits. Sizes below 8 or not whole words are refused untouched (0);
// a failed trailer test leaves the transformed bytes and answers 0.
int UnscrambleWithKeys(uint8_t* buffer, uint32_t* size, uint32_t readerKey);

// The engine's forms, with its keys. Scramble needs a buffer of `capacity`
// bytes (at least ScrambledSize(*size)); ScrambleGrow enlarges a FileLoad or
// HeapRealloc block as needed (zero-filled). Both set size to the scrambled size.
int Scramble(Layer& e, uint8_t* buffer, uint32_t* size, uint32_t capacity);
int ScrambleGrow(Layer& e, uint8_t** block, uint32_t* size);
int Unscramble(Layer& e, uint8_t* buffer, uint32_t* size, int flag = 0);

}  // namespace tavo::files
