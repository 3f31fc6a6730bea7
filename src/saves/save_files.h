// Save files and loads: numbered slot files of the save block, the
// quick-save ring in memory and its one file, the load that waits for the
// next frame, and the names every save file is given.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "script/command_table.h"

namespace tavo {
struct Engine;
}

namespace tavo::saves {

// Sizes of the stored images: a slot file before and after scrambling, and
// the quick-save file before and after.
constexpr uint32_t kSlotPlainSize = 196648;
constexpr uint32_t kSlotFileSize = 196656;
constexpr uint32_t kQSavePlainSize = 9832024;
constexpr uint32_t kQSaveFileSize = 9832032;
// The number of the quick-save file (name set 2).
constexpr int32_t kQSaveFileNumber = 0x10000;
// A number with this bit names a quick-save entry, counted from the newest.
constexpr uint32_t kQSaveEntryBit = 0x800000;
// RequestWord: a load is pending; the number is in the bits below.
constexpr uint32_t kLoadRequestBit = 0x1000000;
// RequestWord: the trigger bit of the forced jumps that lead a script to its
// quick-save routine (raised by ILoad with a negative number and by the
// extended-command queue's quick save).
constexpr uint32_t kQuickSaveJumpBit = 0x2000000;

std::span<const script::CmdEntry> SaveFileCommands();

// The path of a save file: a negative number names the global file (name set
// 0, no folder), numbers below 0x10000 set 1, others set 2, with the two hex
// digits of the number's low byte. magic (optional) receives the set's 8
// bytes. With createDirs every folder on the path is made. Answers 1.
int SaveFilePath(Engine& e, std::string& outPath, uint8_t* outMagic, int32_t number, bool createDirs);

// Writes the save block to the slot file of `number` with the local time;
// 1 when written (an old file survives any failure).
int WriteSlotFile(Engine& e, int32_t number);
// Reads and checks a slot file (size, trailer, sum, magic) into a buffer of
// kSlotFileSize bytes: true when every check passed; the block then starts at
// byte 24.
bool ReadSlotFile(Engine& e, int32_t number, uint8_t* buffer);

// Renews the block's thumbnail when register 285 asks; 0 when no page was
// captured yet.
int QSavePrepare(Engine& e);
// Pushes the save block into the ring: the entry index, or -1 when the
// current page is already in it.
int QSavePush(Engine& e);
// Carries out the load RequestWord asks for; 1 when a block was restored.
int RunPendingLoad(Engine& e);
// The quick-save file: written whole at shutdown, read (and deleted) on request.
int SaveQSaveFile(Engine& e);
int LoadQSaveFile(Engine& e);
// The checks behind the trailer (size, sum, magic, counts) on the plain image
// of a quick-save file, and the ring taken from it when they pass; on any
// failure the ring is emptied and 0 answered.
int QSaveImageLoad(Engine& e, std::span<const uint8_t> image);

// Where a save image keeps what the checks read: the image's size, the
// first of the words whose sum the image's first word holds (the sum runs to
// the end), and the name set's 8 magic bytes.
struct SaveImageForm {
  uint32_t Size, SumAt, MagicAt;
};
inline constexpr SaveImageForm kSlotImage{kSlotPlainSize, 24, 16};
inline constexpr SaveImageForm kQSaveImage{kQSavePlainSize, 12, 4};
// The checks every save image gets behind its trailer: size, sum and magic.
bool SaveImageChecked(std::span<const uint8_t> image, const SaveImageForm& form, const uint8_t (&magic)[8]);
// The ring counts a quick-save image ends in (end, position, lock, 12
// bytes): true with the counts when end and position lie inside the ring.
bool QSaveCountsRead(const uint8_t* counts, int32_t& end, int32_t& pos, int32_t& lock);

// The call a load asked for (ILoadCall), made from the restored page.
void LoadCallAfterRestore(Engine& e);

}  // namespace tavo::saves
