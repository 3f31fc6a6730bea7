// The buttons of a message box style, shared by the backends.
#pragma once

#include "platform/system.h"

namespace tavo::platform {

struct BoxButtons {
  int Ids[3];
  const char* Labels[3];
  int Count;
  int Default;  // index of the default button
};

inline BoxButtons ButtonsOf(unsigned type) {
  BoxButtons b{};
  switch (type & 0xF) {
    case MbOkCancel: b = {{IdOk, IdCancel}, {"OK", "Cancel"}, 2, 0}; break;
    case MbYesNoCancel: b = {{IdYes, IdNo, IdCancel}, {"Yes", "No", "Cancel"}, 3, 0}; break;
    case MbYesNo: b = {{IdYes, IdNo}, {"Yes", "No"}, 2, 0}; break;
    default: b = {{IdOk}, {"OK"}, 1, 0}; break;
  }
  int d = (type & MbDefButton3) ? 2 : (type & MbDefButton2) ? 1 : 0;
  if (d < b.Count) b.Default = d;
  return b;
}

}  // namespace tavo::platform
