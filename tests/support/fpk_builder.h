// Builds FPK archive images in memory: entries, nested archives, directory
// text and scrambled entries. Used by the tests and by the tavo_pack tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/scrambler.h"

namespace tavo::support {

class FpkBuilder {
 public:
  explicit FpkBuilder(std::string dirText = "") : dirText_(std::move(dirText)) {}
  // Adds an entry; a scrambled one is stored through the scrambler with the
  // builder's reader key. Names longer than 12 bytes are refused (false).
  bool Add(const std::string& name, const std::string& data, bool scrambled = false);
  bool Add(const std::string& name, const std::vector<uint8_t>& data, bool scrambled = false);
  // Adds a nested archive (its name should end in ".fpk").
  bool AddArchive(const std::string& name, const FpkBuilder& inner);
  void SetReaderKey(uint32_t key) { readerKey_ = key; }
  void SetReserved(uint32_t word) { reserved_ = word; }
  // The archive image, entries sorted by their full names as the reader expects.
  std::vector<uint8_t> Build() const { return Build(true); }
  // The image with the entries in the order they were added, as a packing
  // tool with another sort order writes them.
  std::vector<uint8_t> BuildUnsorted() const { return Build(false); }
  // Writes the image to a host file.
  bool WriteTo(const std::string& hostPath, bool sorted = true) const;

 private:
  std::vector<uint8_t> Build(bool sorted) const;
  struct Item {
    std::string Name;
    std::vector<uint8_t> Data;
    uint32_t Flags;
  };
  std::string dirText_;
  uint32_t readerKey_ = files::kStartReaderKey;
  uint32_t reserved_ = 0;
  std::vector<Item> items_;
};

}  // namespace tavo::support
