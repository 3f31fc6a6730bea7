// A game folder whose start script is packed into its system archive.
#include <gtest/gtest.h>

#include <string>

#include "files/file_access.h"
#include "files/fpk.h"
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
  e().core.ExeDir = game.path();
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

}  // namespace
}  // namespace tavo::test
