// State of the files subsystem, owned by the engine instance: the folders the
// game's files are found in, the mounted archive slots, what the last open
// found, the scrambler's keys and the file catalogue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/scrambler.h"

namespace tavo::files {

constexpr int kFpkSlotCount = 48;
constexpr int kFpkPathSize = 260;   // archive path and prefix buffers, NUL included
constexpr int kFpkNameSize = 12;    // an entry name; 12 characters have no NUL

// One entry of an archive's table, as stored (24 bytes, little-endian).
struct FpkEntry {
  uint32_t Flags;              // bit 0: the stored data is scrambled
  uint32_t Offset;             // data offset; absolute within the archive file once mounted
  uint32_t Size;               // data size in bytes
  char Name[kFpkNameSize];     // NUL-padded
};
static_assert(sizeof(FpkEntry) == 24);

struct FpkSlot {
  char Archive[kFpkPathSize] = {};    // the mount path (a nested archive: the outer file's)
  std::vector<FpkEntry> Entries;      // empty = slot unused
  uint32_t Count = 0;
  uint32_t Reserved = 0;              // the header's reserved word, kept
  char Prefix[kFpkPathSize] = {};     // mount directory + directory text(s)
  // The table is in FpkNameCompare order, so a miss of the binary search is a
  // miss; tables of packing tools that sort otherwise are searched whole.
  bool Sorted = true;
};

constexpr int kCatalogueSize = 1024;
constexpr int kCatalogueNameSize = 32;
constexpr int kCatalogueValues = 8;
constexpr int kCatalogueStrings = 4;
constexpr int kCatalogueStringSize = 256;

// The files the scripts register under a key (id + 1, 0 = free entry); saves
// name pictures, music and scripts by these keys. Lookups take the first
// entry in array order. Each entry also carries numbers and texts the scripts
// filter and read back (a gallery, a music room).
struct FileCatalogue {
  char Name[kCatalogueSize][kCatalogueNameSize] = {};
  uint32_t Key[kCatalogueSize] = {};
  int32_t Values[kCatalogueSize][kCatalogueValues] = {};
  char Strings[kCatalogueSize][kCatalogueStrings][kCatalogueStringSize] = {};
  int32_t Count = 0;  // entries in use
};

// Key modes of the scrambler.
enum : uint32_t { KeyModeValue = 0, KeyModeName = 1, KeyModeClock = 2 };

struct ScrambleKeys {
  uint32_t ReadMode = KeyModeValue;
  uint32_t ReadKey = kStartReaderKey;
  uint32_t WriteMode = KeyModeName;
  uint32_t WriteKey = 0;
};

struct State {
  std::string ExeDir;   // the game directory (host path, no trailing separator)
  std::string AltDir;   // the install-disc data directory, empty when none
  // Where save files go while their folder in the game folder cannot be
  // written (host path, no trailing separator): empty until first needed.
  std::string UserSaveDir;
  bool UserSaveDirTold = false;  // the debug output has said so once
  // Error reports are not shown while set (loads that may fail quietly).
  uint32_t ErrQuiet = 0;
  // The caption of the error report: the application title, kept by the
  // shell; the engine points this at it when it is built.
  const char* ErrorCaption = "";

  FpkSlot FpkSlots[kFpkSlotCount];
  uint32_t FpkSlotCount = 0;
  // What the last FpkOpen found.
  uint32_t FileInArchive = 0;
  uint32_t FileScrambled = 0;
  int32_t FileDirIndex = -1;    // -1 program directory, 0 alternate directory
  // The extension recorded by the last FBX unpacked ("BMP"...).
  char FbxExt[4] = {};
  ScrambleKeys Keys;

  FileCatalogue Catalogue;
};

}  // namespace tavo::files
