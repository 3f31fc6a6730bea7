// Starting another program (the script command that hands the screen to
// another program and comes back).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/process.h"

extern char** environ;

namespace tavo::platform {

bool SpawnProgram(const std::string& hostPath, const std::string& workDir) {
  if (hostPath.empty()) return false;
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  // The program starts in its own folder; the engine's folder stays as it is.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
#endif
  std::vector<char> arg0(hostPath.begin(), hostPath.end());
  arg0.push_back(0);
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid;
  // The path is run as it is, never through a shell.
  int rc = posix_spawn(&pid, hostPath.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0;
}

}  // namespace tavo::platform
