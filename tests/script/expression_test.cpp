/*
 * Checks how argument texts become numbers and strings: operators, literals, registers, defines,
 * system functions and quoted text. The tests pass short expressions to Eval, Calc, CalcArgs,
 * CalcOperand or GetStrArg and compare the value, the pointer where reading stopped and, for
 * errors, the text on stderr. Results depend on engine state such as registers, defines, the
 * random state and input masks, so tests set that state first. A value that is not read leaves the
 * caller's preset in place, which is why presets like -1 appear throughout.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine.h"
#include "script/args.h"
#include "script/loader.h"
#include "script/state.h"
#include "support/script_fixture.h"

namespace tavo::script {
namespace {

// The loaded script supplies OWN as a name of its own, which the lookup tests need beside the
// global defines.
class ExprTest : public test::ScriptTest {
 protected:
  ExprTest() { UseScript("#OWN=7\r\n:start\r\n"); }
};

// Literals follow C prefixes, so "010" is 8 and "08" stops at the 8 with 0. Literals too large for
// 32 bits stick at 0xFFFFFFFF, read as -1, whereas arithmetic wraps: 65536*65536 is 0. A shift by
// 33 acts as a shift by 1, and division or remainder by zero gives 0. In "1|2^3&1" the & binds
// first: 3&1 is 1, 2^1 is 3, 1|3 is 3.
TEST_F(ExprTest, EvaluatesWithCPrecedenceAndWrappingArithmetic) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"1+2*3", 7}, {"(1+2)*3", 9}, {"-2*3", -6}, {"!0", 1}, {"!5", 0}, {"1<2==1", 1},
      {"7/2", 3}, {"-7/2", -3}, {"-7%2", -1}, {"1<<33", 2}, {"-8>>1", -4}, {"~0", -1},
      {"+5", 5}, {"- -5", 5}, {"2*-3", -6}, {"10-4-3", 3}, {"2+3<<1", 10}, {"1|2^3&1", 3},
      {"3>2 && 2>1", 1}, {"0 || 0", 0}, {"5 != 5", 0}, {"4 >= 4", 1}, {"4 <= 3", 0},
      {"010", 8}, {"0x10", 16}, {"0XfF", 255}, {"4294967295", -1}, {"4294967296", -1},
      {"99999999999999999999", -1}, {"2147483648", INT32_MIN}, {"08", 0}, {"0x", 0},
      {"2147483647+1", INT32_MIN}, {"-2147483648*-1", INT32_MIN}, {"65536*65536", 0},
      {"5/0", 0}, {"5%0", 0}, {"-2147483648/-1", INT32_MIN}, {"-2147483648%-1", 0},
      {"((((((1+1))))))", 2}, {"5 // comment", 5}, {"3 ;rest", 3},
      {"OWN*2", 14}, {"OWN // x", 7},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.text), c.value) << c.text;
}

// The left side alone settles both results, yet each right side still draws a random number.
// Short-circuiting would leave RandomState at 0 and change the sequence later draws see.
TEST_F(ExprTest, LogicalOperatorsEvaluateBothSides) {
  e().script.RandomState = 0;
  EXPECT_EQ(Eval("0 && %Random(5)"), 0);
  EXPECT_EQ(Eval("1 || %Random(5)"), 1);
  EXPECT_EQ(e().script.RandomState, 3754702632u);  // two draws
}

TEST_F(ExprTest, ReadsArgumentListsWithoutAParser) {
  // Reads a list by calling Calc repeatedly from the pointer it returned. The first call therefore
  // meets an opening '(' whose partner lies behind a later argument, and must still tell it from
  // grouping as in "((1+2)*3, 4)".
  auto args = [&](const char* text, int count) {
    std::vector<int32_t> out;
    const char* p = text;
    for (int i = 0; i < count; ++i) {
      int32_t v = -1;
      p = Calc(e(), p, v);
      out.push_back(v);
    }
    return out;
  };
  EXPECT_EQ(args("(1, 2)", 2), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(args("((1+2)*3, 4)", 2), (std::vector<int32_t>{9, 4}));
  EXPECT_EQ(args("( 5 , 6 )", 2), (std::vector<int32_t>{5, 6}));
  EXPECT_EQ(args("(5)", 1), (std::vector<int32_t>{5}));
  // Omitted trailing arguments keep their presets, quietly.
  testing::internal::CaptureStderr();
  EXPECT_EQ(args("(5)", 3), (std::vector<int32_t>{5, -1, -1}));
  EXPECT_EQ(args("()", 1), (std::vector<int32_t>{-1}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// CalcArgs takes as many values as the text offers: 3 and 4+1 replace the first two, reading stops
// at the ';', and 8 and 9 stay.
TEST_F(ExprTest, ArgumentListsKeepEachOmittedValuesOwnPreset) {
  int32_t v[4] = {-1, 7, 8, 9};
  const char* text = "3, 4+1;rest";
  EXPECT_STREQ(CalcArgs(e(), text, v), ";rest");
  EXPECT_EQ(v[0], 3);
  EXPECT_EQ(v[1], 5);
  EXPECT_EQ(v[2], 8);
  EXPECT_EQ(v[3], 9);
}

TEST_F(ExprTest, ReportsOperatorErrorsAndGoesOn) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(Eval("1+"), 1);   // a missing operand counts as 0
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Operator Error"), std::string::npos);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Eval(", 5"), -1);  // an empty argument reads nothing and stops on the ','
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Operator Error"), std::string::npos);
}

TEST_F(ExprTest, AbandonsAnExpressionThatOverflowsItsStacks) {
  testing::internal::CaptureStderr();
  // The operator stack holds 64 entries: 64 open parentheses still evaluate to 1, one more gives
  // up and leaves -1.
  EXPECT_EQ(Eval(std::string(64, '(') + "1" + std::string(64, ')')), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Eval(std::string(65, '(') + "1" + std::string(65, ')')), -1);
  // Operands behind a '(' in operator position pile up: 65 values.
  std::string values = "1";
  // The leading 1 and the 64 repeats make 65 values but only 64 parentheses, so here it is the
  // value stack that overflows.
  for (int i = 0; i < 64; ++i) values += "(1";
  EXPECT_EQ(Eval(values), -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Calc Operator Stack Overflow"), std::string::npos);
  EXPECT_NE(err.find("Calc Value Stack Overflow"), std::string::npos);
}

// Angles divide the full turn into 65536 steps: a quarter is 16384, a half 32768. %BitSHR shifts
// in zeros, so -1 shifted by 28 leaves the top four bits, 15, where the >> operator would keep the
// sign.
TEST_F(ExprTest, SystemRegistersAndFunctions) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"%Ang(0, 1)", 16384},    {"%Ang(-1, 0)", 32768},  {"%Ang(0, -1)", 49152}, {"%Ang(1, 0)", 0},
      {"%BitSHR(-1, 28)", 15},  {"%BitMask(15, 5)", 10}, {"%BitSHL(1, 33)", 2},  {"%Dist(3, 4)", 5},
      {"%Sqrt(17)", 4},         {"%Sqrt(-1)", INT32_MIN}, {"%Random(1)", 0},     {"%Random(0)", 0},
      {"%FileFlag", 0},         {"%SinMul(16384, 100)", 100}, {"%CosMul(32768, 100)", -100},
      {"%sqrt(16)+1", 5},
      {"%Random(5)+%Random2(7)*0+100", -1},  // checked for range below
  };
  for (const Case& c : cases) {
    if (c.value == -1) continue;
    EXPECT_EQ(Eval(c.text), c.value) << c.text;
  }
  for (int i = 0; i < 20; ++i) {
    // The second draw is multiplied by 0, so the sum is 100 plus a value from 0 to 4.
    int32_t v = Eval("%Random(5)+%Random2(7)*0+100");
    EXPECT_GE(v, 100);
    EXPECT_LT(v, 105);
  }
  int32_t v = 0;
  CalcOperand(e(), "-%Ang(0, 1)", v);
  EXPECT_EQ(v, -16384);
}

TEST_F(ExprTest, PointerAndButtonsComeFromTheInputLayer) {
  e().input.PointerPos.x = 10;
  e().input.PointerPos.y = 20;
  // 0x31 has the bits 0x01, 0x10 and 0x20 set. The button registers return their masked bit, not
  // 1, so scripts can test them for non-zero only.
  e().input.KeyMasks.Current[input::KmHeld] = 0x31;
  EXPECT_EQ(Eval("%MouseX*100+%MouseY"), 1020);
  EXPECT_EQ(Eval("%MouseBL"), 0x10);
  EXPECT_EQ(Eval("%MouseBR"), 0x20);
  EXPECT_EQ(Eval("%PADALL"), 0x31);
  // The box includes its left and top edge and excludes the right and bottom one: x = 10 is inside
  // a box that starts at 10 but outside one that runs from 0 with width 10.
  EXPECT_EQ(Eval("%AINBOX(0, 0, 800, 600)"), 1);
  EXPECT_EQ(Eval("%AINBOX(10, 20, 1, 1)"), 1);
  EXPECT_EQ(Eval("%AINBOX(11, 0, 800, 600)"), 0);
  EXPECT_EQ(Eval("%AINBOX(0, 0, 10, 600)"), 0);
  EXPECT_EQ(Eval("%AINBOX(5, 5, 2147483647, 2147483647)"), 1);  // no wrap in x + w
}

TEST_F(ExprTest, UnknownNamesStopTheScript) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(Eval("NOPE+1"), 0);
  EXPECT_TRUE(e().script.CmdStatus & CmdStStop);
  // Cleared so that the second check can pass only if the unknown system name sets the flag again.
  e().script.CmdStatus = 0;
  Eval("%NoSuchThing");
  EXPECT_TRUE(e().script.CmdStatus & CmdStStop);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Defnum not found : NOPE+1"), std::string::npos);
  EXPECT_NE(err.find("Sysreg not found"), std::string::npos);
}

TEST_F(ExprTest, TheRunningScriptsNamesComeBeforeGlobalDefines) {
  DefineSet(e(), "OWN", 100);
  DefineSet(e(), "GLOBAL", 5);
  EXPECT_EQ(Eval("OWN"), 7);
  EXPECT_EQ(Eval("GLOBAL"), 5);
  DefineSet(e(), "GLOBAL", 6);  // an existing name only gets the new value
  EXPECT_EQ(Eval("GLOBAL"), 6);
  // OWN and GLOBAL make two entries; setting GLOBAL again overwrote its value and added none.
  EXPECT_EQ(e().script.DefineCount, 2);
  EXPECT_EQ(Eval("GLOBALX"), 0);  // whole identifiers only
}

// A missing '(' or ')' makes the reader skip ahead in search of it. The NUL must end that search,
// and values read before it are kept.
TEST_F(ExprTest, FunctionArgumentSkipsStopAtTheEndOfText) {
  // No '(' and no ')': the skips must not run past the NUL.
  std::string text = "%Random";
  int32_t v = -1;
  const char* end = Calc(e(), text.c_str(), v);
  EXPECT_EQ(end, text.c_str() + text.size());
  text = "%BitMask(5";
  end = Calc(e(), text.c_str(), v);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(end, text.c_str() + text.size());
}

TEST_F(ExprTest, GetStrArgReadsQuotesOrRegisterTexts) {
  RegStrPut(e(), 100, 4, "hello", 5);
  char buf[64] = "preset";
  // A number names the register where the text starts. Reading also passes the comma and the
  // blanks behind it, so the result points at the next argument.
  const char* rest = GetStrArg(e(), "100, next", buf, sizeof buf);
  EXPECT_STREQ(buf, "hello");
  EXPECT_STREQ(rest, "next");
  std::strcpy(buf, "preset");
  GetStrArg(e(), "-1", buf, sizeof buf);
  EXPECT_STREQ(buf, "preset");
  rest = GetStrArg(e(), "\"a\x95\x5c b\" , x", buf, sizeof buf);  // 表 keeps its 0x5C trail byte
  EXPECT_STREQ(buf, "a\x95\x5c b");
  EXPECT_STREQ(rest, "x");
  // A quoted text without its closing quote, a lead byte last: never past the NUL.
  std::string open = "\"ab\x95";
  rest = GetStrArg(e(), open.c_str(), buf, sizeof buf);
  EXPECT_EQ(rest, open.c_str() + open.size());
  // A register number past NumReg reads an empty text and nothing beyond.
  RegSet(e(), 4049, 0x41414141);
  GetStrArg(e(), "4049", buf, sizeof buf);
  EXPECT_STREQ(buf, "AAAA");
  GetStrArg(e(), "5000", buf, sizeof buf);
  EXPECT_STREQ(buf, "");
}

TEST_F(ExprTest, RegisterOperands) {
  DefineSet(e(), "BASE", 300);
  RegSet(e(), 300, 11);
  RegSet(e(), 302, 22);
  e().script.LocalReg[sprite::kMainContextId][3] = 33;
  EXPECT_EQ(Eval("@[300]"), 11);
  // A name behind '@' is a base register: BASE is 300, and BASE[1+1] adds the index to give
  // register 302. '@@' reads the running context's local registers instead. Numbers outside either
  // range, negative ones included, read as 0.
  EXPECT_EQ(Eval("@BASE"), 11);
  EXPECT_EQ(Eval("@BASE[1+1]"), 22);
  EXPECT_EQ(Eval("@@3"), 33);
  EXPECT_EQ(Eval("@@[1+2]+1"), 34);
  EXPECT_EQ(Eval("@[5000]"), 0);
  EXPECT_EQ(Eval("@@99"), 0);
  EXPECT_EQ(Eval("@[-1]"), 0);
}

TEST(FixPath, TurnsColonsAndSlashesIntoBackslashes) {
  // A writable array, because FixPath changes the text in place.
  char text[] = "a/b:c\x95\x5c";
  FixPath(text);
  EXPECT_STREQ(text, "a\\b\\c\x95\x5c");
}

}  // namespace
}  // namespace tavo::script
