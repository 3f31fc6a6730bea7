// State of the text subsystem, owned by the engine instance.
#pragma once

#include <cstdint>

namespace tavo::text {

// Words of MsgHideState.
enum : int {
  HideCellCount = 0,
  HideRequest = 1,
  HideShowRequest = 2,
  HideHidden = 3,   // 1 while the message window is hidden
  HideCurHide = 4,  // the script's CurHide word
  HideSpare = 5,
};

struct State {
  int32_t MsgHideState[6] = {};
};

}  // namespace tavo::text
