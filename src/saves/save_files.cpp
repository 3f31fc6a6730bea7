/*
 * Stores captured save blocks in slot files and in a ring of quick saves in memory, and brings
 * them back. Both kinds of file are built as a plain image, summed and then scrambled; reading
 * undoes this and checks size, sum and magic before the data is used. A load command only leaves a
 * request in RequestWord: RunPendingLoad carries it out later, and LoadCallAfterRestore may then
 * enter a script label. The script commands read their arguments first and act only when
 * ReplayGuard lets them.
 */
#include "saves/save_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "base/sjis.h"
#include "base/words.h"
#include "engine.h"
#include "files/file_access.h"
#include "files/paths.h"
#include "files/scrambler.h"
#include "platform/save_dirs.h"
#include "saves/save_block.h"
#include "saves/save_place.h"
#include "script/args.h"
#include "script/executor.h"
#include "script/flow_commands.h"
#include "script/loader.h"
#include "script/registers.h"
#include "sprite/compositor.h"
#include "sprite/object_commands.h"
#include "sprite/objects.h"
#include "sprite/thumbnails.h"

namespace tavo::saves {

namespace {

constexpr uint32_t kBlockSize = sizeof(SaveBlock);
// The block starts where the summed range starts, so a slot's sum covers the block alone. The time
// at byte 4 and the magic at byte 16 lie before it and are not summed.
constexpr uint32_t kSlotBlockAt = kSlotImage.SumAt;
constexpr uint32_t kSlotTimeAt = 4;
constexpr uint32_t kSlotMagicAt = kSlotImage.MagicAt;
constexpr uint32_t kQSaveMagicAt = kQSaveImage.MagicAt;
constexpr uint32_t kQSaveRingAt = kQSaveImage.SumAt;
// The quick-save image is sum, magic, ring, times, then three count words. Each offset is built on
// the one before, so a new part must be placed in this chain.
constexpr uint32_t kQSaveTimesAt = kQSaveRingAt + kQSaveCount * kBlockSize;
constexpr uint32_t kQSaveEndAt = kQSaveTimesAt + kQSaveCount * sizeof(platform::SystemTime);
static_assert(kSlotBlockAt + kBlockSize == kSlotPlainSize);
// With 50 entries the ring takes 9831200 bytes from byte 12 and the times 800 more, so the counts
// start at 9832012 and the image ends at 9832024.
static_assert(kQSaveEndAt + 12 == kQSavePlainSize);
static_assert(sizeof(platform::SystemTime) == 16);

constexpr int kThumbW = 112, kThumbH = 84;
constexpr int kThumbSurf = 309;
constexpr int32_t kThumbScreen = 1001;

// The sum modulo 2^32 of the little-endian words of `bytes` (a whole number of words).
// Kept out of line so that the fuzz build can leave this loop over megabytes
// without coverage while its callers' checks keep theirs.
[[gnu::noinline]] uint32_t WordSum(const uint8_t* p, uint32_t bytes) {
  // Two words per load: the halves of a 64-bit sum of pairs would carry into
  // each other, so each half is summed on its own.
  uint32_t lo = 0, hi = 0;
  // The index outlives the loop because it tells whether a word is left over.
  uint32_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    uint64_t pair;
    std::memcpy(&pair, p + i, 8);
    lo += static_cast<uint32_t>(pair);
    hi += static_cast<uint32_t>(pair >> 32);
  }
  // Each half has wrapped modulo 2^32 by itself, and so does their sum, so the result equals
  // adding the words one at a time.
  uint32_t sum = lo + hi;
  // The slot block is a multiple of 8 bytes and leaves nothing here. The quick-save range of
  // 9832012 bytes leaves one word, which is the stored lock.
  if (i + 4 <= bytes) sum += Load32(p + i);
  return sum;
}

// Copies text into a fixed field, cut to fit (never inside a Shift-JIS pair).
void CopyField(char* dst, size_t size, const char* src) {
  // Whole characters are counted while they and the closing zero still fit: in a field of 4, three
  // single bytes fit, but of two double-byte characters only the first. Bytes of the field behind
  // the zero keep their old values.
  size_t n = 0;
  while (src[n]) {
    const size_t len = static_cast<size_t>(sjis::CharLen(src + n));
    if (n + len + 1 > size) break;
    n += len;
  }
  std::memcpy(dst, src, n);
  dst[n] = 0;
}

// Answers null instead of throwing when memory runs out, so each caller must test the result.
std::unique_ptr<uint8_t[]> NewZeroed(size_t n) { return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[n]()); }

// Each folder of an engine path, made in turn from the outermost.
void MakeDirs(Engine& e, const std::string& path) {
  // For "a\b\c.dat" this makes "a" and then "a\b"; the last part is the file and is left alone.
  // Stepping by characters keeps a trail byte 0x5C from being taken for a separator.
  for (size_t i = 0; i < path.size(); i += static_cast<size_t>(sjis::CharLen(path.c_str() + i))) {
    if (path[i] != '\\' || i == 0) continue;
    const std::string prefix = path.substr(0, i);
    const std::string host = files::HostLocateForWrite(e, prefix.c_str());
    if (!host.empty()) platform::MakeHostDir(host);
  }
}

// The quick-save entry a number with kQSaveEntryBit names: 0 the newest; -1
// when there is none.
int QSaveEntryOf(const State& s, uint32_t number) {
  // Only the low 16 bits count back from the end: with QSaveEnd 3, 0x800000 gives entry 2,
  // 0x800002 gives entry 0 and 0x800003 gives -1. The 64-bit arithmetic cannot overflow.
  const int64_t n = int64_t{s.QSaveEnd} - int64_t{number & 0xFFFF} - 1;
  return n >= 0 && n < s.QSaveEnd && n < kQSaveCount ? static_cast<int>(n) : -1;
}

// The lock is cleared too, so the next QSavePush is accepted and writes entry 0. The stored blocks
// stay in memory but can no longer be reached by number.
void QSaveEmpty(State& s) { s.QSaveEnd = s.QSavePos = s.QSaveLock = 0; }

// The span only borrows the block and must not outlive it.
std::span<const uint8_t> BlockBytes(const SaveBlock& b) {
  return {reinterpret_cast<const uint8_t*>(&b), sizeof b};
}

}  // namespace

int SaveFilePath(Engine& e, std::string& outPath, uint8_t* outMagic, int32_t number, bool createDirs) {
  // The set chosen here supplies folder, name, extension and magic together, so a file can only be
  // checked with the magic of its own set.
  const int set = number < 0 ? 0 : number < kQSaveFileNumber ? 1 : 2;
  const SaveNameSet& ns = e.saves.SaveNameSets[set];
  // One byte more than each field, all zero, ends the text even when a field is filled to its last
  // byte.
  char dir[sizeof ns.Dir + 1] = {}, base[sizeof ns.Base + 1] = {}, ext[sizeof ns.Ext + 1] = {};
  std::memcpy(dir, ns.Dir, sizeof ns.Dir);
  std::memcpy(base, ns.Base, sizeof ns.Base);
  std::memcpy(ext, ns.Ext, sizeof ns.Ext);
  std::string path;
  if (set == 0) {
    path = std::string(base) + "." + ext;
  } else {
    path = dir;
    // A folder ending in a lone '\' or in a Shift-JIS pair whose trail byte is 0x5C.
    bool endsInSep = false;
    // The last character decides, so the whole path is walked: looking at the last byte alone
    // would mistake a trail byte for a separator and join folder and file name.
    for (size_t i = 0; i < path.size(); i += static_cast<size_t>(sjis::CharLen(path.c_str() + i)))
      endsInSep = path[i] == '\\';
    if (!path.empty() && !endsInSep) path += "\\";
    char digits[3];
    // Number 26 gives "1A". The mask keeps the text to two digits, so it fits the array, and
    // numbers equal in their low byte share a file name within a set.
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(number) & 0xFFu);
    path += std::string(base) + digits + "." + ext;
  }
  if (outMagic) std::memcpy(outMagic, ns.Magic, sizeof ns.Magic);
  // The place is settled before folders are made, because SavePlace may answer a path under
  // another folder.
  path = SavePlace(e, path, createDirs);
  if (createDirs) MakeDirs(e, path);
  outPath = path;
  return 1;
}

int WriteSlotFile(Engine& e, int32_t number) {
  // Allocated at the file's size, not the plain size, because Scramble works in place and
  // lengthens the image by 8 bytes.
  std::unique_ptr<uint8_t[]> buf = NewZeroed(kSlotFileSize);
  if (!buf) return 0;
  std::string path;
  uint8_t magic[8];
  SaveFilePath(e, path, magic, number, true);
  std::memcpy(buf.get() + kSlotBlockAt, &e.saves.Block, kBlockSize);
  // The sum is taken from the copy in the buffer, so the block has to be copied first.
  Store32(buf.get(), WordSum(buf.get() + kSlotBlockAt, kBlockSize));
  const platform::SystemTime t = e.sys.LocalTime();
  const uint16_t when[6] = {t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second};
  for (int i = 0; i < 6; ++i) {
    // Six 16-bit values, low byte first, fill bytes 4 to 15; CmdIFileChk reads them back in the
    // same order.
    buf[kSlotTimeAt + 2 * i] = static_cast<uint8_t>(when[i]);
    buf[kSlotTimeAt + 2 * i + 1] = static_cast<uint8_t>(when[i] >> 8);
  }
  std::memcpy(buf.get() + kSlotMagicAt, magic, sizeof magic);
  files::WriteKeySet(e, 0);
  uint32_t size = kSlotPlainSize;
  // A failure here returns before FileWrite is called, so nothing has been written to the path
  // yet.
  if (!files::Scramble(e, buf.get(), &size, kSlotFileSize) || size != kSlotFileSize) return 0;
  return files::FileWrite(e, path.c_str(), buf.get(), size);
}

// The buffer is filled and unscrambled in place before the last checks, so its contents count only
// when the answer is true. The magic is that of the present name set: a slot written under another
// magic is refused.
bool ReadSlotFile(Engine& e, int32_t number, uint8_t* buffer) {
  std::string path;
  uint8_t magic[8];
  SaveFilePath(e, path, magic, number, false);
  uint32_t size = 0;
  // One byte more than a save is read, so that a longer file is refused
  // without reading it all.
  if (!files::FileRead(e, path.c_str(), buffer, kSlotFileSize, &size, 0, kSlotFileSize + 1) || size != kSlotFileSize)
    return false;
  // Unscramble also updates size, which must come down to the plain size for the next check to
  // pass.
  return files::Unscramble(e, buffer, &size) && SaveImageChecked({buffer, size}, kSlotImage, magic);
}

bool SaveImageChecked(std::span<const uint8_t> image, const SaveImageForm& form, const uint8_t (&magic)[8]) {
  // These bounds come first because the sum and the magic are read through a bare pointer. SumAt
  // must be at least 4 so that the stored sum is not part of what it sums.
  if (image.size() != form.Size || form.SumAt < 4 || form.SumAt > form.Size || form.MagicAt > form.Size - sizeof magic)
    return false;
  const uint8_t* p = image.data();
  return WordSum(p + form.SumAt, form.Size - form.SumAt) == Load32(p) &&
         std::memcmp(p + form.MagicAt, magic, sizeof magic) == 0;
}

bool QSaveCountsRead(const uint8_t* counts, int32_t& end, int32_t& pos, int32_t& lock) {
  // The outputs are set even when the answer is false, so callers read into locals and copy them
  // on success. The lock is passed on with any value.
  end = static_cast<int32_t>(Load32(counts));
  pos = static_cast<int32_t>(Load32(counts + 4));
  lock = static_cast<int32_t>(Load32(counts + 8));
  // Counts outside the ring would index past it later.
  return end >= 0 && end <= kQSaveCount && pos >= 0 && pos <= kQSaveCount;
}

int QSavePrepare(Engine& e) {
  State& s = e.saves;
  if (!s.PageCaptured) return 0;
  if (script::RegGet(e, script::RegExitThumb) == 0) return 1;
  // When this register is set, the frame is composed with the scene's present settings; otherwise
  // the thumbnail settings are switched on around the composing and the source set back
  // afterwards.
  const bool keep = script::RegGet(e, script::RegExitThumbKeep) != 0;
  sprite::State& sp = e.sprite;
  if (!keep) {
    sprite::ObjShowGroupAll(e, 1, 3, 1, 0);
    sp.ThumbSrcSurf = kThumbSurf;
    sp.OverlayOff = 0;
  }
  // One frame composed as a tick would, but not shown.
  sprite::LayerCompose(e);
  sprite::ThumbMake(e, sp.Thumbnail, kThumbSurf, kThumbW, kThumbH, 2, 2);
  // The block was captured earlier, so the new picture has to be copied into it too, or the next
  // save would store the old one.
  std::memcpy(s.Block.Thumbnail, sp.Thumbnail, sizeof s.Block.Thumbnail);
  if (!keep) {
    sprite::ObjShowGroupAll(e, 1, 3, 0, 0);
    sp.ThumbSrcSurf = kThumbScreen;
  }
  return 1;
}

int QSavePush(Engine& e) {
  State& s = e.saves;
  // Any nonzero lock refuses the push: 1 after a push, -1 after an entry was loaded. Without it
  // one page could fill several entries.
  if (s.QSaveLock) return -1;
  if (s.QSavePos < 0) s.QSavePos = 0;
  // In a full ring the oldest entry is dropped: entries 1 to 49 move down to 0 to 48, position and
  // end become 49, and the new block goes into entry 49. Blocks and times must move together,
  // since they share an index.
  if (s.QSavePos >= kQSaveCount) {
    std::memmove(&s.QSaveRing[0], &s.QSaveRing[1], sizeof(SaveBlock) * (kQSaveCount - 1));
    std::memmove(&s.QSaveTimes[0], &s.QSaveTimes[1], sizeof(platform::SystemTime) * (kQSaveCount - 1));
    s.QSavePos = kQSaveCount - 1;
    s.QSaveEnd = std::min(s.QSaveEnd, kQSaveCount) - 1;
  }
  const int at = s.QSavePos;
  s.QSaveTimes[at] = e.sys.LocalTime();
  s.QSaveLock = 1;
  s.QSaveRing[at] = s.Block;
  // The end follows the position, so a push after going back discards what came later: with end 5
  // and position 3, the block goes into entry 3, the end becomes 4 and the old entries 3 and 4 are
  // gone.
  s.QSavePos = s.QSaveEnd = at + 1;
  return at;
}

int RunPendingLoad(Engine& e) {
  State& s = e.saves;
  uint32_t& rw = e.script.RequestWord;
  const uint32_t number = rw & 0xFFFFFF;
  // The number bits go with the request: left behind they would read as
  // forced-jump triggers.
  rw &= ~(kLoadRequestBit | 0xFFFFFFu);
  if (number & kQSaveEntryBit) {
    const int n = QSaveEntryOf(s, number);
    if (n < 0) return 0;
    // The restore works from a copy of its own, taken before anything
    // changes: the entry can be handed over as it lies in the ring.
    if (!RestoreSaveBlock(e, BlockBytes(s.QSaveRing[n]))) return 0;
    // The position moves just behind the loaded entry while the end stays, so newer entries can
    // still be loaded until the next push.
    s.QSavePos = n + 1;
    s.QSaveLock = -1;
    return 1;
  }
  if (!ReadSlotFile(e, static_cast<int32_t>(number), s.SlotFile)) return 0;
  if (!RestoreSaveBlock(e, {s.SlotFile + kSlotBlockAt, kBlockSize})) return 0;
  // A slot load leaves no quick saves behind, but only once the restore has worked; after a failed
  // one the ring is untouched.
  QSaveEmpty(s);
  return 1;
}

int SaveQSaveFile(Engine& e) {
  State& s = e.saves;
  std::unique_ptr<uint8_t[]> buf = NewZeroed(kQSaveFileSize);
  if (!buf) return 0;
  std::string path;
  uint8_t magic[8];
  SaveFilePath(e, path, magic, kQSaveFileNumber, true);
  std::memcpy(buf.get() + kQSaveMagicAt, magic, sizeof magic);
  // The whole ring is written, used or not, which keeps the file at one fixed size.
  std::memcpy(buf.get() + kQSaveRingAt, s.QSaveRing, sizeof s.QSaveRing);
  std::memcpy(buf.get() + kQSaveTimesAt, s.QSaveTimes, sizeof s.QSaveTimes);
  Store32(buf.get() + kQSaveEndAt, static_cast<uint32_t>(s.QSaveEnd));
  Store32(buf.get() + kQSaveEndAt + 4, static_cast<uint32_t>(s.QSavePos));
  Store32(buf.get() + kQSaveEndAt + 8, static_cast<uint32_t>(s.QSaveLock));
  // The sum runs from the ring to the end of the image, so ring, times and counts must all be in
  // place by now. The magic lies before that range.
  Store32(buf.get(), WordSum(buf.get() + kQSaveRingAt, kQSavePlainSize - kQSaveRingAt));
  files::WriteKeySet(e, 0);
  uint32_t size = kQSavePlainSize;
  if (!files::Scramble(e, buf.get(), &size, kQSaveFileSize) || size != kQSaveFileSize) return 0;
  return files::FileWrite(e, path.c_str(), buf.get(), size);
}

int LoadQSaveFile(Engine& e) {
  State& s = e.saves;
  std::string path;
  uint8_t magic[8];
  SaveFilePath(e, path, magic, kQSaveFileNumber, false);
  // The host path is needed for the removal below; it is empty when there is no file, and then no
  // buffer is allocated.
  const std::string host = files::HostLocate(e, path.c_str(), e.files.ExeDir);
  std::unique_ptr<uint8_t[]> buf;
  uint32_t size = 0;
  bool ok = !host.empty() && (buf = NewZeroed(kQSaveFileSize)) &&
            files::FileRead(e, path.c_str(), buf.get(), kQSaveFileSize, &size, 0, kQSaveFileSize + 1);
  // The file is used once: it goes before any check.
  if (!host.empty()) platform::RemoveHostFile(host);
  ok = ok && size == kQSaveFileSize && files::Unscramble(e, buf.get(), &size);
  // The buffer may be null here, so this return has to come before the image is formed from it.
  if (!ok) {
    QSaveEmpty(s);
    return 0;
  }
  return QSaveImageLoad(e, {buf.get(), size});
}

int QSaveImageLoad(Engine& e, std::span<const uint8_t> image) {
  State& s = e.saves;
  uint8_t magic[8];
  std::string path;
  SaveFilePath(e, path, magic, kQSaveFileNumber, false);
  const uint8_t* p = image.data();
  int32_t end = 0, pos = 0, lock = 0;
  // The order matters: the counts lie at the end of the image, and only the size check before them
  // makes reading there valid. The ring is overwritten only after both pass.
  if (!SaveImageChecked(image, kQSaveImage, magic) || !QSaveCountsRead(p + kQSaveEndAt, end, pos, lock)) {
    QSaveEmpty(s);
    return 0;
  }
  std::memcpy(s.QSaveRing, p + kQSaveRingAt, sizeof s.QSaveRing);
  std::memcpy(s.QSaveTimes, p + kQSaveTimesAt, sizeof s.QSaveTimes);
  s.QSaveEnd = end;
  s.QSavePos = pos;
  s.QSaveLock = lock;
  return 1;
}

void LoadCallAfterRestore(Engine& e) {
  State& s = e.saves;
  script::State& sc = e.script;
  if (!s.LoadCallLabel[0]) return;
  char label[kLoadCallLabelSize + 1] = {}, file[kLoadCallScriptSize + 1] = {};
  std::memcpy(label, s.LoadCallLabel, sizeof s.LoadCallLabel);
  std::memcpy(file, s.LoadCallScript, sizeof s.LoadCallScript);
  // The request is copied and cleared before anything can fail, so it is used once and cannot be
  // made again after a later load.
  s.LoadCallLabel[0] = s.LoadCallScript[0] = 0;
  sprite::Obj* main = sprite::ObjGet(e, sprite::kMainContextId);
  uint32_t& depth = sc.StackDepth[script::kMainStack];
  // The depth is also the index of the next free frame, so a full stack has no room for the call.
  if (!main || depth >= static_cast<uint32_t>(script::kCallDepthMax)) return;
  // Copied now because CurScriptName is overwritten below, while the frame needs the restored
  // page's name.
  const std::string page = sc.CurScriptName;
  const std::string target = script::GksName(file);
  uint32_t line = 0;
  int slot = -1;
  // Nothing of the script position has been changed here yet, so when the label is not found the
  // restored page goes on from its own position.
  if (!script::FindExtLabel(e, label, target.c_str(), line, true, &slot) || slot < 0) return;
  script::CallFrame& f = sc.CallFrames[script::kMainStack][depth];
  std::memset(&f, 0, sizeof f);
  CopyField(f.File, sizeof f.File, page.c_str());
  // The return position has to be taken before LinePos is moved to the label.
  f.LineOffset = main->LinePos;
  ++depth;
  CopyField(sc.CurScriptName, sizeof sc.CurScriptName, target.c_str());
  // The position, slot and name are set both in the main object and in the script state, and the
  // two must agree on the script being run.
  main->LinePos = line;
  sc.NextLine = line;
  sc.CurScriptSlot = slot;
  CopyField(main->ScriptName, sizeof main->ScriptName, sc.ScriptSlots[slot].Name);
  main->ScriptSlotNo = slot;
}

namespace {

void CmdISave(Engine& e, const char* a) {
  int32_t number = 0;
  script::Calc(e, a, number);
  if (script::ReplayGuard(e)) return;
  // Small negative numbers have this bit set as well, so -1 pushes a quick save rather than
  // writing a file.
  if (static_cast<uint32_t>(number) & kQSaveEntryBit) {
    QSavePush(e);
  } else {
    WriteSlotFile(e, number);
  }
}

void RequestLoad(Engine& e, int32_t number) {
  // The whole word is replaced, so other requests in it are dropped. Number 5 becomes 0x1000005,
  // and a negative number raises the quick-save jump instead of a load.
  e.script.RequestWord = number >= 0 ? static_cast<uint32_t>(number) | kLoadRequestBit : kQuickSaveJumpBit;
}

void CmdILoad(Engine& e, const char* a) {
  int32_t number = 0;
  script::Calc(e, a, number);
  if (script::ReplayGuard(e)) return;
  // A call left from an earlier ILoadCall would otherwise be made after this plain load.
  e.saves.LoadCallScript[0] = e.saves.LoadCallLabel[0] = 0;
  RequestLoad(e, number);
}

void CmdILoadCall(Engine& e, const char* a) {
  int32_t number = 0;
  char file[kLoadCallScriptSize] = "", label[kLoadCallLabelSize] = "";
  a = script::Calc(e, a, number);
  a = script::GetStrArg(e, a, file, sizeof file);
  script::GetStrArg(e, a, label, sizeof label);
  if (script::ReplayGuard(e)) return;
  State& s = e.saves;
  // Without a file name the label is looked for in the script running now. Its name must be kept
  // here, because the load may change CurScriptName. An empty label makes no call, so the command
  // then works as ILoad.
  CopyField(s.LoadCallScript, sizeof s.LoadCallScript, file[0] ? file : e.script.CurScriptName);
  CopyField(s.LoadCallLabel, sizeof s.LoadCallLabel, label);
  RequestLoad(e, number);
}

// The saved block of a quick-save entry or a checked slot file, or nullptr.
const SaveBlock* ReadSavedBlock(Engine& e, int32_t number, std::unique_ptr<uint8_t[]>& buf) {
  if (static_cast<uint32_t>(number) & kQSaveEntryBit) {
    const int n = QSaveEntryOf(e.saves, static_cast<uint32_t>(number));
    // This pointer leads into the ring and buf stays empty; for a slot file it leads into buf. The
    // caller must keep buf alive, and not push, while it uses the block.
    return n < 0 ? nullptr : &e.saves.QSaveRing[n];
  }
  buf = NewZeroed(kSlotFileSize);
  if (!buf || !ReadSlotFile(e, number, buf.get())) return nullptr;
  return reinterpret_cast<const SaveBlock*>(buf.get() + kSlotBlockAt);
}

void CmdILoadReg(Engine& e, const char* a) {
  int32_t dst = 0, number = 0, src = 0, count = 0;
  a = script::Calc(e, a, dst);
  a = script::Calc(e, a, number);
  a = script::Calc(e, a, src);
  script::Calc(e, a, count);
  if (script::ReplayGuard(e)) return;
  // Tested before the entry bit, which negative numbers also carry.
  if (number < 0) return;
  std::unique_ptr<uint8_t[]> buf;
  const SaveBlock* b = ReadSavedBlock(e, number, buf);
  if (!b) return;
  // Only words inside both register files are copied.
  const script::StepRange r = script::StepsInside(count, src, script::kNumRegCount, dst, script::kNumRegCount);
  // With src 10, dst 20 and a range from 0 to 3, registers 10 to 12 of the saved block go into 20
  // to 22. The running scene is not restored.
  for (int64_t i = r.First; i < r.End; ++i) {
    const int64_t from = int64_t{src} + i, to = int64_t{dst} + i;
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(b) + offsetof(SaveBlock, NumReg) + 4 * from, 4);
    script::RegSet(e, static_cast<int32_t>(to), v);
  }
  // The picture is handed over even when the range was empty, so a count of 0 can serve to fetch
  // the thumbnail alone.
  std::memcpy(e.sprite.ThumbPreview, b->Thumbnail, sizeof b->Thumbnail);
}

void CmdIFileChk(Engine& e, const char* a) {
  int32_t number = 0, reg = 0;
  a = script::Calc(e, a, number);
  script::Calc(e, a, reg);
  if (script::ReplayGuard(e)) return;
  int32_t when[6] = {};
  bool found = false;
  if (static_cast<uint32_t>(number) & kQSaveEntryBit) {
    const int n = QSaveEntryOf(e.saves, static_cast<uint32_t>(number));
    if (n >= 0) {
      const platform::SystemTime& t = e.saves.QSaveTimes[n];
      const int32_t v[6] = {t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second};
      std::copy(v, v + 6, when);
      found = true;
    }
  } else {
    // A slot counts as found only when the whole file reads and passes its checks, so each query
    // costs a full read.
    std::unique_ptr<uint8_t[]> buf = NewZeroed(kSlotFileSize);
    if (buf && ReadSlotFile(e, number, buf.get())) {
      for (int i = 0; i < 6; ++i) when[i] = buf[kSlotTimeAt + 2 * i] | buf[kSlotTimeAt + 2 * i + 1] << 8;
      found = true;
    }
  }
  if (!found) {
    // Only the month's register is set to 0, a value no real month has, so a script can test it.
    // The other five keep what they held.
    script::RegSet(e, WrapAdd(reg, 1), 0);
    return;
  }
  for (int i = 0; i < 6; ++i) script::RegSet(e, WrapAdd(reg, i), when[i]);
}

void CmdIFNameSet(Engine& e, const char* a) {
  int32_t set = -1;
  char dir[260] = "", base[260] = "", ext[260] = "", magic[260] = "";
  a = script::Calc(e, a, set);
  a = script::GetStrArg(e, a, dir, sizeof dir);
  a = script::GetStrArg(e, a, base, sizeof base);
  a = script::GetStrArg(e, a, ext, sizeof ext);
  script::GetStrArg(e, a, magic, sizeof magic);
  if (script::ReplayGuard(e)) return;
  if (set < 0 || set >= kNameSetCount) return;
  SaveNameSet& ns = e.saves.SaveNameSets[set];
  CopyField(ns.Dir, sizeof ns.Dir, dir);
  CopyField(ns.Base, sizeof ns.Base, base);
  CopyField(ns.Ext, sizeof ns.Ext, ext);
  // The magic is 8 bytes without a closing zero: shorter text is padded with zeros, so "AB" is
  // followed by six, and longer text is cut.
  std::memset(ns.Magic, 0, sizeof ns.Magic);
  std::memcpy(ns.Magic, magic, std::min(sizeof ns.Magic, std::strlen(magic)));
}

void CmdIQSaveCtrl(Engine& e, const char* a) {
  int32_t sub = -1, v = -1;
  a = script::Calc(e, a, sub);
  char file[kHookScriptSize] = "", label[kHookLabelSize] = "";
  // This subcommand takes two strings where the others take a number, so it has to be known before
  // the rest is read.
  if (sub == 128) {
    a = script::GetStrArg(e, a, file, sizeof file);
    script::GetStrArg(e, a, label, sizeof label);
  } else {
    script::Calc(e, a, v);
  }
  if (script::ReplayGuard(e)) return;
  State& s = e.saves;
  switch (sub) {
    case 0:
      QSaveEmpty(s);
      break;
    case 1:
      LoadQSaveFile(e);
      break;
    case 16:
    case 32:
    case 48:
    case 144:
      if (v >= 0) {
        // The subcommand that sets a value is the one that reads it plus 1: 16 and 17, 32 and 33,
        // 48 and 49, 144 and 145.
        const int32_t value = sub == 16 ? s.QSaveEnd : sub == 32 ? s.QSavePos : sub == 48 ? s.QSaveLock : s.SysCfgKeep;
        script::RegSet(e, v, value);
      }
      break;
    // The end can only be lowered, as entries above it may never have been filled. With end and
    // position at 5, a 3 lowers both to 3, and a 7 changes nothing.
    case 17:
      if (v < 0) {
        s.QSaveEnd = 0;
      } else if (v < s.QSaveEnd) {
        s.QSaveEnd = v;
      }
      s.QSavePos = std::min(s.QSavePos, s.QSaveEnd);
      break;
    case 33:
      if (v < 0) {
        s.QSavePos = 0;
      } else if (v <= s.QSaveEnd) {
        s.QSavePos = v;
      }
      break;
    case 49:
      s.QSaveLock = v;
      break;
    case 128: {
      std::string name = file;
      const char* ext = files::GetExtPtr(name.c_str());
      // A name without an extension gets one: "page" becomes "page.gks", while "page.txt" stays as
      // it is.
      if (!(ext > name.c_str() && ext[-1] == '.')) name += ".gks";
      CopyField(s.PageHookScript, sizeof s.PageHookScript, name.c_str());
      CopyField(s.PageHookLabel, sizeof s.PageHookLabel, label);
      break;
    }
    case 145:
      s.SysCfgKeep = v;
      break;
    default:
      break;
  }
}

}  // namespace

std::span<const script::CmdEntry> SaveFileCommands() {
  // Static, because the span returned refers to this table and must stay valid after the call.
  static const script::CmdEntry kTable[] = {
      {"IFNameSet", CmdIFNameSet}, {"IFileChk", CmdIFileChk}, {"ISave", CmdISave},          {"ILoad", CmdILoad},
      {"ILoadCall", CmdILoadCall}, {"ILoadReg", CmdILoadReg}, {"IQSaveCtrl", CmdIQSaveCtrl},
  };
  return kTable;
}

}  // namespace tavo::saves
