// Starting another program (the script command that hands the screen to
// another program and comes back).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/process.h"

namespace tavo::platform {

namespace {
// After fork only async-signal-safe calls: the engine has other threads.
[[noreturn]] void FailChild(int fd) {
  const int err = errno;
  ssize_t ignored = write(fd, &err, sizeof err);
  (void)ignored;
  _exit(127);
}
}  // namespace

bool SpawnProgram(const std::vector<std::string>& args, const std::string& workDir) {
  if (args.empty() || args[0].empty()) return false;
  std::vector<std::string> words(args);
  // The child changes its folder before it starts the program: a relative
  // program path must not be read from there.
  if (words[0][0] != '/') {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return false;
    words[0] = std::string(cwd) + "/" + words[0];
  }
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // The start's failure comes back through a pipe that a successful exec closes.
  int pipeFd[2];
  if (pipe2(pipeFd, O_CLOEXEC) != 0) return false;
  // A go-between child starts the program and ends at once, so the program is
  // adopted by the system and reaped there.
  const pid_t between = fork();
  if (between < 0) {
    close(pipeFd[0]);
    close(pipeFd[1]);
    return false;
  }
  if (between == 0) {
    close(pipeFd[0]);
    const pid_t program = fork();
    if (program < 0) FailChild(pipeFd[1]);
    if (program > 0) _exit(0);
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) FailChild(pipeFd[1]);
    execv(argv[0], argv.data());
    FailChild(pipeFd[1]);
  }
  close(pipeFd[1]);
  int err = 0;
  ssize_t n;
  do {
    n = read(pipeFd[0], &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  close(pipeFd[0]);
  int status = 0;
  while (waitpid(between, &status, 0) < 0 && errno == EINTR) {
  }
  return n == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tavo::platform
