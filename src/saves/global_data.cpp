/*
 * Reads and changes the global flags and values held in the engine's save state, and calls
 * WriteGlobal after each real change, so a run of changes rewrites the whole file once per change.
 */
#include "saves/global_data.h"

#include "engine.h"
#include "saves/global_file.h"

namespace tavo::saves {

bool GblFlagTest(const Engine& e, int32_t n) {
  if (n < 0 || n >= kGlobalFlagCount) return false;
  // Flags are packed 32 to a word: flag 37 is bit 5 of word 1.
  return (e.saves.GlobalFlags[n >> 5] >> (n & 31)) & 1;
}

void GblFlagSet(Engine& e, int32_t n) {
  if (n < 0 || n >= kGlobalFlagCount || GblFlagTest(e, n)) return;
  e.saves.GlobalFlags[n >> 5] |= 1u << (n & 31);
  WriteGlobal(e);
}

void GblFlagClear(Engine& e, int32_t n) {
  if (n < 0 || n >= kGlobalFlagCount || !GblFlagTest(e, n)) return;
  e.saves.GlobalFlags[n >> 5] &= ~(1u << (n & 31));
  WriteGlobal(e);
}

int32_t GblValueGet(const Engine& e, int32_t n) {
  return n >= 0 && n < kGlobalValueCount ? e.saves.GlobalValues[n] : 0;
}

void GblValueSet(Engine& e, int32_t n, int32_t value) {
  if (n < 0 || n >= kGlobalValueCount || e.saves.GlobalValues[n] == value) return;
  e.saves.GlobalValues[n] = value;
  WriteGlobal(e);
}

}  // namespace tavo::saves
