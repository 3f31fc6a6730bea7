// Path helpers the files subsystem shares inside itself: name comparison
// without regard to ASCII case (Shift-JIS pairs compared as units) and the
// step from an engine path to a host file.
#pragma once

#include <cstddef>
#include <string>

namespace tavo::files {
struct Layer;
}

namespace tavo::files {

// Compares two names as the archives sort them: bytes unsigned, ASCII letters
// folded to lower case, the trail byte of a Shift-JIS pair never folded.
// Answers < 0, 0 or > 0. At most `limit` bytes are compared.
int NameCompare(const char* a, const char* b, size_t limit = static_cast<size_t>(-1));
// True when `text` begins with `prefix` under NameCompare's rules.
bool NameHasPrefix(const char* text, const std::string& prefix);
// Copies at most capacity - 1 bytes of src into out (NUL-terminated) without
// leaving a lone lead byte at the cut.
void CopyCut(char* out, size_t capacity, const std::string& src);
// True for a separator of engine paths ('\', '/' and the drive's ':').
inline bool IsPathSep(char c) { return c == '\\' || c == '/' || c == ':'; }
// True for a name that stands for itself: a host absolute path (the drive
// letter case of this platform) or a name with a drive letter.
bool IsDriveName(const char* name);

// The host path of an existing entry named by an engine path: relative names
// start at `base`; names under ExeDir, AltDir or UserSaveDir (the host prefix
// followed by '\' or '/') and host absolute paths are taken from there. Empty
// when missing.
std::string HostLocate(Layer& e, const char* path, const std::string& base);
// The host path to write an engine path to (see platform::HostPathForWrite).
std::string HostLocateForWrite(Layer& e, const char* path);

}  // namespace tavo::files
