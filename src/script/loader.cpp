// A first loader: the script is read whole from the game folder. The archive
// search, includes, defines and the recently-used eviction of the full cache
// build on this.
#include "script/loader.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine.h"
#include "files/error_box.h"
#include "script/args.h"
#include "script/sjis.h"

namespace tavo::script {

namespace {

void BuildLabels(ScriptSlot& slot) {
  slot.Labels.clear();
  const char* t = slot.Text.data();
  size_t i = 0, n = slot.Text.size() - 1;
  while (i < n) {
    size_t j = i;
    while (IsBlank(t[j])) ++j;
    if (t[j] == ':') slot.Labels.push_back(static_cast<uint32_t>(j + 1));
    while (j < n && t[j] != '\r' && t[j] != '\n') j += sjis::CharLen(t + j);
    while (j < n && (t[j] == '\r' || t[j] == '\n')) ++j;
    i = j > i ? j : i + 1;
  }
}

}  // namespace

void ScriptCacheReset(Engine& e) {
  for (ScriptSlot& s : e.script.ScriptSlots) s = ScriptSlot{};
}

int LoadScript(Engine& e, const char* name) {
  for (int i = 0; i < kScriptSlotCount; ++i) {
    const ScriptSlot& s = e.script.ScriptSlots[i];
    if (s.Used && strcasecmp(s.Name, name) == 0) return i;
  }
  int slot = -1;
  for (int i = 0; i < kScriptSlotCount && slot < 0; ++i)
    if (!e.script.ScriptSlots[i].Used) slot = i;
  if (slot < 0) {
    files::ErrorBox(e, 1, files::ErrScript, "Script Load Overflow\n", nullptr);
    return -1;
  }
  std::vector<uint8_t> data;
  if (!platform::ReadHostFile(e.core.ExeDir + "/" + name, data) &&
      !platform::ReadHostFile(e.core.ExeDir + "/Script/" + name, data)) {
    files::ErrorBox(e, 1, files::ErrScript, "Script Load Error:[%s]\n", name);
    return -1;
  }
  SlotSetText(e, slot, name, reinterpret_cast<const char*>(data.data()), data.size());
  return slot;
}

void SlotSetText(Engine& e, int slot, const char* name, const char* text, size_t size) {
  if (slot < 0 || slot >= kScriptSlotCount) return;
  ScriptSlot& s = e.script.ScriptSlots[slot];
  s = ScriptSlot{};
  std::strncpy(s.Name, name, kScriptNameSize - 1);
  s.Text.assign(text, text + size);
  s.Text.push_back(0);
  s.Used = true;
  BuildLabels(s);
}

}  // namespace tavo::script
