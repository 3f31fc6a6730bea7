/*
 * Checks how script files become slots: cached by bare name, spliced with their includes, and
 * scanned for defines, numbered names and labels. The tests write small files into a temporary
 * directory, load them through the engine's shared script state, and read back the slot's text,
 * offsets and counts. Loading returns a slot number or -1, and label lookups then work on the text
 * held in such a slot. The last test runs whole scripts instead, to see that a refused expression
 * stops them.
 */
#include "script/loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine.h"
#include "script/args.h"
#include "support/script_fixture.h"
#include "support/run_engine.h"

namespace tavo::script {
namespace {

class LoaderTest : public test::ScriptTest {
 protected:
  // The loader looks for scripts under ExeDir, so it has to point at the temporary directory
  // before a test loads anything. The member dir is already built when this body runs.
  LoaderTest() { e().files.ExeDir = dir.path(); }
  // Gives the slot's text without the NUL stored as its last element. The slot must hold a text,
  // since an empty vector has no last element to leave out.
  std::string TextOf(int slot) {
    const ScriptSlot& s = e().script.ScriptSlots[slot];
    return std::string(s.Text.data(), s.Text.size() - 1);
  }
  test::TempDir dir;
};

TEST_F(LoaderTest, ASecondLoadFindsTheCachedScript) {
  dir.write("one.gks", ":a\r\n");
  int slot = LoadScript(e(), "one.gks");
  ASSERT_GE(slot, 0);
  dir.write("one.gks", ":changed\r\n");  // never re-read while cached
  EXPECT_EQ(LoadScript(e(), "ONE"), slot);
  // The lookup ignores case, extension and directory. No such subdirectory was written, so the
  // slot can come from the cache alone.
  EXPECT_EQ(LoadScript(e(), "dir\\One.GKS"), slot);
  EXPECT_EQ(TextOf(slot), ":a\r\n");
  EXPECT_STREQ(e().script.ScriptSlots[slot].Name, "one");
  EXPECT_STREQ(e().script.ScriptSlots[slot].Path, "one.gks");
}

TEST_F(LoaderTest, AFailedLoadLeavesNothingRegistered) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(LoadScript(e(), "missing.gks"), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Script Load Error:[missing.gks]"), std::string::npos);
  EXPECT_EQ(FindScriptSlot(e(), "missing.gks"), -1);
  for (const ScriptSlot& s : e().script.ScriptSlots) EXPECT_EQ(s.Name[0], 0);
  dir.write("good.gks", ":a\r\n");
  int slot = LoadScript(e(), "good.gks");
  EXPECT_EQ(FindScriptSlot(e(), "good"), slot);
}

TEST_F(LoaderTest, AFullCacheDropsTheLeastRecentScriptNoContextRuns) {
  // Writes one file more than there are slots. The name s52 used below is that extra file only
  // while there are 52 slots, so a change of kScriptSlotCount means changing that name too.
  for (int i = 0; i <= kScriptSlotCount; ++i) dir.write("s" + std::to_string(i) + ".gks", ":a\r\n");
  int first = LoadScript(e(), "s0.gks");
  // A context's ScriptSlotNo is what marks a slot as in use. Without it s0, the oldest load, would
  // be the one dropped.
  sprite::ObjAlloc(e(), sprite::kMainContextId)->ScriptSlotNo = first;  // s0 is in use
  for (int i = 1; i < kScriptSlotCount; ++i) ASSERT_GE(LoadScript(e(), ("s" + std::to_string(i) + ".gks").c_str()), 0);
  LoadScript(e(), "s2.gks");  // s2 becomes recent: s1 is now the oldest not in use
  int slot = LoadScript(e(), "s52.gks");
  EXPECT_GE(slot, 0);
  EXPECT_EQ(FindScriptSlot(e(), "s1"), -1);
  EXPECT_EQ(FindScriptSlot(e(), "s0"), first);
  EXPECT_GE(FindScriptSlot(e(), "s2"), 0);
  EXPECT_EQ(FindScriptSlot(e(), "s52"), slot);
  // The reused slot shows the new script only.
  EXPECT_EQ(e().script.ScriptSlots[slot].NameCount, 0);
}

TEST_F(LoaderTest, IncludesAreSplicedInPlaceAndNest) {
  dir.write("main.gks", "A\r\n; note\r\n#include \"inc1.gks\"\r\nB\r\n");
  dir.write("inc1.gks", "#include \"inc2.gks\"\r\nC\r\n");
  // The length is passed because a plain literal would end at its first NUL, and the zero bytes
  // would never reach the file.
  dir.write("inc2.gks", std::string("D\r\n\0\0", 5));  // trailing zero bytes are dropped
  // The inner include is resolved first: inc1 becomes D, C, and those two lines then take the
  // place of the directive between the note and B.
  int slot = LoadScript(e(), "main.gks");
  // Only the directive's own line is replaced.
  EXPECT_EQ(TextOf(slot), "A\r\n; note\r\nD\r\nC\r\nB\r\n");
}

TEST_F(LoaderTest, AnIncludeBehindAMessageBlockKeepsTheBlocksTextAndItsEnd) {
  struct Case {
    const char* main;
    const char* spliced;
  } cases[] = {
      {"{\r\n\x82\xa0text\r\n#include \"x.gks\"\r\n}\r\n", "{\r\n\x82\xa0text\r\nX\r\n}\r\n"},
      // A block whose text starts with a letter, closed before the directive.
      {"{0\r\nHello\r\n}\r\n#include \"x.gks\"\r\n", "{0\r\nHello\r\n}\r\nX\r\n"},
  };
  dir.write("x.gks", "X\r\n");
  for (const Case& c : cases) {
    dir.write("main.gks", c.main);
    int slot = LoadScript(e(), "main.gks");
    EXPECT_EQ(TextOf(slot), c.spliced) << c.main;
    FreeScriptSlot(e(), slot);  // the next case loads the name afresh
  }
}

TEST_F(LoaderTest, SelfIncludesEndInAnError) {
  dir.write("a.gks", "#include \"b.gks\"\r\n:a\r\n");
  dir.write("b.gks", "#include \"a.gks\"\r\nB\r\n");
  // Includes itself by a name without extension, so the loop must be noticed although the two
  // spellings differ.
  dir.write("c.gks", "#include \"c\"\r\n:c\r\n");
  testing::internal::CaptureStderr();
  int slot = LoadScript(e(), "a.gks");
  // b is spliced into a, but the directive in b that leads back to a stays in the text as it
  // stands. The load still yields a slot.
  EXPECT_EQ(TextOf(slot), "#include \"a.gks\"\r\nB\r\n:a\r\n");
  EXPECT_GE(LoadScript(e(), "c.gks"), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Script Include Loop"), std::string::npos);
}

TEST_F(LoaderTest, DefinesAndIncdefFiles) {
  // The indented define with blanks around its '=' counts, giving W = 3+1 = 4. "#definex" is
  // another word, so Q is not defined.
  dir.write("defs.gks", "#define Z=3\r\n  #define W = Z+1\r\n#definex Q=1\r\n");
  dir.write("main.gks",
            "#define X=5\r\n; a comment\r\n#define Y=X*2\r\n#define X=7\r\n#incdef defs.gks\r\n#incdef DEFS.gks\r\n:a\r\n");
  LoadScript(e(), "main.gks");
  EXPECT_EQ(Eval("X"), 7);
  // Y was worked out when its line was read, while X was still 5. Evaluating it late would give
  // 14.
  EXPECT_EQ(Eval("Y"), 10);
  EXPECT_EQ(Eval("W"), 4);
  // X, Y, Z and W: the second define of X replaces the first instead of adding an entry.
  EXPECT_EQ(e().script.DefineCount, 4);
  // The two incdef lines differ only in case and name the same file, which is listed once.
  EXPECT_EQ(e().script.IncDefCount, 1);
}

TEST_F(LoaderTest, NumberedNamesAndLabels) {
  std::string text = "#NAME=5\r\n#OTHER\r\n=\r\nx 12\r\n#THIRD=3\r\n:first\r\n  :indented\r\n:second cmd\r\n";
  dir.write("n.gks", text);
  int slot = LoadScript(e(), "n.gks");
  const ScriptSlot& s = e().script.ScriptSlots[slot];
  ASSERT_EQ(s.NameCount, 3);
  EXPECT_EQ(s.NameValues[0], 5);
  EXPECT_EQ(s.NameValues[1], 12);  // its '=' and digits stand on later lines
  EXPECT_EQ(s.NameValues[2], 3);
  // A label's colon must be the first character of its line, so ":indented" behind two blanks is
  // not listed.
  ASSERT_EQ(s.Labels.size(), 2u);
  // Label entries are offsets into the text and point at the name, one past the colon.
  EXPECT_EQ(s.Labels[0], text.find(":first") + 1);
  EXPECT_EQ(s.Labels[1], text.find(":second") + 1);
  // FindLabel takes no slot argument; it searches the script that is current.
  e().script.CurScriptSlot = slot;
  uint32_t target = 0;
  // The blank before the name is skipped, the comma ends it, and the result points at what follows
  // the comma and its blank.
  EXPECT_STREQ(FindLabel(e(), " second, rest", target, false), "rest");
  // Seven characters, the colon and "second", so the target lies just behind the name.
  EXPECT_EQ(target, text.find(":second") + 7);
  EXPECT_EQ(FindLabel(e(), "indented", target, false), nullptr);
}

TEST_F(LoaderTest, FindExtLabelAnswersNotFoundForAMissingScript) {
  dir.write("x.gks", "\r\n:one\r\n:two\r\n");
  uint32_t target = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(FindExtLabel(e(), "one", "nope.gks", target, true), nullptr);
  EXPECT_EQ(FindExtLabel(e(), "three", "x.gks", target, true), nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("ExtLabel not found"), std::string::npos);
  EXPECT_NE(FindExtLabel(e(), "two", "x.gks", target, true), nullptr);
  // The colon of ":two" is at offset 8 and its name fills 9 to 11, which makes 12 the first offset
  // behind it.
  EXPECT_EQ(target, 12u);  // behind the name
  EXPECT_NE(FindExtLabel(e(), "", "x.gks", target, true), nullptr);
  EXPECT_EQ(target, 3u);  // the first label entry, at its name
}

TEST_F(LoaderTest, AFreedSlotKeepsNoNamesAndANulInsideTheTextEndsNoScan) {
  // The explicit length carries the text past its embedded NUL. Label y and the name B both stand
  // behind that NUL and must still be counted.
  std::string text("#A=1\r\n:x\r\n\0:y\r\n#B=2\r\n", 20);
  SlotSetText(e(), 3, "n.gks", text.data(), text.size());
  // A reference, so the checks after the free look at the same slot once it has been emptied.
  const ScriptSlot& s = e().script.ScriptSlots[3];
  EXPECT_EQ(s.Labels.size(), 2u);
  EXPECT_EQ(s.NameCount, 2);
  FreeScriptSlot(e(), 3);
  EXPECT_EQ(s.NameCount, 0);
  EXPECT_TRUE(s.Labels.empty());
}

TEST_F(LoaderTest, OverlongAndEmptyNamesAreRefused) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(LoadScript(e(), std::string(40, 'a').c_str()), -1);
  EXPECT_EQ(LoadScript(e(), ""), -1);
  testing::internal::GetCapturedStderr();
}

// Every way a script's text reaches the loader leaves the text at its exact
// size, NUL included, so that a reader going past the NUL leaves the block.
TEST_F(LoaderTest, ScriptTextsAreHeldAtTheirExactSize) {
  dir.write("plain.gks", ":a\r\n");
  // This file brings a NUL of its own, while plain.gks has none; both must end up with a final NUL
  // and no spare capacity.
  dir.write("nul.gks", std::string(":a\r\n\0", 5));
  dir.write("spliced.gks", "A\r\n#include \"part.gks\"\r\nB\r\n");
  dir.write("part.gks", "a much longer included text than the directive line it replaces\r\n");
  dir.write("defs.gks", "#define Q=1\r\n");
  for (const char* name : {"plain.gks", "nul.gks", "spliced.gks"}) {
    SCOPED_TRACE(name);
    const std::vector<char>& t = e().script.ScriptSlots[LoadScript(e(), name)].Text;
    EXPECT_EQ(t.capacity(), t.size());
    EXPECT_EQ(t.back(), 0);
  }
  // A text handed over from memory goes through the same include and incdef steps. The incdef
  // file's own text is kept as well and has to be just as tight.
  const std::string text = "#incdef defs.gks\r\n#include \"part.gks\"\r\n:x\r\n";
  SlotSetText(e(), 7, "mem.gks", text.data(), text.size());
  const std::vector<char>& t = e().script.ScriptSlots[7].Text;
  EXPECT_EQ(t.capacity(), t.size());
  const std::vector<char>& defs = e().script.IncDefList[0].Text;
  EXPECT_EQ(defs.capacity(), defs.size());
  EXPECT_EQ(defs.back(), 0);
}

// Expressions read straight from the script's text have no line buffer to
// cap their depth: each nesting is refused with one script error that stops
// the script, never a stack overflow.
TEST_F(LoaderTest, DeeplyNestedExpressionsAreAScriptErrorWhereverTheyAreRead) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "@[";
  deep += "0";
  deep += std::string(100000, ']');
  std::string line;  // as deep as a command line can hold
  // 2000 levels come to 6001 characters: two for each opening, one for each closing and the zero.
  for (int i = 0; i < 2000; ++i) line += "@[";
  line += "0" + std::string(2000, ']');
  std::string calls;
  for (int i = 0; i < 800; ++i) calls += "%BitMask(";
  calls += "1" + std::string(800, ')');
  // A stop raised while a script loads stays for the command that loaded it.
  dir.write("defs.gks", "#define D=" + deep + "\r\n");
  dir.write("define.gks", "#define D=" + deep + "\r\n:a\r\n@[1]=1;\r\n");
  dir.write("incdef.gks", "#incdef defs.gks\r\n:a\r\n@[1]=1;\r\n");
  struct Case {
    const char* where;
    std::string text;
  };
  // Each case ends in a way that would set register 1 if the script went on, so a register still
  // at 0 shows that it stopped.
  const Case cases[] = {
      {"case line", "Switch 1\r\ncase " + deep + "\r\n@[1]=1;\r\nEndSwitch\r\n"},
      {"define", "ExtJump \"define.gks\"\r\n"},
      {"incdef", "ExtJump \"incdef.gks\"\r\n"},
      {"function arguments", "@[1]=" + calls + ";\r\n"},
      {"command line", "@[1]=" + line + ";\r\n"},
      {"message escape", "{0\r\n\\$" + deep + ";}\r\n@[1]=1;\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    // Empties the list of incdef files so that none carries over from an earlier case.
    e().script.IncDefCount = 0;
    sprite::ObjFree(e(), sprite::kMainContextId);  // each case starts at its first line
    testing::internal::CaptureStderr();
    RunScript(c.text, 3);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Expression nested too deeply"), std::string::npos) << err.substr(0, 300);
    EXPECT_EQ(Reg(1), 0);
    // The nesting counter must be back at 0 after the refusal, or later expressions would start
    // with part of their depth used up.
    EXPECT_EQ(e().script.CalcDepth, 0);
  }
}

}  // namespace
}  // namespace tavo::script
