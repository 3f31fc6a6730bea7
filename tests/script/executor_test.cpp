/*
 * Pins down how the script executor splits text into statements, finds the command for a statement
 * and loops until a turn ends. The first half calls the line reader, the name matchers and the
 * command lookup directly on short texts. The second half registers handlers of its own as extra
 * commands and lets CmdExec run them: a handler notes its arguments in a shared trace and sets
 * CmdStatus, and the test compares the trace, the final status and the returned offset. That
 * offset is where the next turn starts, so two tests feed it back in.
 */
#include "script/executor.h"

#include <gtest/gtest.h>

#include <cctype>
#include <span>
#include <string>
#include <vector>

#include "script/command_table.h"
#include "script/state.h"
#include "support/engine_fixture.h"

namespace tavo::script {
namespace {

// One text with what ReadLine must make of it: the class, the bytes copied to the buffer without
// the line end, and the tail that begins at the returned offset.
struct LineCase {
  const char* text;
  int cls;
  const char* copied;
  const char* rest;  // text left at the returned position
};

TEST(ReadLine, ClassifiesAndCopiesStatements) {
  // A comma joins the next line only when it is the last character before the line end: "Cmd 1,"
  // followed by an empty line and "   2" becomes "Cmd 1,2", while "Cmd 1, " with a blank behind
  // the comma ends there and leaves "  2" for the next read. Assignments run to their first ';'
  // instead, across line ends, and what follows the ';' on that line is dropped.
  const LineCase cases[] = {
      {"", LineEnd, "", ""},
      {"  \tWait 5\r\nnext", LineCommand, "Wait 5", "next"},
      {"Cmd 1,\r\n\r\n   2\r\nnext", LineCommand, "Cmd 1,2", "next"},
      {"Cmd 1, \r\n  2\r\n", LineCommand, "Cmd 1, ", "  2\r\n"},
      {"Cmd 1,", LineCommand, "Cmd 1,", ""},
      {"@x=1; @y=2;\r\nnext", LineAssign, "@x=1;", "next"},
      {"@x=1+\r\n2; tail\r\nnext", LineAssign, "@x=1+\r\n2;", "next"},
      {"$s=\"abc\";\r\nnext", LineStrAssign, "$s=\"abc\"", "next"},
      {":Start_1 trailing\r\nnext", LineLabel, "Start_1", "next"},
      {"{text}\r\n", LineBlock, "", "text}\r\n"},
      {"#include \"a.gks\"\r\nnext", LineInclude, "a.gks", "next"},
      {"#INCDEF defs.gks\r\nnext", LineIncdef, "defs.gks", "next"},
      {"#define NAME=12\r\nnext", LineDefine, "NAME=12", "next"},
      {"#pragma x\r\nnext", LineDirective, "", "next"},
      {"#includes x\r\nnext", LineDirective, "", "next"},
      // Comments: digits, punctuation, '}' and Shift-JIS characters start none
      // of the classes; the next statement is read.
      {"1 comment\r\n/ comment\r\n; comment\r\n}\r\n\x82\xa0 kana\r\nWait\r\n", LineCommand, "Wait", ""},
      // A trail byte 0x5C or 0x0D-like value never ends a line early.
      {"\x95\x5c\r\nWait\r\n", LineCommand, "Wait", ""},
      {"Msg {not a block}\r\n", LineCommand, "Msg {not a block}", ""},
      {"@x=1", LineNoSemicolon, "", "@x=1"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<char> buf(kLineBufSize);
    // No class is expected to be -1, so a call that leaves cls unset fails the comparison.
    int cls = -1;
    uint32_t next = ReadLine(c.text, 0, buf.data(), cls);
    EXPECT_EQ(cls, c.cls);
    // Without a ';' the offset stays at the start of the statement, and the buffer contents are
    // left open.
    if (cls != LineNoSemicolon) {
      EXPECT_STREQ(buf.data(), c.copied);
    }
    EXPECT_STREQ(c.text + next, c.rest);
  }
}

TEST(ReadLine, RefusesStatementsLongerThanTheLineBuffer) {
  // A command and an assignment are scanned to different ends, a line end and a ';', so the length
  // limit is checked for both.
  std::string longCmd = "Cmd " + std::string(9000, 'x') + "\r\n";
  std::string longAssign = "@x=" + std::string(9000, '1') + ";\r\n";
  for (const std::string& text : {longCmd, longAssign}) {
    std::vector<char> buf(kLineBufSize);
    int cls = -1;
    ReadLine(text.c_str(), 0, buf.data(), cls);
    EXPECT_EQ(cls, LineTooLong);
  }
}

// The identifier in the text must end where the word ends. Digits and '_' count as identifier
// characters, so "If2" is not "If" and "Wait_" is not "Wait", while a blank, '(' or the NUL ends
// the name.
TEST(MatchIdent, ComparesWholeIdentifiersWithoutCase) {
  struct Case {
    const char* text;
    const char* word;
    bool match;
  } cases[] = {
      {"wait 5", "Wait", true},   {"WAIT(5)", "Wait", true}, {"WaitX 5", "Wait", false},
      {"Wai", "Wait", false},     {"Wait", "Wait", true},    {"Wait_", "Wait", false},
      {"Wait\x82\xa0", "Wait", true},  // bytes from 0x80 are no identifier characters
      {"If2 x", "If", false},     {"If x", "If2", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchIdent(c.text, c.word, nullptr), c.match) << c.text << " / " << c.word;
}

// Unlike MatchIdent this looks at the first n characters and asks for no word end behind them. A
// text that ends early, such as "endi" against 5 characters, is no match.
TEST(MatchWordN, ComparesAPrefixOfAtMost255Characters) {
  EXPECT_TRUE(MatchWordN("ELSE", "else", 4));
  EXPECT_TRUE(MatchWordN("endif trailing", "endif", 5));
  EXPECT_FALSE(MatchWordN("endi", "endif", 5));
}

TEST(FindCommand, FindsCommandsAndSkipsUnknownNames) {
  std::string error;
  auto sys = platform::CreateHeadlessSystem({}, error);
  auto e = MakeEngine(*sys);
  EXPECT_NE(FindCommand(*e, "DebugS \"x\""), kNoCommand);
  EXPECT_NE(FindCommand(*e, "sysreset"), kNoCommand);
  EXPECT_EQ(FindCommand(*e, "NoSuchCommand 1"), kNoCommand);
  EXPECT_EQ(FindCommand(*e, "DebugSX"), kNoCommand);
}

TEST(FindCommand, LooksInTheListItIsHandedThenInTheExtraCommands) {
  std::string error;
  auto sys = platform::CreateHeadlessSystem({}, error);
  auto e = MakeEngine(*sys);
  // Indexes run through both tables as one sequence: Alpha 0, Beta 1, then Gamma 2 and the second
  // Alpha 3. CommandAt undoes this, so 2 gives kExtra[0] and 4, one past the end, gives null.
  static const CmdEntry kList[] = {{"Alpha", CmdNop}, {"Beta", CmdNop}};
  static const CmdEntry kExtra[] = {{"Gamma", CmdNop}, {"Alpha", CmdNop}};
  e->script.Commands = kList;
  e->script.ExtraCommands = kExtra;
  EXPECT_EQ(FindCommand(*e, "beta 1"), 1u);
  EXPECT_EQ(FindCommand(*e, "Gamma"), 2u);
  EXPECT_EQ(FindCommand(*e, "Alpha"), 0u);  // the list comes first
  EXPECT_EQ(FindCommand(*e, "DebugS"), kNoCommand);
  EXPECT_EQ(CommandAt(*e, 2), &kExtra[0]);
  EXPECT_EQ(CommandAt(*e, 4), nullptr);
  EXPECT_EQ(CommandAt(*e, kNoCommand), nullptr);
}

// The lookup passes names over at their first character: every name of the
// engine's list, in any case and with arguments behind it, must still find
// the entry a plain scan with MatchIdent finds, and a name that starts with
// no word character must still be tried against every text.
TEST(FindCommand, FindsWhatAPlainScanOfTheNamesFinds) {
  std::string error;
  auto sys = platform::CreateHeadlessSystem({}, error);
  auto e = MakeEngine(*sys);
  const std::span<const CmdEntry> list = e->script.Commands;
  // The reference answer: the index of the first entry whose whole name matches, found without a
  // shortcut by first character.
  auto scan = [&](const char* text) {
    for (uint32_t i = 0; i < list.size(); ++i)
      if (MatchIdent(text, list[i].Name, nullptr)) return i;
    return kNoCommand;
  };
  for (const CmdEntry& c : list) {
    std::string text = c.Name;
    for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    text += " 1, 2";
    EXPECT_EQ(FindCommand(*e, text.c_str()), scan(text.c_str())) << c.Name;
    EXPECT_NE(FindCommand(*e, text.c_str()), kNoCommand) << c.Name;
  }
  // The empty name has no first character to filter by. It matches "=1", which starts with no
  // identifier, but not "beta", whose identifier is longer than the empty one.
  static const CmdEntry kOdd[] = {{"Alpha", CmdNop}, {"", CmdNop}};
  e->script.Commands = kOdd;
  e->script.ExtraCommands = {};
  EXPECT_EQ(FindCommand(*e, "=1"), 1u);
  EXPECT_EQ(FindCommand(*e, "alpha"), 0u);
  EXPECT_EQ(FindCommand(*e, "beta"), kNoCommand);
}

// --- the status loop, watched through commands of the test's own ---------

struct Trace {
  // The argument texts in the order the handlers ran, which shows both which lines ran and how
  // often.
  std::vector<std::string> calls;
  int redoCount = 0;
};
// Handlers are plain functions without a user pointer, so they reach the running test's trace
// through this global. It is null outside a CmdExecTest, and calling a handler then would crash.
Trace* gTrace = nullptr;

// Sets the whole status word rather than adding a bit, so a handler's outcome is exactly the one
// flag passed here, or 0 to go on with the next line.
void Record(Engine& e, const char* args, uint32_t status) {
  gTrace->calls.push_back(args);
  e.script.CmdStatus = status;
}
void TNone(Engine& e, const char* a) { Record(e, a, 0); }
void TYield(Engine& e, const char* a) { Record(e, a, CmdStYield); }
void TStop(Engine& e, const char* a) { Record(e, a, CmdStStop); }
void TGone(Engine& e, const char* a) { Record(e, a, CmdStGone); }
void TWait(Engine& e, const char* a) { Record(e, a, CmdStWait); }
// The counter is raised before the comparison: calls one and two see 1 and 2 and ask for a redo,
// call three sees 3 and returns 0.
void TRedoTwice(Engine& e, const char* a) {
  Record(e, a, ++gTrace->redoCount < 3 ? static_cast<uint32_t>(CmdStRedo) : 0u);
}
void TJump(Engine& e, const char* a) {
  Record(e, a, CmdStJump);
  e.script.NextLine = 0;  // back to the start of the text
}
const CmdEntry kTestCommands[] = {
    {"TNone", TNone}, {"TYield", TYield}, {"TStop", TStop}, {"TGone", TGone},
    {"TWait", TWait}, {"TRedoTwice", TRedoTwice}, {"TJump", TJump},
};

// Connects the handlers to a fresh trace for each test and disconnects them before the trace is
// destroyed.
class CmdExecTest : public test::EngineTest {
 protected:
  CmdExecTest() {
    gTrace = &trace;
    e().script.ExtraCommands = kTestCommands;
  }
  ~CmdExecTest() override { gTrace = nullptr; }
  // Loads the text on the first call only. Later calls continue in the loaded script at pos and
  // ignore the text argument, so one test can run several turns but not several scripts.
  uint32_t Run(const std::string& text, uint32_t pos, uint32_t& status) {
    if (!used_) UseScript(text);
    used_ = true;
    return CmdExec(e(), pos, status);
  }
  Trace trace;
  bool used_ = false;
};

// The unknown command leaves no entry and does not end the turn. Both blanks in "tnone  b" are
// skipped before the handler gets its arguments.
TEST_F(CmdExecTest, RunsLinesUntilAHandlerEndsTheTurn) {
  std::string text = "TNone a\r\nUnknown x\r\ntnone  b\r\nTYield c\r\nTNone d\r\n";
  uint32_t status;
  uint32_t pos = Run(text, 0, status);
  EXPECT_EQ(status, CmdStYield);
  EXPECT_EQ(trace.calls, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(text.substr(pos), "TNone d\r\n");
  // The end of the text stops the context.
  Run(text, pos, status);
  EXPECT_EQ(status, CmdStStop);
}

TEST_F(CmdExecTest, WaitRunsTheSameLineAgainNextTurn) {
  std::string text = "TNone a\r\nTWait w\r\nTNone b\r\n";
  uint32_t status;
  uint32_t pos = Run(text, 0, status);
  EXPECT_EQ(status, CmdStWait);
  // The offset points at the waiting line itself, not behind it as after a yield; that is what
  // makes the line run again.
  EXPECT_EQ(text.substr(pos), "TWait w\r\nTNone b\r\n");
  pos = Run(text, pos, status);
  EXPECT_EQ(trace.calls, (std::vector<std::string>{"a", "w", "w"}));
}

TEST_F(CmdExecTest, RedoWithoutYieldRunsTheLineAgainAtOnce) {
  std::string text = "TRedoTwice r\r\nTYield y\r\n";
  uint32_t status;
  Run(text, 0, status);
  EXPECT_EQ(trace.calls, (std::vector<std::string>{"r", "r", "r", "y"}));
}

TEST_F(CmdExecTest, StopAndGoneEndTheTurnWithTheirStatus) {
  uint32_t status;
  Run("TStop s\r\nTNone x\r\n", 0, status);
  EXPECT_EQ(status, CmdStStop);
  EXPECT_EQ(trace.calls, (std::vector<std::string>{"s"}));
}

// A loop that never yields ends when the step budget is spent.
TEST_F(CmdExecTest, AStepBudgetStopsALoopThatNeverYields) {
  // One step is spent per line run: a, j, a, j, a uses all five, and the turn then ends as a stop.
  e().script.StepBudget = 5;
  uint32_t status;
  Run("TNone a\r\nTJump j\r\n", 0, status);
  EXPECT_EQ(status, CmdStStop);
  EXPECT_EQ(trace.calls, (std::vector<std::string>{"a", "j", "a", "j", "a"}));
  EXPECT_EQ(e().script.StepBudget, 0);
}

TEST_F(CmdExecTest, GoneIsReported) {
  uint32_t status;
  Run("TGone g\r\n", 0, status);
  EXPECT_EQ(status, CmdStGone);
}

TEST_F(CmdExecTest, JumpContinuesAtNextLine) {
  // TJump sends execution back to offset 0, where the first line yields.
  std::string text = "TYield back\r\nTNone a\r\nTJump j\r\n";
  uint32_t status;
  // "TYield back" has 11 characters and its line end 2, so the second line starts at 13. The yield
  // at the end returns the same 13, the line after the one that yielded.
  uint32_t pos = Run(text, 13, status);  // "TNone a"
  EXPECT_EQ(status, CmdStYield);
  EXPECT_EQ(trace.calls, (std::vector<std::string>{"a", "j", "back"}));
  EXPECT_EQ(pos, 13u);
}

// ReadLine steps over the '{', but the offset returned here is that of the brace: 9 for the first
// line plus 2 blanks gives 11.
TEST_F(CmdExecTest, ABlockHandsTheContextToTheTextEngine) {
  std::string text = "TNone a\r\n  {Hello}\r\n";
  uint32_t status;
  uint32_t pos = Run(text, 0, status);
  EXPECT_EQ(status, CmdStText);
  EXPECT_EQ(text[pos], '{');
}

TEST_F(CmdExecTest, AnOverlongLineStopsWithAMessage) {
  std::string text = "TNone " + std::string(9000, 'x') + "\r\n";
  uint32_t status;
  Run(text, 0, status);
  EXPECT_EQ(status, CmdStStop);
  EXPECT_TRUE(trace.calls.empty());
}

// The stop comes before the first line is run, hence the empty trace.
TEST_F(CmdExecTest, AStoppedDriverStopsTheContext) {
  e().core.DriverActive = 0;
  uint32_t status;
  Run("TNone a\r\n", 0, status);
  EXPECT_EQ(status, CmdStStop);
  EXPECT_TRUE(trace.calls.empty());
}

}  // namespace
}  // namespace tavo::script
