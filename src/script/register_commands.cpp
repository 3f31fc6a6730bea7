/*
 * Implements the script commands that put text, numbers, file data and calculated values into the
 * numbered registers. Each command handler walks its argument text from left to right, passing the
 * position returned by one read to the next, and then hands the values to a formatter, a register
 * helper or a direct loop over NumReg. The formatters build byte strings in Shift-JIS, so widths
 * and limits count bytes until digits are widened. The command table at the end is what connects
 * script names to handlers.
 */
#include "script/register_commands.h"

#include <cstring>

#include "base/sjis.h"
#include "engine.h"
#include "script/args.h"
#include "script/registers.h"

namespace tavo::script {

namespace {

constexpr size_t kFormatBuf = 1024;  // the formatter's work buffer, NUL included
constexpr int kMaxField = 1024;

// Digits come out lowest first and are then reversed. The do-while makes 0 print as "0". The radix
// must be 2 to 36, the range the digit strings cover; radix 2 needs at most 32 places of tmp.
std::string UnsignedText(uint32_t v, uint32_t radix, bool upper) {
  const char* digits = upper ? "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ" : "0123456789abcdefghijklmnopqrstuvwxyz";
  char tmp[40];
  int n = 0;
  do {
    tmp[n++] = digits[v % radix];
    v /= radix;
  } while (v);
  std::string s;
  while (n) s += tmp[--n];
  return s;
}

// Appends text to out, never past maxBytes and never splitting a pair.
void Append(std::string& out, const std::string& text, size_t maxBytes) {
  for (size_t i = 0; i < text.size();) {
    size_t n = sjis::IsLead(text[i]) && i + 1 < text.size() ? 2 : 1;
    if (out.size() + n > maxBytes) return;
    out.append(text, i, n);
    i += n;
  }
}

// Consumes the whole digit run but stops accumulating once v reaches kMaxField, so a long run
// cannot overflow: "99999" stops at 9999 and returns 1024.
int ReadField(const char*& p) {
  int v = 0;
  while (*p >= '0' && *p <= '9') {
    if (v < kMaxField) v = v * 10 + (*p - '0');
    ++p;
  }
  return v > kMaxField ? kMaxField : v;
}

// The literal text behind p up to the next '%' (pairs as units).
const char* LiteralEnd(const char* p) {
  while (*p && *p != '%') p = sjis::Next(p);
  return p;
}

// Width counts bytes, so a Shift-JIS pair fills two columns. A body that is already wide enough is
// returned uncut.
std::string Pad(std::string body, int width, bool left, char fill) {
  if (static_cast<int>(body.size()) >= width) return body;
  std::string pad(static_cast<size_t>(width) - body.size(), fill);
  return left ? body + pad : pad + body;
}

}  // namespace

// Works piece by piece: a conversion plus the literal text up to the next '%' is built and
// appended together. A %s argument takes its own Str when it has one, otherwise numText turns Num
// into text, and without either it is empty.
std::string FormatText(const char* format, std::span<const FormatArg> args, size_t maxBytes,
                       std::string (*numText)(const Engine& e, int32_t value), const Engine& e) {
  std::string out;
  size_t next = 0;
  // Conversions beyond the last argument get a default FormatArg instead of reading outside the
  // span.
  auto value = [&]() { return next < args.size() ? args[next++] : FormatArg{}; };
  auto arg = [&]() { return value().Num; };
  const char* p = format;
  const char* lit = LiteralEnd(p);
  Append(out, std::string(p, lit), maxBytes);
  p = lit;
  while (*p == '%') {
    ++p;
    // A doubled percent sign gives one '%' and uses up no argument.
    if (*p == '%') {
      ++p;
      lit = LiteralEnd(p);
      Append(out, "%" + std::string(p, lit), maxBytes);
      p = lit;
      continue;
    }
    bool left = false, alt = false, zero = false;
    // Flags may come in any order or repeat. Leading zeros are taken here, so the width starts at
    // its first nonzero digit.
    for (;; ++p) {
      if (*p == '-') {
        left = true;
      } else if (*p == '#') {
        alt = true;
      } else if (*p == '0') {
        zero = true;
      } else {
        break;
      }
    }
    int width = ReadField(p);
    int prec = -1;
    if (*p == '.') {
      ++p;
      prec = ReadField(p);
    }
    char conv = *p;
    // A format ending right after '%' must not step past its NUL; p stays there and the outer loop
    // ends.
    if (conv) ++p;
    lit = LiteralEnd(p);
    std::string body;
    switch (conv) {
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X': {
        int32_t v = arg();
        bool neg = (conv == 'd' || conv == 'i') && v < 0;
        // Negating as unsigned keeps the lowest int32 correct: its magnitude 2147483648 does not
        // fit in an int32_t.
        uint32_t mag = neg ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        std::string digits = UnsignedText(mag, conv == 'x' || conv == 'X' ? 16 : 10, conv == 'X');
        if (prec == 0 && mag == 0) digits.clear();
        if (prec > static_cast<int>(digits.size())) digits.insert(0, static_cast<size_t>(prec) - digits.size(), '0');
        std::string prefix = neg ? "-" : "";
        if (alt && mag != 0 && conv == 'x') prefix = "0x";
        if (alt && mag != 0 && conv == 'X') prefix = "0X";
        // Zeros go between prefix and digits: "%05d" with -42 gives "-0042", and "%#06x" with 255
        // gives "0x00ff". A '-' flag or a precision turns this off, leaving Pad to fill with
        // spaces.
        if (zero && !left && prec < 0 && static_cast<int>(prefix.size() + digits.size()) < width)
          digits.insert(0, static_cast<size_t>(width) - prefix.size() - digits.size(), '0');
        body = Pad(prefix + digits, width, left, ' ');
        break;
      }
      case 'c': {
        // A NUL character ends the text, as it ends the buffer's string.
        body = Pad(std::string(1, static_cast<char>(arg() & 0xFF)), width, left, zero && !left ? '0' : ' ');
        break;
      }
      case 's': {
        const FormatArg v = value();
        std::string s = v.Str ? std::string(v.Str) : numText ? numText(e, v.Num) : std::string();
        // Precision counts bytes but cuts only between characters: a precision of 3 on two
        // Shift-JIS pairs keeps one pair, 2 bytes.
        if (prec >= 0 && static_cast<int>(s.size()) > prec) {
          size_t n = 0;
          while (n < s.size()) {
            size_t step = sjis::IsLead(s[n]) ? 2 : 1;
            if (n + step > static_cast<size_t>(prec)) break;
            n += step;
          }
          s.resize(n);
        }
        body = Pad(s, width, left, zero && !left ? '0' : ' ');
        break;
      }
      default:
        // Any other letter drops the whole piece, its literal text included.
        p = lit;
        continue;
    }
    Append(out, body + std::string(p, lit), maxBytes);
    p = lit;
  }
  size_t nul = out.find('\0');
  if (nul != std::string::npos) out.resize(nul);
  return out;
}

// The arguments are plain numbers, so for %s each one is a register number whose text RegStrGet
// supplies. At most 8 arguments are used, and the limit leaves one byte of kFormatBuf for a NUL.
std::string RegFormat(const Engine& e, const char* format, const int32_t* args, int argCount) {
  FormatArg values[8];
  const int n = argCount < 0 ? 0 : argCount > 8 ? 8 : argCount;
  for (int i = 0; i < n; ++i) values[i].Num = args[i];
  return FormatText(format, std::span<const FormatArg>(values, static_cast<size_t>(n)), kFormatBuf - 1,
                    [](const Engine& en, int32_t reg) { return RegStrGet(en, reg); }, e);
}

// A positive width pads with spaces, a negative one with zeros, and 0 keeps the natural length. A
// radix outside 2 to 36 falls back to 10. The minus sign needs isSigned, radix 10 and a width that
// is not negative; otherwise the value prints as unsigned, so -1 with width -4 becomes "7295", the
// end of 4294967295.
std::string RegNumText(int32_t wide, int32_t width, int32_t radix, int32_t isSigned, int32_t value) {
  uint32_t r = radix >= 2 && radix <= 36 ? static_cast<uint32_t>(radix) : 10;
  std::string s;
  if (width >= 0 && isSigned != 0 && r == 10 && value < 0) {
    s = "-" + UnsignedText(0u - static_cast<uint32_t>(value), 10, false);
  } else {
    s = UnsignedText(static_cast<uint32_t>(value), r, false);
  }
  // The lower bound is tested before negating, because the lowest int32 has no positive
  // counterpart.
  int field = width > 0 ? width : width < 0 ? (width < -kMaxField ? kMaxField : -width) : 0;
  if (field > kMaxField) field = kMaxField;
  if (field > 0) {
    if (static_cast<int>(s.size()) > field) {
      s = s.substr(s.size() - static_cast<size_t>(field));  // the last characters stay
    } else {
      s = Pad(s, field, false, width > 0 ? ' ' : '0');
    }
  }
  // The field was fitted in characters before this step, and each becomes a two-byte full-width
  // form, so width 4 yields 8 bytes. The digit 7, for example, becomes 82 56.
  if (wide != 1) return s;
  std::string w;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      w += '\x82';
      w += static_cast<char>(0x4F + (c - '0'));
    } else if (c >= 'A' && c <= 'Z') {
      w += '\x82';
      w += static_cast<char>(0x60 + (c - 'A'));
    } else if (c >= 'a' && c <= 'z') {
      w += '\x82';
      w += static_cast<char>(0x81 + (c - 'a'));
    } else if (c == '-') {
      w += "\x81\x7C";
    } else if (c == ' ') {
      w += "\x81\x40";
    } else {
      break;
    }
  }
  return w;
}

// The opword holds the operation in bits 0-7, the source kind in bits 16-19 with its float flag in
// bit 20, and the destination kind in bits 24-27 with its float flag in bit 28. An unknown kind or
// operation returns before anything is written.
void RegCalcApply(Engine& e, int32_t dst, int32_t src, uint32_t opword) {
  uint32_t code = opword & 0xFF;
  RegKind sk = static_cast<RegKind>((opword >> 16) & 0xF);
  RegKind dk = static_cast<RegKind>((opword >> 24) & 0xF);
  if (sk > RegImmediate || dk > RegImmediate) return;
  bool sf = (opword >> 20) & 1, df = (opword >> 28) & 1;
  int32_t sv = RegRead(e, sk, src);
  int32_t dv = RegRead(e, dk, dst);
  int32_t result;
  if (!sf && !df) {
    switch (code) {
      case RegOpSet: result = sv; break;
      case RegOpOr: result = dv | sv; break;
      case RegOpAndNot: result = dv & ~sv; break;
      case RegOpAnd: result = dv & sv; break;
      case RegOpXor: result = dv ^ sv; break;
      case RegOpAdd: result = WrapAdd(dv, sv); break;
      case RegOpSub: result = WrapSub(dv, sv); break;
      case RegOpMul:
      case RegOpMulU: result = WrapMul(dv, sv); break;
      case RegOpDiv: result = SafeDiv(dv, sv); break;
      case RegOpMod: result = SafeMod(dv, sv); break;
      case RegOpDivU:
        result = sv == 0 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(dv) / static_cast<uint32_t>(sv));
        break;
      case RegOpSign: result = sv > 0 ? 1 : sv < 0 ? -1 : 0; break;
      default: return;
    }
    RegWrite(e, dk, dst, result);
    return;
  }
  // With a float operand: an immediate source is an integer to convert;
  // register operands hold the float's bits.
  float fs = sf ? (sk == RegImmediate ? static_cast<float>(sv) : BitsToFloat(sv)) : static_cast<float>(sv);
  float fd = df ? BitsToFloat(dv) : static_cast<float>(dv);
  // Both forms of each operand are prepared: add, subtract, multiply and divide use the floats,
  // while the bit operations, modulo and the unsigned operations use these integers.
  int32_t is = sf ? FloatToInt32(fs) : sv;
  int32_t id = df ? FloatToInt32(fd) : dv;
  bool isFloat = false;
  float fr = 0;
  switch (code) {
    case RegOpSet:
      isFloat = sf;
      fr = fs;
      result = sv;
      break;
    case RegOpAdd: isFloat = true; fr = fd + fs; break;
    case RegOpSub: isFloat = true; fr = fd - fs; break;
    case RegOpMul: isFloat = true; fr = fd * fs; break;
    case RegOpDiv: isFloat = true; fr = fd / fs; break;
    case RegOpOr: result = id | is; break;
    case RegOpAndNot: result = id & ~is; break;
    case RegOpAnd: result = id & is; break;
    case RegOpXor: result = id ^ is; break;
    case RegOpMod: result = SafeMod(id, is); break;
    // Differs from RegOpMul only on this path: the operands are converted to integers first, then
    // multiplied with wrapping.
    case RegOpMulU: result = WrapMul(id, is); break;
    case RegOpDivU:
      result = is == 0 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(id) / static_cast<uint32_t>(is));
      break;
    // Tests the float itself, so a source of 0.5 gives 1 whatever its integer conversion would be.
    case RegOpSign: result = fs > 0 ? 1 : fs < 0 ? -1 : 0; break;
    default: return;
  }
  // The destination's flag alone decides the stored form: integer 10 times float 1.5 is stored as
  // the integer 15, or as the bits of 15.0 when the destination is a float.
  int32_t stored;
  if (isFloat) {
    stored = df ? FloatToBits(fr) : FloatToInt32(fr);
  } else {
    stored = df ? FloatToBits(static_cast<float>(result)) : result;
  }
  RegWrite(e, dk, dst, stored);
}

namespace {

// --- the commands: every argument is read with Calc or GetStrArg -------------

void CmdRegSetStr(Engine& e, const char* a) {
  int32_t reg = -1, count = 0;
  char text[kFormatBuf] = {};
  a = Calc(e, a, reg);
  a = Calc(e, a, count);
  GetStrArg(e, a, text, sizeof text);
  RegStrPut(e, reg, count, text, std::strlen(text));
}

void CmdRegSetNum(Engine& e, const char* a) {
  int32_t reg = -1, count = 0, wide = 0, width = 0, radix = 10, isSigned = 0, value = 0;
  a = Calc(e, a, reg);
  a = Calc(e, a, count);
  a = Calc(e, a, wide);
  a = Calc(e, a, width);
  a = Calc(e, a, radix);
  a = Calc(e, a, isSigned);
  Calc(e, a, value);
  std::string s = RegNumText(wide, width, radix, isSigned, value);
  RegStrPut(e, reg, count, s.data(), s.size());
}

void CmdRegLoad(Engine& e, const char* a) {
  int32_t reg = -1, count = 0;
  char name[256] = {};
  a = Calc(e, a, reg);
  a = Calc(e, a, count);
  GetStrArg(e, a, name, sizeof name);
  // Must come before the address of NumReg[reg] is formed and before room is computed from reg.
  if (reg < 0 || reg >= kNumRegCount) return;
  // The copy stays inside NumReg whatever the count (a count below 1 means
  // the whole file) and the file's size.
  size_t room = static_cast<size_t>(kNumRegCount - reg) * 4;
  // The product is compared in 64 bits so that a huge count cannot wrap. With 100 registers left,
  // room is 400: a count of 50 passes 200, while 100 or more passes 0 and leaves room as the
  // limit.
  int32_t maxBytes = count >= 1 && static_cast<int64_t>(count) * 4 < static_cast<int64_t>(room) ? count * 4 : 0;
  DataFileLoad(e, reinterpret_cast<uint8_t*>(&e.script.NumReg[reg]), room, maxBytes, name, 0);
}

void CmdRegPrintf(Engine& e, const char* a) {
  int32_t reg = -1, count = 0;
  char format[kFormatBuf] = {};
  int32_t args[8] = {};
  a = Calc(e, a, reg);
  a = Calc(e, a, count);
  a = GetStrArg(e, a, format, sizeof format);
  CalcArgs(e, a, args);
  std::string s = RegFormat(e, format, args, 8);
  RegStrPut(e, reg, count, s.data(), s.size());
}

void CmdRegCopy(Engine& e, const char* a) {
  int32_t dst = -1, src = -1, count = 0;
  a = Calc(e, a, dst);
  a = Calc(e, a, src);
  Calc(e, a, count);
  // One by one upwards: an overlapping copy to a higher number repeats the
  // first registers. Only the steps where both numbers are registers are walked.
  const StepRange r = StepsInside(count, dst, kNumRegCount, src, kNumRegCount);
  // With registers 10 to 12 holding 5, 6, 7, copying 3 from 10 to 11 leaves 5 in registers 11 to
  // 13. Copying downwards would change that result.
  for (int64_t i = r.First; i < r.End; ++i) e.script.NumReg[dst + i] = e.script.NumReg[src + i];
}

void CmdRegFill(Engine& e, const char* a) {
  int32_t dst = -1, count = 0, value = 0;
  a = Calc(e, a, dst);
  a = Calc(e, a, count);
  Calc(e, a, value);
  // A fill has just one range, so dst is given for both of the ranges StepsInside checks.
  const StepRange r = StepsInside(count, dst, kNumRegCount, dst, kNumRegCount);
  for (int64_t i = r.First; i < r.End; ++i) e.script.NumReg[dst + i] = value;
}

void CmdRegStrLen(Engine& e, const char* a) {
  int32_t dst = -1, src = 0;
  a = Calc(e, a, dst);
  Calc(e, a, src);
  if (dst < 0 || dst >= kNumRegCount || src < 0 || src >= kNumRegCount) return;
  // Counts bytes, four to a register, running on into the following registers until a zero byte or
  // the end of the register bank.
  int64_t n = 0;
  while (int64_t{src} * 4 + n < int64_t{kNumRegCount} * 4 && RegByte(e, src, n)) ++n;
  e.script.NumReg[dst] = static_cast<int32_t>(n);
}

void CmdRegCalc(Engine& e, const char* a) {
  int32_t dst = -1, src = 0, opword = 0;
  a = Calc(e, a, dst);
  a = Calc(e, a, src);
  Calc(e, a, opword);
  // The cast to unsigned keeps the shifts that unpack the opword free of sign bits.
  RegCalcApply(e, dst, src, static_cast<uint32_t>(opword));
}

}  // namespace

std::span<const CmdEntry> RegisterCommands() {
  // Static, because the returned span only points at the table and must stay valid after the call.
  static const CmdEntry kTable[] = {
      {"RegSetStr", CmdRegSetStr}, {"RegSetNum", CmdRegSetNum}, {"RegLoad", CmdRegLoad},
      {"RegPrintf", CmdRegPrintf}, {"RegCopy", CmdRegCopy},     {"RegFill", CmdRegFill},
      {"RegStrLen", CmdRegStrLen}, {"RegCalc", CmdRegCalc},
  };
  return kTable;
}

}  // namespace tavo::script
