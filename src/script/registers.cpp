/*
 * Parses the register operands of '@' and '$' lines, reads and writes the register files, and
 * treats NumReg as one run of bytes for texts and raw data. An assignment line resolves its target
 * through the operand parser first, then reads its right side and stores it through the checked
 * writers. The parser hands on an index as it finds it; the range test belongs to the access
 * functions. DataFileLoad stands apart and copies file bytes to a buffer of its caller.
 */
#include "script/registers.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "base/sjis.h"
#include "engine.h"
#include "files/error_box.h"
#include "platform/debug_output.h"
#include "script/args.h"
#include "script/data_files.h"
#include "script/executor.h"

namespace tavo::script {

namespace {

// 4050 registers of 4 bytes make 16200. It is 64 bits wide so that byte positions computed from
// any register number do not overflow.
constexpr int64_t kRegBytes = int64_t{kNumRegCount} * 4;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An index in brackets: '[' expression ']'.
const char* Bracket(Engine& e, const char* p, int32_t& index) {
  index = 0;
  p = Calc(e, p + 1, index);
  p = SkipBlanks(p);
  // A missing ']' is tolerated: reading goes on where the expression ended.
  if (*p == ']') ++p;
  return p;
}

// The NumReg addressing of '@' and '$': [e], name, name[e] behind the sigil.
const char* NumTarget(Engine& e, const char* p, int32_t& index) {
  if (*p == '[') return Bracket(e, p, index);
  p = FindDefnum(e, p, index);
  if (*p == '[') {
    int32_t add = 0;
    p = Bracket(e, p, add);
    // A defined name worth 100 with [5] behind it addresses register 105. The sum wraps, and the
    // result is not range-checked here.
    index = WrapAdd(index, add);
  }
  return p;
}

int32_t* LocalRow(Engine& e) {
  int c = e.script.CurContextIndex;
  return c >= 0 && c < kContextCount ? e.script.LocalReg[c] : nullptr;
}

// Byte 0 of a register is its lowest byte, by shifts and not by the host's byte order. Position 6
// is bits 16-23 of NumReg[1]; the other three bytes of the word are kept.
void SetByte(Engine& e, int64_t at, uint8_t b) {
  if (at < 0 || at >= kRegBytes) return;
  uint32_t& w = reinterpret_cast<uint32_t&>(e.script.NumReg[at / 4]);
  int sh = static_cast<int>(at % 4) * 8;
  w = (w & ~(0xFFu << sh)) | (uint32_t{b} << sh);
}

}  // namespace

int32_t RegGet(const Engine& e, int32_t n) { return n >= 0 && n < kNumRegCount ? e.script.NumReg[n] : 0; }

void RegSet(Engine& e, int32_t n, int32_t value) {
  if (n >= 0 && n < kNumRegCount) e.script.NumReg[n] = value;
}

int32_t RegRead(Engine& e, RegKind kind, int32_t n) {
  switch (kind) {
    case RegNum:
      return RegGet(e, n);
    case RegWork:
      // Work registers exist only while a context object is set, and there are four of them.
      // Without one they read 0, as an index outside 0-3 does.
      return e.script.CurContext && n >= 0 && n < 4 ? e.script.CurContext->Work[n] : 0;
    case RegLocal: {
      int32_t* row = LocalRow(e);
      return row && n >= 0 && n < kLocalRegCount ? row[n] : 0;
    }
    case RegImmediate:
      return n;
  }
  return 0;
}

void RegWrite(Engine& e, RegKind kind, int32_t n, int32_t value) {
  switch (kind) {
    case RegNum:
      RegSet(e, n, value);
      break;
    case RegWork:
      if (e.script.CurContext && n >= 0 && n < 4) e.script.CurContext->Work[n] = value;
      break;
    case RegLocal: {
      int32_t* row = LocalRow(e);
      if (row && n >= 0 && n < kLocalRegCount) row[n] = value;
      break;
    }
    case RegImmediate:
      break;
  }
}

const char* RegOperandRef(Engine& e, const char* text, RegRef& ref) {
  const char* p = text;
  if (*p == '@') ++p;
  if (*p == '@') {
    ++p;
    ref.Kind = RegLocal;
    if (IsDigit(*p)) {
      int64_t v = 0;
      while (IsDigit(*p)) {
        // Once v reaches the limit the digits are still consumed but no longer added, so a long
        // run of them cannot overflow v. "@@9999999999" ends as index 0x7FFFFFFF, which RegRead
        // and RegWrite then refuse.
        if (v < 0x7FFFFFFF) v = v * 10 + (*p - '0');
        ++p;
      }
      ref.Index = static_cast<int32_t>(v > 0x7FFFFFFF ? 0x7FFFFFFF : v);
      return SkipBlanks(p);
    }
    if (*p == '[') return Bracket(e, p, ref.Index);
    return FindDefnum(e, p, ref.Index);
  }
  ref.Kind = RegNum;
  return NumTarget(e, p, ref.Index);
}

const char* RegOperand(Engine& e, const char* text, int32_t& value, RegRef* out) {
  RegRef ref;
  const char* p = RegOperandRef(e, text, ref);
  value = RegRead(e, ref.Kind, ref.Index);
  if (out) *out = ref;
  return p;
}

uint8_t RegByte(const Engine& e, int32_t reg, int64_t i) {
  int64_t at = int64_t{reg} * 4 + i;
  // A negative reg is refused by itself, because a large i could otherwise bring the position back
  // into range. Register 10 with i = 5 is position 45, the second byte of NumReg[11].
  if (reg < 0 || at < 0 || at >= kRegBytes) return 0;
  uint32_t w = static_cast<uint32_t>(e.script.NumReg[at / 4]);
  return static_cast<uint8_t>(w >> ((at % 4) * 8));
}

std::string RegStrGet(const Engine& e, int32_t reg, size_t maxBytes) {
  std::string out;
  if (reg < 0 || reg >= kNumRegCount) return out;
  // The text may run through to the last register: from register 4049 on, 4 bytes are left.
  int64_t limit = kRegBytes - int64_t{reg} * 4;
  if (static_cast<int64_t>(maxBytes) < limit) limit = static_cast<int64_t>(maxBytes);
  int64_t i = 0;
  while (i < limit) {
    uint8_t b = RegByte(e, reg, i);
    if (b == 0) break;
    if (sjis::IsLead(b)) {
      // A pair whose trail byte is missing or cut off ends the text before it.
      if (i + 1 >= limit || RegByte(e, reg, i + 1) == 0) break;
      out += static_cast<char>(b);
      out += static_cast<char>(RegByte(e, reg, i + 1));
      i += 2;
      continue;
    }
    out += static_cast<char>(b);
    ++i;
  }
  return out;
}

void RegStrPut(Engine& e, int32_t reg, int32_t count, const char* text, size_t len) {
  if (reg < 0 || reg >= kNumRegCount || count < 1) return;
  // Compared by subtraction, so that a huge count cannot overflow. One byte of the clamped space
  // is held back for the NUL: a count of 4 leaves 15 for text, and "ABCD" with a count of 1 is
  // stored as "ABC".
  if (count > kNumRegCount - reg) count = kNumRegCount - reg;
  size_t maxBytes = static_cast<size_t>(count) * 4 - 1;
  // Scanned from the start in characters, so the cut never leaves half a pair.
  size_t n = 0;
  while (n < len && n < maxBytes && text[n]) {
    if (sjis::IsLead(text[n])) {
      if (n + 1 >= len || n + 1 >= maxBytes || text[n + 1] == 0) break;
      n += 2;
    } else {
      ++n;
    }
  }
  int64_t base = int64_t{reg} * 4;
  for (size_t i = 0; i < n; ++i) SetByte(e, base + static_cast<int64_t>(i), static_cast<uint8_t>(text[i]));
  // Only this one byte is cleared. The bytes behind the NUL keep what the registers held before.
  SetByte(e, base + static_cast<int64_t>(n), 0);
}

size_t RegBytesPut(Engine& e, int32_t reg, const uint8_t* data, size_t len) {
  if (reg < 0 || reg >= kNumRegCount) return 0;
  int64_t base = int64_t{reg} * 4;
  size_t room = static_cast<size_t>(kRegBytes - base);
  if (len > room) len = room;
  for (size_t i = 0; i < len; ++i) SetByte(e, base + static_cast<int64_t>(i), data[i]);
  return len;
}

namespace {

// A malformed assignment is one line's typo: the game goes on with the next
// line, and the line is named once on the debug output.
void BadLineReport(Engine& e, const char* what, const char* statement) {
  // A 32-bit FNV-1a hash stands for the whole line, so the table needs no copies of the text.
  uint32_t h = 2166136261u;
  for (const char* p = statement; *p; ++p) h = (h ^ static_cast<uint8_t>(*p)) * 16777619u;
  h |= 1u;  // 0 marks an unused entry
  State& s = e.script;
  for (uint32_t seen : s.BadLineSeen)
    if (seen == h) return;
  // The table is a ring of 16. The seventeenth different line overwrites the oldest, which is then
  // reported again if it still runs.
  s.BadLineSeen[s.BadLineNext++ % std::size(s.BadLineSeen)] = h;
  platform::DebugOutput((std::string(what) + " : " + statement + "\n").c_str());
}

}  // namespace

void AssignLine(Engine& e, const char* statement) {
  RegRef ref;
  const char* p = RegOperandRef(e, statement, ref);
  // Resolving the target can run an index expression. If the stop bit is set by now, nothing may
  // be stored and the line is not reported as malformed.
  if (e.script.CmdStatus & CmdStStop) return;
  // Everything up to the '=' is passed over, so "+=" assigns as "=" does.
  while (*p && *p != '=' && *p != ';') p = sjis::Next(p);
  if (*p != '=') {
    BadLineReport(e, "Assignment without '='", statement);
    return;
  }
  p = SkipBlanks(p + 1);
  int32_t v = 0;
  bool read = false;
  Calc(e, p, v, &read);
  // When Calc reports no value read, the register keeps its old content instead of becoming 0.
  if (read) RegWrite(e, ref.Kind, ref.Index, v);
}

void StrAssignLine(Engine& e, const char* statement) {
  const char* p = statement;
  if (*p == '$') ++p;
  int32_t target = 0;
  p = NumTarget(e, p, target);
  if (e.script.CmdStatus & CmdStStop) return;
  // A plain byte search is enough: the quote is 0x22, below the range of Shift-JIS trail bytes, so
  // it cannot match inside a character.
  const char* open = std::strchr(p, '"');
  const char* close = open ? std::strchr(open + 1, '"') : nullptr;
  if (!close) {
    BadLineReport(e, "String assignment without its quotes", statement);
    return;
  }
  // Each two-byte unit in a register of its own, then a 0 register. A last
  // odd byte gets a unit of its own.
  const uint8_t* t = reinterpret_cast<const uint8_t*>(open + 1);
  size_t len = static_cast<size_t>(close - open - 1);
  int32_t r = target;
  for (size_t i = 0; i < len; i += 2, r = WrapAdd(r, 1)) {
    // Low byte first: "ABC" to register 100 gives 0x4241 in 100, 0x43 in 101 and 0 in 102.
    // RegStrPut packs four bytes to a register, so the two layouts cannot be mixed.
    uint32_t unit = t[i] | (i + 1 < len ? uint32_t{t[i + 1]} << 8 : 0u);
    RegSet(e, r, static_cast<int32_t>(unit));
  }
  RegSet(e, r, 0);
}

uint32_t DataFileLoad(Engine& e, uint8_t* dest, size_t destSize, int32_t maxBytes, const char* name,
                      uint32_t offset) {
  std::vector<uint8_t> data;
  std::string path;
  if (!ReadCategoryFile(e, name, "Dat", data, path)) {
    files::ErrorBox(e, 1, files::ErrData, "Data Load Error:[%s]\n", path.c_str());
    files::ExplainLoadError(e, name, "Dat");
    return 0;
  }
  // An offset past the end copies nothing; the copy never passes the
  // destination, whatever the file's size or the count asked for.
  if (offset >= data.size()) return 0;
  // With 100 bytes in the file, an offset of 90, maxBytes 0 and a destSize of 8, n goes from 10 to
  // 8. The subtraction relies on the offset test before it.
  size_t n = data.size() - offset;
  if (maxBytes >= 1 && n > static_cast<size_t>(maxBytes)) n = static_cast<size_t>(maxBytes);
  if (n > destSize) n = destSize;
  std::memcpy(dest, data.data() + offset, n);
  return static_cast<uint32_t>(n);
}

}  // namespace tavo::script
