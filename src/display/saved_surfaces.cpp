/*
 * Finds the registry slot that records a surface and edits the step list inside it. The three
 * editing calls share one id lookup, so for an unrecorded surface they change nothing. Appending
 * writes at StepCount and then raises it, so an entry at or past the count is not part of the
 * list, whatever it holds.
 */
#include "display/saved_surfaces.h"

#include "display/layer.h"

namespace tavo::display {

int SavedSlotOf(const Layer& e, int id) {
  if (id < 0 || id >= 1000) return -1;
  for (int i = 0; i < kSavedSurfSlots; ++i) {
    // Ids are stored one higher: surface 0 is stored as 1, so a zeroed slot matches no id.
    if (e.display.SavedSurfaces[i].Id == static_cast<uint32_t>(id) + 1) return i;
  }
  return -1;
}

int SavedStepCount(const Layer& e, int id) {
  const int slot = SavedSlotOf(e, id);
  return slot < 0 ? -1 : e.display.SavedSurfaces[slot].StepCount;
}

bool StepRecordingOn(const Layer& e) {
  // The display layer's own save-and-restore counts as a switch as well.
  return !e.display.DisplaySwitching && !e.display.DisplayRecreating && !e.display.SurfsSaved;
}

int SavedStepAppend(Layer& e, int id, int32_t kind, const int32_t (&p)[6]) {
  const int slot = SavedSlotOf(e, id);
  if (slot < 0) return 0;
  SavedSurface& s = e.display.SavedSurfaces[slot];
  // The count doubles as the write index: 3 fills the last entry, 4 means full.
  if (s.StepCount < 0 || s.StepCount >= kSavedSurfSteps) return 0;
  SurfaceOp& op = s.Steps[s.StepCount];
  op.Kind = kind;
  for (int i = 0; i < 6; ++i) op.P[i] = p[i];
  ++s.StepCount;
  return 1;
}

void SavedStepClearNext(Layer& e, int id) {
  const int slot = SavedSlotOf(e, id);
  if (slot < 0) return;
  SavedSurface& s = e.display.SavedSurfaces[slot];
  // A full list has no next slot: the fifth step has nowhere to go.
  if (s.StepCount < 0 || s.StepCount >= kSavedSurfSteps) return;
  s.Steps[s.StepCount] = SurfaceOp{0, {0, 0, 0, -1, 0, 0}};
}

void SavedStepsReset(Layer& e, int id) {
  const int slot = SavedSlotOf(e, id);
  if (slot >= 0) e.display.SavedSurfaces[slot].StepCount = 0;
}

}  // namespace tavo::display
