/*
 * Lays out an archive image as a header with the directory text, a table of 24-byte entries and
 * then the entry data. Add scrambles at once with the reader key of that moment, so SetReaderKey
 * must come before the entries it is meant for. Build only reads the stored items; AddArchive uses
 * it to store an inner archive as plain data, frozen as it was at that call.
 */
#include "support/fpk_builder.h"

#include <algorithm>
#include <fstream>

#include "files/fpk.h"

namespace tavo::support {

namespace {
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}
}  // namespace

bool FpkBuilder::Add(const std::string& name, const std::string& data, bool scrambled) {
  return Add(name, std::vector<uint8_t>(data.begin(), data.end()), scrambled);
}

bool FpkBuilder::Add(const std::string& name, const std::vector<uint8_t>& data, bool scrambled) {
  // The name field runs from byte 12 to the end of a 24-byte entry, so a 12-byte name fills it
  // without a NUL.
  if (name.empty() || name.size() > 12) return false;
  Item item{name, data, scrambled ? 1u : 0u};
  if (scrambled) {
    uint32_t size = uint32_t(data.size());
    item.Data.resize(files::ScrambledSize(size));
    files::ScrambleWithKeys(item.Data.data(), size, uint32_t(item.Data.size()), readerKey_, 0);
  }
  items_.push_back(std::move(item));
  return true;
}

bool FpkBuilder::AddArchive(const std::string& name, const FpkBuilder& inner) {
  return Add(name, inner.Build(), false);
}

std::vector<uint8_t> FpkBuilder::Build(bool sort) const {
  std::vector<const Item*> sorted;
  for (const Item& item : items_) sorted.push_back(&item);
  if (sort) {
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Item* a, const Item* b) {
      return files::FpkNameCompare((dirText_ + a->Name).c_str(), (dirText_ + b->Name).c_str()) < 0;
    });
  }
  // With no directory text the header takes 21 bytes, and two entries put the first data at 21 +
  // 48 = 69.
  const size_t header = 20 + dirText_.size() + 1;
  size_t offset = header + 24 * sorted.size();
  std::vector<uint8_t> out(offset, 0);
  // The split literal keeps \0 from taking the digits after it as octal.
  std::copy_n("FPK\0" "0100", 8, out.begin());
  Put32(out, 8, uint32_t(header));
  Put32(out, 12, uint32_t(sorted.size()));
  Put32(out, 16, reserved_);
  std::copy(dirText_.begin(), dirText_.end(), out.begin() + 20);
  for (size_t i = 0; i < sorted.size(); ++i) {
    const Item& item = *sorted[i];
    size_t at = header + 24 * i;
    Put32(out, at, item.Flags);
    // Data is appended in table order, so the current size is this entry's offset.
    Put32(out, at + 4, uint32_t(out.size()));
    Put32(out, at + 8, uint32_t(item.Data.size()));
    std::copy(item.Name.begin(), item.Name.end(), out.begin() + at + 12);
    out.insert(out.end(), item.Data.begin(), item.Data.end());
  }
  return out;
}

bool FpkBuilder::WriteTo(const std::string& hostPath, bool sorted) const {
  std::vector<uint8_t> image = Build(sorted);
  std::ofstream f(hostPath, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  return bool(f);
}

}  // namespace tavo::support
