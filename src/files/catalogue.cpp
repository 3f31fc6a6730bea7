#include "files/catalogue.h"

#include <cstring>

#include "files/file_access.h"
#include "files/layer.h"

namespace tavo::files {

uint32_t CatalogueKeyFor(const Layer& e, const char* path) {
  if (!path) return 0;
  // The catalogue holds file names: a picture found under a subdirectory
  // ("Graph\bg.BMP") is looked up by its file part.
  const char* name = GetNamePtr(path);
  const char* ext = GetExtPtr(name);
  const size_t total = std::strlen(name);
  // Up to and including the extension dot; the NUL as well when there is none.
  const bool hasExt = ext > name && ext[-1] == '.' && *ext;
  const size_t len = hasExt ? static_cast<size_t>(ext - name) : total + 1;
  if (len > kCatalogueNameSize) return 0;  // no stored name is that long
  auto fold = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
  const FileCatalogue& cat = e.files.Catalogue;
  for (int i = 0; i < kCatalogueSize; ++i) {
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

}  // namespace tavo::files
