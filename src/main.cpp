// tavo [--headless] [--frames N] [--date YYYY-MM-DDTHH:MM:SS] [--input FILE]
//      [--screenshot FILE] [--audio-out FILE.wav] [--dump-registers FILE] [GAME_DIR]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/shell.h"
#include "platform/end_signals.h"
#include "platform/system.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: tavo [--headless] [--frames N] [--date YYYY-MM-DDTHH:MM:SS] [--input FILE]\n"
               "            [--screenshot FILE] [--audio-out FILE.wav] [--dump-registers FILE] [GAME_DIR]\n");
}

}  // namespace

// Returns 0 for help and 2 for a bad command line or a system that could not be created. Otherwise
// the shell's code decides the result, after passing through HostExitStatus.
int main(int argc, char** argv) {
  using namespace tavo;
  bool headless = false;
  core::ShellOptions options;
  platform::HeadlessOptions hopts;
  std::string dateText;
  bool haveDate = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument as the option's value, even if it starts with a dash. It moves the
    // loop's own i forward through the captured reference, so the value is not read again as an
    // option.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "tavo: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      out = argv[++i];
    };
    if (a == "--headless") {
      headless = true;
    } else if (a == "--frames") {
      std::string v;
      value(v);
      char* end = nullptr;
      unsigned long long n = std::strtoull(v.c_str(), &end, 10);
      // For "12x" end stops at the x, which is refused. An empty string leaves end on its
      // terminator just as a good number does, so it needs its own test.
      if (!end || *end || v.empty()) {
        std::fprintf(stderr, "tavo: --frames wants a number\n");
        return 2;
      }
      options.maxTicks = n;
    } else if (a == "--date") {
      value(dateText);
      haveDate = true;
    } else if (a == "--input") {
      value(hopts.inputFile);
    } else if (a == "--screenshot") {
      value(options.screenshotPath);
    } else if (a == "--audio-out") {
      value(hopts.audioOutPath);
    } else if (a == "--dump-registers") {
      value(options.registerDumpPath);
    } else if (a == "--help" || a == "-h") {
      Usage();
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "tavo: unknown option %s\n", a.c_str());
      Usage();
      return 2;
    } else if (options.gameDir.empty()) {
      // The first word without a dash is the game directory; a second one is an error.
      options.gameDir = a;
    } else {
      Usage();
      return 2;
    }
  }
  if (haveDate) {
    if (!platform::ParseDate(dateText, hopts.date)) {
      std::fprintf(stderr, "tavo: --date wants YYYY-MM-DDTHH:MM:SS\n");
      return 2;
    }
    hopts.fixedDate = true;
  }
  // Tested after the loop, so the two options may come in either order.
  if (!headless && !hopts.audioOutPath.empty()) {
    std::fprintf(stderr, "tavo: --audio-out needs --headless\n");
    return 2;
  }
  if (options.gameDir.empty()) options.gameDir = platform::ExecutableDir();

  platform::CatchEndSignals();
  std::unique_ptr<platform::System> sys;
  if (headless) {
    std::string error;
    sys = platform::CreateHeadlessSystem(hopts, error);
    if (!sys) {
      std::fprintf(stderr, "tavo: %s\n", error.c_str());
      return 2;
    }
  } else {
    sys = platform::CreateSdlSystem();
    if (!sys) return 2;
  }
  int code = core::ShellMain(*sys, options);
  // The system is destroyed here rather than at the end of main, so its destructor has run before
  // HostExitStatus is called.
  sys.reset();
  return core::HostExitStatus(code);
}
