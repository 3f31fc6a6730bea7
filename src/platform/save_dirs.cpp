/*
 * Makes folders, deletes files and works out folder names on the host with plain POSIX calls,
 * keeping no state between calls. MakeHostDirs repeats MakeHostDir for each level of a path; the
 * other functions stand alone.
 */
#include "platform/save_dirs.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace tavo::platform {

bool MakeHostDir(const std::string& hostPath) {
  if (hostPath.empty()) return false;
  if (mkdir(hostPath.c_str(), 0755) == 0) return true;
  struct stat st;
  // errno is read before stat can change it. A plain file of that name also gives EEXIST, so the
  // type decides.
  return errno == EEXIST && stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeHostDirs(const std::string& hostPath) {
  if (hostPath.empty()) return false;
  // Starting at 1 skips the root slash: "/a/b/c" makes "/a", then "/a/b", and the last line makes
  // the whole path.
  for (size_t i = hostPath.find('/', 1); i != std::string::npos; i = hostPath.find('/', i + 1))
    MakeHostDir(hostPath.substr(0, i));  // a failure on the way shows in the last step
  return MakeHostDir(hostPath);
}

bool RemoveHostFile(const std::string& hostPath) {
  if (hostPath.empty()) return false;
  return unlink(hostPath.c_str()) == 0 || errno == ENOENT;
}

bool HostDirWritable(const std::string& hostDir) {
  struct stat st;
  if (hostDir.empty() || stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return access(hostDir.c_str(), W_OK | X_OK) == 0;
}

std::string UserDataHome() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') return data;
  std::string home;
  if (const char* h = std::getenv("HOME"); h && *h) {
    home = h;
  } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) {
    home = pw->pw_dir;
  }
  return home.empty() ? home : home + "/.local/share";
}

std::string HostDirName(const std::string& hostDir) {
  char full[PATH_MAX];
  // realpath gives "." or a link its real name; a path it cannot resolve is used as written.
  std::string path = realpath(hostDir.c_str(), full) ? full : hostDir;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace tavo::platform
