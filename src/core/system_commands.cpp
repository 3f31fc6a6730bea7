/*
 * Carries out a fixed set of script commands. SystemCommands hands out the table that ties each
 * command name to its handler, and a handler decodes its own argument text with Calc, ReadValues
 * or GetStrArg, then acts on the engine or writes script registers. CmdCfgCtrl passes one of its
 * operations on to ConfigSystem, and CmdShellExit relies on SplitCommandLine. The application
 * settings live in two arrays of the engine core, reached by key through AppInfoText and
 * AppInfoValue, so the commands and AppInfoDefaults share one key table.
 */
#include "core/system_commands.h"

#include <cmath>
#include <cstring>
#include <string>

#include "base/sjis.h"
#include "base/trig.h"
#include "core/driver.h"
#include "core/shell.h"
#include "engine.h"
#include "input/cursor.h"
#include "platform/host_files.h"
#include "platform/process.h"
#include "script/args.h"
#include "script/executor.h"
#include "script/registers.h"
#include "sound/pcm.h"
#include "text/fonts.h"
#include "text/window_commands.h"

namespace tavo::core {

namespace {

using script::Calc;
using script::CmdStWait;

// Text picks the array and Index the place in it, so texts and values are numbered apart: key 0 is
// text 0 while key 258 is value 0.
struct AppInfoKey {
  uint16_t Key;
  bool Text;
  int8_t Index;  // into AppInfoText or AppInfoValue
};
// Texts take indices 0-18 and values 0-7, each used once. A new key needs the next free index of
// its kind and room in the matching engine array.
constexpr AppInfoKey kAppInfoKeys[] = {
    {0, true, 0},       {256, true, 1},     {257, true, 2},     {258, false, 0},    {259, false, 1},
    {512, true, 3},     {513, true, 4},     {514, false, 2},    {515, false, 3},    {768, true, 5},
    {769, true, 6},     {770, false, 4},    {771, false, 5},    {1024, true, 7},    {1025, true, 8},
    {1026, false, 6},   {1027, false, 7},   {1280, true, 9},    {1281, true, 10},   {1536, true, 11},
    {1537, true, 12},   {1792, true, 13},   {4096, true, 14},   {4352, true, 15},   {4608, true, 16},
    {4864, true, 17},   {5120, true, 18},
};

// The parameter is wider than the stored key, so a negative key or one above 65535 matches nothing
// and gives nullptr.
const AppInfoKey* FindKey(int32_t key) {
  for (const AppInfoKey& k : kAppInfoKeys)
    if (k.Key == key) return &k;
  return nullptr;
}

// strncpy writes no terminator when the source fills the space, so the last byte is set by hand.
// dst must have kAppInfoTextSize bytes.
void SetText(char* dst, const char* src) {
  std::strncpy(dst, src, kAppInfoTextSize - 1);
  dst[kAppInfoTextSize - 1] = 0;
}

// Reads up to n expressions; each omitted one keeps its preset.
const char* ReadValues(Engine& e, const char* p, int32_t* out, int n, bool* given = nullptr) {
  for (int i = 0; i < n; ++i) {
    bool read = false;
    // Calc returns where it stopped, so each expression starts where the one before ended. The
    // read flag lets a caller tell an omitted value from one equal to its preset.
    p = Calc(e, p, out[i], &read);
    if (given) given[i] = read;
  }
  return p;
}

// Called after a message box has blocked the game, so that the time it stood open does not lie
// between the pacer's last tick and the next one.
void ResetClock(Engine& e) { e.core.Pacer.LastTick = e.sys.Ticks(); }

// --- commands --------------------------------------------------------------

void CmdSkipReset(Engine& e, const char*) {
  if (script::ReplayGuard(e)) return;
  FramePacerReset(e.core.Pacer, e.sys.Ticks());
}

// The engine is shut down before the program starts and brought up again afterwards, whether or
// not the start worked. The flags nest around this: DriverActive is cleared first and set last,
// AppRunning is cleared after EngineExit and set before EngineInit.
void CmdShellExit(Engine& e, const char* args) {
  char line[260] = {};
  script::GetStrArg(e, args, line, sizeof line);
  script::FixPath(line);
  e.core.DriverActive = 0;
  EngineExit(e, 1);
  e.core.AppRunning = 0;
  // The first word is the program, found from the game folder; it runs in its
  // own folder (the program's path up to its last '\'); the other words are
  // its arguments, in the host's encoding. No shell sees any of it.
  std::vector<std::string> words = SplitCommandLine(line);
  // Stays empty for an empty command line or a program that is not found, and is cleared when the
  // start fails, so one test below reports all three.
  std::string host;
  if (!words.empty()) {
    const std::string& program = words[0];
    size_t cut = 0;
    // Steps by whole characters because the second byte of a Shift-JIS pair can equal a backslash.
    // For "tool\run.exe" cut becomes 5 and the folder is "tool\"; without a backslash it stays 0
    // and the folder part is empty.
    for (size_t i = 0; i < program.size(); i += static_cast<size_t>(sjis::CharLen(program.c_str() + i)))
      if (program[i] == '\\') cut = i + 1;
    const std::string hostDir = platform::FindHostPath(e.files.ExeDir, program.substr(0, cut));
    host = platform::FindHostPath(e.files.ExeDir, program);
    words[0] = host;
    // Starts at 1 because words[0] already holds the host path found above.
    for (size_t i = 1; i < words.size(); ++i) words[i] = platform::SjisToUtf8(words[i]);
    if (!host.empty() && !platform::SpawnProgram(words, hostDir)) host.clear();
  }
  if (host.empty()) WinMsgBox(e, "SCRcomShellExit:ExeFile nothing!!", AppTitle(e), platform::MbOk);
  e.core.AppRunning = 1;
  EngineInit(e, 1);
  e.core.DriverActive = 1;
}

// Ends the game by setting the quit register and putting the script into the wait state. If the
// register is already set, the command only waits and does not ask again. Cancel leaves the
// register alone and lets the script go on.
void CmdGameEnd(Engine& e, const char* args) {
  int32_t ask = 0;
  Calc(e, args, ask);
  if (script::RegGet(e, script::RegQuitReq) != 0) {
    e.script.CmdStatus = CmdStWait;
    return;
  }
  if (ask) {
    // "End the game" / "Are you sure?"
    static const char kText[] =
        "\x83\x51\x81\x5b\x83\x80\x82\xf0\x8f\x49\x97\xb9\x82\xb5\x82\xdc\x82\xb7\n"
        "\x82\xe6\x82\xeb\x82\xb5\x82\xa2\x82\xc5\x82\xb7\x82\xa9\x81\x48";
    int answer = WinMsgBox(e, kText, AppTitle(e), platform::MbOkCancel | platform::MbIconWarning);
    if (answer == platform::IdCancel) {
      // Only the cancelled path resumes play, so only it resets the clock.
      ResetClock(e);
      return;
    }
  }
  script::RegSet(e, script::RegQuitReq, 1);
  e.script.CmdStatus = CmdStWait;
}

// '\N' and '\n' are line feeds, "\\" one backslash; a backslash before any
// other character is dropped. Pairs are copied whole.
std::string MsgBoxText(const std::string& in) {
  std::string out;
  for (size_t i = 0; i < in.size();) {
    // Pairs are tested before the backslash because a trail byte can be 0x5C. A lead byte that
    // ends the string has no partner and is copied alone by the last branch, as is a final
    // backslash.
    if (sjis::IsLead(in[i]) && i + 1 < in.size()) {
      out.append(in, i, 2);
      i += 2;
    } else if (in[i] == '\\' && i + 1 < in.size()) {
      char c = in[i + 1];
      if (c == 'N' || c == 'n') {
        out += '\n';
        i += 2;
      } else if (c == '\\') {
        out += '\\';
        i += 2;
      } else {
        // Only the backslash is passed over; the next round handles what follows, so a pair after
        // it is still copied whole. "a\tb" typed with a real backslash gives "atb".
        ++i;  // the next character stays
      }
    } else {
      out += in[i++];
    }
  }
  return out;
}

// The first argument packs three choices by byte: icon, buttons, default button. 0x010203 gives
// the warning icon, OK and Cancel, with the second button as default. The second argument is the
// register where the text starts, negative for an empty text, and the third is the register that
// takes the answer.
void CmdMsgBox(Engine& e, const char* args) {
  int32_t v[3] = {0, -1, -1};
  ReadValues(e, args, v, 3);
  uint32_t flags = static_cast<uint32_t>(v[0]);
  unsigned type = 0;
  switch (flags & 0xFF) {
    case 1:
    case 2: type |= platform::MbIconInfo; break;
    case 3: type |= platform::MbIconWarning; break;
    default: break;
  }
  switch ((flags >> 8) & 0xFF) {
    case 2: type |= platform::MbOkCancel; break;
    case 3: type |= platform::MbYesNo; break;
    case 4: type |= platform::MbYesNoCancel; break;
    default: break;
  }
  switch ((flags >> 16) & 0xFF) {
    case 1: type |= platform::MbDefButton2; break;
    case 2: type |= platform::MbDefButton3; break;
    default: break;
  }
  std::string text = v[1] >= 0 ? MsgBoxText(script::RegStrGet(e, v[1])) : std::string();
  int answer = WinMsgBox(e, text, AppTitle(e), type);
  // The answer goes into the top byte, 1 to 4; an answer not listed below leaves 0.
  int32_t result = 0;
  switch (answer) {
    case platform::IdOk: result = 0x1000000; break;
    case platform::IdCancel: result = 0x2000000; break;
    case platform::IdYes: result = 0x3000000; break;
    case platform::IdNo: result = 0x4000000; break;
    default: break;
  }
  script::RegSet(e, v[2], result);
  ResetClock(e);
}

// The walk through the main window's system menu ends at one of its items,
// whose command id goes to the main window as an ordinary command. The window
// procedure handles no such command (the menu's own entries arrive as system
// commands), so the walk changes nothing: no minimising, no closing.
void CmdWinMenu(Engine& e, const char* args) {
  int32_t v[9] = {0, -1, -1, -1, 0, 0, 0, 0, 0};
  ReadValues(e, args, v, 9);
  script::ReplayGuard(e);
}

// Runs one system setting: a sub-number, then up to eight values that read 0 when omitted. A
// sub-number outside 0-48 returns before the values are evaluated.
void ConfigSystem(Engine& e, const char* p) {
  int32_t sub = -1;
  p = Calc(e, p, sub);
  if (sub > 48 || sub < 0) return;
  int32_t v[8] = {};
  bool given[8] = {};
  ReadValues(e, p, v, 8, given);
  switch (sub) {
    case 0:
      // The mode is switched only when it differs from the current one, so repeating a setting
      // does not switch the screen again.
      if (v[0] == 0 && e.core.FullScreen) ScreenToWindow(e);
      if (v[0] == 1 && !e.core.FullScreen) ScreenToFull(e);
      e.core.FullScreen = static_cast<uint32_t>(v[0]);
      break;
    case 1:
      // The frame cap follows the level; the host's scheduler keeps its own
      // priorities (raising them needs rights a player does not have).
      switch (v[0]) {
        case 3: e.core.Pacer.MaxFrames = 16; break;
        case 255:
        case -1:
        case 0: e.core.Pacer.MaxFrames = 1; break;
        case 1: e.core.Pacer.MaxFrames = 4; break;
        // Level 2 and every level not listed above get 8 frames, between the 4 of level 1 and the
        // 16 of level 3.
        default: e.core.Pacer.MaxFrames = 8; break;
      }
      break;
    case 2: {
      script::RegSet(e, 4, v[0]);
      // The name is copied out first so that CursorLoad is not handed a pointer into the cursor
      // state. Register 4 is written before the reload, so the load runs with the new value in
      // place.
      char name[input::kCursorNameSize];
      std::memcpy(name, e.input.Cursor.FileName, sizeof name);
      input::CursorLoad(e, name);
      break;
    }
    case 16:
      e.text.FontStyle.Configured = v[0];
      break;
    case 17:
      // The argument is inverted: 0, or no argument, stores 1 and any other value stores 0.
      e.text.MsgSmoothSwitch.Configured = v[0] == 0;
      break;
    case 18: {
      for (int i = 0; i < 8; ++i) {
        // An omitted value repeats the one before it: 5, omitted, 7 becomes 5, 5, 7 and then 7 to
        // the end. The given flags are needed because an explicit 0 must stay 0.
        if (!given[i] && i > 0) v[i] = v[i - 1];
        script::RegSet(e, 15 + i, v[i]);
      }
      // The call gets register numbers and not values, so the loop above must have filled
      // registers 15-22 first.
      static const int32_t kMsgCfgRegs[8] = {15, 16, 17, 18, 19, 20, 21, 22};
      text::MsgConfigAccess(e, 1, kMsgCfgRegs);
      break;
    }
    case 32:
    case 33:
    case 34: {
      // The volume steps stay in registers 1-3 (music, effects, voices).
      script::RegSet(e, sub - 31, v[0]);
      // The register keeps the step as the script gave it; only the master volume is worked out
      // from the clamped step.
      const int32_t m = VolumeStepMaster(v[0]);
      if (sub == 32) sound::BgmMasterVolume(e, m, m);
      if (sub == 33) sound::SeMasterVolume(e, m, m);
      if (sub == 34) sound::VoiceMasterVolume(e, m, m);
      break;
    }
    case 48:
      script::RegSet(e, script::RegSysCfg, v[0]);
      e.saves.SysCfgKeep = v[0];
      break;
    default:
      break;
  }
}

// Works on four pages, each with two blocks of sixteen numbers (a, b) and sixteen texts (s).
// Operations 1, 3 and 2 replace a whole block of a, b or s; 17, 19 and 18 copy one entry of the
// same blocks into registers.
void CmdCfgCtrl(Engine& e, const char* args) {
  int32_t op = -1;
  const char* p = Calc(e, args, op);
  if (script::ReplayGuard(e)) return;
  switch (op) {
    case 1:
    case 3: {
      int32_t page = -1;
      p = Calc(e, p, page);
      // All sixteen numbers are replaced at once, so omitted ones become 0 and do not keep their
      // old value.
      int32_t vals[16] = {};
      ReadValues(e, p, vals, 16);
      if (page < 0 || page > 3) return;
      std::memcpy(op == 1 ? e.core.ConfigPages[page].a : e.core.ConfigPages[page].b, vals, sizeof vals);
      return;
    }
    case 2: {
      int32_t page = -1;
      p = Calc(e, p, page);
      char texts[16][256] = {};
      for (auto& t : texts) p = script::GetStrArg(e, p, t, sizeof t);
      if (page < 0 || page > 3) return;
      std::memcpy(e.core.ConfigPages[page].s, texts, sizeof texts);
      return;
    }
    case 17:
    case 18:
    case 19: {
      int32_t v[3] = {-1, -1, -1};
      ReadValues(e, p, v, 3);
      // Register, page and entry are checked before they are used as indices. The presets of -1
      // make a missing argument fail here too.
      if (v[0] < 0 || v[0] >= script::kNumRegCount || v[1] < 0 || v[1] > 3 || v[2] < 0 || v[2] > 15) return;
      ConfigPage& pg = e.core.ConfigPages[v[1]];
      if (op == 17) script::RegSet(e, v[0], pg.a[v[2]]);
      if (op == 19) script::RegSet(e, v[0], pg.b[v[2]]);
      // The limit is the count of registers from the target to the end of the register file.
      if (op == 18) script::RegStrPut(e, v[0], script::kNumRegCount - v[0], pg.s[v[2]], std::strlen(pg.s[v[2]]));
      return;
    }
    case 0xFE00: {
      int32_t v[2] = {-1, -1};
      ReadValues(e, p, v, 2);
      if (v[0] < 0 || v[0] >= script::kNumRegCount || v[1] != 16) return;
      // Packs four bytes, style on top, then families 2, 1 and 0: 1, 2, 3 and 4 give 0x01020304.
      // The masks keep a negative number from spilling into its neighbours.
      uint32_t word = static_cast<uint32_t>(e.text.FontStyle.Current & 0xFF) << 24;
      word |= static_cast<uint32_t>(text::FontFamilyUsed(e, 2) & 0xFF) << 16;
      word |= static_cast<uint32_t>(text::FontFamilyUsed(e, 1) & 0xFF) << 8;
      word |= static_cast<uint32_t>(text::FontFamilyUsed(e, 0) & 0xFF);
      script::RegSet(e, v[0], static_cast<int32_t>(word));
      return;
    }
    case 0xFF00:
      ConfigSystem(e, p);
      return;
    default:
      return;
  }
}

// Arguments are the target register, a limit and the key. The limit must be positive even for a
// value key, where it has no other use. An unknown key leaves the registers alone.
void CmdGetAppInfo(Engine& e, const char* args) {
  int32_t v[3] = {-1, 0, -1};
  ReadValues(e, args, v, 3);
  if (script::ReplayGuard(e)) return;
  if (v[0] < 0 || v[1] <= 0) return;
  if (char* t = AppInfoText(e, v[2])) {
    // Cut so that the text never ends on half a character.
    script::RegStrPut(e, v[0], v[1], t, std::strlen(t));
  } else if (int32_t* val = AppInfoValue(e, v[2])) {
    script::RegSet(e, v[0], *val);
  }
}

// Arguments are the key and the source register. A negative register or an unknown key stores
// nothing. Key 0 also renews the window title, which must come after the store to show the new
// text.
void CmdSetAppInfo(Engine& e, const char* args) {
  int32_t v[2] = {-1, 0};
  ReadValues(e, args, v, 2);
  if (script::ReplayGuard(e)) return;
  if (v[1] >= 0) {
    if (char* t = AppInfoText(e, v[0])) {
      SetText(t, script::RegStrGet(e, v[1], kAppInfoTextSize - 1).c_str());
    } else if (int32_t* val = AppInfoValue(e, v[0])) {
      *val = script::RegGet(e, v[1]);
    }
  }
  if (v[0] == 0) e.sys.SetWindowTitle(AppTitle(e));
}

}  // namespace

std::vector<std::string> SplitCommandLine(const char* line) {
  std::vector<std::string> words;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  for (const char* p = line;;) {
    while (blank(*p)) ++p;
    // The only way out, reached with the blanks skipped, so trailing blanks add no word. A quoted
    // empty word is still added, since the push below does not test for content.
    if (!*p) return words;
    // In the program only the quotes are special.
    const bool program = words.empty();
    std::string word;
    bool quoted = false;
    while (*p && (quoted || !blank(*p))) {
      if (!program && *p == '\\') {
        // A run of backslashes is counted first because its meaning depends on the character
        // behind it. Without a quote there, all n are kept.
        size_t n = 0;
        while (p[n] == '\\') ++n;
        p += n;
        if (*p != '"') {
          word.append(n, '\\');
          continue;
        }
        // Three backslashes and a quote give one backslash and a literal quote. Two give one
        // backslash, and the quote then falls through to the grouping test below.
        word.append(n / 2, '\\');
        if (n % 2) {
          word += '"';
          ++p;
          continue;
        }
      }
      if (*p == '"') {
        // Inside a group a doubled quote adds one quote and the group stays open, so "a""b" gives
        // a"b. A group never closed runs to the end of the line.
        if (!program && quoted && p[1] == '"') {
          word += '"';
          p += 2;
        } else {
          quoted = !quoted;
          ++p;
        }
        continue;
      }
      const int len = sjis::CharLen(p);
      word.append(p, static_cast<size_t>(len));
      p += len;
    }
    words.push_back(std::move(word));
  }
}

// The table is static because the span returned only points at it.
std::span<const script::CmdEntry> SystemCommands() {
  static const script::CmdEntry kTable[] = {
      {"SkipReset", CmdSkipReset}, {"ShellExit", CmdShellExit},   {"GameEnd", CmdGameEnd},
      {"MsgBox", CmdMsgBox},       {"WinMenu", CmdWinMenu},       {"CfgCtrl", CmdCfgCtrl},
      {"GetAppInfo", CmdGetAppInfo}, {"SetAppInfo", CmdSetAppInfo},
  };
  return kTable;
}

// Both arrays are cleared first, so settings not named here start empty or 0. The looked-up
// pointers are used without a test, so these keys must stay in the key table with the same kind.
void AppInfoDefaults(Engine& e) {
  std::memset(e.core.AppInfoText, 0, sizeof e.core.AppInfoText);
  std::memset(e.core.AppInfoValue, 0, sizeof e.core.AppInfoValue);
  SetText(AppInfoText(e, 0), "Tavo");
  SetText(AppInfoText(e, 256), "%s Ver.%d.%02d");
  SetText(AppInfoText(e, 257), "Tavo");
  *AppInfoValue(e, 258) = 1;
  SetText(AppInfoText(e, 1280), "%s");
  SetText(AppInfoText(e, 1281), "Made with the tavo engine.");
  SetText(AppInfoText(e, 1536), "%s");
  SetText(AppInfoText(e, 1537), "https://tavo.invalid/");
}

// The pointer leads into the engine's own array, so writing through it changes the setting; keep
// within kAppInfoTextSize.
char* AppInfoText(Engine& e, int32_t key) {
  const AppInfoKey* k = FindKey(key);
  return k && k->Text ? e.core.AppInfoText[k->Index] : nullptr;
}

int32_t* AppInfoValue(Engine& e, int32_t key) {
  const AppInfoKey* k = FindKey(key);
  return k && !k->Text ? &e.core.AppInfoValue[k->Index] : nullptr;
}

int32_t VolumeStepMaster(int32_t step) {
  if (step < 0) step = 0;
  if (step > 100) step = 100;
  // Step 0 is set apart because its logarithm is minus infinity. Each halving costs 1000: step 100
  // gives 100, 50 gives 90, 25 gives 80, and step 1 gives (-6644 + 10000) / 100 = 33.
  int32_t att = step == 0 ? -10000 : static_cast<int32_t>(std::lround(1000.0 * std::log2(step / 100.0)));
  return (att + 10000) / 100;
}

}  // namespace tavo::core
