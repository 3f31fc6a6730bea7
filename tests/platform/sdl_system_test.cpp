// The players' backend on SDL's dummy video driver: what it leaves to the
// desktop and how the host's requests to end reach the engine.
#include <SDL2/SDL.h>
#include <signal.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include "platform/end_signals.h"
#include "platform/system.h"

namespace tavo::platform {
namespace {

std::unique_ptr<System> DummySdl() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  return CreateSdlSystem();
}

std::vector<EventType> Drain(System& sys) {
  std::vector<EventType> seen;
  Event ev;
  while (sys.PollEvent(ev)) seen.push_back(ev.type);
  return seen;
}

TEST(SdlSystem, LeavesTheScreenSaverOn) {
  auto sys = DummySdl();
  ASSERT_TRUE(sys) << SDL_GetError();
  ASSERT_TRUE(sys->CreateMainWindow("t", 800, 600));
  EXPECT_TRUE(SDL_IsScreenSaverEnabled());
}

TEST(SdlSystem, AnEndSignalIsATerminateAndTheWindowsCloseOneCloseCommand) {
  CatchEndSignals();
  auto sys = DummySdl();
  ASSERT_TRUE(sys) << SDL_GetError();
  ASSERT_TRUE(sys->CreateMainWindow("t", 800, 600));
  Drain(*sys);
  raise(SIGTERM);
  EXPECT_EQ(Drain(*sys), std::vector<EventType>{EventType::Terminate});
  // Closing the last window sends SDL's quit after the window's close: one
  // Close command, not two (a second one would quit at once).
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&close);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_EQ(Drain(*sys), std::vector<EventType>{EventType::CloseCommand});
}

}  // namespace
}  // namespace tavo::platform
