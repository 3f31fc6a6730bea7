#include "calendar/cpd.h"

#include <cstring>
#include <string>

#include "base/sjis.h"
#include "calendar/dates.h"
#include "calendar/plan.h"

namespace tavo::calendar {

namespace {

constexpr int kFieldCount = 14;

// A reader over the text that never looks past its end.
struct Reader {
  const uint8_t* p;
  const uint8_t* end;

  bool AtEnd() const { return p >= end; }
  uint8_t Peek(size_t i = 0) const { return p + i < end ? p[i] : 0; }
  // Length of the character here: 2 for a whole pair, else 1.
  size_t CharLen() const { return sjis::IsLead(Peek()) && p + 1 < end ? 2 : 1; }
};

bool IsSpace(uint8_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
bool IsWordChar(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool IsLineEnd(uint8_t c) { return c == '\r' || c == '\n'; }

void SkipToLineEnd(Reader& r) {
  while (!r.AtEnd() && !IsLineEnd(r.Peek())) r.p += r.CharLen();
}

// Blanks (line ends included) and comments.
void SkipBlanks(Reader& r) {
  for (;;) {
    while (!r.AtEnd() && IsSpace(r.Peek())) ++r.p;
    if (r.Peek() == '/' && r.Peek(1) == '/') {
      SkipToLineEnd(r);
      continue;
    }
    return;
  }
}

// The blanks after a field, one optional ',' and the blanks after it.
void SkipSeparator(Reader& r) {
  SkipBlanks(r);
  if (r.Peek() == ',') {
    ++r.p;
    SkipBlanks(r);
  }
}

int DigitValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// A number as a 32-bit strtol with base 0 reads it; a value out of the signed
// range is read again as a 32-bit strtoul would. False when no digit is there.
bool ReadNumber(Reader& r, uint32_t& value) {
  Reader q = r;
  bool neg = false;
  if (q.Peek() == '+' || q.Peek() == '-') {
    neg = q.Peek() == '-';
    ++q.p;
  }
  int base = 10;
  if (q.Peek() == '0' && (q.Peek(1) == 'x' || q.Peek(1) == 'X') && DigitValue(q.Peek(2)) < 16) {
    base = 16;
    q.p += 2;
  } else if (q.Peek() == '0') {
    base = 8;
  }
  uint64_t mag = 0;
  int digits = 0;
  for (int d; !q.AtEnd() && (d = DigitValue(q.Peek())) < base; ++q.p, ++digits) {
    mag = mag * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    if (mag > 0xFFFFFFFFull) mag = 0x100000000ull;  // saturated: only "too large" matters now
  }
  if (digits == 0) return false;
  r = q;
  if (mag > 0xFFFFFFFFull) {
    value = 0xFFFFFFFFu;
  } else {
    uint32_t m = static_cast<uint32_t>(mag);
    value = neg ? 0u - m : m;
  }
  return true;
}

// A token: quoted (with escapes) or bare. `text` receives the characters
// with their escapes resolved, `pieces` the size of each of them as the name
// copy counts it (1 or 2 bytes, CR LF being one piece).
void ReadToken(Reader& r, std::string& text, std::string& pieces) {
  text.clear();
  pieces.clear();
  auto put = [&](const uint8_t* s, size_t n) {
    text.append(reinterpret_cast<const char*>(s), n);
    pieces.push_back(static_cast<char>(n));
  };
  if (r.Peek() == '"') {
    ++r.p;
    while (!r.AtEnd() && r.Peek() != '"') {
      if (r.Peek() == '\\') {
        ++r.p;
        if (r.AtEnd()) break;  // a backslash at the very end escapes nothing
        uint8_t c = r.Peek();
        if (c == 'n' || c == 'N') {
          put(reinterpret_cast<const uint8_t*>("\r\n"), 2);
          ++r.p;
          continue;
        }
        if (c == 't' || c == 'T') {
          put(reinterpret_cast<const uint8_t*>("\t"), 1);
          ++r.p;
          continue;
        }
      }
      size_t n = r.CharLen();
      if (n == 1 && sjis::IsLead(r.Peek())) {
        ++r.p;  // a lead byte without its trail at the end of the text
        break;
      }
      put(r.p, n);
      r.p += n;
    }
    if (r.Peek() == '"') ++r.p;
    return;
  }
  size_t n = r.CharLen();
  if (!(n == 1 && sjis::IsLead(r.Peek()))) put(r.p, n);
  r.p += n;
  while (!r.AtEnd() && IsWordChar(r.Peek())) {
    put(r.p, 1);
    ++r.p;
  }
}

// Copies a token into the name: whole characters while they fit in 31 bytes.
void CopyName(char (&name)[kPlanNameSize], const std::string& text, const std::string& pieces) {
  size_t used = 0;
  for (char piece : pieces) {
    size_t n = static_cast<size_t>(piece);
    if (used + n > kPlanNameSize - 1) break;
    std::memcpy(name + used, text.data() + used, n);
    used += n;
  }
  name[used] = 0;
}

bool FieldInRange(int field, int32_t v, const PlanRec& rec) {
  switch (field) {
    case 1: return v >= 1 && v <= 9999;
    case 2: return v >= 1 && v <= 12;
    case 3: return v >= 1 && v <= DateDaysInMonth(rec.Date);
    case 4: return v >= 0 && v <= 7;
    default: return true;
  }
}

void StoreField(PlanRec& rec, int field, uint32_t v) {
  uint16_t w = static_cast<uint16_t>(v);
  switch (field) {
    case 0: rec.Kind = v; break;
    case 1: rec.Date.Year = w; break;
    case 2: rec.Date.Month = w; break;
    case 3: rec.Date.Day = w; break;
    case 4: rec.Date.DayOfWeek = w; break;
    case 5: rec.Date.Hour = w; break;
    case 6: rec.Date.Minute = w; break;
    case 7: rec.Date.Second = w; break;
    case 8: rec.Date.Milliseconds = w; break;
    default: rec.Value[field - 9] = static_cast<int32_t>(v); break;
  }
}

}  // namespace

int CpdParse(PlanCal& cal, const uint8_t* data, size_t size, uint32_t flags) {
  if (!data) return 0;
  const void* nul = std::memchr(data, 0, size);
  Reader r{data, nul ? static_cast<const uint8_t*>(nul) : data + size};
  int added = 0;
  PlanRec rec;
  int field = 0;
  std::string text, pieces;
  SkipBlanks(r);
  while (!r.AtEnd()) {
    if (field < 12) {
      uint32_t v = 0;
      if (!ReadNumber(r, v) || !FieldInRange(field, static_cast<int32_t>(v), rec)) {
        // A broken field drops the record and the rest of its line.
        SkipToLineEnd(r);
        SkipBlanks(r);
        rec = PlanRec();
        field = 0;
        continue;
      }
      StoreField(rec, field, v);
    } else {
      ReadToken(r, text, pieces);
      if (field == 12) {
        CopyName(rec.Name, text, pieces);
      } else {
        rec.HasText = !text.empty();
        rec.Text = text;
      }
    }
    SkipSeparator(r);
    if (++field == kFieldCount) {
      rec.Kind |= flags;
      PlanAddRec(nullptr, cal, std::move(rec));
      ++added;
      rec = PlanRec();
      field = 0;
    }
  }
  return added;
}

}  // namespace tavo::calendar
