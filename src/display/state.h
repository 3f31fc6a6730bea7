// State of the display subsystem, owned by the engine instance: the surface
// store, the display mode, the dispatch array in use, the effect bank and
// the building steps of the surfaces recorded for saving.
#pragma once

#include <cstdint>
#include <memory>

#include "display/blit.h"
#include "display/ddraw.h"
#include "display/ext_prm.h"
#include "display/saved_surfaces.h"
#include "display/surface.h"

namespace tavo::display {

constexpr int kMaxModes = 4096;

struct State {
  std::unique_ptr<SurfRec> SurfTable[kSurfCount];
  // Records of ids 1000-1007 kept during a display re-creation.
  std::unique_ptr<SurfRec> ReserveCopy[8];
  uint32_t SurfSerial = 0;  // the Serial given to the surface made last

  uint32_t DXGLflags = 0;   // 0x4 full screen, 0x100 emulation only
  uint32_t DDrawUp = 0;     // the stand-in is "created"
  DDMode DisplayModes[kMaxModes] = {};
  int32_t DisplayModeCount = -1;
  int32_t ScreenBits = 0;   // bit count of the screen pixel format; 0 = none chosen
  uint32_t PrimaryFormatDiffers = 0;  // never in the stand-in: the primary has the screen format
  int32_t ModeWidth = 0, ModeHeight = 0, ModeBpp = 0;
  // The depth chosen at the first mode set; later re-creations must keep it,
  // because the dispatch array was chosen for it.
  int32_t SessionBits = 0;
  int32_t ScreenOffsetX = 0, ScreenOffsetY = 0;
  uint32_t DisplayRecreating = 0;
  uint32_t SurfsSaved = 0;
  // The shell is switching between window and full screen.
  uint32_t DisplaySwitching = 0;
  uint32_t PresentCount = 0;  // frames handed to the platform

  // Set by the kernels after each lock: the surface locked last.
  SurfRec* CurSurf = nullptr;

  // The dispatch array in use (the engine starts on the MMX 32-bit one
  // until the depth is known).
  const BltFunc* BltTable = nullptr;
  int32_t BltTableSlots = 0;
  int32_t BltTableIndex = BltArrM32;
  uint32_t BltTableChosen = 0;
  KernelView Kernel;

  ExtPrm ExtPrmBank[kExtPrmCount] = {};  // record n at index n - 1

  // The surfaces that belong to the saved scene and how each was built.
  SavedSurface SavedSurfaces[kSavedSurfSlots] = {};
  int32_t SavedSurfacesCount = 0;
};

}  // namespace tavo::display
