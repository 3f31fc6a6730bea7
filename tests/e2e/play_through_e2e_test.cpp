// A small two-page game played through three runs in one game folder, the way
// a player meets it: a first run plays the story twice (the second time as a
// new game after the title) and saves on the choice page; a second run starts
// a new game, loads that save, opens the backlog on the choice page and then
// makes the choice; a third run reads what the global file remembered.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/run_engine.h"

namespace tavo::test {
namespace {

namespace fs = std::filesystem;

// Page 10 shows the speaker's face (cell 0 of "face01.FBX"); page 11, the
// choice page, raises the story counter (register 500) and shows cell 1.
// Global value 100 counts the runs. What the test reads:
//   720, 721  the choice masks of pages 10 and 11 at the start of the run
//   730-732   after the load: surface 64 there, and its size
//   733, 734  the story counter before and after the backlog view
//   722, 723  the choice masks of pages 10 and 11 after the choice
constexpr const char* kScript = R"(:start
IFileSet 0, "system.gks", 1
IFileSet 1, "face01.FBX", 0
IPageInit
ILoadGbl
IGblValGet 600, 100, 1
@[600]=@[600]+1;
IGblValSet 100, 600, 1
IGblSelSet 10, 99, 720
IGblSelSet 11, 99, 721
IFileChk 1, 740
Call setup
If2(@[600]>=3)
Jump idle
endif
:title
Call newgame
IPageStart 10, 0
{900
\FaceInit(1, 96, 120, 2, 0, 0, 128, 66, -1, -100, -1, -1, -1, -1, -1, -100, -1, -1, -1, -1, 0x80, 128, 36, 240, 28, 13, -12, 12, 24, 24, 28, 0)
\E\Face(1, 0)Good morning.
}
IPageEnd 900, 0
If2(@[600]==2 && @[740]!=0)
ILoad 1
Wait 1
endif
IPageStart 11, 0
@[500]=@[500]+5;
{900
\E\Face(1, 1)Which way?
}
IPageEnd 900, 0
IGblValGet 600, 100, 1
If2(@[600]==1 && @[601]==1)
Jump title
endif
If2(@[600]==1)
ISave 1
Jump idle
endif
SChk 730, 64
SSize 64, 731, 732
@[733]=@[500];
IHistCntGet 702
IHistGet @[702]-1, 703, 704
IMsgDisp @[703], 900
@[734]=@[500];
ISelSet 1
IGblSelSet 10, 99, 722
IGblSelSet 11, 99, 723
:idle
Wait 1
Jump idle
:setup
SMake 900, 720, 150
SFillR 900, 0, 0, -1, -1, 0x00FF00
CMakeZ 900, 900, 0, 0, 720, 150, 40, 420, 100
CCKey 900, 0x00FF00
CShow 900, 1
TSet 900, -12, 0, 0, 0, 15, 2, 1
VoiceChrSet 1, 0, 0x80, "Yamada", "yamada"
CMakeZ 64, 64, 0, 0, 96, 120, 56, 435, 101
CShow 64, 1
Return
:newgame
@[500]=0;
@[601]=@[601]+1;
IHistReset
ISurfReset -1
ISurfSet 64
Return
)";

std::string WithCrLf(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

std::map<int, int> Play(const TempDir& game, const TempDir& out, const std::string& regs) {
  RunResult r = RunTavo("--headless --frames 120 --dump-registers " + ShellQuote(out.file(regs)) + " " +
                            ShellQuote(game.path()),
                        out.path());
  EXPECT_EQ(r.status, 0) << r.output;
  return ReadRegisterDump(out.file(regs));
}

TEST(PlayThroughEndToEnd, SaveLoadBacklogAndAChoiceAcrossThreeRuns) {
  TempDir game, out;
  game.write("system.gks", WithCrLf(kScript));
  // The demo's pictures hold "face01.FBX": packed, or loose when built without the packer.
  const fs::path demo(TAVO_DEMO_DIR);
  if (fs::exists(demo / "Tavo_Grp.fpk")) fs::copy_file(demo / "Tavo_Grp.fpk", game.file("Tavo_Grp.fpk"));
  if (fs::exists(demo / "Graph")) fs::copy(demo / "Graph", game.file("Graph"), fs::copy_options::recursive);

  std::map<int, int> regs = Play(game, out, "regs1");
  ASSERT_EQ(regs[601], 2);  // two play-throughs
  ASSERT_TRUE(fs::exists(game.file("Save/Tavo_s01.dat")));

  regs = Play(game, out, "regs2");
  ASSERT_EQ(regs[600], 2);
  // The face after the load: the picture (two cells of 96 x 120) is there,
  // although the save's surface 64 had no building step.
  EXPECT_EQ(regs[730], 1);
  EXPECT_EQ(regs[731], 192);
  EXPECT_EQ(regs[732], 120);
  // The backlog replayed the choice page; its counter stayed.
  EXPECT_EQ(regs[703], 11);
  EXPECT_EQ(regs[733], 5);
  EXPECT_EQ(regs[734], 5);
  // The choice made after it belongs to the choice page.
  EXPECT_EQ(regs[722], 0);
  EXPECT_EQ(regs[723], 2);

  regs = Play(game, out, "regs3");
  ASSERT_EQ(regs[600], 3);
  EXPECT_EQ(regs[720], 0);
  EXPECT_EQ(regs[721], 2);
}

}  // namespace
}  // namespace tavo::test
