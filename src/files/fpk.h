// FPK archives: mounted into the 48 slots at start-up (nested archives into
// the slots that follow), searched in mount order before the loose folders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavo::files {
struct Layer;
}

namespace tavo::files {

constexpr size_t kFpkHeaderMin = 20;
constexpr size_t kFpkHeaderMax = 280;   // 20 bytes + a directory text of at most 259 bytes and its NUL
constexpr int kArchiveCount = 14;
// The archives of a game folder, in mount order.
extern const char* const kArchiveNames[kArchiveCount];

// The order of entry names in an archive (and the test of a hit): ASCII case
// folded, Shift-JIS pairs as units. Archive writers sort by it.
int FpkNameCompare(const char* a, const char* b);

// Mounts an archive (program directory first, then the alternate directory)
// into slots from firstSlot on, nested archives breadth first. Answers the
// slots filled; 0 when the archive is missing or broken, and then no slot
// keeps anything of it.
int FpkMount(Layer& e, const char* path, int firstSlot);
// The same over an archive image in memory (tests and fuzzing); path is what
// the slots record.
int FpkMountImage(Layer& e, const char* path, int firstSlot, const uint8_t* data, size_t size);
// Empties a slot; FpkUnmountAll empties all 48.
void FpkClearSlot(Layer& e, int slot);
void FpkUnmountAll(Layer& e);
// Mounts the game's 14 archives in their order; FpkSlotCount = slots used.
void MountArchives(Layer& e);

// Finds the name among a slot's entries: 1 and the entry index, or 0.
int FpkFind(Layer& e, const char* name, uint32_t* index, int slot);

// What FpkOpen found: a host file and the span of the data in it.
struct FpkHandle {
  std::string HostPath;
  uint64_t Offset = 0;
  uint32_t Size = 0;
};
// Opens a name: the archives in mount order, then the loose file in the
// program directory, then in the alternate directory. Sets FileInArchive,
// FileScrambled and FileDirIndex. False when the name is nowhere.
bool FpkOpen(Layer& e, const char* name, FpkHandle& handle);
// 1 when FpkOpen finds the name, else 0.
int FpkExist(Layer& e, const char* name);
// Reads `count` bytes at `offset` within the opened data; false past its end
// or on a read error.
bool FpkRead(const FpkHandle& handle, uint64_t offset, void* dst, size_t count);

}  // namespace tavo::files
