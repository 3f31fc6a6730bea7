#include "files/fpk.h"

#include <cstring>
#include <new>
#include <vector>

#include "base/words.h"
#include "files/file_access.h"
#include "files/layer.h"
#include "files/paths.h"
#include "platform/debug_output.h"
#include "platform/host_files.h"

namespace tavo::files {

const char* const kArchiveNames[kArchiveCount] = {
    "Tavo_AD9.fpk", "Tavo_AD8.fpk", "Tavo_AD7.fpk", "Tavo_AD6.fpk", "Tavo_AD5.fpk",
    "Tavo_AD4.fpk", "Tavo_AD3.fpk", "Tavo_AD2.fpk", "Tavo_AD1.fpk", "Tavo_Sys.fpk",
    "Tavo_Grp.fpk", "Tavo_Snd.fpk", "Tavo_Voc.fpk", "Tavo_Bgm.fpk",
};

namespace {


// Where an archive's bytes come from: a host file or an image in memory.
struct Source {
  std::string HostPath;
  const uint8_t* Image = nullptr;
  uint64_t Size = 0;

  bool ReadAt(uint64_t offset, void* dst, size_t count) const {
    if (offset > Size || Size - offset < count) return false;
    if (Image) {
      std::memcpy(dst, Image + offset, count);
      return true;
    }
    return platform::ReadHostFileAt(HostPath, offset, dst, count);
  }
};

// An entry's full name: the slot's prefix and the entry's (maybe unterminated) name.
void FullName(const FpkSlot& slot, const FpkEntry& entry, char* out) {
  size_t p = std::strlen(slot.Prefix);
  std::memcpy(out, slot.Prefix, p);
  size_t n = strnlen(entry.Name, kFpkNameSize);
  std::memcpy(out + p, entry.Name, n);
  out[p + n] = 0;
}

bool HasFpkExtension(const FpkEntry& entry) {
  char name[kFpkNameSize + 1];
  size_t n = strnlen(entry.Name, kFpkNameSize);
  std::memcpy(name, entry.Name, n);
  name[n] = 0;
  return FpkNameCompare(GetExtPtr(name), "fpk") == 0;
}

// True when every name of the slot's table sorts after the one before it.
bool TableSorted(const FpkSlot& slot) {
  char prev[kFpkPathSize + kFpkNameSize + 1], cur[kFpkPathSize + kFpkNameSize + 1];
  for (uint32_t i = 1; i < slot.Count; ++i) {
    FullName(slot, slot.Entries[i - 1], prev);
    FullName(slot, slot.Entries[i], cur);
    if (FpkNameCompare(prev, cur) > 0) return false;
  }
  return true;
}

// Reads one header and entry table at `base` into a slot (cleared first).
// On failure `why` says what is wrong with the archive, in a player's words.
bool FpkReadHeader(Layer& e, const Source& src, int slotNo, const char* archivePath, const char* prefixDir,
                   uint64_t base, const char*& why) {
  auto refuse = [&why](const char* reason) {
    why = reason;
    return false;
  };
  if (slotNo < 0 || slotNo >= kFpkSlotCount) return refuse("it holds more archives than the engine can mount");
  FpkClearSlot(e, slotNo);
  uint8_t head[kFpkHeaderMax];
  if (!src.ReadAt(base, head, 12)) return refuse("it is too short for an archive header, or could not be read");
  if (std::memcmp(head, "FPK\0", 4) != 0 || std::memcmp(head + 4, "0100", 4) != 0)
    return refuse("it is no FPK archive of version 0100 (its first bytes are wrong)");
  uint32_t h = Load32(head + 8);
  if (h < kFpkHeaderMin || h > kFpkHeaderMax) return refuse("its header size is out of range");
  if (!src.ReadAt(base + 12, head + 12, h - 12)) return refuse("it ends inside its header");
  uint32_t count = Load32(head + 12);
  uint32_t reserved = Load32(head + 16);
  // The directory text must end inside the header (an empty header tail is an empty text).
  const char* text = reinterpret_cast<const char*>(head + kFpkHeaderMin);
  size_t textLen = 0;
  if (h > kFpkHeaderMin) {
    const void* nul = std::memchr(text, 0, h - kFpkHeaderMin);
    if (!nul) return refuse("its folder name is not terminated");
    textLen = static_cast<const char*>(nul) - text;
  }
  size_t dirLen = std::strlen(prefixDir), pathLen = std::strlen(archivePath);
  if (dirLen + textLen >= size_t(kFpkPathSize) || pathLen >= size_t(kFpkPathSize))
    return refuse("its folder names are too long");
  // The table must lie inside the archive before anything is allocated for it.
  uint64_t tableBytes = uint64_t(count) * sizeof(FpkEntry);
  if (base + h > src.Size || src.Size - (base + h) < tableBytes)
    return refuse("its file table runs past the end of the file (it is cut short or damaged)");
  std::vector<FpkEntry> entries;
  try {
    entries.resize(count);
  } catch (const std::bad_alloc&) {
    return refuse("its file table does not fit in memory");
  }
  if (count && !src.ReadAt(base + h, entries.data(), size_t(tableBytes))) return refuse("its file table could not be read");
  for (FpkEntry& entry : entries) {
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&entry);
    uint64_t offset = base + Load32(raw + 4);
    if (offset > 0xFFFFFFFFu) return refuse("a file in it lies beyond 4 GB");  // more than a 32-bit offset names
    entry.Flags = Load32(raw);
    entry.Size = Load32(raw + 8);
    entry.Offset = uint32_t(offset);
  }
  FpkSlot& slot = e.files.FpkSlots[slotNo];
  std::memcpy(slot.Archive, archivePath, pathLen + 1);
  std::memcpy(slot.Prefix, prefixDir, dirLen);
  std::memcpy(slot.Prefix + dirLen, text, textLen);
  slot.Prefix[dirLen + textLen] = 0;
  slot.Reserved = reserved;
  slot.Count = count;
  slot.Entries = std::move(entries);
  slot.Sorted = TableSorted(slot);
  return true;
}

int MountFrom(Layer& e, const Source& src, const char* path, int firstSlot, const char*& why) {
  if (firstSlot < 0 || firstSlot >= kFpkSlotCount || !path) return 0;
  std::string dir(path, size_t(GetNamePtr(path) - path));
  int last = firstSlot;
  auto fail = [&]() {
    for (int s = firstSlot; s <= last && s < kFpkSlotCount; ++s) FpkClearSlot(e, s);
    return 0;
  };
  if (!FpkReadHeader(e, src, firstSlot, path, dir.c_str(), 0, why)) return fail();
  for (int s = firstSlot; s <= last; ++s) {
    const FpkSlot& slot = e.files.FpkSlots[s];
    for (uint32_t i = 0; i < slot.Count; ++i) {
      if (!HasFpkExtension(slot.Entries[i])) continue;
      if (last + 1 >= kFpkSlotCount) {  // a 49th slot: the archive is not mounted
        why = "it holds more archives than the engine can mount";
        return fail();
      }
      ++last;
      // The parent slot's prefix is copied first: reading the header clears only the new slot.
      std::string prefix = slot.Prefix;
      if (!FpkReadHeader(e, src, last, path, prefix.c_str(), slot.Entries[i].Offset, why)) return fail();
    }
  }
  return last - firstSlot + 1;
}

std::string LocateArchive(Layer& e, const char* path, int32_t* dirIndex) {
  std::string host = HostLocate(e, path, e.files.ExeDir);
  uint64_t size;
  if (!host.empty() && platform::HostFileSize(host, size)) {
    if (dirIndex) *dirIndex = -1;
    return host;
  }
  if (!e.files.AltDir.empty()) {
    host = HostLocate(e, path, e.files.AltDir);
    if (!host.empty() && platform::HostFileSize(host, size)) {
      if (dirIndex) *dirIndex = 0;
      return host;
    }
  }
  return {};
}

}  // namespace

int FpkNameCompare(const char* a, const char* b) { return NameCompare(a, b); }

int FpkMount(Layer& e, const char* path, int firstSlot) {
  if (!path) return 0;
  Source src;
  src.HostPath = LocateArchive(e, path, nullptr);
  const char* why = nullptr;
  std::string problem;
  if (src.HostPath.empty()) {
    // A name that is there but cannot be opened is no missing archive.
    const std::string there = HostLocate(e, path, e.files.ExeDir);
    if (there.empty()) return 0;
    src.HostPath = there;
    problem = platform::HostReadProblem(there);
    why = problem.c_str();
  } else if (!platform::HostFileSize(src.HostPath, src.Size)) {
    return 0;
  }
  const int slots = why ? 0 : MountFrom(e, src, path, firstSlot, why);
  if (slots == 0 && why) {
    // The game goes on without it: its files are looked for as loose files.
    const std::string text = "tavo: the archive " + src.HostPath + " cannot be used: " + why + "\n";
    platform::DebugOutput(text.c_str());
  }
  return slots;
}

int FpkMountImage(Layer& e, const char* path, int firstSlot, const uint8_t* data, size_t size) {
  Source src;
  src.Image = data;
  src.Size = data ? size : 0;
  const char* why = nullptr;
  return MountFrom(e, src, path, firstSlot, why);
}

void FpkClearSlot(Layer& e, int slot) {
  if (slot < 0 || slot >= kFpkSlotCount) return;
  e.files.FpkSlots[slot] = FpkSlot{};
}

void FpkUnmountAll(Layer& e) {
  for (int s = 0; s < kFpkSlotCount; ++s) FpkClearSlot(e, s);
  e.files.FpkSlotCount = 0;
}

void MountArchives(Layer& e) {
  uint32_t count = 0;
  for (const char* name : kArchiveNames) count += uint32_t(FpkMount(e, name, int(count)));
  e.files.FpkSlotCount = count;
}

int FpkFind(Layer& e, const char* name, uint32_t* index, int slotNo) {
  if (!name || slotNo < 0 || slotNo >= kFpkSlotCount) return 0;
  if (strnlen(name, kFpkPathSize) >= size_t(kFpkPathSize)) return 0;  // longer than any name
  const FpkSlot& slot = e.files.FpkSlots[slotNo];
  if (slot.Count == 0 || slot.Entries.size() != slot.Count) return 0;
  char full[kFpkPathSize + kFpkNameSize + 1];
  // The binary search of the archive format, for a table sorted by FpkNameCompare.
  uint32_t lo = 0, hi = slot.Count - 1, mid = hi / 2;
  while (lo < hi) {
    FullName(slot, slot.Entries[mid], full);
    int c = FpkNameCompare(full, name);
    if (c == 0) break;
    if (c > 0) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
    mid = lo + (hi - lo) / 2;
  }
  FullName(slot, slot.Entries[mid], full);
  if (FpkNameCompare(full, name) != 0) {
    // Packing tools do not agree on the order ('_' before or after the
    // digits, for one): in a table sorted otherwise a miss looks through the
    // whole directory before the name counts as absent.
    if (slot.Sorted) return 0;
    for (mid = 0; mid < slot.Count; ++mid) {
      FullName(slot, slot.Entries[mid], full);
      if (FpkNameCompare(full, name) == 0) break;
    }
    if (mid == slot.Count) return 0;
  }
  if (index) *index = mid;
  return 1;
}

bool FpkOpen(Layer& e, const char* name, FpkHandle& handle) {
  e.files.FileInArchive = 0;
  e.files.FileScrambled = 0;
  if (!name || !*name) return false;
  for (int s = 0; s < kFpkSlotCount; ++s) {
    uint32_t index = 0;
    if (!FpkFind(e, name, &index, s)) continue;
    int32_t dirIndex = -1;
    std::string host = LocateArchive(e, e.files.FpkSlots[s].Archive, &dirIndex);
    if (host.empty()) continue;  // the archive file went away: try the next slot
    const FpkEntry& entry = e.files.FpkSlots[s].Entries[index];
    handle.HostPath = host;
    handle.Offset = entry.Offset;
    handle.Size = entry.Size;
    e.files.FileDirIndex = dirIndex;
    e.files.FileInArchive = 1;
    e.files.FileScrambled = entry.Flags & 1;
    return true;
  }
  int32_t dirIndex = -1;
  std::string host = LocateArchive(e, name, &dirIndex);
  uint64_t size = 0;
  if (host.empty() || !platform::HostFileSize(host, size) || size > 0xFFFFFFFFu) return false;
  handle.HostPath = host;
  handle.Offset = 0;
  handle.Size = uint32_t(size);
  e.files.FileDirIndex = dirIndex;
  return true;
}

int FpkExist(Layer& e, const char* name) {
  FpkHandle handle;
  return FpkOpen(e, name, handle) ? 1 : 0;
}

bool FpkRead(const FpkHandle& handle, uint64_t offset, void* dst, size_t count) {
  if (offset > handle.Size || handle.Size - offset < count) return false;
  if (count == 0) return true;
  return platform::ReadHostFileAt(handle.HostPath, handle.Offset + offset, dst, count);
}

}  // namespace tavo::files
