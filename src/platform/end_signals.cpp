#include "platform/end_signals.h"

#include <signal.h>

#include <csignal>
#include <initializer_list>

namespace tavo::platform {

namespace {
// The one process-wide cell a signal handler may write.
volatile std::sig_atomic_t gEndRequested = 0;

void OnEndSignal(int) { gEndRequested = 1; }
}  // namespace

void CatchEndSignals() {
  struct sigaction sa = {};
  sa.sa_handler = OnEndSignal;
  sigemptyset(&sa.sa_mask);
  // Interrupted reads and writes go on: the request is taken at the next event poll.
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

bool TakeEndSignal() {
  if (!gEndRequested) return false;
  gEndRequested = 0;
  return true;
}

}  // namespace tavo::platform
