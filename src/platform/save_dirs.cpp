#include "platform/save_dirs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tavo::platform {

bool MakeHostDir(const std::string& hostPath) {
  if (hostPath.empty()) return false;
  if (mkdir(hostPath.c_str(), 0755) == 0) return true;
  struct stat st;
  return errno == EEXIST && stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveHostFile(const std::string& hostPath) {
  if (hostPath.empty()) return false;
  return unlink(hostPath.c_str()) == 0 || errno == ENOENT;
}

}  // namespace tavo::platform
