#include "saves/catalogue.h"

#include <cstring>

#include "base/sjis.h"
#include "engine.h"
#include "script/args.h"
#include "script/executor.h"
#include "script/registers.h"

namespace tavo::saves {

namespace {

constexpr size_t kNameArgSize = 260;

// Copies src into a field of `size` bytes: cut to fit, never inside a
// Shift-JIS pair, always terminated.
void CopyField(char* dst, size_t size, const char* src) {
  size_t n = 0;
  while (src[n]) {
    const size_t len = static_cast<size_t>(sjis::CharLen(src + n));
    if (n + len + 1 > size) break;
    std::memcpy(dst + n, src + n, len);
    n += len;
  }
  std::memset(dst + n, 0, size - n);
}

// The first len bytes of `name` begin `stored`: ASCII letters without regard
// to case, a Shift-JIS pair byte for byte.
bool PrefixMatch(const char* stored, const char* name, size_t len) {
  size_t j = 0;
  while (j < len) {
    if (sjis::CharLen(name + j) == 2) {
      if (stored[j] != name[j] || stored[j + 1] != name[j + 1]) return false;
      j += 2;
    } else {
      if (sjis::FoldUpper(stored[j]) != sjis::FoldUpper(name[j])) return false;
      ++j;
    }
  }
  return true;
}

// The filter of IFileNum, IFileVal and IFileStr: a mask and eight values.
struct Filter {
  uint32_t Mask = 0;
  int32_t T[kCatalogueValues] = {};
};

const char* ReadFilter(Engine& e, const char* a, Filter& f) {
  int32_t mask = 0;
  a = script::Calc(e, a, mask);
  f.Mask = static_cast<uint32_t>(mask);
  return script::CalcArgs(e, a, f.T);
}

bool Passes(const FileCatalogue& c, int entry, const Filter& f) {
  if (c.Key[entry] == 0) return false;
  const int32_t* v = c.Values[entry];
  for (int i = 0; i < kCatalogueValues; ++i) {
    if ((f.Mask >> i & 1) && v[i] != f.T[i]) return false;
    if ((f.Mask >> (8 + i) & 1) && v[i] == f.T[i]) return false;
    if ((f.Mask >> (16 + i) & 1) && v[i] < f.T[i]) return false;
    if ((f.Mask >> (24 + i) & 1) && (static_cast<uint32_t>(v[i]) & static_cast<uint32_t>(f.T[i])) == 0) return false;
  }
  return true;
}

// The n-th entry (from 0, in array order) that passes the filter, -1 none.
int NthPassing(const FileCatalogue& c, int32_t n, const Filter& f) {
  if (n < 0) return -1;
  int32_t seen = 0;
  for (int i = 0; i < kCatalogueSize; ++i) {
    if (!Passes(c, i, f)) continue;
    if (seen == n) return i;
    ++seen;
  }
  return -1;
}

void CmdIFileSet(Engine& e, const char* a) {
  int32_t id = 0;
  char name[kNameArgSize] = {};
  a = script::Calc(e, a, id);
  a = script::GetStrArg(e, a, name, sizeof name);
  FileCatalogue& c = e.files.Catalogue;
  // Key 0 marks a free entry: id -1 would register an entry that is free at
  // once and still counted, so it registers nothing.
  const uint32_t key = static_cast<uint32_t>(id) + 1u;
  if (key == 0) return;
  int entry = -1;
  for (int i = 0; i < kCatalogueSize && entry < 0; ++i)
    if (c.Key[i] == 0) entry = i;
  if (entry < 0) return;  // full: the rest of the line is not read
  CopyField(c.Name[entry], kCatalogueNameSize, name);
  c.Key[entry] = key;
  // Each value and text omitted keeps what the entry held.
  a = script::CalcArgs(e, a, c.Values[entry]);
  for (char* s : c.Strings[entry]) a = script::GetStrArg(e, a, s, kCatalogueStringSize);
  ++c.Count;
}

void CmdIFileNum(Engine& e, const char* a) {
  int32_t reg = -1;
  Filter f;
  a = script::Calc(e, a, reg);
  ReadFilter(e, a, f);
  if (script::ReplayGuard(e)) return;
  if (reg < 0 || reg >= script::kNumRegCount) return;
  int32_t count = 0;
  for (int i = 0; i < kCatalogueSize; ++i)
    if (Passes(e.files.Catalogue, i, f)) ++count;
  script::RegSet(e, reg, count);
}

void CmdIFileVal(Engine& e, const char* a) {
  int32_t dst = -1, n = 0;
  Filter f;
  a = script::Calc(e, a, dst);
  a = script::Calc(e, a, n);
  ReadFilter(e, a, f);
  if (script::ReplayGuard(e)) return;
  const int entry = NthPassing(e.files.Catalogue, n, f);
  if (entry < 0) return;
  for (int i = 0; i < kCatalogueValues; ++i) {
    const int64_t reg = int64_t{dst} + i;
    if (reg >= 0 && reg < script::kNumRegCount)
      script::RegSet(e, static_cast<int32_t>(reg), e.files.Catalogue.Values[entry][i]);
  }
}

void CmdIFileStr(Engine& e, const char* a) {
  int32_t dst = -1, n = 0, s = 0;
  Filter f;
  a = script::Calc(e, a, dst);
  a = script::Calc(e, a, n);
  a = script::Calc(e, a, s);
  ReadFilter(e, a, f);
  if (script::ReplayGuard(e)) return;
  if (dst < 0 || s < 0 || s >= kCatalogueStrings) return;
  const int entry = NthPassing(e.files.Catalogue, n, f);
  if (entry < 0) return;
  const char* text = e.files.Catalogue.Strings[entry][s];
  const size_t len = strnlen(text, kCatalogueStringSize - 1);
  const int64_t count = (static_cast<int64_t>(len) + 4) / 4;
  if (int64_t{dst} + count >= script::kNumRegCount) return;  // the text and its 0 must fit
  script::RegStrPut(e, dst, static_cast<int32_t>(count), text, len);
}

void CmdIFileReset(Engine& e, const char* a) {
  int32_t key = -1;
  script::Calc(e, a, key);
  if (script::ReplayGuard(e)) return;
  FileCatalogue& c = e.files.Catalogue;
  for (int i = 0; i < kCatalogueSize; ++i) {
    if (c.Key[i] == 0) continue;
    if (key != -1 && c.Key[i] != static_cast<uint32_t>(key)) continue;
    // Values and texts stay: an entry registered here again without them keeps them.
    std::memset(c.Name[i], 0, kCatalogueNameSize);
    c.Key[i] = 0;
    --c.Count;
  }
}

}  // namespace

const char* CatalogueName(const Engine& e, uint32_t key) {
  if (key == 0) return nullptr;
  const FileCatalogue& c = e.files.Catalogue;
  for (int i = 0; i < kCatalogueSize; ++i)
    if (c.Key[i] == key) return c.Name[i];
  return nullptr;
}

uint32_t CatalogueKeyByPrefix(const Engine& e, const char* name) {
  if (!name) return 0;
  // Up to and including the last '.', Shift-JIS pairs passed whole.
  size_t len = std::strlen(name);
  for (const char* p = name; *p; p = sjis::Next(p))
    if (*p == '.') len = static_cast<size_t>(p - name) + 1;
  if (len >= kCatalogueNameSize) return 0;  // no stored name is that long
  const FileCatalogue& c = e.files.Catalogue;
  for (int i = 0; i < kCatalogueSize; ++i) {
    if (c.Key[i] == 0) continue;
    if (PrefixMatch(c.Name[i], name, len)) return c.Key[i];
  }
  return 0;
}

std::span<const script::CmdEntry> FileCommands() {
  static const script::CmdEntry kTable[] = {
      {"IFileSet", CmdIFileSet}, {"IFileNum", CmdIFileNum},     {"IFileVal", CmdIFileVal},
      {"IFileStr", CmdIFileStr}, {"IFileReset", CmdIFileReset},
  };
  return kTable;
}

}  // namespace tavo::saves
