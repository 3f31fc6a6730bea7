// The building steps of the surfaces recorded for saving. A saved game holds
// no pixels: for each recorded surface it keeps up to four steps (create,
// load, placed load, pair load, colour filter) that rebuild it, with pictures
// named by their file-catalogue keys. The loaders and the surface store record
// the steps through the functions here; the tables live in display::State.
#pragma once

#include <cstdint>

namespace tavo::display {
struct Layer;
}

namespace tavo::display {

constexpr int kSavedSurfSlots = 80;
constexpr int kSavedSurfSteps = 4;

// One building step: the kind (a picture key >= 1, 0 create, -1 filter) and
// six parameters.
struct SurfaceOp {
  int32_t Kind;
  int32_t P[6];
};

// One slot of the registry: the surface id + 1 (0 = free slot) and its steps.
struct SavedSurface {
  uint32_t Id;
  int32_t StepCount;  // 0-4
  SurfaceOp Steps[kSavedSurfSteps];
};

// The registry slot that records surface id (the first that names it), or -1.
// Only picture surfaces 0-999 are rebuilt, so only they record steps.
int SavedSlotOf(const Layer& e, int id);
// The step count of the surface's slot, -1 when the surface is not recorded.
int SavedStepCount(const Layer& e, int id);
// Nothing is recorded while the display is being re-created.
bool StepRecordingOn(const Layer& e);

// Appends a step to the surface's slot while it holds fewer than four;
// nothing for a surface that is not recorded. 1 when appended.
int SavedStepAppend(Layer& e, int id, int32_t kind, const int32_t (&p)[6]);
// Clears the slot's next step (key 0, words 0, 0, 0, -1, 0, 0) without
// counting it; nothing when the slot already holds four.
void SavedStepClearNext(Layer& e, int id);
// Empties the surface's step list (count 0).
void SavedStepsReset(Layer& e, int id);

}  // namespace tavo::display
