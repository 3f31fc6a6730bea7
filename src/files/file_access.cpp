#include "files/file_access.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/sjis.h"
#include "files/fbx.h"
#include "files/fpk.h"
#include "files/layer.h"
#include "files/paths.h"
#include "files/scrambler.h"
#include "platform/host_files.h"

namespace tavo::files {

const SearchRow SearchTable[43] = {
    {"Script", "", ""}, {"Script", "Script\\", ""}, {"Script", "Script\\", ".GKS"},
    {"Script", "Script\\", ".GKH"}, {"Script", "Script\\", ".GKI"}, {"Script", "Script\\", ".FBX"},
    {"Graph", "", ""}, {"Graph", "Graph\\", ""}, {"Graph", "Graph\\", ".BMP"},
    {"Graph", "Graph\\", ".DDS"}, {"Graph", "Graph\\", ".FBX"},
    {"Sound", "", ""}, {"Sound", "Sound\\", ""}, {"Sound", "Sound\\", ".WAV"}, {"Sound", "Sound\\", ".OGG"},
    {"BGM", "", ""}, {"BGM", "Sound\\", ""}, {"BGM", "Sound\\", ".WAV"}, {"BGM", "Sound\\", ".OGG"},
    {"SE", "", ""}, {"SE", "Sound\\", ""}, {"SE", "Sound\\", ".WAV"}, {"SE", "Sound\\", ".OGG"},
    {"Voice", "", ""}, {"Voice", "Sound\\", ""}, {"Voice", "Sound\\", ".WAV"}, {"Voice", "Sound\\", ".OGG"},
    {"Movie", "", ""}, {"Movie", "Movie\\", ""}, {"Movie", "Movie\\", ".MPG"}, {"Movie", "Movie\\", ".MPE"},
    {"Movie", "Movie\\", ".MPA"}, {"Movie", "Movie\\", ".MPEG"}, {"Movie", "Movie\\", ".AVI"},
    {"Movie", "Movie\\", ".WMV"},
    {"Dat", "", ""}, {"Dat", "Dat\\", ""}, {"Dat", "Dat\\", ".DAT"}, {"Dat", "Dat\\", ".TXT"},
    {"Dat", "Dat\\", ".CPD"}, {"Dat", "Dat\\", ".FBX"},
    {"", "", ""},
    {nullptr, nullptr, nullptr},
};

// --- path parts --------------------------------------------------------------

const char* GetExtPtr(const char* name) {
  if (!name) return name;
  const char* dot = nullptr;
  const char* p = name;
  while (*p) {
    if (*p == '.') {
      dot = p;
    } else if (IsPathSep(*p)) {
      dot = nullptr;
    }
    p = sjis::Next(p);
  }
  // A dot at the very start, or one with nothing behind it, is no extension.
  if (dot && dot != name && dot[1]) return dot + 1;
  return p;
}

const char* GetNamePtr(const char* path) {
  if (!path) return path;
  const char* name = path;
  for (const char* p = path; *p; p = sjis::Next(p))
    if (IsPathSep(*p)) name = p + 1;
  return name;
}

namespace {

// A name cut into its directory (with its separator), file name and extension (with its dot).
struct NameParts {
  std::string Dir, File, Ext;
};

NameParts SplitName(const char* name) {
  NameParts parts;
  const char* file = GetNamePtr(name);
  const char* ext = GetExtPtr(file);
  const char* end = file + std::strlen(file);
  const char* extStart = ext < end ? ext - 1 : end;
  parts.Dir.assign(name, file);
  parts.File.assign(file, extStart);
  parts.Ext.assign(extStart, end);
  return parts;
}

struct Candidate {
  std::string Rel;      // the relative name (under the program directory)
  std::string AltRel;   // the name under the alternate directory
  uint32_t Flags;
};

std::vector<Candidate> Candidates(const char* name, const char* category, uint32_t mode) {
  std::vector<Candidate> list;
  NameParts n = SplitName(name);
  list.push_back({name, n.File + n.Ext, 0});
  if (!(mode & PathCategory) || !category) return list;
  for (const SearchRow* row = SearchTable; row->Category; ++row) {
    if (NameCompare(row->Category, category) != 0) continue;
    std::string ext = *row->Ext ? row->Ext : n.Ext;
    list.push_back({n.Dir + n.File + ext, n.File + ext, FoundByCategory});
  }
  for (const SearchRow* row = SearchTable; row->Category; ++row) {
    if (NameCompare(row->Category, category) != 0) continue;
    std::string ext = *row->Ext ? row->Ext : n.Ext;
    std::string rel = std::string(row->SubDir) + n.Dir + n.File + ext;
    list.push_back({rel, rel, FoundByCategory});
  }
  return list;
}

}  // namespace

// --- PathResolve ---------------------------------------------------------------

int PathResolve(Layer& e, char* out, int outSize, uint32_t* flags, const char* name, const char* category,
                uint32_t mode) {
  if (flags) *flags = 0;
  if (!out || !name || outSize < 1) return 0;
  auto answer = [&](const std::string& path, uint32_t found, int hit) {
    CopyCut(out, size_t(outSize), path);
    if (flags) *flags = hit ? found : 0;
    return hit;
  };
  const std::string& exe = e.files.ExeDir;
  const std::string& alt = e.files.AltDir;
  bool useAlt = (mode & PathAltDir) && !alt.empty();

  // A host absolute path (or another system's drive letter) stands for itself.
  if (IsDriveName(name)) return answer(name, 0, FileExist(e, name));
  // Rooted at the program's drive: the root of the host.
  if (name[0] == '\\') {
    std::string full = std::string("/") + (name + 1);
    if (FileExist(e, full.c_str())) return answer(full, 0, 1);
    if (!useAlt) return answer(full, 0, 0);
    std::string altFull = alt + "\\" + GetNamePtr(name);
    return answer(altFull, FoundInAltDir, FileExist(e, altFull.c_str()));
  }

  std::vector<Candidate> list = Candidates(name, category, mode);
  std::string last;
  for (const Candidate& c : list) {
    if (mode & PathArchives) {
      last = c.Rel;
      if (!FpkExist(e, c.Rel.c_str())) continue;
      // A hit through the alternate directory counts only when it is searched.
      if (e.files.FileDirIndex == 0 && !(mode & PathAltDir)) continue;
      uint32_t found = c.Flags;
      if (e.files.FileDirIndex == 0) found |= FoundInAltDir;
      if (e.files.FileInArchive) found |= FoundInArchive;
      if (e.files.FileScrambled) found |= FoundScrambled;
      return answer(c.Rel, found, 1);
    }
    last = exe + "\\" + c.Rel;
    if (FileExist(e, last.c_str())) return answer(last, c.Flags, 1);
  }
  // Through the archives the relative names already covered the alternate
  // directory; on disk the candidates are tried again under it.
  if (useAlt && !(mode & PathArchives)) {
    for (const Candidate& c : list) {
      last = alt + "\\" + c.AltRel;
      if (FileExist(e, last.c_str())) return answer(last, c.Flags | FoundInAltDir, 1);
    }
  }
  return answer(last, 0, 0);
}

// --- whole-file reads ----------------------------------------------------------

namespace {

// A zero-filled block of n bytes and one spare zero byte.
uint8_t* NewBlock(uint64_t n) {
  if (n >= 0xFFFFFFFFu) return nullptr;
  return static_cast<uint8_t*>(std::calloc(size_t(n) + 1, 1));
}

// A block cut down to n bytes and its spare zero byte. Blocks are kept at
// their exact size, so that a read past the spare byte leaves the block and
// the sanitizer build sees it.
uint8_t* FitBlock(uint8_t* block, uint32_t n) {
  block[n] = 0;
  uint8_t* fitted = static_cast<uint8_t*>(std::realloc(block, size_t(n) + 1));
  return fitted ? fitted : block;
}

// Keeps the part [offset, offset + length) (length 0 = to the end) of a block
// holding `total` bytes, moved to its start. False when offset lies beyond the end.
bool KeepPart(uint8_t*& block, uint32_t total, uint32_t offset, uint32_t length, uint32_t* count) {
  if (offset > total) return false;
  uint32_t n = total - offset;
  if (length && length < n) n = length;
  if (offset) std::memmove(block, block + offset, n);
  if (n != total) block = FitBlock(block, n);
  *count = n;
  return true;
}

// The stored bytes of an opened file, unscrambled when the archive marks them.
uint8_t* ReadStored(Layer& e, const FpkHandle& h, bool scrambled, uint32_t* size) {
  uint8_t* block = NewBlock(h.Size);
  if (!block) return nullptr;
  uint32_t n = h.Size;
  if (!FpkRead(h, 0, block, n) || (scrambled && !Unscramble(e, block, &n))) {
    std::free(block);
    return nullptr;
  }
  if (n != h.Size) block = FitBlock(block, n);
  *size = n;
  return block;
}

uint8_t* FileLoadFbx(Layer& e, const char* name, uint32_t* size, uint32_t offset, uint32_t length) {
  FpkHandle h;
  if (!FpkOpen(e, name, h)) return nullptr;
  uint32_t stored = 0;
  uint8_t* packed = ReadStored(e, h, e.files.FileScrambled != 0, &stored);
  if (!packed) return nullptr;
  uint32_t total = FbxSize(packed, stored);
  uint8_t* block = nullptr;
  if (total != 0 && uint64_t(total) <= uint64_t(stored) * kFbxMaxRatio) block = NewBlock(total);
  bool ok = block && FbxUnpack(block, total, packed, stored, e.files.FbxExt);
  std::free(packed);
  uint32_t n = 0;
  if (!ok || !KeepPart(block, total, offset, length, &n)) {
    std::free(block);
    return nullptr;
  }
  *size = n;
  return block;
}

}  // namespace

uint8_t* FileLoad(Layer& e, const char* name, uint32_t* size, uint32_t offset, uint32_t length) {
  uint32_t dummy = 0;
  if (!size) size = &dummy;
  *size = 0;
  if (!name || !*name) return nullptr;
  if (NameCompare(GetExtPtr(name), "FBX") == 0) return FileLoadFbx(e, name, size, offset, length);
  FpkHandle h;
  if (!FpkOpen(e, name, h)) return nullptr;
  uint32_t n = 0;
  if (e.files.FileScrambled) {
    // The trailer sits at the end of the whole entry: restore it all, then cut.
    uint32_t total = 0;
    uint8_t* block = ReadStored(e, h, true, &total);
    if (!block) return nullptr;
    if (!KeepPart(block, total, offset, length, &n)) {
      std::free(block);
      return nullptr;
    }
    *size = n;
    return block;
  }
  if (offset > h.Size) return nullptr;
  n = h.Size - offset;
  if (length && length < n) n = length;
  uint8_t* block = NewBlock(n);
  if (!block) return nullptr;
  if (!FpkRead(h, offset, block, n)) {
    std::free(block);
    return nullptr;
  }
  *size = n;
  return block;
}

void FileFree(uint8_t* block) { std::free(block); }

int FileRead(Layer& e, const char* name, uint8_t* buffer, uint32_t capacity, uint32_t* size, uint32_t offset,
             uint32_t length) {
  uint32_t dummy = 0;
  if (!size) size = &dummy;
  *size = 0;
  if (!buffer) return 0;
  uint32_t n = 0;
  // A plain host or archive entry is read straight into the caller's buffer;
  // scrambled and packed ones need their whole stored block first.
  if (name && *name && NameCompare(GetExtPtr(name), "FBX") != 0) {
    FpkHandle h;
    if (!FpkOpen(e, name, h)) return 0;
    if (!e.files.FileScrambled) {
      if (offset > h.Size) return 0;
      n = h.Size - offset;
      if (length && length < n) n = length;
      if (n > capacity || !FpkRead(h, offset, buffer, n)) return 0;
      *size = n;
      return 1;
    }
  }
  uint8_t* block = FileLoad(e, name, &n, offset, length);
  if (!block) return 0;
  bool fits = n <= capacity;
  if (fits) {
    std::memcpy(buffer, block, n);
    *size = n;
  }
  FileFree(block);
  return fits ? 1 : 0;
}

// --- writes, tests, drives -------------------------------------------------------

int FileWrite(Layer& e, const char* name, const void* data, uint32_t size) {
  if (!name || (!data && size)) return 0;
  std::string host = HostLocateForWrite(e, name);
  if (host.empty()) return 0;
  return platform::WriteHostFileAtomic(host, data, size) ? 1 : 0;
}

int FileExist(Layer& e, const char* path) {
  std::string host = HostLocate(e, path, e.files.ExeDir);
  uint64_t size;
  return !host.empty() && platform::HostFileSize(host, size) ? 1 : 0;
}

bool FileOpenRead(Layer& e, const char* path, FpkHandle& handle) {
  std::string host = HostLocate(e, path, e.files.ExeDir);
  uint64_t size = 0;
  if (host.empty() || !platform::HostFileSize(host, size) || size > 0xFFFFFFFFu) return false;
  handle.HostPath = host;
  handle.Offset = 0;
  handle.Size = uint32_t(size);
  return true;
}

int GetDriveKind(Layer& e, const char* path) {
  if (!path || !*path) return 0;
  std::string host = HostLocate(e, path, e.files.ExeDir);
  if (host.empty()) {
    // The drive of a name that does not exist: the folder it starts from.
    if (path[0] == '/') {
      host = "/";
    } else if (!e.files.AltDir.empty() && std::strncmp(path, e.files.AltDir.c_str(), e.files.AltDir.size()) == 0) {
      host = e.files.AltDir;
    } else if (!IsDriveName(path)) {
      host = e.files.ExeDir;
    }
  }
  return host.empty() ? 0 : platform::HostDriveKind(host);
}

uint8_t* HeapRealloc(uint8_t* block, uint32_t flags, size_t oldSize, size_t newSize) {
  if (flags & HeapInPlace) return block && newSize <= oldSize ? block : nullptr;
  uint8_t* grown = static_cast<uint8_t*>(flags & HeapZero ? std::calloc(newSize ? newSize : 1, 1)
                                                          : std::malloc(newSize ? newSize : 1));
  if (grown && block) std::memcpy(grown, block, oldSize < newSize ? oldSize : newSize);
  std::free(block);
  return grown;
}

}  // namespace tavo::files
