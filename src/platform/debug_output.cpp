/*
 * Sends diagnostic text unformatted to stderr.
 */
#include "platform/debug_output.h"

#include <cstdio>

namespace tavo::platform {

void DebugOutput(const char* text) {
  std::fputs(text, stderr);
  // Needed when stderr has been made buffered.
  std::fflush(stderr);
}

}  // namespace tavo::platform
