/*
 * Fills and edits the numbered effect slots, which hold palettes, line tables, 16-pixel grids and
 * raster tables, and offers this work to scripts as commands. Each command reads its arguments
 * into locals and then calls a slot function or goes through a view that checks the slot and gives
 * its bounds. The slots in e.sprite.FxSlotTable are the shared state, and the code here records
 * only a block and its byte size, not which kind of table it is, so the function used decides how
 * the bytes are read. Allocating or freeing a slot releases its old block, so pointers and views
 * taken earlier must not be used after that.
 */
#include "sprite/effect_tables.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/sjis.h"
#include "base/trig.h"
#include "engine.h"
#include "files/error_box.h"
#include "files/file_access.h"
#include "platform/debug_output.h"
#include "script/args.h"
#include "script/registers.h"
#include "sprite/fx_args.h"

namespace tavo::sprite {

namespace {

constexpr int kNameSize = 260;
using kernels::kLTblRow;
using kernels::kRstExLine;

// Answers null outside 0 to kFxSlotCount - 1. The commands start with slot -1, so a slot that was
// not filled in ends here and touches no table.
FxSlot* SlotAt(Engine& e, int32_t slot) {
  return slot >= 0 && slot < kFxSlotCount ? &e.sprite.FxSlotTable[slot] : nullptr;
}

// Gives the writable start of a block. Writers below first take a read-only view for its bounds
// and then fetch the address here, since the view's own pointer is const.
uint8_t* SlotData(Engine& e, int32_t slot) {
  FxSlot* s = SlotAt(e, slot);
  return s ? s->Data.get() : nullptr;
}

// The grid's nodes, after the checks of the views.
bool GridOf(FxSlot* s, uint32_t& w, uint32_t& h, uint8_t*& nodes) {
  // w and h come from this check and nodes from the line after it, so the three outputs belong
  // together only when the answer is true.
  if (!kernels::FxGridSize(s, w, h)) return false;
  nodes = s->Data.get() + kPDiv16Header;
  return true;
}

// One channel of a palette colour operation (modes 1-3).
int32_t PalChannel(int32_t ev, int32_t s, int32_t mode, int32_t weight) {
  // With ev 100, s 200 and weight 128, mode 1 gives (100 * 127 + 200 * 128) / 255 = 150; weight 0
  // keeps 100 and weight 255 gives 200. Mode 2 adds and stops at 255, mode 3 subtracts and stops
  // at 0. Each of these two guards just the one end that a weight of 0 to 255 can reach.
  switch (mode) {
    case 1:
      return WrapAdd(WrapMul(ev, WrapSub(255, weight)), WrapMul(s, weight)) / 255;
    case 2:
      return std::min<int32_t>(WrapAdd(ev, WrapMul(s, weight) / 255), 255);
    default:
      return std::max<int32_t>(WrapSub(ev, WrapMul(s, weight) / 255), 0);
  }
}

// A mode outside 1-3 replaces the whole entry, top byte included. Modes 1-3 rebuild it from the
// three low bytes alone, so with weights of 0 to 255 the top byte of the result is 0, whatever
// entry and colour held there.
uint32_t PalMix(uint32_t entry, uint32_t colour, int32_t mode, int32_t weight) {
  if (mode < 1 || mode > 3) return colour;
  uint32_t out = 0;
  for (int shift : {16, 8, 0}) {
    const int32_t ev = static_cast<int32_t>((entry >> shift) & 255), s = static_cast<int32_t>((colour >> shift) & 255);
    // Out-of-range weights carry into the neighbouring channels, as the
    // channels are put together without a clamp.
    out |= static_cast<uint32_t>(PalChannel(ev, s, mode, weight)) << shift;
  }
  return out;
}

// Keeps the low 16 bits without clamping, so 40000 is stored as -25536. The copy through memcpy
// puts no alignment demand on p.
void StoreI16(uint8_t* p, int32_t v) {
  const int16_t s = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v)));
  std::memcpy(p, &s, 2);
}
// Widening the int16_t keeps the sign, so a value stored as -5 by StoreI16 reads back as -5.
int32_t LoadI16(const uint8_t* p) {
  int16_t s;
  std::memcpy(&s, p, 2);
  return s;
}

}  // namespace

// --- Slot store ------------------------------------------------------------------

const FxSlot* FxSlotGet(const Engine& e, int32_t slot) {
  // The same range rule as SlotAt, for callers that hold a const Engine. A slot in range gives a
  // pointer even when it has no block, so Data has to be tested separately.
  return slot >= 0 && slot < kFxSlotCount ? &e.sprite.FxSlotTable[slot] : nullptr;
}

// The old block is gone before the new size is judged, so a request that fails leaves the slot
// without a table. ByteSize then still tells the size asked for, which is why readers must test
// Data before they rely on ByteSize. A successful block is zero-filled.
uint8_t* FxSlotAlloc(Engine& e, int32_t slot, uint64_t bytes) {
  FxSlot* s = SlotAt(e, slot);
  if (!s) return nullptr;
  s->Data.reset();
  s->ByteSize = static_cast<uint32_t>(bytes);
  if (bytes > kFxScriptBlockMax) {
    char line[160];
    std::snprintf(line, sizeof line, "Effect table too large: slot %d asks for %llu bytes, at most %llu\n",
                  static_cast<int>(slot), static_cast<unsigned long long>(bytes),
                  static_cast<unsigned long long>(kFxScriptBlockMax));
    platform::DebugOutput(line);
    return nullptr;
  }
  // One byte at least, so that an empty table still has a block.
  s->Data.reset(static_cast<uint8_t*>(std::calloc(std::max<uint64_t>(bytes, 1), 1)));
  return s->Data.get();
}

// Clears the size along with the block, so that later size checks see an empty slot. Freeing an
// empty or out-of-range slot changes nothing.
void FxSlotFree(Engine& e, int32_t slot) {
  FxSlot* s = SlotAt(e, slot);
  if (!s) return;
  s->Data.reset();
  s->ByteSize = 0;
}

// --- Views -------------------------------------------------------------------------

bool FxPalette(const Engine& e, int32_t slot, PalView& out) {
  // The views here pass the slot table to the kernels' own functions, so script commands and
  // kernels accept a slot by the same checks.
  return kernels::FxPalette(e.sprite.FxSlotTable, slot, out);
}
bool FxLineTable(const Engine& e, int32_t slot, LTblView& out) {
  return kernels::FxLineTable(e.sprite.FxSlotTable, slot, out);
}
bool FxGrid(const Engine& e, int32_t slot, PDiv16View& out) { return kernels::FxGrid(e.sprite.FxSlotTable, slot, out); }
bool FxRaster(const Engine& e, int32_t slot, RstExView& out) {
  return kernels::FxRaster(e.sprite.FxSlotTable, slot, out);
}
bool FxAxisMap(const Engine& e, int32_t slot, AxisMapView& out) {
  return kernels::FxAxisMap(e.sprite.FxSlotTable, slot, out);
}
bool FxPrmMap(const Engine& e, int32_t slot, PrmMapView& out) {
  return kernels::FxPrmMap(e.sprite.FxSlotTable, slot, out);
}

// On false Nodes is not set, so out must not be used. Nodes points behind the header, at the pair
// for x 0, y 0.
bool FxGridMut(Engine& e, int32_t slot, PDiv16Grid& out) {
  uint8_t* nodes = nullptr;
  if (!GridOf(SlotAt(e, slot), out.Width, out.Height, nodes)) return false;
  out.Nodes = reinterpret_cast<int16_t*>(nodes);
  return true;
}

// A raster table has no header: its line count comes from the byte size alone, and a remainder
// smaller than a line is not counted.
bool FxRasterMut(Engine& e, int32_t slot, RstExTable& out) {
  FxSlot* s = SlotAt(e, slot);
  if (!s || !s->Data) return false;
  out.Values = reinterpret_cast<int16_t*>(s->Data.get());
  out.Lines = s->ByteSize / kRstExLine;
  return true;
}

// The offsets in the header are in bytes from the start of the block, so they are added to the
// byte pointer before the cast to int16_t.
bool FxAxisMapMut(Engine& e, int32_t slot, AxisMapTables& out) {
  FxSlot* s = SlotAt(e, slot);
  AxisMapHeader h;
  if (!kernels::FxAxisMapHeaderOf(s, h)) return false;
  uint8_t* d = s->Data.get();
  out.Width = h.Width;
  out.Height = h.Height;
  out.CountU = h.CountU;
  out.CountV = h.CountV;
  out.Map = reinterpret_cast<int16_t*>(d + h.MapOffset);
  out.U = reinterpret_cast<int16_t*>(d + h.UOffset);
  out.V = reinterpret_cast<int16_t*>(d + h.VOffset);
  return true;
}

// --- Palettes ------------------------------------------------------------------------

uint32_t* PalAllocSlot(Engine& e, int32_t slot, int32_t count) {
  // The byte size is a 32-bit product, as the tables have always counted it.
  return reinterpret_cast<uint32_t*>(FxSlotAlloc(e, slot, uint32_t{4} * static_cast<uint32_t>(count)));
}

// The file is a bare run of 4-byte entries. It is read completely before the slot is touched, so a
// file that cannot be found or is empty leaves the old palette in place. count is written only on
// success.
uint32_t* PalLoadFile(Engine& e, int32_t slot, const char* name, int32_t* count) {
  if (!SlotAt(e, slot)) return nullptr;
  char found[kNameSize] = {};
  uint32_t size = 0;
  uint8_t* block = nullptr;
  if (name && *name && files::PathResolve(e, found, sizeof found, nullptr, name, "Graph", files::PathModeData))
    block = files::FileLoad(e, found, &size, 0, 0);
  if (!block || size == 0) {
    files::FileFree(block);
    files::ErrorBox(e, 1, files::ErrData, "Palette Load Error:[%s]", name ? name : "");
    return nullptr;
  }
  // One to three leftover bytes are dropped: 1027 bytes give 256 entries. A file of 3 bytes gives
  // an empty palette and still counts as loaded, because the slot gets a block of one byte.
  const uint32_t entries = size / 4;
  uint32_t* pal = PalAllocSlot(e, slot, static_cast<int32_t>(entries));
  if (pal) {
    std::memcpy(pal, block, size_t{entries} * 4);
    if (count) *count = static_cast<int32_t>(entries);
  }
  files::FileFree(block);
  return pal;
}

// The view supplies the entry count, so a bad index is dropped here before any address is formed.
void PalSetEntry(Engine& e, int32_t slot, int32_t index, uint32_t colour, int32_t mode, int32_t weight) {
  PalView v;
  if (!FxPalette(e, slot, v) || index < 0 || static_cast<uint32_t>(index) >= v.Count) return;
  uint32_t* p = reinterpret_cast<uint32_t*>(SlotData(e, slot)) + index;
  *p = PalMix(*p, colour, mode, weight);
}

// Entries are picked by their index, not their colour. With andMask 0xF0, orMask 0 and eq 0x20,
// entries 32 to 47 change. Bits in orMask read as set for each index, so andMask 15, orMask 1 and
// eq 3 pick the indices that are 2 or 3 modulo 16. An eq that lacks a bit of orMask picks nothing.
void PalSetEntries(Engine& e, int32_t slot, uint32_t andMask, uint32_t orMask, uint32_t eq, uint32_t colour,
                   int32_t mode, int32_t weight) {
  PalView v;
  if (!FxPalette(e, slot, v)) return;
  uint32_t* p = reinterpret_cast<uint32_t*>(SlotData(e, slot));
  for (uint32_t i = 0; i < v.Count; ++i)
    if (((i & andMask) | orMask) == eq) p[i] = PalMix(p[i], colour, mode, weight);
}

// --- Line tables -----------------------------------------------------------------------

int32_t* LTblAllocSlot(Engine& e, int32_t slot, int32_t rows) {
  // A row is eight int32_t values, all 0 in a fresh table.
  return reinterpret_cast<int32_t*>(FxSlotAlloc(e, slot, kLTblRow * static_cast<uint32_t>(rows)));
}

// Appends whole rows of eight to values. A row ends at its eighth value or at a line break, and
// columns not given are copied from the row above, or are 0 in the first row. "1,2,3" followed by
// a line "*,5" gives 1 2 3 0 0 0 0 0 and 1 5 3 0 0 0 0 0. base marks where this call's rows start,
// so that the first one does not copy from rows the caller already had. The text ends at len or at
// the first NUL.
void LTblParse(const char* text, size_t len, std::vector<int32_t>& values) {
  const size_t base = values.size();
  int32_t row[8] = {};
  int col = 0;
  auto at = [&](size_t k) -> char { return k < len ? text[k] : '\0'; };
  // Rows are inserted only when complete, so the last eight values are always the row above the
  // one being read.
  auto above = [&](int c) { return values.size() >= base + 8 ? values[values.size() - 8 + c] : 0; };
  auto finish = [&] {
    // This must run before the insert; afterwards above() would refer to the current row itself.
    for (int c = col; c < 8; ++c) row[c] = above(c);
    values.insert(values.end(), row, row + 8);
    col = 0;
  };
  // Finishing at eight resets col, which keeps the write inside row. A line with ten numbers
  // therefore makes two rows, the second with its last six columns copied from the first.
  auto put = [&](int32_t v) {
    row[col++] = v;
    if (col == 8) finish();
  };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  // One character, a Shift-JIS pair as a unit (never over the end).
  auto step = [&](size_t k) { return k + (sjis::IsLead(at(k)) && at(k + 1) != '\0' ? 2 : 1); };
  // Blanks and one ',' behind a value.
  auto tail = [&](size_t k) {
    while (at(k) == ' ' || at(k) == '\t') ++k;
    // Just one comma belongs to a value. In "1,,2" the second comma is skipped by the main loop,
    // so the 2 lands in column 1 and no column is left out.
    return at(k) == ',' ? k + 1 : k;
  };

  size_t i = 0;
  while (at(i) != '\0') {
    const char c = at(i);
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (c == '\r' || c == '\n') {
      // With col at 0 nothing is added, so blank lines, comment lines and the second half of a CR
      // LF pair make no row.
      if (col) finish();
      ++i;
    } else if (c == '/' && at(i + 1) == '/') {
      while (at(i) != '\0' && at(i) != '\r' && at(i) != '\n') i = step(i);
    } else if (c == '*') {
      // A star takes the value above in the same column and counts as a value, so it can also
      // complete a row.
      put(above(col));
      i = tail(i + 1);
    } else if (isDigit(c) || ((c == '+' || c == '-') && isDigit(at(i + 1)))) {
      // strtol with base 0; a value outside the signed range is read again
      // as strtoul reads it.
      bool neg = false;
      if (c == '+' || c == '-') {
        neg = c == '-';
        ++i;
      }
      unsigned radix = 10;
      // The prefix counts as hexadecimal only with a hex digit behind it: "0x1F" is 31, while
      // "0xZ" reads as 0 and the letters are then passed over.
      if (at(i) == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X') &&
          std::isxdigit(static_cast<unsigned char>(at(i + 2)))) {
        radix = 16;
        i += 2;
      } else if (at(i) == '0') {
        // A leading zero means octal, so "010" is 8. The number stops at a digit the radix does
        // not have: "089" gives the value 0 and then, as a separate value in the next column, 89.
        radix = 8;
      }
      uint64_t mag = 0;
      bool over = false;
      for (;; ++i) {
        const char d = at(i);
        unsigned digit;
        if (d >= '0' && d <= '9') {
          digit = static_cast<unsigned>(d - '0');
        } else if (d >= 'a' && d <= 'f') {
          digit = static_cast<unsigned>(d - 'a' + 10);
        } else if (d >= 'A' && d <= 'F') {
          digit = static_cast<unsigned>(d - 'A' + 10);
        } else {
          break;
        }
        if (digit >= radix) break;
        mag = mag * radix + digit;
        // Holding mag at the 32-bit limit keeps the next multiplication within 64 bits however
        // many digits follow. The remaining digits are still consumed, so they do not start
        // another value.
        if (mag > 0xFFFFFFFFu) {
          over = true;
          mag = 0xFFFFFFFFu;
        }
      }
      uint32_t v;
      // Values between the signed and the unsigned limit keep their 32-bit pattern: 4294967295
      // becomes -1 and -3000000000 becomes 1294967296. Beyond 32 bits the result is -1 with either
      // sign, as for 5000000000.
      if (!over && mag <= (neg ? 0x80000000u : 0x7FFFFFFFu)) {
        v = neg ? 0u - static_cast<uint32_t>(mag) : static_cast<uint32_t>(mag);
      } else if (over) {
        v = 0xFFFFFFFFu;
      } else {
        v = neg ? 0u - static_cast<uint32_t>(mag) : static_cast<uint32_t>(mag);
      }
      put(static_cast<int32_t>(v));
      i = tail(i);
    } else {
      // Anything the syntax has no place for (a letter, a lone sign, a
      // second comma) is passed over.
      i = step(i);
    }
  }
  // Completes a last row that has no line break behind it.
  if (col) finish();
}

// Unlike PalLoadFile, this empties the slot when the file is missing or yields no row, and shows
// no error box itself. For a slot in range, rows is set to 0 in that case, so a caller can tell by
// it.
int32_t* LTblLoadFile(Engine& e, int32_t slot, const char* name, int32_t* rows) {
  if (!SlotAt(e, slot)) return nullptr;
  char found[kNameSize] = {};
  uint32_t size = 0;
  uint8_t* block = nullptr;
  if (name && *name && files::PathResolve(e, found, sizeof found, nullptr, name, "Dat", files::PathModeData))
    block = files::FileLoad(e, found, &size, 0, 0);
  // The row count is known only after parsing, so the values are gathered here first and the slot
  // is allocated once at its final size.
  std::vector<int32_t> values;
  if (block && size) LTblParse(reinterpret_cast<const char*>(block), size, values);
  files::FileFree(block);
  const uint64_t count = values.size() / 8;
  int32_t* table = nullptr;
  if (count == 0) {
    FxSlotFree(e, slot);
  } else {
    table = reinterpret_cast<int32_t*>(FxSlotAlloc(e, slot, count * kLTblRow));
    if (table) std::memcpy(table, values.data(), values.size() * sizeof(int32_t));
  }
  if (rows) *rows = table ? static_cast<int32_t>(count) : 0;
  return table;
}

// --- Grids -------------------------------------------------------------------------------

uint8_t* PDiv16AllocSlot(Engine& e, int32_t slot, int32_t width, int32_t height) {
  // The header holds both sizes as u16: larger or negative sizes would give a
  // block that does not match its own header.
  if (width < 0 || width > 0xFFFF || height < 0 || height > 0xFFFF) return nullptr;
  // The product is formed in 64 bits because 65535 x 65535 nodes of 4 bytes do not fit in 32, and
  // FxSlotAlloc must judge the true size. Sizes refused above leave the old block alone; a refusal
  // by FxSlotAlloc has already released it.
  uint8_t* d = FxSlotAlloc(e, slot, uint64_t{4} * uint64_t(width) * uint64_t(height) + kPDiv16Header);
  if (!d) return nullptr;
  // Only the header needs writing: the block arrives zeroed, so each node starts as the pair 0, 0.
  const uint16_t hdr[2] = {static_cast<uint16_t>(width), static_cast<uint16_t>(height)};
  std::memcpy(d, hdr, sizeof hdr);
  return d;
}

// Modes other than 16 and 32 store a and b directly and ignore c and d. Mode 16 takes c as an
// angle and d as a length and ignores a and b. Mode 32 turns the vector a, b by c and lengthens it
// by d.
void PDiv16SetPoint(Engine& e, int32_t slot, int32_t x, int32_t y, int32_t mode, int32_t a, int32_t b, int32_t c,
                    int32_t d) {
  PDiv16Grid g;
  if (!FxGridMut(e, slot, g) || x < 0 || y < 0 || static_cast<uint32_t>(x) >= g.Width ||
      static_cast<uint32_t>(y) >= g.Height)
    return;
  int32_t dx = a, dy = b;
  if (mode == 16 || mode == 32) {
    int32_t angle = c, length = d;
    if (mode == 32) {
      // The factor turns radians into angle units in which half a turn is about 32768, the scale
      // on which c is added. For a 3, b 4 and d 5 the length below becomes 5 + 5 = 10.
      angle = WrapAdd(c, FloatToInt32(std::atan2(double(b), double(a)) * 10430.37806021874));
      const int32_t squares = WrapAdd(WrapMul(a, a), WrapMul(b, b));
      length = WrapAdd(d, FloatToInt32(std::sqrt(double(squares))));
    }
    // The shift takes 16 fraction bits off the product, so a factor of 65536 returns length
    // unchanged. The product itself is a wrapping 32-bit one.
    dx = Sar(WrapMul(base::Cos16(angle), length), 16);
    dy = Sar(WrapMul(base::Sin16(angle), length), 16);
  }
  // Nodes lie row by row, 4 bytes each, x part first. The offset is computed in size_t, and
  // StoreI16 then keeps the low 16 bits of each part.
  uint8_t* node = reinterpret_cast<uint8_t*>(g.Nodes) + 4 * (size_t{static_cast<uint32_t>(y)} * g.Width + x);
  StoreI16(node, dx);
  StoreI16(node + 2, dy);
}

// --- Raster tables -------------------------------------------------------------------------

int16_t* RstExAllocSlot(Engine& e, int32_t slot, int32_t lines) {
  // No line count is stored in the block; FxRasterMut works it out again from the byte size.
  return reinterpret_cast<int16_t*>(FxSlotAlloc(e, slot, kRstExLine * static_cast<uint32_t>(lines)));
}

// --- Commands --------------------------------------------------------------------------------

namespace {

void CmdPalAlloc(Engine& e, const char* args) {
  int32_t slot = -1, count = 0;
  FxArgs a{e, args};
  a.Arg(slot).Arg(count);
  PalAllocSlot(e, slot, count);
}

void CmdPalLoad(Engine& e, const char* args) {
  int32_t slot = -1, reg = -1;
  char name[kNameSize] = "";
  FxArgs a{e, args};
  a.Arg(slot).Text(name, sizeof name).Arg(reg);
  int32_t count = 0;
  // The register is written only after a successful load, so a script that wants to notice a
  // failure must set it beforehand.
  if (PalLoadFile(e, slot, name, &count) && reg >= 0) script::RegSet(e, reg, count);
}

// PalFree, RstExFree, LTblFree and PDiv16Free.
void CmdFxFree(Engine& e, const char* args) {
  // Serves four commands and does not look at what the slot holds, so any of them frees any kind
  // of table.
  int32_t slot = -1;
  FxArgs a{e, args};
  a.Arg(slot);
  FxSlotFree(e, slot);
}

// Writes value(n) into NumReg[reg + n] for n in [0, count) where both the
// register and the table index first + n exist.
template <typename Fn>
void ReadBack(Engine& e, int64_t first, int64_t count, int64_t reg, int64_t have, Fn value) {
  // Steps outside are left out without shifting the rest. With first -2, count 5 and reg 10,
  // entries 0 to 2 go to registers 12 to 14. The 64-bit parameters keep the sums from overflowing.
  const script::StepRange r = script::StepsInside(count, first, have, reg, script::kNumRegCount);
  for (int64_t n = r.First; n < r.End; ++n)
    script::RegSet(e, static_cast<int32_t>(reg + n), value(static_cast<uint32_t>(first + n)));
}

void CmdPalGet(Engine& e, const char* args) {
  int32_t slot = -1, first = 0, count = 0, reg = -1;
  FxArgs a{e, args};
  a.Arg(slot).Arg(first).Arg(count).Arg(reg);
  PalView v;
  if (!FxPalette(e, slot, v)) return;
  ReadBack(e, first, count, reg, v.Count, [&](uint32_t i) { return static_cast<int32_t>(v.Entries[i]); });
}

void CmdPalSet(Engine& e, const char* args) {
  int32_t slot = -1, index = 0, colour = 0, mode = 0, weight = 0;
  FxArgs a{e, args};
  a.Arg(slot).Arg(index).Arg(colour).Arg(mode).Arg(weight);
  PalSetEntry(e, slot, index, static_cast<uint32_t>(colour), mode, weight);
}

void CmdPalSetGroup(Engine& e, const char* args) {
  int32_t slot = -1, andMask = 0, orMask = 0, eq = 0, colour = 0, mode = 0, weight = 0;
  FxArgs a{e, args};
  a.Arg(slot).Arg(andMask).Arg(orMask).Arg(eq).Arg(colour).Arg(mode).Arg(weight);
  PalSetEntries(e, slot, static_cast<uint32_t>(andMask), static_cast<uint32_t>(orMask), static_cast<uint32_t>(eq),
                static_cast<uint32_t>(colour), mode, weight);
}

void CmdRstExAlloc(Engine& e, const char* args) {
  int32_t slot = -1, lines = 0, fresh = 1;
  FxArgs a{e, args};
  a.Arg(slot).Arg(lines).Arg(fresh);
  // A nonzero fresh always leads to a new, zeroed table. The reuse test asks for Data as well as
  // the size, because a refused allocation leaves a size without a block.
  const FxSlot* s = FxSlotGet(e, slot);
  // A table set up every frame keeps last frame's lines when its size is unchanged.
  if (fresh == 0 && s && s->Data && s->ByteSize == kRstExLine * static_cast<uint32_t>(lines)) return;
  RstExAllocSlot(e, slot, lines);
}

void CmdRstExGet(Engine& e, const char* args) {
  int32_t slot = -1, line = 0, regA = -1, regB = -1, regC = -1;
  FxArgs a{e, args};
  a.Arg(slot).Arg(line).Arg(regA).Arg(regB).Arg(regC);
  RstExView v;
  if (!FxRaster(e, slot, v) || line < 0 || static_cast<uint32_t>(line) >= v.Lines) return;
  // A negative register number skips its value, so a script can fetch just one or two of the
  // three.
  const int32_t regs[3] = {regA, regB, regC};
  const uint8_t* p = reinterpret_cast<const uint8_t*>(v.Values) + size_t{kRstExLine} * static_cast<uint32_t>(line);
  for (int k = 0; k < 3; ++k)
    if (regs[k] >= 0) script::RegSet(e, regs[k], LoadI16(p + 2 * k));
}

void CmdRstExSet(Engine& e, const char* args) {
  int32_t slot = -1, line = 0, regA = -1, regB = -1, regC = -1;
  FxArgs a{e, args};
  a.Arg(slot).Arg(line).Arg(regA).Arg(regB).Arg(regC);
  RstExTable t;
  if (!FxRasterMut(e, slot, t) || line < 0 || static_cast<uint32_t>(line) >= t.Lines) return;
  const int32_t regs[3] = {regA, regB, regC};
  uint8_t* p = reinterpret_cast<uint8_t*>(t.Values) + size_t{kRstExLine} * static_cast<uint32_t>(line);
  // No register is skipped here, unlike in RstExGet: all three values of the line are overwritten.
  for (int k = 0; k < 3; ++k) StoreI16(p + 2 * k, script::RegGet(e, regs[k]));
}

void CmdLTblAlloc(Engine& e, const char* args) {
  int32_t slot = -1, rows = 0;
  FxArgs a{e, args};
  a.Arg(slot).Arg(rows);
  LTblAllocSlot(e, slot, rows);
}

void CmdLTblLoad(Engine& e, const char* args) {
  int32_t slot = -1, reg = -1;
  char name[kNameSize] = "";
  FxArgs a{e, args};
  a.Arg(slot).Text(name, sizeof name).Arg(reg);
  // With a slot out of range the register stays as it was. Past this point it is written in any
  // case, and 0 rows reports a failed load.
  if (!SlotAt(e, slot)) return;
  int32_t rows = 0;
  LTblLoadFile(e, slot, name, &rows);
  if (reg >= 0) script::RegSet(e, reg, rows);
}

void CmdLTblSet(Engine& e, const char* args) {
  int32_t slot = -1, row = 0, reg = -1;
  FxArgs a{e, args};
  a.Arg(slot).Arg(row).Arg(reg);
  LTblView v;
  if (!FxLineTable(e, slot, v) || row < 0 || static_cast<uint32_t>(row) >= v.Rows) return;
  // The row was checked against the view above. The register index is added in 64 bits and held at
  // kNumRegCount, so a large reg cannot overflow into a valid number.
  int32_t* r = reinterpret_cast<int32_t*>(SlotData(e, slot)) + size_t{8} * static_cast<uint32_t>(row);
  // Registers past the last one read 0.
  for (int k = 0; k < 8; ++k)
    r[k] = script::RegGet(e, static_cast<int32_t>(std::min<int64_t>(int64_t{reg} + k, script::kNumRegCount)));
}

void CmdLTblSet2(Engine& e, const char* args) {
  int32_t slot = -1, first = 0, count = 0, column = 0, value = 0;
  FxArgs a{e, args};
  a.Arg(slot).Arg(first).Arg(count).Arg(column).Arg(value);
  LTblView v;
  if (!FxLineTable(e, slot, v) || column < 0 || column > 7) return;
  int32_t* t = reinterpret_cast<int32_t*>(SlotData(e, slot));
  // Rows outside the table are cut off, not moved: first -3 and count 10 on 5 rows change rows 0
  // to 4. A negative count gives an empty range, and the 64-bit sum cannot overflow.
  const int64_t from = std::max<int64_t>(first, 0), to = std::min<int64_t>(int64_t{first} + count, v.Rows);
  for (int64_t r = from; r < to; ++r) t[8 * r + column] = value;
}

void CmdPDiv16Alloc(Engine& e, const char* args) {
  int32_t slot = -1, width = 0, height = 0;
  FxArgs a{e, args};
  a.Arg(slot).Arg(width).Arg(height);
  PDiv16AllocSlot(e, slot, width, height);
}

void CmdPDiv16Get(Engine& e, const char* args) {
  int32_t slot = -1, x = 0, y = 0, regX = -1, regY = -1;
  FxArgs a{e, args};
  a.Arg(slot).Arg(x).Arg(y).Arg(regX).Arg(regY);
  PDiv16View g;
  if (!FxGrid(e, slot, g) || x < 0 || y < 0 || static_cast<uint32_t>(x) >= g.Width ||
      static_cast<uint32_t>(y) >= g.Height)
    return;
  // Both coordinates were tested separately, since an x past the width would otherwise read a node
  // of the next row. A rejected read leaves both registers unchanged.
  const uint8_t* node =
      reinterpret_cast<const uint8_t*>(g.Nodes) + 4 * (size_t{static_cast<uint32_t>(y)} * g.Width + x);
  if (regX >= 0) script::RegSet(e, regX, LoadI16(node));
  if (regY >= 0) script::RegSet(e, regY, LoadI16(node + 2));
}

void CmdPDiv16Set(Engine& e, const char* args) {
  int32_t slot = -1, x = 0, y = 0, mode = 0, pa = 0, pb = 0, pc = 0, pd = 0;
  FxArgs a{e, args};
  a.Arg(slot).Arg(x).Arg(y).Arg(mode).Arg(pa).Arg(pb).Arg(pc).Arg(pd);
  PDiv16SetPoint(e, slot, x, y, mode, pa, pb, pc, pd);
}

}  // namespace

// The table is static, so the returned span stays valid after the call.
std::span<const script::CmdEntry> FxTableCommands() {
  static const script::CmdEntry kTable[] = {
      {"PalAlloc", CmdPalAlloc},       {"PalLoad", CmdPalLoad},       {"PalFree", CmdFxFree},
      {"PalGet", CmdPalGet},           {"PalSet", CmdPalSet},         {"PalSetGroup", CmdPalSetGroup},
      {"RstExAlloc", CmdRstExAlloc},   {"RstExFree", CmdFxFree},      {"RstExGet", CmdRstExGet},
      {"RstExSet", CmdRstExSet},       {"LTblAlloc", CmdLTblAlloc},   {"LTblLoad", CmdLTblLoad},
      {"LTblFree", CmdFxFree},         {"LTblSet", CmdLTblSet},       {"LTblSet2", CmdLTblSet2},
      {"PDiv16Alloc", CmdPDiv16Alloc}, {"PDiv16Free", CmdFxFree},     {"PDiv16Get", CmdPDiv16Get},
      {"PDiv16Set", CmdPDiv16Set},
  };
  return kTable;
}

}  // namespace tavo::sprite
