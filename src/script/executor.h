// The script executor: reads statements, runs assignment lines, dispatches
// command lines through the command table and obeys the handlers' status.
#pragma once

#include <cstdint>
#include <string>

namespace tavo {
struct Engine;
}

namespace tavo::script {

// Classes reported by ReadLine.
enum LineClass : int {
  LineEnd = 0,
  LineTooLong = 1,      // the statement does not fit the line buffer (a script error)
  LineNoSemicolon = 2,  // an '@' or '$' statement reaches the end of the text (a script error)
  LineDirective = 16,
  LineInclude = 17,
  LineIncdef = 18,
  LineDefine = 19,
  LineLabel = 32,
  LineAssign = 48,
  LineStrAssign = 49,
  LineBlock = 64,
  LineCommand = 80,
};

// Classifies and copies the statement at `pos` of `text` into buf (kLineBufSize
// bytes) and returns the offset of the following line (for a block, the
// offset just behind its '{').
uint32_t ReadLine(const char* text, uint32_t pos, char* buf, int& cls);

// Runs command-mode lines of the current context from `pos` until a status bit
// of 0xFD is raised, a '{' is reached or the text ends.
uint32_t CmdExec(Engine& e, uint32_t pos, uint32_t& status);

// 1 when `text` begins with the identifier `word` as a whole identifier
// (ASCII letters folded); length receives the count of equal characters.
bool MatchIdent(const char* text, const char* word, int* length);
// 1 when the first n (at most 255) characters of text equal word, case-insensitive.
bool MatchWordN(const char* text, const char* word, int n);
// 0-9 A-Z a-z _
bool IsIdentChar(char c);

// True while a history page is replayed in the running context: commands that
// carry the replay guard then do nothing after reading their arguments.
bool ReplayGuard(const Engine& e);

// A script error: shows the message (caption the application title, OK) and
// stops the context through CmdStStop.
void ScriptError(Engine& e, const std::string& message);

// The text of the running context's script (never null; an empty text when the
// slot is out of range).
const char* CurScriptText(const Engine& e);
uint32_t CurScriptSize(const Engine& e);

}  // namespace tavo::script
