#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine.h"
#include "script/register_commands.h"
#include "script/registers.h"
#include "support/script_fixture.h"
#include "support/run_engine.h"

namespace tavo::script {
namespace {

class RegTest : public test::ScriptTest {};

TEST_F(RegTest, AssignmentLines) {
  RunScript(
      "#IDX=40\r\n"
      "@[5]=3;\r\n"
      "@[5]+=4;\r\n"           // "+=" assigns
      "@IDX=@[5]*2;\r\n"       // @name: the define's register
      "@IDX[2]=-1;\r\n"
      "@@1=9; @[6]=1;\r\n"     // only the first assignment of a line runs
      "@[7]=@@1+1;\r\n"
      "$[50]=\"\x88\x9f\x83\x5c\";\r\n"  // 亜ソ: one unit per register, then 0
      "$[60]=\"\";\r\n"
      "$[70]=\"abc\";\r\n");
  EXPECT_EQ(Reg(5), 4);
  EXPECT_EQ(Reg(40), 8);
  EXPECT_EQ(Reg(42), -1);
  EXPECT_EQ(Reg(6), 0);
  EXPECT_EQ(Reg(7), 10);
  EXPECT_EQ(Reg(50), 0x9f88);
  EXPECT_EQ(Reg(51), 0x5c83);
  EXPECT_EQ(Reg(52), 0);
  EXPECT_EQ(Reg(60), 0);
  EXPECT_EQ(Reg(70), 0x6261);  // an odd last byte gets a unit of its own
  EXPECT_EQ(Reg(71), 0x63);
}

TEST_F(RegTest, AMalformedAssignmentIsReportedOnceAndTheScriptGoesOn) {
  struct Case {
    const char* bad;
    const char* said;
  } cases[] = {
      {"@[5] 3;", "Assignment without '=' : @[5] 3;"},
      {"$[5] abc;", "String assignment without its quotes : $[5] abc"},
      {"$[5] \"abc;", "String assignment without its quotes"},
  };
  for (const Case& c : cases) {
    script::RegSet(e(), 6, 0);
    testing::internal::CaptureStderr();
    // The bad line runs three times; the lines after it still run.
    std::string text;
    for (int i = 0; i < 3; ++i) text += std::string(c.bad) + "\r\n@[6]=@[6]+1;\r\n";
    RunScript(text);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Reg(6), 3) << c.bad;
    EXPECT_EQ(Reg(5), 0) << c.bad;
    const size_t at = said.find(c.said);
    EXPECT_NE(at, std::string::npos) << c.bad << ": " << said;
    EXPECT_EQ(said.find(c.said, at + 1), std::string::npos) << c.bad << ": " << said;
    EXPECT_EQ(said.find("[message box]"), std::string::npos) << said;
  }
}

TEST_F(RegTest, RegisterTextsRoundTripAndNeverEndOnHalfACharacter) {
  struct Case {
    std::string text;
    int count;
    std::string stored;
  } cases[] = {
      {"\x88\x9f\x83\x5c", 2, "\x88\x9f\x83\x5c"},  // 亜ソ
      {"abcdef", 1, "abc"},                         // 4 x count - 1 bytes
      {"ab\x83\x5c", 1, "ab"},                      // ソ cut in half: its lead byte goes too
      {"a\x82\x9f", 1, "a\x82\x9f"},                // ぁ fits: its trail byte 0x9F looks like a lead byte
      {"\x82\x9f\x82\x9f", 1, "\x82\x9f"},
      {"ab\x83", 4, "ab"},                          // a lone lead byte at the end
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 4; ++i) RegSet(e(), 200 + i, -1);
    RegStrPut(e(), 200, c.count, c.text.data(), c.text.size());
    EXPECT_EQ(RegStrGet(e(), 200), c.stored) << c.text;
  }
  // The last register: the text is cut to its four bytes and never written past NumReg.
  RegStrPut(e(), 4049, 5, "abcdefgh", 8);
  EXPECT_EQ(RegStrGet(e(), 4049), "abc");
  RegStrPut(e(), -1, 5, "abc", 3);  // nothing stored
  RegStrPut(e(), 4050, 5, "abc", 3);
}

TEST_F(RegTest, RegSetNumFormsNumberTexts) {
  struct Case {
    int32_t wide, width, radix, isSigned, value;
    const char* text;
  } cases[] = {
      {0, 4, 10, 1, -5, "  -5"},
      {0, -4, 10, 1, -5, "7291"},  // unsigned 4294967291, its last four digits
      {0, 0, 16, 0, 255, "ff"},
      {0, -6, 16, 0, 255, "0000ff"},
      {0, 2, 10, 0, 12345, "45"},
      {0, 0, 10, 0, -1, "4294967295"},
      {0, 0, 2, 0, 5, "101"},
      {1, 3, 10, 1, -7, "\x81\x40\x81\x7c\x82\x56"},  // full width: blank, '-', '7'
      {1, 0, 16, 0, 0xAB, "\x82\x81\x82\x82"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RegNumText(c.wide, c.width, c.radix, c.isSigned, c.value), c.text) << c.value << " " << c.width;
  RunScript("RegSetNum(300, 2, 0, 4, 10, 1, -5)\r\n");
  EXPECT_EQ(RegStrGet(e(), 300), "  -5");
}

TEST_F(RegTest, RegPrintfFormatsWithItsOwnFormatter) {
  RegStrPut(e(), 900, 4, "name", 4);
  struct Case {
    const char* format;
    const char* text;
  } cases[] = {
      {"plain", "plain"},
      {"%d/%i/%u", "-1/2/3"},
      {"[%5d][%-5d][%05d]", "[   -1][2    ][00003]"},
      {"%x %X %#x %#X %#x", "ffffffff 2 0x3 0X4 0"},
      {"%.3d|%8.3d", "-001|     002"},
      {"%c%c", "AB"},
      {"%s!", "name!"},
      {"[%6s][%-6s][%.2s]", "[  name][name  ][na]"},
      {"100%% sure", "100% sure"},
      {"a%qb%dc", "a-1c"},  // an unknown letter drops its piece, literal text included
      {"end%", "end"},
      {"%n", ""},
      {"\x95\x5c%d", "\x95\x5c-1"},
  };
  for (const Case& c : cases) {
    int32_t args[8] = {-1, 2, 3, 4, 0, 0, 0, 0};
    if (std::strstr(c.format, "%c")) args[0] = 'A', args[1] = 'B';
    if (std::strstr(c.format, "%s") || std::strstr(c.format, "6s")) args[0] = args[1] = args[2] = 900;
    EXPECT_EQ(RegFormat(e(), c.format, args, 8), c.text) << c.format;
  }
  // Huge widths stay inside the work buffer of 1024 bytes.
  int32_t args[8] = {1};
  EXPECT_EQ(RegFormat(e(), "%99999d%d", args, 8).size(), 1023u);
  // A NUL character ends the text.
  int32_t nul[8] = {'x', 0, 'y'};
  EXPECT_EQ(RegFormat(e(), "%c%c%c", nul, 8), "x");
  RunScript("RegPrintf(400, 8, \"%d-%s\", 42, 900)\r\n");
  EXPECT_EQ(RegStrGet(e(), 400), "42-name");
}

TEST_F(RegTest, CopyFillAndLength) {
  RunScript(
      "@[10]=7;\r\n"
      "RegCopy(11, 10, 3)\r\n"  // one by one upwards: 7 repeats
      "RegFill(20, 3, 5)\r\n"
      "RegFill(30, 0, 5)\r\n"
      "RegSetStr(40, 4, \"hello\")\r\n"
      "RegStrLen(50, 40)\r\n"
      "@[51]=99;\r\n"
      "RegStrLen(51, 4050)\r\n"
      "RegStrLen(4050, 40)\r\n"
      "RegFill(4048, 10, 1)\r\n"
      "RegCopy(4049, 10, 5)\r\n");
  EXPECT_EQ(Reg(11), 7);
  EXPECT_EQ(Reg(12), 7);
  EXPECT_EQ(Reg(13), 7);
  EXPECT_EQ(Reg(14), 0);
  EXPECT_EQ(Reg(22), 5);
  EXPECT_EQ(Reg(23), 0);
  EXPECT_EQ(Reg(30), 0);
  EXPECT_EQ(Reg(50), 5);
  EXPECT_EQ(Reg(51), 99);
  EXPECT_EQ(Reg(4048), 1);
  EXPECT_EQ(Reg(4049), 7);
  // Counts of two billion walk only the registers they reach.
  RunScript(
      "RegFill(-2147483647, 2147483647, 1)\r\n"
      "RegFill(-2147483600, 2147483647, 3)\r\n"
      "RegCopy(-2147483647, 10, 2147483647)\r\n"
      "RegCopy(-2147483540, -2147483600, 2147483647)\r\n");
  EXPECT_EQ(Reg(0), 3);  // the fill from far below reaches 0-46
  EXPECT_EQ(Reg(46), 3);
  EXPECT_EQ(Reg(47), 0);
  EXPECT_EQ(Reg(60), 3);  // both from far below: registers 0-46 land at 60
  EXPECT_EQ(Reg(106), 3);
  EXPECT_EQ(Reg(107), 0);
}

TEST_F(RegTest, RegCalcOperations) {
  UseScript("");
  auto calc = [&](int32_t d, int32_t s, uint32_t op) {
    RegSet(e(), 1, d);
    RegSet(e(), 2, s);
    RegCalcApply(e(), 1, 2, op);
    return Reg(1);
  };
  EXPECT_EQ(calc(12, 10, 0), 10);
  EXPECT_EQ(calc(12, 10, 1), 14);
  EXPECT_EQ(calc(12, 10, 2), 4);
  EXPECT_EQ(calc(12, 10, 3), 8);
  EXPECT_EQ(calc(12, 10, 4), 6);
  EXPECT_EQ(calc(12, 10, 16), 22);
  EXPECT_EQ(calc(12, 10, 17), 2);
  EXPECT_EQ(calc(-3, 10, 18), -30);
  EXPECT_EQ(calc(-7, 2, 19), -3);
  EXPECT_EQ(calc(-7, 2, 20), -1);
  EXPECT_EQ(calc(-3, 10, 34), -30);
  EXPECT_EQ(calc(-2, 2, 35), 0x7FFFFFFF);
  EXPECT_EQ(calc(5, -7, 128), -1);
  EXPECT_EQ(calc(5, 0, 128), 0);
  EXPECT_EQ(calc(5, 3, 99), 5);  // other codes leave the destination
  EXPECT_EQ(calc(5, 0, 19), 0);  // guarded divisions
  EXPECT_EQ(calc(INT32_MIN, -1, 19), INT32_MIN);
  EXPECT_EQ(calc(5, 0, 35), 0);
  // Operand kinds: an immediate source, a destination that is a number.
  RegSet(e(), 1, 5);
  RegCalcApply(e(), 1, 100, 0x30010);
  EXPECT_EQ(Reg(1), 105);
  RegCalcApply(e(), 1, 100, 0x3030010);
  EXPECT_EQ(Reg(1), 105);
  // Locals and work registers.
  e().script.LocalReg[sprite::kMainContextId][4] = 8;
  RegCalcApply(e(), 2, 4, 0x1020010);  // work[2] += local[4]
  EXPECT_EQ(e().script.CurContext->Work[2], 8);
  // Floats: the source holds a float's bits, the destination an integer.
  RegSet(e(), 2, FloatToBits(2.75f));
  RegSet(e(), 1, 1);
  RegCalcApply(e(), 1, 2, 0x100010);  // 1 + 2.75, truncated
  EXPECT_EQ(Reg(1), 3);
  RegSet(e(), 1, FloatToBits(1.5f));
  RegCalcApply(e(), 1, 3, 0x10030012);  // float dst * immediate 3
  EXPECT_EQ(BitsToFloat(Reg(1)), 4.5f);
  RegSet(e(), 1, 7);
  RegSet(e(), 2, FloatToBits(2.9f));
  RegCalcApply(e(), 1, 2, 0x100014);  // remainder on truncated operands: 7 % 2
  EXPECT_EQ(Reg(1), 1);
  RegSet(e(), 2, FloatToBits(-0.5f));
  RegCalcApply(e(), 1, 2, 0x100080);
  EXPECT_EQ(Reg(1), -1);
  RegSet(e(), 2, FloatToBits(1e20f));
  RegCalcApply(e(), 1, 2, 0x100000);  // out of range: as the x86 converts
  EXPECT_EQ(Reg(1), INT32_MIN);
  RegSet(e(), 1, 0);
  RegCalcApply(e(), 1, 2, 0x10000000);  // integer 1e20f bits... converted into a float dst
  EXPECT_EQ(BitsToFloat(Reg(1)), static_cast<float>(FloatToBits(1e20f)));
}

TEST_F(RegTest, RegLoadStaysInsideTheRegisters) {
  test::TempDir dir;
  e().files.ExeDir = dir.path();
  std::string data;
  for (int i = 0; i < 100; ++i) data += static_cast<char>(i + 1);
  dir.write("big.dat", data);
  RunScript(
      "RegLoad(100, 2, \"big.dat\")\r\n"
      "RegLoad(4048, 0, \"big.dat\")\r\n"     // count 0: the whole file, cut at the last register
      "RegLoad(4049, 1000, \"big.dat\")\r\n"  // a count beyond the registers left
      "RegLoad(-5, 2, \"big.dat\")\r\n");
  EXPECT_EQ(static_cast<uint32_t>(Reg(100)), 0x04030201u);
  EXPECT_EQ(static_cast<uint32_t>(Reg(101)), 0x08070605u);
  EXPECT_EQ(Reg(102), 0);
  EXPECT_EQ(static_cast<uint32_t>(Reg(4048)), 0x04030201u);
  EXPECT_EQ(static_cast<uint32_t>(Reg(4049)), 0x04030201u);
  uint8_t buf[8] = {};
  EXPECT_EQ(DataFileLoad(e(), buf, sizeof buf, 0, "big.dat", 98), 2u);
  EXPECT_EQ(buf[0], 99);
  EXPECT_EQ(DataFileLoad(e(), buf, sizeof buf, 0, "big.dat", 100), 0u);
  EXPECT_EQ(DataFileLoad(e(), buf, sizeof buf, 0, "big.dat", 5000), 0u);
  testing::internal::CaptureStderr();
  EXPECT_EQ(DataFileLoad(e(), buf, sizeof buf, 0, "missing.dat", 0), 0u);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Data Load Error:[missing.dat]"), std::string::npos);
}

}  // namespace
}  // namespace tavo::script
