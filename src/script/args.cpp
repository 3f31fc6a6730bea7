#include "script/args.h"

#include <cctype>
#include <cmath>

#include "base/random.h"
#include "base/sjis.h"
#include "base/trig.h"
#include "engine.h"
#include "files/error_box.h"
#include "input/input.h"
#include "script/executor.h"
#include "script/registers.h"

namespace tavo::script {

namespace {

bool IsWordChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
         c == '.' || c == '\\';
}
bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Blanks, then one ',' and the blanks after it.
const char* SkipArgEnd(const char* p) {
  p = SkipBlanks(p);
  if (*p == ',') p = SkipBlanks(p + 1);
  return p;
}

// The pointer position and the current (masked) held word of the input layer.
void PointerNow(const Engine& e, int& x, int& y) { input::PointerPos(e, x, y); }
uint32_t HeldNow(const Engine& e) { return input::HeldMask(e); }

// Text for an error message: the rest of the line from p on.
std::string RestOfLine(const char* p) {
  const char* q = p;
  while (*q && *q != '\r' && *q != '\n' && q - p < 200) q = sjis::Next(q);
  return std::string(p, q);
}

// --- the operator table -------------------------------------------------------

enum Op : uint8_t {
  OpMarker,  // '('
  OpPlus, OpNeg, OpNot, OpLNot,
  OpMul, OpDiv, OpMod, OpAdd, OpSub, OpShl, OpShr,
  OpLt, OpLe, OpGt, OpGe, OpEq, OpNe,
  OpAnd, OpXor, OpOr, OpLAnd, OpLOr,
};

struct OpEntry {
  Op op;
  uint8_t prec;
  uint8_t arity;
};

struct InfixOp {
  const char* text;
  Op op;
  uint8_t prec;
};
// Longer spellings first: "<<" and "<=" before "<", "&&" before "&"...
const InfixOp kInfix[] = {
    {"<<", OpShl, 10}, {">>", OpShr, 10}, {"<=", OpLe, 9}, {">=", OpGe, 9}, {"==", OpEq, 8},
    {"!=", OpNe, 8},   {"&&", OpLAnd, 4}, {"||", OpLOr, 3}, {"*", OpMul, 12}, {"/", OpDiv, 12},
    {"%", OpMod, 12},  {"+", OpAdd, 11},  {"-", OpSub, 11}, {"<", OpLt, 9},   {">", OpGt, 9},
    {"&", OpAnd, 7},   {"^", OpXor, 6},   {"|", OpOr, 5},
};

int32_t Apply(Op op, int32_t a, int32_t b) {
  switch (op) {
    case OpPlus: return b;
    case OpNeg: return WrapNeg(b);
    case OpNot: return ~b;
    case OpLNot: return b == 0;
    case OpMul: return WrapMul(a, b);
    case OpDiv: return SafeDiv(a, b);
    case OpMod: return SafeMod(a, b);
    case OpAdd: return WrapAdd(a, b);
    case OpSub: return WrapSub(a, b);
    case OpShl: return Shl(a, b);
    case OpShr: return Sar(a, b);
    case OpLt: return a < b;
    case OpLe: return a <= b;
    case OpGt: return a > b;
    case OpGe: return a >= b;
    case OpEq: return a == b;
    case OpNe: return a != b;
    case OpAnd: return a & b;
    case OpXor: return a ^ b;
    case OpOr: return a | b;
    // Both sides are always evaluated (their operands have run already).
    case OpLAnd: return a != 0 && b != 0;
    case OpLOr: return a != 0 || b != 0;
    case OpMarker: break;
  }
  return 0;
}

struct Evaluator {
  explicit Evaluator(Engine& en) : e(en) {}
  Engine& e;
  int32_t vals[64] = {};
  int nv = 0;
  OpEntry ops[64] = {};
  int no = 0;
  bool failed = false;  // a stack overflowed: the expression is abandoned

  int32_t Pop() {
    if (nv > 0) return vals[--nv];
    return 0;
  }
  void Reduce(const OpEntry& o) {
    if (nv < o.arity) files::ErrorBox(e, 1, files::ErrScript, "Operator Error\n", nullptr);
    int32_t b = Pop();
    int32_t a = o.arity == 2 ? Pop() : 0;
    vals[nv++] = Apply(o.op, a, b);  // at least one slot is free after the pops
  }
  // Applies operators while the top binds at least as tight as `prec`; a
  // marker stops the popping.
  void ReduceWhile(int prec) {
    while (no > 0 && ops[no - 1].op != OpMarker && ops[no - 1].prec >= prec) Reduce(ops[--no]);
  }
  bool PushOp(OpEntry o) {
    if (no >= 64) {
      files::ErrorBox(e, 1, files::ErrScript, "Calc Operator Stack Overflow\n", nullptr);
      failed = true;
      return false;
    }
    ops[no++] = o;
    return true;
  }
  bool PushVal(int32_t v) {
    if (nv >= 64) {
      files::ErrorBox(e, 1, files::ErrScript, "Calc Value Stack Overflow\n", nullptr);
      failed = true;
      return false;
    }
    vals[nv++] = v;
    return true;
  }
};

}  // namespace

const char* ParseNumber(const char* text, int32_t& value) {
  const char* p = text;
  unsigned base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2]))) {
    base = 16;
    p += 2;
  } else if (p[0] == '0') {
    base = 8;
  }
  uint64_t v = 0;
  bool over = false;
  for (;; ++p) {
    unsigned d;
    char c = *p;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else {
      break;
    }
    if (d >= base) break;
    v = v * base + d;
    if (v > 0xFFFFFFFFu) {
      over = true;
      v = 0xFFFFFFFFu;
    }
  }
  // A 32-bit strtoul: a larger number saturates at 0xFFFFFFFF.
  value = static_cast<int32_t>(static_cast<uint32_t>(over ? 0xFFFFFFFFu : v));
  return SkipBlanks(p);
}

const char* FindDefnum(Engine& e, const char* text, int32_t& value) {
  State& s = e.script;
  int len = 0;
  int slot = s.CurScriptSlot;
  if (slot >= 0 && slot < kScriptSlotCount && s.ScriptSlots[slot].Used) {
    const ScriptSlot& sl = s.ScriptSlots[slot];
    for (int i = 0; i < sl.NameCount; ++i) {
      if (MatchIdent(text, sl.Text.data() + sl.NameOffsets[i], &len)) {
        value = sl.NameValues[i];
        return SkipBlanks(text + len);
      }
    }
  }
  for (int i = 0; i < s.DefineCount; ++i) {
    if (MatchIdent(text, s.GlobalDefine[i].Name, &len)) {
      value = s.GlobalDefine[i].Value;
      return SkipBlanks(text + len);
    }
  }
  ScriptError(e, "Defnum not found : " + RestOfLine(text));
  value = 0;
  // Past the unknown name (at least one character), so the caller moves on.
  const char* p = text;
  while (IsIdentChar(*p)) ++p;
  if (p == text && *p) p = sjis::Next(p);
  return SkipBlanks(p);
}

const char* CalcArgs(Engine& e, const char* text, std::span<int32_t> values) {
  for (int32_t& v : values) text = Calc(e, text, v);
  return text;
}

namespace {

// The arguments of a system function: skipped to the '(' (and past it), read
// with Calc, then skipped past the next ')'. Neither skip passes a NUL.
const char* FuncArgs(Engine& e, const char* p, int32_t* args, int n) {
  while (*p && *p != '(') p = sjis::Next(p);
  if (*p == '(') ++p;
  for (int i = 0; i < n; ++i) {
    args[i] = 0;
    p = Calc(e, p, args[i]);
  }
  while (*p && *p != ')') p = sjis::Next(p);
  if (*p == ')') ++p;
  return p;
}

}  // namespace

const char* SysReg(Engine& e, const char* text, int32_t& value, bool negate) {
  int len = 0;
  int32_t v = 0;
  int32_t a[4];
  const char* p = text;
  int px, py;
  if (MatchIdent(p, "MouseX", &len)) {
    PointerNow(e, px, py);
    v = px;
    p += len;
  } else if (MatchIdent(p, "MouseY", &len)) {
    PointerNow(e, px, py);
    v = py;
    p += len;
  } else if (MatchIdent(p, "MouseBL", &len)) {
    v = static_cast<int32_t>(HeldNow(e) & 0x10);
    p += len;
  } else if (MatchIdent(p, "MouseBR", &len)) {
    v = static_cast<int32_t>(HeldNow(e) & 0x20);
    p += len;
  } else if (MatchIdent(p, "PADALL", &len)) {
    v = static_cast<int32_t>(HeldNow(e));
    p += len;
  } else if (MatchIdent(p, "FileFlag", &len)) {
    v = 0;
    p += len;
  } else if (MatchIdent(p, "Random", &len)) {
    p = FuncArgs(e, p + len, a, 1);
    v = static_cast<int32_t>(base::Random(e.script.RandomState, static_cast<uint32_t>(a[0])));
  } else if (MatchIdent(p, "Random2", &len)) {
    p = FuncArgs(e, p + len, a, 1);
    v = static_cast<int32_t>(base::Random2(e.script.Mt, static_cast<uint32_t>(a[0])));
  } else if (MatchIdent(p, "AINBOX", &len)) {
    p = FuncArgs(e, p + len, a, 4);
    PointerNow(e, px, py);
    // Compared in 64 bits so that x + w cannot wrap.
    int64_t x = a[0], y = a[1];
    v = x <= px && px < x + a[2] && y <= py && py < y + a[3];
  } else if (MatchIdent(p, "BitMask", &len)) {
    p = FuncArgs(e, p + len, a, 2);
    v = a[0] & ~a[1];
  } else if (MatchIdent(p, "SinMul", &len)) {
    p = FuncArgs(e, p + len, a, 2);
    v = WrapMul(base::Sin16(a[0]), a[1]) / 65536;
  } else if (MatchIdent(p, "CosMul", &len)) {
    p = FuncArgs(e, p + len, a, 2);
    v = WrapMul(base::Cos16(a[0]), a[1]) / 65536;
  } else if (MatchIdent(p, "Ang", &len)) {
    p = FuncArgs(e, p + len, a, 2);
    double r = std::atan2(static_cast<double>(a[1]), static_cast<double>(a[0])) * 32768.0 / 3.14159265358979323846;
    v = FloatToInt32(r) & 0xFFFF;
  } else if (MatchIdent(p, "Dist", &len)) {
    p = FuncArgs(e, p + len, a, 2);
    double x = a[0], y = a[1];
    v = FloatToInt32(std::sqrt(x * x + y * y));
  } else if (MatchIdent(p, "Sqrt", &len)) {
    p = FuncArgs(e, p + len, a, 1);
    v = FloatToInt32(std::sqrt(static_cast<double>(a[0])));
  } else if (MatchIdent(p, "BitSHL", &len)) {
    p = FuncArgs(e, p + len, a, 2);
    v = Shl(a[0], a[1]);
  } else if (MatchIdent(p, "BitSHR", &len)) {
    p = FuncArgs(e, p + len, a, 2);
    v = static_cast<int32_t>(static_cast<uint32_t>(a[0]) >> (a[1] & 31));
  } else {
    ScriptError(e, "Sysreg not found");
    while (IsIdentChar(*p)) ++p;
    value = 0;
    return p;
  }
  value = negate ? WrapNeg(v) : v;
  return p;
}

const char* CalcOperand(Engine& e, const char* text, int32_t& value) {
  const char* p = SkipBlanks(text);
  bool neg = false;
  if (*p == '-') {
    neg = true;
    p = SkipBlanks(p + 1);
  }
  int32_t v = 0;
  if (IsDigit(*p)) {
    p = ParseNumber(p, v);
  } else if (*p == '@') {
    p = RegOperand(e, p, v);
  } else if (*p == '%') {
    p = SysReg(e, p + 1, v, false);
  } else {
    p = FindDefnum(e, p, v);
  }
  value = neg ? WrapNeg(v) : v;
  p = SkipBlanks(p);
  e.script.ArgComma = 0;  // a function's own arguments may have left it set
  if (*p == ',') {
    p = SkipBlanks(p + 1);
    e.script.ArgComma = 1;
  }
  return p;
}

namespace {

const char* CalcAtDepth(Engine& e, const char* text, int32_t& value, bool* read) {
  Evaluator ev(e);
  const char* p = SkipBlanks(text);
  bool expectOperand = true;
  bool comma = false;  // the expression ended at a ',' that the operand consumed
  int operands = 0;
  for (;;) {
    p = SkipBlanks(p);
    char c = *p;
    if (c == '(') {
      if (!ev.PushOp({OpMarker, 0, 0})) break;
      ++p;
      expectOperand = true;
      continue;
    }
    if (c == ')') {
      int m = ev.no - 1;
      while (m >= 0 && ev.ops[m].op != OpMarker) --m;
      if (m < 0) break;  // the ')' closing the argument list: not consumed
      ev.ReduceWhile(0);
      --ev.no;  // the marker
      ++p;
      expectOperand = false;
      continue;
    }
    if (c == '/' && p[1] == '/') break;
    if (expectOperand) {
      if (c == '+' || c == '-' || c == '~' || (c == '!' && p[1] != '=')) {
        Op op = c == '+' ? OpPlus : c == '-' ? OpNeg : c == '~' ? OpNot : OpLNot;
        if (!ev.PushOp({op, 15, 1})) break;
        ++p;
        continue;
      }
      if (c == 0 || IsWhite(c) || c == ';' || c == ',') break;
      e.script.ArgComma = 0;
      int32_t v = 0;
      p = CalcOperand(e, p, v);
      if (!ev.PushVal(v)) break;
      ++operands;
      expectOperand = false;
      if (e.script.ArgComma) {
        comma = true;
        break;
      }
      // An unknown name or system register stops the script: no more operands.
      if (e.script.CmdStatus & CmdStStop) break;
      continue;
    }
    const InfixOp* found = nullptr;
    for (const InfixOp& o : kInfix) {
      size_t n = std::strlen(o.text);
      if (std::strncmp(p, o.text, n) == 0) {
        found = &o;
        break;
      }
    }
    if (!found) break;
    ev.ReduceWhile(found->prec);
    if (!ev.PushOp({found->op, found->prec, 2})) break;
    p += std::strlen(found->text);
    expectOperand = true;
  }
  if (ev.failed) {
    if (read) *read = false;
    return p;
  }
  // At the end, the operators down to the first unclosed '(' are applied.
  ev.ReduceWhile(0);
  if (operands == 0) {
    char c = *p;
    // The ')' that closes the argument list is a quiet end: omitted trailing
    // arguments keep their presets.
    if (!(c == 0 || IsWhite(c) || c == ';' || c == ')' || (c == '/' && p[1] == '/')))
      files::ErrorBox(e, 1, files::ErrScript, "Operator Error\n", nullptr);
  }
  if (!comma) {
    p = SkipBlanks(p);
    if (*p == ',') p = SkipBlanks(p + 1);
  }
  if (operands > 0 && ev.nv > 0) value = ev.vals[ev.nv - 1];
  if (read) *read = operands > 0;
  return p;
}

}  // namespace

const char* Calc(Engine& e, const char* text, int32_t& value, bool* read) {
  int32_t& depth = e.script.CalcDepth;
  // Once the script stops, an inner expression is not read: an index or
  // argument list behind the error would otherwise be read again by every
  // level around it.
  if (depth > 0 && (e.script.CmdStatus & CmdStStop)) {
    if (read) *read = false;
    return text;
  }
  if (depth >= kCalcDepthMax) {
    ScriptError(e, "Expression nested too deeply : " + RestOfLine(text));
    if (read) *read = false;
    return text;
  }
  ++depth;
  const char* p = CalcAtDepth(e, text, value, read);
  --depth;
  return p;
}

const char* GetWordArg(const char* text, char* buf, size_t bufSize) {
  const char* p = SkipBlanks(text);
  size_t n = 0;
  auto put = [&](char c) {
    if (n + 1 < bufSize) buf[n++] = c;
  };
  if (*p == '"') {
    ++p;
    while (*p && *p != '"' && *p != '\r' && *p != '\n') {
      int len = sjis::CharLen(p);
      // A pair is copied whole or not at all, so a cut never leaves a lone lead byte.
      if (len == 2 && n + 2 >= bufSize) {
        p += 2;
        continue;
      }
      for (int i = 0; i < len; ++i) put(p[i]);
      p += len;
    }
    if (*p == '"') ++p;
  } else {
    while (IsWordChar(*p)) put(*p++);
  }
  if (bufSize) buf[n] = 0;
  return SkipArgEnd(p);
}

const char* GetStrArg(Engine& e, const char* text, char* buf, size_t bufSize) {
  const char* p = SkipBlanks(text);
  if (*p == '"') return GetWordArg(p, buf, bufSize);
  int32_t n = -1;
  p = Calc(e, p, n);
  if (n >= 0 && bufSize > 0) {
    std::string s = RegStrGet(e, n, bufSize - 1);
    std::memcpy(buf, s.data(), s.size());
    buf[s.size()] = 0;
  }
  return p;
}

void FixPath(char* text) {
  for (char* p = text; *p; ++p)
    if (*p == ':' || *p == '/') *p = '\\';
}

}  // namespace tavo::script
