#include "script/args.h"

#include "script/sjis.h"

namespace tavo::script {

namespace {
bool IsWordChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
         c == '.' || c == '\\';
}
// Blanks, then one ',' and the blanks after it.
const char* SkipArgEnd(const char* p) {
  p = SkipBlanks(p);
  if (*p == ',') p = SkipBlanks(p + 1);
  return p;
}
}  // namespace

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

}  // namespace tavo::script
