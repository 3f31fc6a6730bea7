// State of the saves subsystem: the persistent global data, the mode word,
// the registry of surfaces recorded for saving and the file catalogue.
#pragma once

#include <cstdint>

#include "display/saved_surfaces.h"
#include "sprite/object.h"

namespace tavo::saves {

constexpr int kGlobalFlagCount = 1024;
constexpr int kGlobalValueCount = 1280;

constexpr int kCatalogueSize = 1024;
constexpr int kCatalogueNameSize = 32;

// The files the scripts register under a key (id + 1, 0 = free entry); saves
// name pictures, music and scripts by these keys. Lookups take the first
// entry in array order.
struct FileCatalogue {
  char Name[kCatalogueSize][kCatalogueNameSize] = {};
  uint32_t Key[kCatalogueSize] = {};
  int32_t Count = 0;
};

struct State {
  uint32_t GlobalFlags[kGlobalFlagCount / 32] = {};
  int32_t GlobalValues[kGlobalValueCount] = {};

  // The engine mode word (bits in saves/pages.h; both toggle keys may act at
  // start) and the context a history replay runs in.
  uint32_t SysState = 0x3000000;
  sprite::Obj* ReplayContext = nullptr;

  // The surfaces that belong to the saved scene and how each was built.
  display::SavedSurface SavedSurfaces[display::kSavedSurfSlots] = {};
  int32_t SavedSurfacesCount = 0;

  FileCatalogue Catalogue;
};

}  // namespace tavo::saves
