#include "text/characters.h"

#include <cstring>

#include "engine.h"
#include "script/args.h"
#include "script/executor.h"

namespace tavo::text {

namespace {

// VoiceChrSet chr, flag, style, name1 .. name8: a character's voice flag,
// name style and eight 32-byte strings (names cut to 31 bytes, never inside a
// two-byte character). An omitted or out-of-range character does nothing.
void CmdVoiceChrSet(Engine& e, const char* args) {
  int32_t chr = -1, flag = 0, style = 0;
  bool given = false;
  const char* p = script::Calc(e, args, chr, &given);
  p = script::Calc(e, p, flag);
  p = script::Calc(e, p, style);
  char names[8][32] = {};
  for (auto& n : names) p = script::GetStrArg(e, p, n, sizeof n);
  if (script::ReplayGuard(e)) return;
  if (!given || chr < 0 || chr >= kCharCount) return;
  State& t = e.text;
  t.CharVoiceFlag[chr] = flag;
  t.CharStyle[chr] = static_cast<uint32_t>(style);
  std::memcpy(t.CharName[chr], names, sizeof names);
}

}  // namespace

std::span<const script::CmdEntry> CharCommands() {
  static const script::CmdEntry kTable[] = {{"VoiceChrSet", CmdVoiceChrSet}};
  return kTable;
}

}  // namespace tavo::text
