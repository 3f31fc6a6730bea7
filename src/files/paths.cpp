/*
 * Turns engine paths into host paths, and compares and cuts names without splitting Shift-JIS
 * pairs. HostLocate and HostLocateForWrite both let SplitBase choose a start folder and a
 * remainder, then hand that pair to the platform layer. The only shared state read is the three
 * folders in e.files.
 */
#include "files/paths.h"

#include <cstring>

#include "base/sjis.h"
#include "files/layer.h"
#include "platform/host_files.h"

namespace tavo::files {

namespace {
// Splits a path into the host directory it starts from and the engine part.
bool SplitBase(Layer& e, const char* path, const std::string& base, std::string& from, const char*& rest) {
  for (const std::string* dir : {&e.files.ExeDir, &e.files.AltDir, &e.files.UserSaveDir}) {
    if (dir->empty()) continue;
    // The separator test keeps a folder from matching a sibling with the same beginning: with
    // /game as the folder, /game2/a.txt is not taken. It can read no further than the NUL, as
    // strncmp has matched the whole folder by then.
    if (std::strncmp(path, dir->c_str(), dir->size()) == 0 && (path[dir->size()] == '\\' || path[dir->size()] == '/')) {
      from = *dir;
      rest = path + dir->size() + 1;
      return true;
    }
  }
  if (path[0] == '/') {
    from.assign(1, '/');  // (assigning the literal trips a false -Wrestrict in GCC 12)
    rest = path + 1;
    return true;
  }
  if (IsDriveName(path)) return false;  // another system's drive letter: nothing here
  from = base;
  rest = path;
  return true;
}
}  // namespace

int NameCompare(const char* a, const char* b, size_t limit) {
  bool trailA = false, trailB = false;
  for (size_t i = 0; i < limit; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    // A trail byte can have the value of an ASCII letter, so it is compared raw: after lead byte
    // 0x83, trails 0x41 and 0x61 stay different.
    unsigned fx = trailA ? x : static_cast<unsigned char>(sjis::FoldLower(a[i]));
    unsigned fy = trailB ? y : static_cast<unsigned char>(sjis::FoldLower(b[i]));
    if (fx != fy) return fx < fy ? -1 : 1;
    if (x == 0) return 0;
    trailA = !trailA && sjis::IsLead(x);
    trailB = !trailB && sjis::IsLead(y);
  }
  return 0;
}

bool NameHasPrefix(const char* text, const std::string& prefix) {
  return std::strlen(text) >= prefix.size() && NameCompare(text, prefix.c_str(), prefix.size()) == 0;
}

void CopyCut(char* out, size_t capacity, const std::string& src) {
  if (!out || capacity == 0) return;
  size_t n = 0;
  while (n < src.size() && src[n]) {
    size_t len = sjis::IsLead(src[n]) && n + 1 < src.size() && src[n + 1] ? 2 : 1;
    // With capacity 4 and two letters followed by a pair, n is 2 and 2 + 2 exceeds 3, so only the
    // letters are copied.
    if (n + len > capacity - 1) break;
    n += len;
  }
  std::memcpy(out, src.data(), n);
  out[n] = 0;
}

bool IsDriveName(const char* name) {
  if (name[0] == '/') return true;
  unsigned char c = static_cast<unsigned char>(name[0]);
  return ((c | 32) >= 'a' && (c | 32) <= 'z') && name[1] == ':';
}

std::string HostLocate(Layer& e, const char* path, const std::string& base) {
  if (!path || !*path) return {};
  std::string from;
  const char* rest = nullptr;
  if (!SplitBase(e, path, base, from, rest) || from.empty()) return {};
  return platform::FindHostPath(from, rest);
}

std::string HostLocateForWrite(Layer& e, const char* path) {
  if (!path || !*path) return {};
  std::string from;
  const char* rest = nullptr;
  if (!SplitBase(e, path, e.files.ExeDir, from, rest) || from.empty()) return {};
  return platform::HostPathForWrite(from, rest);
}

}  // namespace tavo::files
