/*
 * Turns a failed load into a message for the player and, where asked, a request to close. ErrorBox
 * builds the text, shortens it and shows it, while ExplainLoadError works out the cause by testing
 * the folder and resolving the name again, then writes it to the debug output. Both stay silent
 * under ErrQuiet, which also suppresses the close request.
 */
#include "files/error_box.h"

#include <cstring>
#include <string>

#include "files/file_access.h"
#include "files/layer.h"
#include "files/paths.h"
#include "platform/debug_output.h"
#include "platform/host_files.h"
#include "platform/system.h"

namespace tavo::files {

namespace {
// Our own "%s" substitution: a message format never reaches the C library's printf.
std::string FormatOne(const char* format, const char* path) {
  std::string out;
  for (const char* p = format; *p; ++p) {
    // Inserted text is not scanned again, so a percent sign inside a path stays as it is. A "%"
    // before any other character is copied literally.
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

void ErrorBox(Layer& e, int postClose, uint32_t kindMask, const char* format, const char* path) {
  if (e.files.ErrQuiet) return;
  std::string message;
  if (path) {
    // A path inside the game folder is shown relative to it.
    const std::string& dir = e.files.ExeDir;
    // The separator test keeps a sibling folder whole: with the folder "C:\game", "C:\game2\a.bmp"
    // is not shortened.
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
  // The mask leaves out bit 2 and everything from bit 24 up, so ErrSound or ErrMovie alone shows
  // no box, while ErrGraph does. The close request below is independent of this.
  if (kindMask & 0xFFFFFB)
    e.sys.MessageBox(message, e.files.ErrorCaption, platform::MbOk | platform::MbIconStop | platform::MbSystemModal);
  if (postClose) e.sys.PostEvent({platform::EventType::Close});
}

void ExplainLoadError(Layer& e, const char* name, const char* category) {
  if (e.files.ErrQuiet || !name) return;
  const std::string& dir = e.files.ExeDir;
  std::string why;
  char found[260] = {};
  // The folder is tested first, so a missing folder is named as the cause instead of the file.
  if (!platform::HostIsDir(dir)) {
    why = "tavo: the game folder " + dir + " does not exist or is no folder\n";
  } else if (!PathResolve(e, found, sizeof found, nullptr, name, category, PathModeData)) {
    why = "tavo: " + platform::SjisToUtf8(name) + " was not found in the game folder " + dir;
    if (!e.files.AltDir.empty()) why += ", on the disc in " + e.files.AltDir;
    why += " or in the game's archives\n";
  } else {
    why = "tavo: " + platform::SjisToUtf8(found) + " was found but could not be read or used\n";
  }
  platform::DebugOutput(why.c_str());
}

}  // namespace tavo::files
