// Looking a file up in the file catalogue (the table is in files::State; the
// scripts fill it through the saves' catalogue commands).
#pragma once

#include <cstdint>

namespace tavo::files {
struct Layer;

// The key of the first catalogued file whose name begins (case-insensitively,
// ASCII letters only) with the file part of `path` up to and including its
// extension dot; a name without an extension must match whole. 0 when none.
uint32_t CatalogueKeyFor(const Layer& e, const char* path);

}  // namespace tavo::files
