#include "script/loader.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/sjis.h"
#include "core/shell.h"
#include "engine.h"
#include "files/error_box.h"
#include "script/args.h"
#include "script/data_files.h"
#include "script/executor.h"
#include "sprite/objects.h"

namespace tavo::script {

namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == 0; }

// Names compare without regard to ASCII case; a Shift-JIS pair compares as it is.
bool NameEquals(const char* a, const char* b) {
  while (*a && *b) {
    if (sjis::IsLead(*a) && a[1]) {
      if (a[0] != b[0] || a[1] != b[1]) return false;
      a += 2;
      b += 2;
      continue;
    }
    if (sjis::FoldUpper(*a) != sjis::FoldUpper(*b)) return false;
    ++a;
    ++b;
  }
  return *a == *b;
}

// The cache key: the part behind the last '\', without its extension.
std::string Key(const char* name) {
  std::string base = BaseName(name);
  size_t dot = std::string::npos;
  for (size_t i = 0; i < base.size(); i += sjis::CharLen(base.c_str() + i))
    if (base[i] == '.') dot = i;
  if (dot != std::string::npos) base.resize(dot);
  return base;
}

int MruIndexOf(const State& s, int slot) {
  for (int i = 0; i < kScriptSlotCount; ++i)
    if (static_cast<int>(s.ScriptMru[i]) == slot) return i;
  return -1;
}

void MruToFront(State& s, int index) {
  uint32_t v = s.ScriptMru[index];
  for (int i = index; i > 0; --i) s.ScriptMru[i] = s.ScriptMru[i - 1];
  s.ScriptMru[0] = v;
}

void MruToBack(State& s, int index) {
  uint32_t v = s.ScriptMru[index];
  for (int i = index; i < kScriptSlotCount - 1; ++i) s.ScriptMru[i] = s.ScriptMru[i + 1];
  s.ScriptMru[kScriptSlotCount - 1] = v;
}

// Script texts are allocated at their exact size, the NUL included: a read
// past the NUL then leaves the block, where the sanitizer build sees it.
void SetExactText(std::vector<char>& t, const char* data, size_t n) {
  std::vector<char> exact(n + 1);
  if (n) std::memcpy(exact.data(), data, n);
  exact[n] = 0;
  t.swap(exact);
}

// The same after the include splices, which leave spare capacity behind.
void FitExactly(std::vector<char>& t) {
  if (t.capacity() != t.size()) std::vector<char>(t.begin(), t.end()).swap(t);
}

// Moves past the rest of the line and every CR and LF behind it.
uint32_t SkipLine(const char* t, uint32_t p) {
  while (!IsLineEnd(t[p])) p += sjis::CharLen(t + p);
  while (t[p] == '\r' || t[p] == '\n') ++p;
  return p;
}

// The next line start for the whole-text scans: a NUL inside the text (which
// ends it for the executor) is stepped over, so a scan always moves on.
uint32_t NextLineAt(const char* t, uint32_t p) {
  uint32_t q = SkipLine(t, p);
  return q == p ? p + 1 : q;
}

// The start of the last line in [start, next): the line of a directive that
// ReadLine read from start.
uint32_t DirectiveLineStart(const char* t, uint32_t start, uint32_t next) {
  uint32_t q = next;
  while (q > start && (t[q - 1] == '\r' || t[q - 1] == '\n')) --q;
  while (q > start && t[q - 1] != '\r' && t[q - 1] != '\n') --q;
  return q;
}

// "#define NAME=expr": p points behind "define". The value is the rest of the
// line (an '=' in front of it is passed over), evaluated with Calc.
void DefineFromLine(Engine& e, const char* p) {
  char name[256];
  p = GetWordArg(SkipBlanks(p), name, sizeof name);
  if (!name[0]) return;
  p = SkipBlanks(p);
  if (*p == '=') p = SkipBlanks(p + 1);
  int32_t value = 0;
  // A stop raised by an earlier line must not cut this expression short; a
  // stop raised here stays for the command that caused the load.
  uint32_t status = e.script.CmdStatus;
  e.script.CmdStatus &= ~CmdStStop;
  Calc(e, p, value);
  e.script.CmdStatus |= status;
  DefineSet(e, name, value);
}

bool IsDefineLine(const char* p) {
  const char* w = "#DEFINE";
  for (int i = 0; i < 7; ++i)
    if (sjis::FoldUpper(p[i]) != w[i]) return false;
  return p[7] == ' ' || p[7] == '\t' || p[7] == '\r' || p[7] == '\n';
}

bool ReadScriptFile(Engine& e, const char* name, std::vector<uint8_t>& data) {
  std::string path;
  if (ReadCategoryFile(e, name, "Script", data, path)) return true;
  files::ErrorBox(e, 1, files::ErrScript, "Script Load Error:[%s]\n", name);
  files::ExplainLoadError(e, name, "Script");
  return false;
}

// Replaces the bytes [ls, le) of the text by the named file (its trailing
// zero bytes dropped). The text stays as it was when the file cannot be read.
bool IncludeSplice(Engine& e, std::vector<char>& text, const char* name, uint32_t ls, uint32_t le,
                   uint32_t& insertedLen) {
  std::vector<uint8_t> data;
  if (!ReadScriptFile(e, name, data)) return false;
  while (!data.empty() && data.back() == 0) data.pop_back();
  if (text.size() - (le - ls) + data.size() > 0x7FFFFFFF) {
    files::ErrorBox(e, 1, files::ErrScript, "Script Load Error:[%s]\n", name);
    return false;
  }
  text.erase(text.begin() + ls, text.begin() + le);
  text.insert(text.begin() + ls, data.begin(), data.end());
  insertedLen = static_cast<uint32_t>(data.size());
  return true;
}

// Reads every statement once: splices #include files in, reads #incdef files
// and #define values.
void DirectivePass(Engine& e, ScriptSlot& slot) {
  std::vector<char>& t = slot.Text;
  std::vector<char> buf(kLineBufSize);
  struct Region {
    std::string key;
    uint32_t end;
  };
  std::vector<Region> chain;  // the included texts the reading is inside
  std::string rootKey = slot.Name;
  uint32_t pos = 0;
  for (;;) {
    while (!chain.empty() && pos >= chain.back().end) chain.pop_back();
    int cls = LineEnd;
    uint32_t start = pos;
    uint32_t next = ReadLine(t.data(), pos, buf.data(), cls);
    if (cls == LineEnd) break;
    if (cls == LineTooLong || cls == LineNoSemicolon) next = SkipLine(t.data(), pos);
    if (cls == LineInclude) {
      // Only the directive's own line is replaced: the lines read before it
      // may belong to a message block (its text and its '}'), which must stay.
      uint32_t ls = DirectiveLineStart(t.data(), start, next);
      std::string key = Key(buf.data());
      bool loop = NameEquals(key.c_str(), rootKey.c_str());
      for (const Region& r : chain) loop = loop || NameEquals(key.c_str(), r.key.c_str());
      uint32_t len = 0;
      if (loop) {
        files::ErrorBox(e, 1, files::ErrScript, "Script Include Loop:[%s]\n", buf.data());
      } else if (IncludeSplice(e, t, buf.data(), ls, next, len)) {
        int64_t delta = int64_t{len} - (int64_t{next} - ls);
        for (Region& r : chain) {
          if (r.end >= next) {
            r.end = static_cast<uint32_t>(r.end + delta);
          } else if (r.end > ls) {
            r.end = ls + len;
          }
        }
        chain.push_back({key, ls + len});
        pos = ls;  // included files may include further files
        continue;
      }
    } else if (cls == LineIncdef) {
      IncDef(e, buf.data());
    } else if (cls == LineDefine) {
      uint32_t line = DirectiveLineStart(t.data(), start, next);
      const char* p = SkipBlanks(t.data() + line);
      if (IsDefineLine(p)) DefineFromLine(e, p + 7);
    }
    pos = next;
  }
}

// Every line whose very first character is ':' (indented ones are not labels).
void BuildLabels(ScriptSlot& slot) {
  slot.Labels.clear();
  const char* t = slot.Text.data();
  uint32_t n = static_cast<uint32_t>(slot.Text.size() - 1);
  uint32_t i = 0;
  while (i < n) {
    if (t[i] == ':') slot.Labels.push_back(i + 1);
    i = NextLineAt(t, i);
  }
}

// '#NAME=n' lines: the name is behind the '#'; the value is the first run of
// decimal digits behind the next '=' (which may stand on a later line), and
// the scan goes on behind the line of those digits.
void BuildNumberedNames(ScriptSlot& slot) {
  slot.NameCount = 0;
  const char* t = slot.Text.data();
  uint32_t n = static_cast<uint32_t>(slot.Text.size() - 1);
  uint32_t i = 0;
  while (i < n) {
    if (t[i] != '#') {
      i = NextLineAt(t, i);
      continue;
    }
    uint32_t nameAt = i + 1;
    uint32_t j = nameAt;
    while (j < n && t[j] != '=') j += sjis::CharLen(t + j);
    while (j < n && !(t[j] >= '0' && t[j] <= '9')) j += sjis::CharLen(t + j);
    uint32_t v = 0;
    while (j < n && t[j] >= '0' && t[j] <= '9') v = v * 10 + static_cast<uint32_t>(t[j++] - '0');
    if (slot.NameCount < kNumberedNameMax) {
      slot.NameOffsets[slot.NameCount] = nameAt;
      slot.NameValues[slot.NameCount] = static_cast<int32_t>(v);
      ++slot.NameCount;
    }
    if (j >= n) break;
    i = NextLineAt(t, j);
  }
}

const char* LookUp(Engine& e, const ScriptSlot& slot, const char* text, uint32_t& target) {
  const char* p = SkipBlanks(text);
  const char* t = slot.Text.data();
  int len = 0;
  for (uint32_t l : slot.Labels) {
    if (!MatchIdent(p, t + l, &len)) continue;
    uint32_t q = l;
    while (IsIdentChar(t[q]) || t[q] == ':') ++q;
    target = q;
    const char* r = SkipBlanks(p + len);
    if (*r == ',') r = SkipBlanks(r + 1);
    return r;
  }
  return nullptr;
}

std::string RestOfLine(const char* p) {
  const char* q = p;
  while (!IsLineEnd(*q) && q - p < 200) q = sjis::Next(q);
  return std::string(p, q);
}

}  // namespace

const char* BaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; p = sjis::Next(p))
    if (*p == '\\') base = p + 1;
  return base;
}

int FindScriptSlot(const Engine& e, const char* name) {
  const State& s = e.script;
  std::string key = Key(name);
  for (uint32_t slot : s.ScriptMru) {
    if (!s.ScriptSlots[slot].Name[0]) return -1;
    if (NameEquals(s.ScriptSlots[slot].Name, key.c_str())) return static_cast<int>(slot);
  }
  return -1;
}

void TouchScript(Engine& e, const char* name) {
  State& s = e.script;
  std::string key = Key(name);
  for (int i = 0; i < kScriptSlotCount; ++i) {
    ScriptSlot& slot = s.ScriptSlots[s.ScriptMru[i]];
    if (!slot.Name[0]) {
      sjis::CopyCut(slot.Name, sizeof slot.Name, key.c_str());
      sjis::CopyCut(slot.Path, sizeof slot.Path, name);
      MruToFront(s, i);
      return;
    }
    if (NameEquals(slot.Name, key.c_str())) {
      MruToFront(s, i);
      return;
    }
  }
}

int PickScriptVictim(Engine& e) {
  State& s = e.script;
  for (int i = kScriptSlotCount - 1; i >= 0; --i)
    if (!s.ScriptSlots[s.ScriptMru[i]].Name[0]) return static_cast<int>(s.ScriptMru[i]);
  for (int i = kScriptSlotCount - 1; i >= 0; --i) {
    int slot = static_cast<int>(s.ScriptMru[i]);
    bool inUse = false;
    if (const sprite::Obj* m = sprite::ObjGet(e, sprite::kMainContextId)) inUse = m->ScriptSlotNo == slot;
    for (uint32_t t = 0; t < s.ThreadCount && t < static_cast<uint32_t>(kMaxThreads) && !inUse; ++t) {
      const sprite::Obj* o = sprite::ObjGet(e, static_cast<int>(s.ThreadIds[t]));
      inUse = o && o->ScriptSlotNo == slot;
    }
    if (!inUse) return slot;
  }
  files::ErrorBox(e, 1, files::ErrScript, "Script Load Overflow\n", nullptr);
  return -1;
}

void FreeScriptSlot(Engine& e, int slot) {
  if (slot < 0 || slot >= kScriptSlotCount) return;
  ScriptSlot& s = e.script.ScriptSlots[slot];
  s.Name[0] = 0;
  s.Path[0] = 0;
  s.Text.clear();
  s.Text.shrink_to_fit();
  s.Labels.clear();
  s.NameCount = 0;  // a reused slot must not show the old script's names
  s.Used = false;
}

void ReleaseScriptSlot(Engine& e, int slot) {
  if (slot < 0 || slot >= kScriptSlotCount) return;
  FreeScriptSlot(e, slot);
  MruToBack(e.script, MruIndexOf(e.script, slot));
}

int LoadScript(Engine& e, const char* name) {
  State& s = e.script;
  std::string key = Key(name);
  if (!*name || key.empty() || std::strlen(name) >= kScriptNameSize) {
    files::ErrorBox(e, 1, files::ErrScript, "Script Load Error:[%s]\n", name);
    return -1;
  }
  int slot = FindScriptSlot(e, name);
  if (slot >= 0) {
    TouchScript(e, name);
    return slot;
  }
  int victim = PickScriptVictim(e);
  if (victim < 0) return -1;
  FreeScriptSlot(e, victim);
  TouchScript(e, name);
  slot = FindScriptSlot(e, name);
  if (slot < 0) return -1;
  std::vector<uint8_t> data;
  if (!ReadScriptFile(e, name, data)) {
    // Nothing stays registered for a script that did not load.
    FreeScriptSlot(e, slot);
    MruToBack(s, MruIndexOf(s, slot));
    return -1;
  }
  ScriptSlot& sl = s.ScriptSlots[slot];
  const size_t n = !data.empty() && data.back() == 0 ? data.size() - 1 : data.size();
  SetExactText(sl.Text, reinterpret_cast<const char*>(data.data()), n);
  DirectivePass(e, sl);
  FitExactly(sl.Text);
  BuildLabels(sl);
  BuildNumberedNames(sl);
  sl.Used = true;
  return slot;
}

void DefineSet(Engine& e, const char* name, int32_t value) {
  State& s = e.script;
  for (int i = 0; i < s.DefineCount; ++i) {
    if (MatchIdent(name, s.GlobalDefine[i].Name, nullptr)) {
      s.GlobalDefine[i].Value = value;
      return;
    }
  }
  if (s.DefineCount >= kDefineMax || std::strlen(name) >= kDefineNameSize) {
    files::ErrorBox(e, 0, files::ErrScript, "Define Overflow:[%s]\n", name);
    return;
  }
  Define& d = s.GlobalDefine[s.DefineCount++];
  sjis::CopyCut(d.Name, sizeof d.Name, name);
  d.Value = value;
}

void IncDef(Engine& e, const char* name) {
  State& s = e.script;
  for (int i = 0; i < s.IncDefCount; ++i)
    if (NameEquals(s.IncDefList[i].Name, name)) return;
  if (s.IncDefCount >= kIncDefMax || std::strlen(name) >= kScriptNameSize) {
    files::ErrorBox(e, 0, files::ErrScript, "Incdef Overflow:[%s]\n", name);
    return;
  }
  std::vector<uint8_t> data;
  if (!ReadScriptFile(e, name, data)) return;
  IncDefRec& rec = s.IncDefList[s.IncDefCount++];
  sjis::CopyCut(rec.Name, sizeof rec.Name, name);
  SetExactText(rec.Text, reinterpret_cast<const char*>(data.data()), data.size());
  const char* t = rec.Text.data();
  for (const char* p = t; *p;) {
    const char* q = SkipBlanks(p);
    if (IsDefineLine(q)) DefineFromLine(e, q + 7);
    p = t + SkipLine(t, static_cast<uint32_t>(q - t));
  }
}

const char* FindLabel(Engine& e, const char* text, uint32_t& target, bool report) {
  int slot = e.script.CurScriptSlot;
  const char* r = nullptr;
  if (slot >= 0 && slot < kScriptSlotCount) r = LookUp(e, e.script.ScriptSlots[slot], text, target);
  if (!r && report)
    core::WinMsgBox(e, "Label not found : " + RestOfLine(SkipBlanks(text)), core::AppTitle(e), platform::MbOk);
  return r;
}

const char* FindExtLabel(Engine& e, const char* labelText, const char* script, uint32_t& target, bool report,
                         int* slotOut) {
  int slot = LoadScript(e, script);
  if (slotOut) *slotOut = slot;
  if (slot < 0) return nullptr;  // not found, never a position that looks like a hit
  const ScriptSlot& sl = e.script.ScriptSlots[slot];
  const char* p = labelText ? SkipBlanks(labelText) : "";
  if (!*p) {
    if (sl.Labels.empty()) return nullptr;
    target = sl.Labels[0];
    return p;
  }
  char name[256];
  const char* after = GetWordArg(p, name, sizeof name);
  if (!LookUp(e, sl, name, target)) {
    if (report) core::WinMsgBox(e, "ExtLabel not found", core::AppTitle(e), platform::MbOk);
    return nullptr;
  }
  return after;
}

void SlotSetText(Engine& e, int slot, const char* name, const char* text, size_t size) {
  if (slot < 0 || slot >= kScriptSlotCount) return;
  State& s = e.script;
  FreeScriptSlot(e, slot);
  ScriptSlot& sl = s.ScriptSlots[slot];
  sjis::CopyCut(sl.Name, sizeof sl.Name, Key(name).c_str());
  sjis::CopyCut(sl.Path, sizeof sl.Path, name);
  SetExactText(sl.Text, text, size);
  DirectivePass(e, sl);
  FitExactly(sl.Text);
  BuildLabels(sl);
  BuildNumberedNames(sl);
  sl.Used = true;
  MruToFront(s, MruIndexOf(s, slot));
}

void ScriptCacheReset(Engine& e) {
  for (int i = 0; i < kScriptSlotCount; ++i) {
    FreeScriptSlot(e, i);
    e.script.ScriptMru[i] = static_cast<uint32_t>(i);
  }
}

}  // namespace tavo::script
