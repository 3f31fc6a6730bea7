// The host's requests to end the program: SIGTERM (a desktop logging out,
// kill, timeout), SIGINT (Ctrl+C in the terminal) and SIGHUP (the terminal
// closed). They end the game in order, the way Alt+F4 does, never by asking.
#pragma once

namespace tavo::platform {

// Catches the three signals for the rest of the process; the backends turn a
// caught one into an EventType::Terminate.
void CatchEndSignals();
// True once for each caught request (the flag is cleared by the call).
bool TakeEndSignal();

}  // namespace tavo::platform
