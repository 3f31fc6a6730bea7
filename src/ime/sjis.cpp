#include <string>

#include "base/sjis.h"
#include "ime/ime.h"

namespace tavo::ime {
namespace {

bool End(const char* t, int len, int i) { return i >= len || t[i] == 0; }

}  // namespace

int CharLenAt(const char* text, int len, int i, int& size) {
  if (i < 0 || End(text, len, i)) {
    size = 0;
    return i;
  }
  // A lead byte whose partner is missing counts as one byte, so that nothing
  // reads past the text.
  size = sjis::IsLead(text[i]) && !End(text, len, i + 1) ? 2 : 1;
  return i + size;
}

int CharLenBefore(const char* text, int len, int i, int& size) {
  size = 0;
  if (i < 1) return i;
  int at = 0, s = 0;
  while (at < i) {
    const int next = CharLenAt(text, len, at, s);
    if (s == 0 || next >= i) break;
    at = next;
  }
  size = s ? i - at : 0;
  return s ? at : i;
}

Caret StrLineCol(const char* text, int len, int maxLen, int width, int index) {
  int c = 0, l = 0, i = 0, size = 0;
  while (i < index && !End(text, len, i)) {
    CharLenAt(text, len, i, size);
    if (i < maxLen && c + size > width) c = 0, ++l;
    c += size;
    i += size;
  }
  if (i < maxLen && c >= width) c = 0, ++l;
  return {c, l, (End(text, len, i) && i > 0) ? 1 : 0};
}

int StrIndexAt(const char* text, int len, int maxLen, int width, int column, int line, int& atEnd) {
  // One walk with StrLineCol's wrapping: (c, l) is where the walk stands,
  // `at` the position StrLineCol gives for index i.
  int c = 0, l = 0, i = 0, size = 0;
  for (;;) {
    Caret at{c, l, 0};
    if (i < maxLen && c >= width) at = {0, l + 1, 0};
    if (at.Line > line || (at.Line == line && at.Column >= column) || End(text, len, i)) break;
    CharLenAt(text, len, i, size);
    if (i < maxLen && c + size > width) c = 0, ++l;
    c += size;
    i += size;
  }
  atEnd = (End(text, len, i) && i > 0) ? 1 : 0;
  return i;
}

std::string StrFilterSjis(const char* src, int len) {
  std::string out;
  for (int i = 0; !End(src, len, i); ++i) {
    const uint8_t b = static_cast<uint8_t>(src[i]);
    if ((b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF)) {
      out += static_cast<char>(b);
    } else if (sjis::IsLead(b)) {
      if (End(src, len, i + 1)) break;  // a lead byte without its partner
      out += static_cast<char>(b);
      out += src[++i];
    }
  }
  return out;
}

std::string HashDouble(const char* src, int len) {
  std::string out;
  for (int i = 0, size; !End(src, len, i); i += size) {
    CharLenAt(src, len, i, size);
    out.append(src + i, static_cast<size_t>(size));
    if (size == 1 && src[i] == '#') out += '#';
  }
  return out;
}

}  // namespace tavo::ime
