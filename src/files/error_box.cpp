#include "files/error_box.h"

#include <cstring>
#include <string>

#include "core/shell.h"
#include "engine.h"
#include "files/paths.h"

namespace tavo::files {

namespace {
// Our own "%s" substitution: a message format never reaches the C library's printf.
std::string FormatOne(const char* format, const char* path) {
  std::string out;
  for (const char* p = format; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      out += path ? path : "";
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}
}  // namespace

void ErrorBox(Engine& e, int postClose, uint32_t kindMask, const char* format, const char* path) {
  if (e.core.ErrQuiet) return;
  std::string message;
  if (path) {
    // A path inside the game folder is shown relative to it.
    const std::string& dir = e.core.ExeDir;
    if (!dir.empty() && NameHasPrefix(path, dir) &&
        (path[dir.size()] == '\\' || path[dir.size()] == '/'))
      path += dir.size() + 1;
    message = FormatOne(format, path);
  } else {
    message = format;
  }
  if (message.size() > 4095) {  // the report's 4 KB buffer, never cut inside a character
    char cut[4096];
    CopyCut(cut, sizeof cut, message);
    message = cut;
  }
  if (kindMask & 0xFFFFFB)
    core::WinMsgBox(e, message, core::AppTitle(e), platform::MbOk | platform::MbIconStop | platform::MbSystemModal);
  if (postClose) e.sys.PostEvent({platform::EventType::Close});
}

}  // namespace tavo::files
