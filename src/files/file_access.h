// The data-file layer: names and categories become paths through the search
// table, files are read whole (through the archives, unscrambled, unpacked)
// and written whole. Engine paths are Shift-JIS text with '\' separators; the
// host mapping happens only below this layer (platform/host_files.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/fpk.h"

namespace tavo::files {
struct Layer;
}

namespace tavo::files {

// Path modes of PathResolve (bits).
enum : uint32_t {
  PathArchives = 0x100,      // test candidates through the archives and loose folders
  PathCategory = 0x10000,    // try the category's rows of the search table
  PathAltDir = 0x1000000,    // also search the alternate directory
  // What the callers pass: pictures, data, sounds.
  PathModeData = PathArchives | PathCategory | PathAltDir,
  // Scripts through the loader: through the archives as well, so that a
  // script in "Tavo_Sys.fpk" is found (and wins over a loose copy).
  PathModeScript = PathModeData,
  // Movies: loose files only.
  PathModeLoose = PathCategory | PathAltDir,
};

// Result flags of PathResolve (bits).
enum : uint32_t {
  FoundInArchive = 0x100,
  FoundScrambled = 0x200,
  FoundByCategory = 0x10000,
  FoundInAltDir = 0x1000000,
};

// One row of the search table: a category with a subdirectory and an extension.
struct SearchRow {
  const char* Category;  // nullptr ends the table
  const char* SubDir;    // "" for none
  const char* Ext;       // "" for none
};
extern const SearchRow SearchTable[43];

// Turns a name into a path: 1 when found, 0 when not (also when out or name is
// missing or outSize < 1). out receives the found path, or the last one tried,
// cut to outSize - 1 bytes; flags (optional) the result flags (0 when not found).
int PathResolve(Layer& e, char* out, int outSize, uint32_t* flags, const char* name, const char* category,
                uint32_t mode);

// Reads a file (through the archives, then the program and alternate
// directories) into a new zero-filled heap block with one spare zero byte
// behind the data; size receives the byte count. offset and length select a
// part (length 0 = to the end). nullptr on any failure.
uint8_t* FileLoad(Layer& e, const char* name, uint32_t* size, uint32_t offset, uint32_t length);
// Frees a FileLoad block (nothing for nullptr).
void FileFree(uint8_t* block);
// The same as FileLoad into the caller's buffer of `capacity` bytes: 1 when the
// data fitted and was read (size = its byte count), 0 otherwise (size = 0).
int FileRead(Layer& e, const char* name, uint8_t* buffer, uint32_t capacity, uint32_t* size, uint32_t offset,
             uint32_t length);
// Writes a whole file through a temporary file and a rename: 1 when written,
// 0 on any failure (the old file, if any, is left as it was).
int FileWrite(Layer& e, const char* name, const void* data, uint32_t size);
// 1 when the path names an existing regular file that can be read, else 0.
int FileExist(Layer& e, const char* path);
// Opens a file on disk (no archives) for reading: false when it cannot be read.
bool FileOpenRead(Layer& e, const char* path, FpkHandle& handle);

// Pointer to the text behind the name's extension dot, or to the end of the
// name when it has none. Shift-JIS aware: a trail byte is never a '.' or '\'.
const char* GetExtPtr(const char* name);
// Pointer behind the last ':', '\' or '/' (the whole path when none).
const char* GetNamePtr(const char* path);
// Kind of the drive holding the path: 5 removable, 1 fixed, 2 remote,
// 3 CD-ROM, 4 RAM disk, 0 unknown or missing.
int GetDriveKind(Layer& e, const char* path);

// Heap block reallocation. HeapZero fills the bytes added; HeapInPlace only
// succeeds without moving (here: when the block does not grow). Otherwise a
// new block is made, min(oldSize, newSize) bytes are copied and the old block
// is freed, also when the allocation failed (which then answers nullptr).
enum : uint32_t { HeapZero = 0x08, HeapInPlace = 0x10 };
uint8_t* HeapRealloc(uint8_t* block, uint32_t flags, size_t oldSize, size_t newSize);

}  // namespace tavo::files
