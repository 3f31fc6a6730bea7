// Runs the built engine as a separate process, the way a player or CI does.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tavo::test {

struct RunResult {
  int status = -1;       // the process exit status
  std::string output;    // stderr and stdout
};

// A fresh folder under the system's temp folder, removed at destruction.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tavo-test-XXXXXX").string();
    path_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(file(name)).parent_path());
    std::ofstream(file(name), std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  std::string path_;
};

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs tavo with the arguments; runtimeDir isolates the single-instance lock.
inline RunResult RunTavo(const std::string& args, const std::string& runtimeDir) {
  TempDir out;
  std::string cmd = "XDG_RUNTIME_DIR=" + ShellQuote(runtimeDir) + " " + ShellQuote(TAVO_BIN) + " " + args + " >" +
                    ShellQuote(out.file("log")) + " 2>&1 </dev/null";
  RunResult r;
  int raw = std::system(cmd.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.output = out.read("log");
  return r;
}

// How StartTavo runs the engine: `asUser` non-zero runs it under that user
// id (when the test runs as root, for whom no folder is read-only), a
// non-empty `cwd` is its current folder, a non-empty `program` replaces the
// built engine (a copy of it that such a user can reach).
struct StartOptions {
  uid_t asUser = 0;
  std::string cwd;
  std::string program;
};

// Starts tavo with the arguments and the extra environment entries
// ("NAME=value") without waiting for it; its stdout and stderr go to `log`.
// Answers the process id, -1 on failure.
inline pid_t StartTavo(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       const std::string& log, const StartOptions& how = {}) {
  std::vector<std::string> argStore{how.program.empty() ? std::string(TAVO_BIN) : how.program};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv, envp;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore(env);
  for (char** p = environ; *p; ++p) envStore.emplace_back(*p);  // the given entries come first and win
  for (std::string& v : envStore) envp.push_back(v.data());
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int nul = open("/dev/null", O_RDONLY);
  if (fd < 0 || nul < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0 || dup2(nul, 0) < 0) _exit(126);
  if (!how.cwd.empty() && chdir(how.cwd.c_str()) != 0) _exit(126);
  if (how.asUser != 0 && (setgid(how.asUser) != 0 || setuid(how.asUser) != 0)) _exit(126);
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

// Waits for a started tavo: its exit status, or -1 when it did not exit (a signal ended it).
inline int WaitTavo(pid_t pid) {
  int raw = 0;
  if (pid < 0 || waitpid(pid, &raw, 0) != pid) return -1;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Runs tavo headless on a game folder at a forced pixel depth ("24" or "32")
// for `frames` ticks, writing the last frame to `shot` and, when given, the
// registers to `regs`. Answers the raw std::system status (0 = success).
inline int RunGameAtDepth(const char* depth, const std::string& runtimeDir, const std::string& game, int frames,
                          const std::string& shot, const std::string& regs = "") {
  std::string cmd = std::string("TAVO_DEPTH=") + depth + " XDG_RUNTIME_DIR=" + ShellQuote(runtimeDir) + " " +
                    ShellQuote(TAVO_BIN) + " --headless --frames " + std::to_string(frames) + " --screenshot " +
                    ShellQuote(shot);
  if (!regs.empty()) cmd += " --dump-registers " + ShellQuote(regs);
  cmd += " " + ShellQuote(game) + " >/dev/null 2>&1";
  return std::system(cmd.c_str());
}

// Reads a --dump-registers file into number -> value.
inline std::map<int, int> ReadRegisterDump(const std::string& path) {
  std::map<int, int> regs;
  std::ifstream in(path);
  int n, v;
  while (in >> n >> v) regs[n] = v;
  return regs;
}

}  // namespace tavo::test
