/*
 * Splits a script's text into statements and runs them one after another for the current context.
 * CmdExec lets ReadLine copy one statement into a line buffer and classify it, then passes
 * assignments to AssignLine or StrAssignLine and commands to the handler that FindCommand and
 * CommandAt select. Handlers answer through shared state: CmdExec clears CmdStatus and presets
 * NextLine and CmdLinePos before a command runs, and afterwards reads them to pick the next
 * position or to return to its caller.
 */
#include "script/executor.h"

#include <cstring>
#include <strings.h>

#include "base/sjis.h"
#include "core/shell.h"
#include "engine.h"
#include "script/args.h"
#include "script/command_table.h"
#include "script/registers.h"
#include "script/text_bounds.h"

namespace tavo::script {

namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == 0; }
bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Moves past the rest of the line (characters, pairs as units) and then past
// every CR and LF.
uint32_t SkipLineRest(const char* text, uint32_t p) {
  while (!IsLineEnd(text[p])) p += sjis::CharLen(text + p);
  while (text[p] == '\r' || text[p] == '\n') ++p;
  // Runs of line ends are swallowed whole, so p is now on the first character of a non-empty line
  // or on the closing NUL.
  return p;
}

// The directive word at p ("include", "incdef", "define"): it must not start
// with a lead byte and must be followed by white space.
bool DirectiveIs(const char* p, const char* word) {
  // p[n] is read only after n characters have matched, so it cannot lie past the NUL. "#includes"
  // fails here and becomes a plain LineDirective.
  size_t n = std::strlen(word);
  if (sjis::IsLead(*p)) return false;
  return strncasecmp(p, word, n) == 0 && IsWhite(p[n]);
}

// The first characters of a statement, for an error message (never a lone lead byte).
std::string LineStart(const char* p) {
  // A pair that starts at offset 39 is still taken whole, so the result can reach 41 bytes.
  const char* q = p;
  while (!IsLineEnd(*q) && q - p < 40) q += sjis::CharLen(q);
  return std::string(p, q);
}

}  // namespace

bool IsIdentChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Both texts are walked together until they differ or share a non-identifier character. "Jump("
// against "Jump" stops at n = 4 with '(' and NUL, neither an identifier character, and matches;
// "Jumps" stops there on its 's' and fails, also with length 4.
bool MatchIdent(const char* text, const char* word, int* length) {
  int n = 0;
  for (;; ++n) {
    const char a = sjis::FoldUpper(text[n]), b = sjis::FoldUpper(word[n]);
    if (a == b) {
      if (!IsIdentChar(a)) break;  // includes the NUL of both
      continue;
    }
    if (IsIdentChar(a) || IsIdentChar(b)) {
      if (length) *length = n;
      return false;
    }
    break;
  }
  if (length) *length = n;
  return true;
}

// Compares a prefix: the character behind the n copied ones is not looked at, so "elsewhere" with
// n = 4 equals "else". A text shorter than word fails. The cap of 255 leaves room for the NUL.
bool MatchWordN(const char* text, const char* word, int n) {
  if (n > 255) n = 255;
  if (n < 0) n = 0;
  char buf[256];
  int i = 0;
  for (; i < n && text[i]; ++i) buf[i] = text[i];
  buf[i] = 0;
  return strcasecmp(buf, word) == 0;
}

// index runs on through both lists, the numbering that CommandAt undoes. The first match wins, so
// a name in Commands hides an equal one in ExtraCommands.
uint32_t FindCommand(const Engine& e, const char* text) {
  // A name that starts with a word character matches only a text that starts
  // with the same one: most names are passed over at their first character.
  const char first = sjis::FoldUpper(text[0]);
  uint32_t index = 0;
  for (std::span<const CmdEntry> list : {e.script.Commands, e.script.ExtraCommands}) {
    for (const CmdEntry& c : list) {
      const char name = sjis::FoldUpper(c.Name[0]);
      // A name that starts with another character cannot be passed over this way, because
      // MatchIdent takes two differing non-identifier characters as the end of both words.
      if ((name == first || !IsIdentChar(name)) && MatchIdent(text, c.Name, nullptr)) return index;
      ++index;
    }
  }
  return kNoCommand;
}

// With 10 entries in Commands, index 12 is ExtraCommands[2].
const CmdEntry* CommandAt(const Engine& e, uint32_t index) {
  const std::span<const CmdEntry> list = e.script.Commands, extra = e.script.ExtraCommands;
  if (index < list.size()) return &list[index];
  index -= static_cast<uint32_t>(list.size());
  if (index < extra.size()) return &extra[index];
  return nullptr;
}

// Ignores its text: a call such as CmdNop(e, "Nothing Endif") shows nothing, and stopping the
// script is left to the caller.
void CmdNop(Engine&, const char*) {}

uint32_t ReadLine(const char* text, uint32_t pos, char* buf, int& cls) {
  buf[0] = 0;
  for (;;) {
    while (IsBlank(text[pos])) ++pos;
    const char* p = text + pos;
    char c = *p;
    if (c == 0) {
      cls = LineEnd;
      return pos;
    }
    if (c == '#') {
      const char* d = p + 1;
      if (DirectiveIs(d, "include") || DirectiveIs(d, "incdef")) {
        // The two words first differ at offset 3, 'l' against 'd'; the 7 and 6 below are their
        // lengths.
        cls = (d[3] == 'l' || d[3] == 'L') ? LineInclude : LineIncdef;
        const char* arg = d + (cls == LineInclude ? 7 : 6);
        while (IsBlank(*arg)) ++arg;
        GetWordArg(arg, buf, kLineBufSize);
      } else if (DirectiveIs(d, "define")) {
        cls = LineDefine;
        const char* arg = d + 6;
        while (IsBlank(*arg)) ++arg;
        char name[256], value[256];
        arg = GetWordArg(arg, name, sizeof name);
        // The '=' may be left out in the script; buf gets the form name=value either way.
        if (*arg == '=') arg = SkipBlanks(arg + 1);
        GetWordArg(arg, value, sizeof value);
        size_t nl = std::strlen(name), vl = std::strlen(value);
        std::memcpy(buf, name, nl);
        buf[nl] = '=';
        std::memcpy(buf + nl + 1, value, vl + 1);
      } else {
        cls = LineDirective;
      }
      return SkipLineRest(text, pos);
    }
    if (c == ':') {
      cls = LineLabel;
      const char* q = p + 1;
      // A label name too long for the buffer is cut and raises no error.
      size_t n = 0;
      while (IsIdentChar(*q) && n + 1 < static_cast<size_t>(kLineBufSize)) buf[n++] = *q++;
      buf[n] = 0;
      return SkipLineRest(text, pos);
    }
    if (c == '@' || c == '$') {
      // The statement runs to the first ';', which may stand on a later line.
      const char* q = p;
      size_t n = 0;
      while (*q && *q != ';') {
        // Two bytes stay free for the ';' and the NUL added below. Copying single bytes is enough,
        // since Shift-JIS trail bytes start at 0x40, above ';'.
        if (n + 2 >= static_cast<size_t>(kLineBufSize)) {
          cls = LineTooLong;
          return pos;
        }
        buf[n++] = *q++;
      }
      if (*q != ';') {
        cls = LineNoSemicolon;
        return pos;
      }
      if (c == '@') buf[n++] = ';';
      buf[n] = 0;
      cls = c == '@' ? LineAssign : LineStrAssign;
      // Whatever follows the ';' on its line is skipped, so a second statement there is not run.
      return SkipLineRest(text, static_cast<uint32_t>(q + 1 - text));
    }
    if (c == '{') {
      cls = LineBlock;
      return pos + 1;
    }
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      size_t n = 0;
      uint32_t q = pos;
      // Lines are joined behind a ',': "Foo(1," followed by "  2)" gives "Foo(1,2)". A blank
      // behind the comma prevents that, as the last byte copied is then the blank.
      for (;;) {
        while (!IsLineEnd(text[q])) {
          if (n + 1 >= static_cast<size_t>(kLineBufSize)) {
            cls = LineTooLong;
            return pos;
          }
          buf[n++] = text[q++];
        }
        // A line ending in ',' continues on the next non-blank line.
        if (n == 0 || buf[n - 1] != ',' || text[q] == 0) break;
        while (text[q] == '\r' || text[q] == '\n') ++q;
        while (IsBlank(text[q])) ++q;
      }
      buf[n] = 0;
      cls = LineCommand;
      return SkipLineRest(text, q);
    }
    // Anything else is a comment line.
    pos = SkipLineRest(text, pos);
  }
}

const char* CurScriptText(const Engine& e) {
  int slot = e.script.CurScriptSlot;
  if (slot < 0 || slot >= kScriptSlotCount || e.script.ScriptSlots[slot].Text.empty()) return "";
  return e.script.ScriptSlots[slot].Text.data();
}

uint32_t CurScriptSize(const Engine& e) {
  int slot = e.script.CurScriptSlot;
  if (slot < 0 || slot >= kScriptSlotCount || e.script.ScriptSlots[slot].Text.empty()) return 0;
  // The stored text includes its closing NUL, so this is the offset of that NUL.
  return static_cast<uint32_t>(e.script.ScriptSlots[slot].Text.size() - 1);
}

// Without the null test, a missing running context would compare equal to a missing replay
// context.
bool ReplayGuard(const Engine& e) {
  return (e.core.SysState & core::SysReplay) != 0 && e.script.CurContext != nullptr &&
         e.script.CurContext == e.saves.ReplayContext;
}

// Raises a bit and returns: the calling handler runs on until it returns itself, and CmdExec acts
// on the bit after that.
void ScriptError(Engine& e, const std::string& message) {
  core::WinMsgBox(e, message, core::AppTitle(e), platform::MbOk);
  e.script.CmdStatus |= CmdStStop;
}

uint32_t CmdExec(Engine& e, uint32_t pos, uint32_t& status) {
  State& s = e.script;
  s.CmdStatus = 0;
  status = 0;
  char buf[kLineBufSize];
  for (;;) {
    if (!e.core.DriverActive || s.StepBudget == 0) {
      status = CmdStStop;
      return pos;
    }
    // Only a positive budget is counted down; a negative one never reaches 0 and so sets no limit.
    if (s.StepBudget > 0) --s.StepBudget;
    // Re-read the text each line: a handler may have moved the context to
    // another script.
    const char* text = CurScriptText(e);
    // A position kept from a longer text lands on the closing NUL and is read as LineEnd.
    if (pos > CurScriptSize(e)) pos = CurScriptSize(e);
    s.CmdLinePos = pos;
    s.ArgComma = 0;
    int cls = LineEnd;
    uint32_t next = ReadLine(text, pos, buf, cls);
    switch (cls) {
      case LineEnd:
        status = CmdStStop;
        return next;
      case LineTooLong:
        s.CmdStatus = 0;
        ScriptError(e, "Script line too long (over 8192 bytes) : " + LineStart(text + pos));
        status = s.CmdStatus;
        return pos;
      case LineNoSemicolon:
        s.CmdStatus = 0;
        ScriptError(e, "Assignment without ';' : " + LineStart(text + pos));
        status = s.CmdStatus;
        return pos;
      case LineAssign:
      case LineStrAssign: {
        s.CmdStatus = 0;
        const TextTailGuard bounds(buf, sizeof buf);
        if (cls == LineAssign) {
          AssignLine(e, buf);
        } else {
          StrAssignLine(e, buf);
        }
        pos = next;
        // 0xFD leaves out bit 0x02: a status of just that bit does not end the loop. pos is
        // already behind the statement, so it is not repeated when the context resumes.
        if (s.CmdStatus & 0xFD) {
          status = s.CmdStatus;
          return pos;
        }
        continue;
      }
      case LineBlock:
        status = CmdStText;
        return next - 1;  // the message-text engine starts on the '{'
      case LineCommand: {
        // Set before the handler runs: calls save it as the return offset and the block scanners
        // start from it, while jumps overwrite it.
        s.NextLine = next;
        uint32_t index = FindCommand(e, buf);
        // An unknown command is passed over without an error.
        if (index == kNoCommand) {
          pos = next;
          continue;
        }
        const CmdEntry* cmd = CommandAt(e, index);
        s.CmdStatus = 0;
        const char* args = buf;
        while (IsIdentChar(*args) || *args == ':') ++args;
        args = SkipBlanks(args);
        {
          const TextTailGuard bounds(buf, sizeof buf);
          cmd->Handler(e, args);
        }
        // Jump outranks redo. Redo goes back to CmdLinePos, so the line is read and its arguments
        // are evaluated again.
        if (s.CmdStatus & CmdStJump) {
          pos = s.NextLine;
        } else if (s.CmdStatus & CmdStRedo) {
          pos = s.CmdLinePos;
        } else {
          pos = next;
        }
        if (s.CmdStatus & 0xFD) {
          status = s.CmdStatus;
          return pos;
        }
        continue;
      }
      default:
        pos = next;  // directives and labels are passed over at run time
        continue;
    }
  }
}

}  // namespace tavo::script
