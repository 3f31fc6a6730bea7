/*
 * Loads and saves the global file, which holds read marks, global flags, global values and
 * selection marks behind a scrambled head, and supplies the script commands that work on them.
 * ReadGlobal and WriteGlobal share one set of offsets, so a change of layout must be made in both.
 * WriteGlobal does nothing while GlobalDataLoaded is 0; ILoadGbl and ISaveGbl set it. Commands
 * that change this data leave when ReplayGuard answers true, whereas ISelStart and ISelEnd use
 * that answer to choose the replay palettes.
 */
#include "saves/global_file.h"

#include <array>
#include <cstring>
#include <string>

#include "base/words.h"
#include "engine.h"
#include "files/file_access.h"
#include "files/scrambler.h"
#include "saves/global_data.h"
#include "saves/pages.h"
#include "saves/save_files.h"
#include "script/args.h"
#include "script/executor.h"
#include "script/registers.h"

namespace tavo::saves {

namespace {

// The parts lie back to back in this order, and each selection pair takes 8 bytes, page then mask.
// Resizing a table without adjusting kGlobalFileSize stops the build.
constexpr uint32_t kReadMarksAt = kGlobalHeadSize;
constexpr uint32_t kFlagsAt = kReadMarksAt + sizeof(State::ReadMarks);
constexpr uint32_t kValuesAt = kFlagsAt + sizeof(State::GlobalFlags);
constexpr uint32_t kSelectionAt = kValuesAt + sizeof(State::GlobalValues);
static_assert(kSelectionAt + kSelectionPairs * 8 == kGlobalFileSize);

// Sums and shifts on script numbers go through unsigned, where they wrap instead of overflowing.
uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }
int32_t S(uint32_t v) { return static_cast<int32_t>(v); }

// Low byte first whatever the host's byte order: 0x07E8 is stored as E8 07.
void Store16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// Page 0 marks a free pair. The pair is not taken until the caller sets its Page; nullptr means
// the table is full.
SelectionPair* FreePair(State& s) {
  for (SelectionPair& p : s.SelectionMarks)
    if (p.Page == 0) return &p;
  return nullptr;
}

// The index of the newest trail page, or -1 when the trail is empty. Not the
// replay cursor: the backlog moves that to whichever entry it shows.
int64_t NewestEntry(const State& s) { return int64_t{s.PageTrailCount} - 1; }

// --- commands ---------------------------------------------------------------

void CmdILoadGbl(Engine& e, const char*) {
  if (script::ReplayGuard(e)) return;
  ReadGlobal(e);
  // Set even when no valid file was read, so that later changes can create one.
  e.saves.GlobalDataLoaded = 1;
}

void CmdISaveGbl(Engine& e, const char*) {
  if (script::ReplayGuard(e)) return;
  WriteGlobal(e);
  e.saves.GlobalDataLoaded = 1;
}

void CmdIGblFlgGet(Engine& e, const char* a) {
  int32_t reg = 0, flag = 0;
  a = script::Calc(e, a, reg);
  script::Calc(e, a, flag);
  if (script::ReplayGuard(e)) return;
  script::RegSet(e, reg, GblFlagTest(e, flag) ? 1 : 0);
}

void CmdIGblFlgSet(Engine& e, const char* a) {
  int32_t flag = 0, on = 1;
  a = script::Calc(e, a, flag);
  script::Calc(e, a, on);
  if (script::ReplayGuard(e)) return;
  if (on != 0) {
    GblFlagSet(e, flag);
  } else {
    GblFlagClear(e, flag);
  }
}

void CmdIGblFlgMsk(Engine& e, const char* a) {
  int32_t flag = 0;
  script::Calc(e, a, flag);
  if (script::ReplayGuard(e)) return;
  GblFlagClear(e, flag);
}

// Counts beyond the table reach only indexes that read 0 and change nothing:
// they are cut to the table's length so that a huge count costs no time.
int32_t CopyCount(int32_t count) { return count <= 0 ? 0 : count > kGlobalValueCount ? kGlobalValueCount : count; }

void CmdIGblValGet(Engine& e, const char* a) {
  int32_t dst = 0, src = 0, count = 0;
  a = script::Calc(e, a, dst);
  a = script::Calc(e, a, src);
  script::Calc(e, a, count);
  if (script::ReplayGuard(e)) return;
  for (int32_t i = 0, n = CopyCount(count); i < n; ++i) {
    // Summed in 64 bits so that a large start cannot wrap back into the table: 2147483647 + 1
    // stays out of range and reads 0. The register number below does wrap.
    const int64_t from = int64_t{src} + i;
    const int32_t v = from >= 0 && from < kGlobalValueCount ? GblValueGet(e, static_cast<int32_t>(from)) : 0;
    script::RegSet(e, S(U(dst) + U(i)), v);
  }
}

void CmdIGblValSet(Engine& e, const char* a) {
  int32_t dst = 0, src = 0, count = 0;
  a = script::Calc(e, a, dst);
  a = script::Calc(e, a, src);
  script::Calc(e, a, count);
  if (script::ReplayGuard(e)) return;
  for (int32_t i = 0, n = CopyCount(count); i < n; ++i) {
    const int64_t to = int64_t{dst} + i;
    if (to < 0 || to >= kGlobalValueCount) continue;
    // GblValueSet writes the file for each value that differs, so copying values already held
    // costs no write.
    GblValueSet(e, static_cast<int32_t>(to), script::RegGet(e, S(U(src) + U(i))));
  }
}

// The palette of an option's text: during a replay the options not taken on
// that page are dimmed; otherwise an option the script marked, or one chosen
// before, gets its own palette.
void CmdISelStart(Engine& e, const char* a) {
  int32_t n = 0, window = 0;
  a = script::Calc(e, a, n);
  script::Calc(e, a, window);
  State& s = e.saves;
  if (script::ReplayGuard(e)) {
    // The page being replayed: a continuation page of the chain holds its own mark.
    const int64_t at = int64_t{s.ReplayEntry} + s.ReplayStep;
    // Marks are bytes read back as signed: 255 becomes -1, the same as having no entry, and then
    // every option numbered from 0 is dimmed.
    const int32_t taken = at >= 0 && at < int64_t{s.PageTrailCount} ? static_cast<int8_t>(s.PageTrailMarks[at]) : -1;
    if (taken != n) e.text.ActivePalette = IsReplayPage(e) ? 6 : 4;
    return;
  }
  // For a page kept out of the trail, the newest entry names some other page, whose marks must not
  // colour this one.
  if (CurPageFlags(e) & PageNotInTrail) return;
  const int64_t at = NewestEntry(s);
  if (at < 0 || n < 0 || n > 31) return;
  const SelectionPair* p = SelectionFind(e, s.PageTrail[at]);
  if (!p) return;
  // Bits 16 to 31 hold the script's marks and win over the choices in the low bits. With Mask
  // 0x00040002, option 2 gets palette 2 through bit 18 and option 1 gets palette 1 through bit 1.
  if (n < 16 && (p->Mask >> (16 + n) & 1)) {
    e.text.ActivePalette = 2;
  } else if (p->Mask >> n & 1) {
    e.text.ActivePalette = 1;
  }
}

void CmdISelEnd(Engine& e, const char*) {
  // Outside a replay the palette goes back to 0; in one it returns to the undimmed partner of the
  // 6 or 4 that ISelStart sets.
  e.text.ActivePalette = script::ReplayGuard(e) ? (IsReplayPage(e) ? 5 : 3) : 0;
}

void CmdISelect(Engine& e, const char* a) {
  int32_t unused = 0;
  a = script::Calc(e, a, unused);
  script::Calc(e, a, unused);
  if (script::ReplayGuard(e)) return;
  PendingStops(e);
  // Without this setting the choice leaves both skip flags as they are.
  if (e.core.SysState & core::SysReadStopsAtChoice)
    e.core.SysState &= ~static_cast<uint32_t>(core::SysSkipRequested | core::SysSkipActive);
}

void CmdISelSet(Engine& e, const char* a) {
  int32_t n = 0;
  script::Calc(e, a, n);
  if (script::ReplayGuard(e)) return;
  State& s = e.saves;
  const int64_t at = NewestEntry(s);
  if (at >= 0) {
    // This mark belongs to one trail entry, so a replay shows what was taken on that visit; the
    // pair below gathers the choices of all visits to the page.
    s.PageTrailMarks[at] = static_cast<uint8_t>(n);
    const uint32_t page = s.PageTrail[at] & kPageIdMask;
    SelectionPair* p = SelectionFind(e, page);
    bool changed = false;
    // The first choice on a page claims a pair. With the table full, p stays null and only the
    // trail mark records the choice.
    if (!p && page != 0 && (p = FreePair(s)) != nullptr) {
      p->Page = page;
      p->Mask = 0;
      changed = true;
    }
    if (p) {
      // A choice drops the script's marks, then adds its own bit: 0x00040001 with option 1 becomes
      // 0x00000001, then 0x00000003. Taking option 1 again changes nothing and writes no file.
      if (p->Mask & 0xFFFF0000u) {
        p->Mask &= 0xFFFFu;
        changed = true;
      }
      const uint32_t bit = 1u << (U(n) & 31);
      if (!(p->Mask & bit)) {
        p->Mask |= bit;
        changed = true;
      }
      if (changed) WriteGlobal(e);
    }
  }
  e.core.SysState &= ~static_cast<uint32_t>(core::SysSkipStopPending | core::SysAutoStopPending);
}

// mask op value by the register operation codes; false for a division by 0.
// Codes outside the set answer false with `copy` set.
bool SelOp(uint32_t mask, int32_t op, int32_t value, uint32_t& out, bool& copy) {
  const uint32_t v = U(value);
  const int32_t m = S(mask);
  copy = false;
  switch (op) {
    case 0: out = v; return true;
    case 1: out = mask | v; return true;
    case 2: out = mask & ~v; return true;
    case 3: out = mask & v; return true;
    case 4: out = mask ^ v; return true;
    case 16: out = mask + v; return true;
    case 17: out = mask - v; return true;
    // One line serves both codes because the low 32 bits of a signed and an unsigned product are
    // the same.
    case 18:
    case 34: out = mask * v; return true;
    case 19:
      if (value == 0) return false;
      // Dividing the lowest int32_t by -1 overflows, so -1 is handled as an unsigned negation:
      // 0x80000000 stays 0x80000000. The remainder below has the same special case.
      out = value == -1 ? 0u - mask : U(m / value);
      return true;
    case 20:
      if (value == 0) return false;
      out = value == -1 ? 0u : U(m % value);
      return true;
    case 35:
      if (value == 0) return false;
      // Unsigned, unlike code 19: 0xFFFFFFFE by 2 gives 0x7FFFFFFF here but 0xFFFFFFFF there, as
      // -2 / 2 is -1.
      out = mask / v;
      return true;
    default: copy = true; return false;
  }
}

void CmdIGblSelSet(Engine& e, const char* a) {
  int32_t page = 0, op = 0, value = 0;
  a = script::Calc(e, a, page);
  a = script::Calc(e, a, op);
  script::Calc(e, a, value);
  if (script::ReplayGuard(e)) return;
  SelectionPair* p = SelectionFind(e, U(page));
  const uint32_t mask = p ? p->Mask : 0;
  uint32_t result = 0;
  bool copy = false;
  if (!SelOp(mask, op, value, result, copy)) {
    // For a code outside the set, value is a register number that receives the mask, 0 for a page
    // without a pair. A division by 0 does nothing at all.
    if (copy && value >= 0) script::RegSet(e, value, S(mask));
    return;
  }
  // A pair is claimed only once there is a result to store, so reading a mask or a failed division
  // uses up no place in the table.
  if (!p) {
    const uint32_t id = U(page) & kPageIdMask;
    if (id == 0 || (p = FreePair(e.saves)) == nullptr) return;
    p->Page = id;
  }
  p->Mask = result;
  WriteGlobal(e);
}

void CmdIGblSelDel(Engine& e, const char* a) {
  int32_t page = 0;
  script::Calc(e, a, page);
  if (script::ReplayGuard(e)) return;
  SelectionPair* p = SelectionFind(e, U(page));
  if (!p) return;
  // Page 0 hands the pair back to FreePair.
  p->Page = 0;
  p->Mask = 0;
  WriteGlobal(e);
}

}  // namespace

// Bits outside kPageIdMask are dropped, so a raw trail entry can be passed. Id 0 is refused
// because it would match a free pair. The pointer leads into the live table: a caller that changes
// the pair must call WriteGlobal itself.
SelectionPair* SelectionFind(Engine& e, uint32_t page) {
  const uint32_t id = page & kPageIdMask;
  if (id == 0) return nullptr;
  for (SelectionPair& p : e.saves.SelectionMarks)
    if (p.Page == id) return &p;
  return nullptr;
}

// Answers 1 when the file was taken over, otherwise 0. The tables are touched only after every
// check has passed, so a missing or rejected file leaves the state as it was.
int ReadGlobal(Engine& e) {
  // Name set 0 names the file and its magic (IFNameSet 0 changes them).
  std::string path;
  uint8_t magic[8] = {};
  SaveFilePath(e, path, magic, -1, false);
  uint32_t size = 0;
  uint8_t* data = files::FileLoad(e, path.c_str(), &size, 0, 0);
  if (!data) return 0;
  uint32_t head = kGlobalHeadSize;
  // The order matters: the size test ensures there is a whole head to unscramble, and the magic at
  // byte 12 is readable only after Unscramble.
  const bool ok = size == kGlobalFileSize && files::Unscramble(e, data, &head) && head == kGlobalHeadPlain &&
                  std::memcmp(data + 12, magic, sizeof magic) == 0;
  if (ok) {
    State& s = e.saves;
    for (uint32_t i = 0; i < kPageCount / 32; ++i) s.ReadMarks[i] = Load32(data + kReadMarksAt + 4 * i);
    for (uint32_t i = 0; i < kGlobalFlagCount / 32; ++i) s.GlobalFlags[i] = Load32(data + kFlagsAt + 4 * i);
    for (uint32_t i = 0; i < kGlobalValueCount; ++i) s.GlobalValues[i] = S(Load32(data + kValuesAt + 4 * i));
    for (uint32_t i = 0; i < kSelectionPairs; ++i) {
      s.SelectionMarks[i].Page = Load32(data + kSelectionAt + 8 * i);
      s.SelectionMarks[i].Mask = Load32(data + kSelectionAt + 8 * i + 4);
    }
  }
  files::FileFree(data);
  return ok ? 1 : 0;
}

// Answers 0 when writing is not enabled or the head cannot be scrambled, otherwise what FileWrite
// answers.
int WriteGlobal(Engine& e) {
  const State& s = e.saves;
  if (s.GlobalDataLoaded == 0) return 0;
  std::array<uint8_t, kGlobalFileSize> file{};
  const platform::SystemTime t = e.sys.LocalTime();
  const uint16_t when[6] = {t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second};
  // Six 16-bit fields fill bytes 0 to 11, so the magic follows at byte 12, where ReadGlobal
  // compares it.
  for (int i = 0; i < 6; ++i) Store16(file.data() + 2 * i, when[i]);
  std::string path;
  SaveFilePath(e, path, file.data() + 12, -1, true);
  uint32_t head = kGlobalHeadPlain;
  // Only the head is scrambled. The tables start at a fixed offset, so a head of any other length
  // than kGlobalHeadSize ends the write before the file is touched.
  if (!files::Scramble(e, file.data(), &head, kGlobalHeadSize) || head != kGlobalHeadSize) return 0;
  for (uint32_t i = 0; i < kPageCount / 32; ++i) Store32(file.data() + kReadMarksAt + 4 * i, s.ReadMarks[i]);
  for (uint32_t i = 0; i < kGlobalFlagCount / 32; ++i) Store32(file.data() + kFlagsAt + 4 * i, s.GlobalFlags[i]);
  for (uint32_t i = 0; i < kGlobalValueCount; ++i) Store32(file.data() + kValuesAt + 4 * i, U(s.GlobalValues[i]));
  for (uint32_t i = 0; i < kSelectionPairs; ++i) {
    Store32(file.data() + kSelectionAt + 8 * i, s.SelectionMarks[i].Page);
    Store32(file.data() + kSelectionAt + 8 * i + 4, s.SelectionMarks[i].Mask);
  }
  return files::FileWrite(e, path.c_str(), file.data(), kGlobalFileSize);
}

std::span<const script::CmdEntry> GlobalCommands() {
  static const script::CmdEntry kTable[] = {
      {"ISaveGbl", CmdISaveGbl},     {"IGblFlgGet", CmdIGblFlgGet}, {"IGblFlgSet", CmdIGblFlgSet},
      {"IGblFlgMsk", CmdIGblFlgMsk}, {"IGblValGet", CmdIGblValGet}, {"IGblValSet", CmdIGblValSet},
      {"ILoadGbl", CmdILoadGbl},     {"ISelStart", CmdISelStart},   {"ISelEnd", CmdISelEnd},
      {"ISelect", CmdISelect},       {"ISelSet", CmdISelSet},       {"IGblSelSet", CmdIGblSelSet},
      {"IGblSelDel", CmdIGblSelDel},
  };
  return kTable;
}

}  // namespace tavo::saves
