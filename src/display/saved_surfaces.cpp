#include "display/saved_surfaces.h"

#include <cstring>

#include "engine.h"
#include "files/file_access.h"

namespace tavo::display {

int SavedSlotOf(const Engine& e, int id) {
  if (id < 0 || id >= 1000) return -1;
  for (int i = 0; i < kSavedSurfSlots; ++i) {
    if (e.saves.SavedSurfaces[i].Id == static_cast<uint32_t>(id) + 1) return i;
  }
  return -1;
}

int SavedStepCount(const Engine& e, int id) {
  const int slot = SavedSlotOf(e, id);
  return slot < 0 ? -1 : e.saves.SavedSurfaces[slot].StepCount;
}

bool StepRecordingOn(const Engine& e) {
  // The display layer's own save-and-restore counts as a switch as well.
  return !e.core.DisplaySwitching && !e.display.DisplayRecreating && !e.display.SurfsSaved;
}

int SavedStepAppend(Engine& e, int id, int32_t kind, const int32_t (&p)[6]) {
  const int slot = SavedSlotOf(e, id);
  if (slot < 0) return 0;
  SavedSurface& s = e.saves.SavedSurfaces[slot];
  if (s.StepCount < 0 || s.StepCount >= kSavedSurfSteps) return 0;
  SurfaceOp& op = s.Steps[s.StepCount];
  op.Kind = kind;
  for (int i = 0; i < 6; ++i) op.P[i] = p[i];
  ++s.StepCount;
  return 1;
}

void SavedStepClearNext(Engine& e, int id) {
  const int slot = SavedSlotOf(e, id);
  if (slot < 0) return;
  SavedSurface& s = e.saves.SavedSurfaces[slot];
  // A full list has no next slot: the fifth step has nowhere to go.
  if (s.StepCount < 0 || s.StepCount >= kSavedSurfSteps) return;
  s.Steps[s.StepCount] = SurfaceOp{0, {0, 0, 0, -1, 0, 0}};
}

void SavedStepsReset(Engine& e, int id) {
  const int slot = SavedSlotOf(e, id);
  if (slot >= 0) e.saves.SavedSurfaces[slot].StepCount = 0;
}

uint32_t CatalogueKeyFor(const Engine& e, const char* path) {
  if (!path) return 0;
  // The catalogue holds file names: a picture found under a subdirectory
  // ("Graph\bg.BMP") is looked up by its file part.
  const char* name = files::GetNamePtr(path);
  const char* ext = files::GetExtPtr(name);
  const size_t total = std::strlen(name);
  // Up to and including the extension dot; the NUL as well when there is none.
  const bool hasExt = ext > name && ext[-1] == '.' && *ext;
  const size_t len = hasExt ? static_cast<size_t>(ext - name) : total + 1;
  if (len > saves::kCatalogueNameSize) return 0;  // no stored name is that long
  auto fold = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
  const saves::FileCatalogue& cat = e.saves.Catalogue;
  for (int i = 0; i < saves::kCatalogueSize; ++i) {
    if (cat.Key[i] == 0) continue;
    const char* n = cat.Name[i];
    size_t j = 0;
    while (j < len && fold(static_cast<unsigned char>(n[j])) == fold(static_cast<unsigned char>(name[j]))) {
      if (n[j] == '\0') {
        j = len;  // both ended together
        break;
      }
      ++j;
    }
    if (j == len) return cat.Key[i];
  }
  return 0;
}

}  // namespace tavo::display
