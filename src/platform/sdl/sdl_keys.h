// The SDL backend's key table, apart so that tests can check it without SDL.
#pragma once

namespace tavo::platform {

// The engine key code of an SDL scancode (a USB HID usage number); 0 for a key
// the engine does not know.
int KeyFromSdlScancode(int scancode);

}  // namespace tavo::platform
