// A game folder whose start script is packed into its system archive.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "files/file_access.h"
#include "files/fpk.h"
#include "support/bmp_writer.h"
#include "support/engine_fixture.h"
#include "support/fpk_builder.h"
#include "support/run_engine.h"

namespace tavo::test {
namespace {

// The archive holds a start script with a label; the loose copy beside it
// has none and would fail start-up, so a clean run shows which copy was read.
void MakeArchivedGame(const TempDir& game) {
  support::FpkBuilder sys;
  sys.Add("system.gks", ";; from the archive\r\n:start\r\nDebugS \"archived\"\r\n");
  sys.WriteTo(game.file("Tavo_Sys.fpk"));
  game.write("system.gks", "DebugS \"loose copy without a label\"\r\n");
}

class ArchivedGame : public EngineTest {};

TEST_F(ArchivedGame, StartScriptIsReadFromTheArchiveThroughTheFileLayer) {
  TempDir game;
  MakeArchivedGame(game);
  e().files.ExeDir = game.path();
  files::MountArchives(e());
  ASSERT_EQ(e().files.FpkSlotCount, 1u);
  // What the script loader does: resolve in the "Script" category, then load.
  char path[260];
  uint32_t flags = 0;
  ASSERT_EQ(files::PathResolve(e(), path, sizeof path, &flags, "system", "Script", files::PathModeScript), 1);
  EXPECT_STREQ(path, "system.GKS");
  EXPECT_EQ(flags, files::FoundInArchive | files::FoundByCategory);
  uint32_t size = 0;
  uint8_t* text = files::FileLoad(e(), path, &size, 0, 0);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text), size).substr(0, 20), ";; from the archive\r");
  files::FileFree(text);
  files::FpkUnmountAll(e());
}

// Needs the shell to mount the archives (files::MountArchives at start-up) and
// the script loader to read through files::PathResolve / files::FileLoad.
TEST(ArchiveEndToEnd, StartScriptIsReadFromTheArchive) {
  TempDir game, run;
  MakeArchivedGame(game);
  RunResult r = RunTavo("--headless --frames 5 " + ShellQuote(game.path()), run.path());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;
}

TEST(ArchiveEndToEnd, APictureOutOfTheArchivesSearchOrderStillLoads) {
  TempDir game, run;
  const std::vector<uint8_t> pic = support::BmpFile(3, 2, 24, std::vector<uint32_t>(6, 0x123456));
  support::FpkBuilder grp;
  for (const char* n : {"a_1.BMP", "a1.BMP", "a2.BMP"}) grp.Add(n, pic);
  grp.WriteTo(game.file("Tavo_Grp.fpk"), false);  // '_' before the digits
  game.write("system.gks", ":start\r\nLoadPic 5, \"a_1\"\r\nSSize 5, 3900, 3901\r\n:idle\r\nWait 1\r\nJump idle\r\n");
  const RunResult r = RunTavo("--headless --frames 3 --dump-registers " + ShellQuote(run.file("regs")) + " " +
                                  ShellQuote(game.path()),
                              run.path());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("Load Error"), std::string::npos) << r.output;
  std::map<int, int> regs = ReadRegisterDump(run.file("regs"));
  EXPECT_EQ(regs[3900], 3);
  EXPECT_EQ(regs[3901], 2);
}

}  // namespace
}  // namespace tavo::test
