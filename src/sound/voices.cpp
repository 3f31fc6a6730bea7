#include "sound/voices.h"

#include <cstring>

#include "base/random.h"
#include "base/sjis.h"
#include "engine.h"
#include "script/args.h"
#include "script/executor.h"
#include "script/registers.h"
#include "sound/dsl.h"
#include "sound/pcm.h"

namespace tavo::sound {

namespace {

bool Plays(Engine& e, int ch) {
  if (ch < 0 || ch >= kChannelCount) return false;
  uint32_t status = 0;
  return DSLgetStatus(e, ch, status) && (status & 1u);
}

bool ValidId(int32_t id) { return id >= 1 && id < kSysVoiceIds; }
bool ValidVariant(int32_t v) { return v >= 1 && v < kSysVoiceVariants; }

// Copies a name into a table field, cut so that it never ends on half a
// two-byte character.
void CopyVoiceName(char (&out)[kNameSize], const char* name) {
  size_t n = 0;
  if (name) {
    for (const char* p = name; *p;) {
      const int len = sjis::CharLen(p);
      if (n + len > kNameSize - 1) break;
      n += len;
      p += len;
    }
    std::memcpy(out, name, n);
  }
  out[n] = '\0';
}

bool Eligible(const SysVoiceEntry& v) {
  return v.Id >= 1 && v.Variant >= 1 && v.Weight > 0 && (v.Flags & 1) && v.Name[0];
}

// The weighted choice among an id's variants; 0 when none can be chosen.
int32_t ChooseByWeight(Engine& e, int32_t id) {
  const SysVoiceEntry* row = e.sound.SysVoiceTable[id];
  // Sixteen weights of up to 2^31 - 1 each overflow 32 bits: summed wide.
  uint64_t total = 0;
  for (int s = 0; s < kSysVoiceVariants; ++s)
    if (Eligible(row[s])) total += static_cast<uint32_t>(row[s].Weight);
  if (total == 0) return 0;
  uint64_t r;
  if (total <= UINT32_MAX) {
    r = base::Random(e.script.RandomState, static_cast<uint32_t>(total));
  } else {
    // One draw spread over the whole sum (the product needs more than 64 bits).
    const unsigned __int128 wide = static_cast<unsigned __int128>(base::Random(e.script.RandomState, UINT32_MAX)) * total;
    r = static_cast<uint64_t>(wide / UINT32_MAX);
  }
  for (int s = 0; s < kSysVoiceVariants; ++s) {
    if (!Eligible(row[s])) continue;
    const uint64_t w = static_cast<uint32_t>(row[s].Weight);
    if (r < w) return s;
    r -= w;
  }
  return 0;
}

// VoiceInit a, b, c0, c1, c2, c3: the cells of the four voice slots.
void CmdVoiceInit(Engine& e, const char* args) {
  char unused[kNameSize];
  const char* p = script::GetStrArg(e, args, unused, sizeof unused);
  p = script::GetStrArg(e, p, unused, sizeof unused);
  int32_t cells[text::kVoiceSlots] = {};
  script::CalcArgs(e, p, cells);
  if (script::ReplayGuard(e)) return;
  std::memcpy(e.text.VoiceSlotCells, cells, sizeof cells);
}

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
  if (!given || chr < 0 || chr >= text::kCharCount) return;
  text::State& t = e.text;
  t.CharVoiceFlag[chr] = flag;
  t.CharStyle[chr] = static_cast<uint32_t>(style);
  std::memcpy(t.CharName[chr], names, sizeof names);
}

// SysVoice op, ...: 0 clears the table, 1 defines a voice, 16 plays one and
// 17 asks whether the system voice channel plays.
void CmdSysVoice(Engine& e, const char* args) {
  int32_t op = -1;
  const char* p = script::Calc(e, args, op);
  int32_t a[4] = {0, 0, 0, -1};
  char name[kNameSize] = {};
  switch (op) {
    case 1:
      p = script::CalcArgs(e, p, a);
      p = script::GetStrArg(e, p, name, sizeof name);
      break;
    case 16:
      p = script::CalcArgs(e, p, a);
      break;
    case 17:
      a[0] = -1;
      p = script::Calc(e, p, a[0]);
      p = script::Calc(e, p, a[1]);
      break;
    default:
      break;
  }
  if (script::ReplayGuard(e)) return;
  switch (op) {
    case 0:
      SysVoiceClear(e);
      break;
    case 1:
      SysVoiceSet(e, a[0], a[1], a[2], a[3], name);
      break;
    case 16: {
      if (a[0] < 0 || a[0] >= kChannelCount) return;
      const int32_t played = SysVoicePlay(e, a[0], a[1], a[2]);
      if (a[3] >= 0) script::RegSet(e, a[3], played);
      break;
    }
    case 17:
      if (a[0] >= 0) script::RegSet(e, a[0], SysVoicePlaying(e, a[1]));
      break;
    default:
      break;
  }
}

}  // namespace

int32_t VoicePlaying(Engine& e, int32_t slot) {
  const text::SekWaitState& w = e.text.SEKWait;
  const uint32_t bit = e.saves.PageRead == 1 ? 2u : 1u;
  if (!(w.Bits & bit)) return 0;
  if (slot == -1) {
    for (int32_t ch : w.Channels)
      if (Plays(e, ch)) return 1;
    return 0;
  }
  if (slot < 0 || slot >= text::kVoiceSlots) return 0;
  return Plays(e, w.Channels[slot]) ? 1 : 0;
}

void SysVoiceClear(Engine& e) {
  for (auto& row : e.sound.SysVoiceTable)
    for (SysVoiceEntry& v : row) v = SysVoiceEntry{};
}

void SysVoiceSet(Engine& e, int32_t id, int32_t variant, int32_t weight, int32_t flags, const char* name) {
  if (!ValidId(id) || !ValidVariant(variant)) return;
  SysVoiceEntry& v = e.sound.SysVoiceTable[id][variant];
  v.Id = id;
  v.Variant = variant;
  v.Weight = weight;
  v.Flags = flags;
  CopyVoiceName(v.Name, name);
}

int32_t SysVoicePlay(Engine& e, int32_t ch, int32_t id, int32_t selection) {
  if (!ValidId(id)) return 0;
  auto& table = e.sound.SysVoiceTable;
  int32_t variant = selection;
  if (selection == SysVoiceByWeight)
    variant = ChooseByWeight(e, id);
  else if (selection == SysVoiceRepeatId)
    variant = table[id][0].Last;
  else if (selection == SysVoiceRepeatAny)
    variant = table[0][0].Last;
  if (!ValidVariant(variant)) return 0;
  const SysVoiceEntry& v = table[id][variant];
  if (!v.Name[0]) return 0;
  if (PcmPlayFile(e, v.Name, ch, -1, -1, 100, 100) == KindNone) return 0;
  table[id][variant].Last = variant;
  table[id][0].Last = variant;
  table[0][0].Last = variant;
  return variant;
}

int32_t SysVoicePlaying(Engine& e, int32_t) { return Plays(e, kSysVoiceChannel) ? 1 : 0; }

std::span<const script::CmdEntry> VoiceCommands() {
  static const script::CmdEntry kTable[] = {
      {"VoiceInit", CmdVoiceInit}, {"VoiceChrSet", CmdVoiceChrSet}, {"SysVoice", CmdSysVoice}};
  return kTable;
}

}  // namespace tavo::sound
