#include "movie/movie.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "core/excmd.h"
#include "core/shell.h"
#include "display/display.h"
#include "files/files_fixture.h"
#include "platform/movie_decoder.h"
#include "script/command_table.h"
#include "script/registers.h"
#include "sound/dsl.h"
#include "sound/stream_voice.h"
#include "sprite/compositor.h"
#include "sprite/objects.h"
#include "support/movie_writer.h"

namespace tavo::movie {
namespace {

class MovieTest : public test::FilesTest {
 protected:
  MovieTest() {
    e().core.WindowCreated = true;
    EXPECT_EQ(sound::DSLcreate(e(), sound::Format4S16), 1);
    EXPECT_EQ(display::DXGLinit(e(), 800, 600, 32, 0x300), 1);
    MovieInit(e());
  }
  ~MovieTest() override {
    MovieReset(e());
    display::DXGLrelease(e());
    sound::DSLrelease(e());
  }

  // A movie in the game's "Movie" folder.
  void MakeMovie(const std::string& name, const test::MovieSpec& spec = {}) {
    std::string error;
    ASSERT_TRUE(test::WriteTestMovie(game_.file("Movie/" + name), spec, error)) << error;
  }
  void Run(const std::string& args) {
    const uint32_t index = script::FindCommand(e(), "MovieS");
    ASSERT_NE(index, script::kNoCommand);
    script::CommandAt(e(), index)->Handler(e(), args.c_str());
  }
  // One tick of the virtual clock: time passes, then the frame's movie poll.
  int Tick(uint32_t ms) {
    e().sys.Sleep(ms);
    return MovieUpdate(e());
  }
  const MovieSlot& Slot(int i) { return e().movie.MovieSlots[i]; }
  // The grey level (0-255) of the slot's window picture at its centre.
  int WindowLevel(int i) {
    const auto& px = e().movie.SlotPixels[i];
    const MovieSlot& s = Slot(i);
    if (px.empty()) return -1;
    return px[(static_cast<size_t>(s.WinH / 2) * s.WinW + s.WinW / 2) * 4 + 1];
  }
  // The level frame f of a test movie shows at (full-range grey).
  static int FrameLevel(int f, int frames) { return (test::LevelOf(f, frames) - 16) * 255 / 219; }
  int64_t PosMs(int i) { return MoviePosition(e(), i) / 10000; }
};

TEST_F(MovieTest, SlotAndRegisterBoundsMakeTheCommandDoNothing) {
  MakeMovie("clip.mpg");
  script::RegSet(e(), 100, 7);
  for (const char* args : {"0, 8, \"clip\"", "0, -1, \"clip\"", "0, 99999, \"clip\"", "32, 8", "2, -1, \"\", 0, 0, 0, 1, 1, 1"})
    Run(args);
  for (const MovieSlot& s : e().movie.MovieSlots) EXPECT_EQ(s.Sources[0], nullptr);
  Run("0, 7, \"clip\", 0, 0, 0, -1, -1, 0, 1");
  EXPECT_EQ(Slot(7).Playing, 1);
  EXPECT_EQ(Slot(7).Loop, 1);
  Run("128, 7, \"\", 4050");  // a register out of range: nothing
  Run("128, 7, \"\", -1");
  EXPECT_EQ(script::RegGet(e(), 100), 7);
  Run("128, 7, \"\", 100");
  EXPECT_EQ(script::RegGet(e(), 100), 1);
  Run("129, 7, \"\", 101");
  EXPECT_EQ(script::RegGet(e(), 101), 1);
  Run("4, -1, \"\", 1");  // -1 pauses every slot
  Run("130, 7, \"\", 102");
  EXPECT_EQ(script::RegGet(e(), 102), 1);
  Run("1, -1");  // and closes them all
  EXPECT_EQ(Slot(7).Sources[0], nullptr);
  Run("128, 7, \"\", 100");
  EXPECT_EQ(script::RegGet(e(), 100), 0);
}

TEST_F(MovieTest, MissingOrBrokenFilesLeaveTheSlotEmpty) {
  MakeMovie("good.mpg");
  std::string whole = game_.read("Movie/good.mpg");
  game_.write("Movie/garbage.mpg", std::string(3000, '\x47'));
  game_.write("Movie/empty.mpg", "");
  game_.write("Movie/half.mpg", whole.substr(0, whole.size() / 2));
  game_.write("Movie/head.mpg", whole.substr(0, 40));
  // A missing name reports through the error box with the class that shows
  // no box; a file that is no movie fails quietly. Nothing is drawn over the
  // game and the compositor goes on.
  for (const char* name : {"missing", "garbage", "empty", "head"}) {
    EXPECT_EQ(MovieLoad(e(), 0, name, 0, 0, 0, -1, -1, 1, 0), 0) << name;
    EXPECT_EQ(Slot(0).Sources[0], nullptr) << name;
    EXPECT_EQ(e().sprite.NoDrawFlag, 0u) << name;
    EXPECT_EQ(MoviePresent(e()), 0) << name;
  }
  EXPECT_EQ(e().movie.MovieLastResult, -1);
  // A cut-off movie plays what it has and ends.
  Run("0, 1, \"half\", 0, 0, 0, -1, -1, 1, 0");
  for (int t = 0; t < 200 && Slot(1).Sources[0]; ++t) Tick(16);
  EXPECT_EQ(Slot(1).Sources[0], nullptr);
  EXPECT_EQ(e().sprite.NoDrawFlag, 0u);
}

TEST_F(MovieTest, DamagedSoundWhoseFormatChangesMidwayEndsQuietly) {
  // Two damaged movies (found by fuzzing) whose sound frames change their
  // format part way: they play to their end without a crash.
  for (const char* seed : {"sound-changes-format-1.mpg", "sound-changes-format-2.mpg"}) {
    std::ifstream in(std::string(TAVO_SOURCE_DIR "/tests/fuzz/seeds/movie_decode/") + seed, std::ios::binary);
    ASSERT_TRUE(in) << seed;
    game_.write("Movie/damaged.mpg", std::string(std::istreambuf_iterator<char>(in), {}));
    Run("0, 0, \"damaged\", 0, 0, 0, -1, -1, 1, 0");
    for (int t = 0; t < 300 && Slot(0).Sources[0]; ++t) Tick(16);
    EXPECT_EQ(Slot(0).Sources[0], nullptr) << seed;
  }
}

TEST_F(MovieTest, FramesFollowTheVirtualClockAndTheMovieEndsByItself) {
  MakeMovie("clip.mpg");  // 25 frames at 25 fps, 64 x 48
  Run("0, 2, \"clip\", 0, 10, 20, -1, -1, 1, 0");
  const MovieSlot& s = Slot(2);
  ASSERT_EQ(s.Playing, 1);
  EXPECT_EQ(s.WinW, 64);  // the video's own size
  EXPECT_EQ(s.WinH, 48);
  EXPECT_EQ(e().sprite.NoDrawFlag, 1u);
  uint32_t now = 0;
  for (uint32_t at : {0u, 200u, 480u, 760u, 880u}) {
    EXPECT_EQ(Tick(at - now), 1);
    now = at;
    EXPECT_EQ(PosMs(2), at);
    EXPECT_NEAR(WindowLevel(2), FrameLevel(at * 25 / 1000, 25), 10) << at;
  }
  // The presented frame is the game picture with the movie at (10, 20).
  ASSERT_EQ(MoviePresent(e()), 1);
  const auto& scr = e().movie.Screen;
  const display::SurfRec* prim = display::SurfGet(e(), display::PrimarySurf);
  const size_t pitch = static_cast<size_t>(prim->Pitch);
  EXPECT_NEAR(scr[(20 + 24) * pitch + (10 + 32) * 4], FrameLevel(22, 25), 10);
  EXPECT_EQ(scr[(20 + 24) * pitch + 5 * 4], 0);  // beside it: the (black) game picture
  // Past its end the slot closes itself and the compositor runs again.
  Tick(100);
  Tick(16);
  EXPECT_EQ(Slot(2).Sources[0], nullptr);
  EXPECT_EQ(e().sprite.NoDrawFlag, 0u);
  EXPECT_EQ(MovieUpdate(e()), 0);
}

TEST_F(MovieTest, EachFrameIsScaledToTheSizeAskedForThen) {
  MakeMovie("clip.mpg");  // 25 frames at 25 fps, 64 x 48
  std::string error;
  platform::MovieDecoder* d = platform::MovieDecoderOpen(game_.file("Movie/clip.mpg"), error);
  ASSERT_NE(d, nullptr) << error;
  // The same size again, then other ones: every picture fills exactly the
  // buffer of its own size, with the level of its frame.
  const struct {
    int ms, w, h;
  } asks[] = {{0, 64, 48}, {40, 64, 48}, {80, 32, 24}, {120, 32, 24}, {160, 100, 10}, {200, 64, 48}};
  constexpr uint8_t kGuard = 0xA5;
  for (const auto& a : asks) {
    const size_t bytes = static_cast<size_t>(a.w) * a.h * 4;
    std::vector<uint8_t> px(bytes + 64, kGuard);
    ASSERT_EQ(platform::MovieDecoderVideoAt(d, a.ms, a.w, a.h, px.data()), 1) << a.ms;
    for (size_t i = bytes; i < px.size(); ++i) ASSERT_EQ(px[i], kGuard) << a.ms;
    for (size_t i = 1; i < bytes; i += 4) ASSERT_NEAR(px[i], FrameLevel(a.ms / 40, 25), 10) << a.ms << " " << i;
  }
  platform::MovieDecoderClose(d);
}

TEST_F(MovieTest, APictureFarBehindTheClockCatchesUpOverSeveralCalls) {
  // Four seconds of movie asked for at once (as after a stall): one call
  // decodes a few frames, not all of them, and the calls that follow go on
  // until the picture is where the clock is.
  MakeMovie("long.mpg", {.Width = 16, .Height = 16, .Fps = 25, .Frames = 100, .Audio = false});
  std::string error;
  platform::MovieDecoder* d = platform::MovieDecoderOpen(game_.file("Movie/long.mpg"), error);
  ASSERT_NE(d, nullptr) << error;
  std::vector<uint8_t> px(16 * 16 * 4);
  ASSERT_EQ(platform::MovieDecoderVideoAt(d, 0, 16, 16, px.data()), 1);
  ASSERT_EQ(platform::MovieDecoderVideoAt(d, 3960, 16, 16, px.data()), 1);
  EXPECT_LT(px[1], FrameLevel(20, 100));
  int calls = 1;
  while (px[1] < FrameLevel(99, 100) - 3 && calls < 40) {
    ASSERT_GE(platform::MovieDecoderVideoAt(d, 3960, 16, 16, px.data()), 0);
    ++calls;
  }
  EXPECT_NEAR(px[1], FrameLevel(99, 100), 3);
  EXPECT_GT(calls, 4);
  EXPECT_LT(calls, 20);
  platform::MovieDecoderClose(d);
}

TEST_F(MovieTest, ALoopingMovieStartsAgainAndAHiddenOneLetsTheGameDraw) {
  MakeMovie("clip.mpg");
  Run("0, 0, \"clip\", 0, 0, 0, 32, 24, 0, 1");
  EXPECT_EQ(e().sprite.NoDrawFlag, 0u);  // sound only: the game keeps drawing
  EXPECT_EQ(MoviePresent(e()), 0);
  for (int t = 0; t < 100; ++t) Tick(16);  // 1.6 s
  EXPECT_EQ(Slot(0).Playing, 1);
  EXPECT_LT(PosMs(0), 1000);
  EXPECT_EQ(Slot(0).WinW, 32);
  // Its soundtrack reaches the sound layer's stream voice.
  EXPECT_GT(sound::DSLvoiceQueued(e(), 0), 0u);
}

TEST_F(MovieTest, PushAndPopKeepThePositionAndThePause) {
  MakeMovie("a.mpg");
  MakeMovie("b.mpg");
  Run("0, 0, \"a\", 0, 0, 0, -1, -1, 1, 0");
  Run("0, 1, \"b\", 0, 0, 0, -1, -1, 0, 0");
  Tick(0);
  Tick(400);
  Run("4, 1, \"\", 1");  // slot 1 paused by the script
  MoviePush(e());
  EXPECT_EQ(e().movie.MovieStackDepth, 1);
  EXPECT_EQ(Slot(0).Paused, 1);
  EXPECT_EQ(Slot(0).Pushed, 1);
  EXPECT_EQ(Slot(0).SavedPosition, 400 * 10000);
  Tick(300);
  EXPECT_EQ(PosMs(0), 400);
  MoviePop(e());
  EXPECT_EQ(e().movie.MovieStackDepth, 0);
  EXPECT_EQ(Slot(0).Pushed, 0);
  EXPECT_EQ(Slot(0).Paused, 0);
  EXPECT_EQ(Slot(1).Paused, 1);  // it stays paused
  EXPECT_EQ(PosMs(0), 400);
  EXPECT_NEAR(WindowLevel(0), FrameLevel(10, 25), 10);  // the picture at 400 ms at once
  Tick(100);
  EXPECT_EQ(PosMs(0), 500);
  // Depth 4 and depth 0 change nothing.
  for (int i = 0; i < 5; ++i) MoviePush(e());
  EXPECT_EQ(e().movie.MovieStackDepth, 4);
  for (int i = 0; i < 5; ++i) MoviePop(e());
  EXPECT_EQ(e().movie.MovieStackDepth, 0);
  EXPECT_EQ(Slot(0).Paused, 0);
}

TEST_F(MovieTest, AMovieHeldByAnOuterPushStaysPausedUntilThatPop) {
  MakeMovie("a.mpg");
  Run("0, 0, \"a\", 0, 0, 0, -1, -1, 1, 0");
  Tick(200);
  MoviePush(e());  // a system window opens
  MoviePush(e());  // a display switch under it
  Tick(100);
  MoviePop(e());   // the switch is done: the window is still open
  EXPECT_EQ(Slot(0).Paused, 1);
  Tick(300);
  EXPECT_EQ(PosMs(0), 200);
  MoviePop(e());   // the window closes
  EXPECT_EQ(Slot(0).Paused, 0);
  EXPECT_EQ(Slot(0).Pushed, 0);
  EXPECT_EQ(PosMs(0), 200);
}

TEST_F(MovieTest, ASecondSourceIsPlacedByTheSlotSizeWithItsAlpha) {
  MakeMovie("a.mpg");
  MakeMovie("b.mpg", {32, 32, 25, 25, false});
  Run("16, 3, \"a\", 5, 0, 0, 400, 300, 1, 1");  // an empty slot: opened, not played
  EXPECT_NE(Slot(3).Sources[0], nullptr);
  EXPECT_EQ(Slot(3).Playing, 0);
  EXPECT_EQ(Slot(3).TargetId, 5);
  Run("16, 3, \"b\", 0, 200, 0, 200, 300, 1, 2");
  ASSERT_EQ(Slot(3).SourceCount, 2);
  EXPECT_FLOAT_EQ(Slot(3).OutRect[1][0], 0.5f);
  EXPECT_FLOAT_EQ(Slot(3).OutRect[1][1], 0.0f);
  EXPECT_FLOAT_EQ(Slot(3).OutRect[1][2], 1.0f);
  EXPECT_FLOAT_EQ(Slot(3).OutRect[1][3], 1.0f);
  EXPECT_FLOAT_EQ(Slot(3).Alpha[1], 0.5f);
  EXPECT_EQ(MovieSlotForSurface(e(), 5), -1);  // not playing yet
  Run("32, 3");
  EXPECT_EQ(Slot(3).Playing, 1);
  EXPECT_EQ(MovieSlotForSurface(e(), 5), 3);
  EXPECT_EQ(MovieSlotForSurface(e(), 6), -1);
  // A push and pop rebuilds both sources in their places.
  Tick(200);
  MoviePush(e());
  MoviePop(e());
  ASSERT_EQ(Slot(3).SourceCount, 2);
  EXPECT_FLOAT_EQ(Slot(3).OutRect[1][0], 0.5f);
  EXPECT_FLOAT_EQ(Slot(3).Alpha[1], 0.5f);
  // A source placed far outside (or larger than any window) is not drawn.
  ASSERT_EQ(MovieAddSource(e(), 3, Slot(3).SourceNames[1], 2147483647, 0, 2147483647, 300, 1.0f), 1);
  Tick(40);
  EXPECT_TRUE(e().movie.SourcePixels[3][2].empty());
  // A last below 1 gives no alpha: nothing is added.
  Run("16, 3, \"b\", 0, 0, 0, 10, 10, 1, 0");
  EXPECT_EQ(Slot(3).SourceCount, 3);
}

TEST_F(MovieTest, ASourceOnASlotOfNoSizeIsRefused) {
  MakeMovie("a.mpg");
  ASSERT_EQ(MovieOpen(e(), 4, (game_.path() + "/Movie/a.mpg").c_str()), 1);
  // W and H are 0: the rectangle would divide by zero.
  EXPECT_EQ(MovieAddSource(e(), 4, (game_.path() + "/Movie/a.mpg").c_str(), 0, 0, 10, 10, 1.0f), 0);
  EXPECT_EQ(Slot(4).SourceCount, 1);
  // A window too large to hold is refused, not allocated.
  MovieSetRect(e(), 4, 0, 0, 0, 100000, 100000, 1);
  EXPECT_EQ(MoviePlay(e(), 4), 0);
  EXPECT_EQ(Slot(4).Playing, 0);
  EXPECT_EQ(e().sprite.NoDrawFlag, 0u);
}

TEST_F(MovieTest, ADisplaySwitchKeepsThePlayingMovieWhereItWas) {
  MakeMovie("a.mpg");
  MakeMovie("b.mpg");
  Run("0, 0, \"a\", 0, 10, 10, -1, -1, 1, 0");
  Run("0, 1, \"b\", 0, 0, 0, -1, -1, 1, 1");
  Tick(0);
  Tick(300);
  Run("4, 1, \"\", 1");
  ASSERT_EQ(core::ScreenToFull(e()), 1);
  EXPECT_EQ(e().core.FullScreen, 1);
  EXPECT_EQ(e().movie.MovieStackDepth, 0);
  EXPECT_EQ(Slot(0).Playing, 1);
  EXPECT_EQ(Slot(0).Paused, 0);
  EXPECT_EQ(Slot(1).Paused, 1);
  EXPECT_EQ(Slot(1).Loop, 1);
  EXPECT_EQ(Slot(0).X, 10);
  EXPECT_EQ(PosMs(0), 300);
  EXPECT_EQ(e().sprite.NoDrawFlag, 1u);
  Tick(100);
  EXPECT_EQ(PosMs(0), 400);
  // The re-created display shows the movie again.
  EXPECT_EQ(MoviePresent(e()), 1);
}

// A kernel that notes whether movie slot 2's lock was held while it ran.
int g_lockHeld = -1;
uint32_t NoteLock(display::Layer& l, const display::BltRequest&) {
  std::mutex& m = static_cast<Engine&>(l).movie.Locks[2];
  const bool free = m.try_lock();
  if (free) m.unlock();
  g_lockHeld = free ? 0 : 1;
  return 1;
}

TEST_F(MovieTest, ObjDrawHoldsTheSlotLockWhileTheMoviesSurfaceIsTheSource) {
  MakeMovie("a.mpg");
  std::vector<display::BltFunc> table(display::kBltSlotMax, &NoteLock);
  e().display.BltTable = table.data();
  display::DXGLcreateSurf(e(), 40, 8, 8, 0);
  display::DXGLcreateSurf(e(), 41, 8, 8, 0);
  sprite::Obj* o = sprite::ObjAlloc(e(), 10);
  o->SrcSurf = 40;
  o->SrcW = o->SrcH = 8;
  o->Show = 1;
  Run("0, 2, \"a\", 40, 0, 0, -1, -1, 0, 0");
  sprite::ObjDraw(e(), display::BackSurf, 10, nullptr);
  EXPECT_EQ(g_lockHeld, 1);
  o->SrcSurf = 41;  // another surface: no lock
  sprite::ObjDraw(e(), display::BackSurf, 10, nullptr);
  EXPECT_EQ(g_lockHeld, 0);
}

TEST_F(MovieTest, ASystemWindowPausesTheMovieUntilItCloses) {
  MakeMovie("a.mpg");
  // System window 1: a base picture only (object 100).
  std::vector<uint32_t> head(16, 0), base{1, 0xFFFFFFFFu, 100, 0, 0, 400, 40, 0, 0, 100, 100, 10};
  base.resize(16);
  core::ExCmdQueueOp(e(), 1, 1, 0, head.data());
  core::ExCmdQueueOp(e(), 1, 1, 1, base.data());
  Run("0, 0, \"a\", 0, 0, 0, -1, -1, 1, 0");
  Tick(250);
  e().core.ExCmdCount = 1;
  e().core.ExCmdQueue[0] = 0x101;  // open window 1
  core::ExCmdFrame(e());
  EXPECT_EQ(Slot(0).Paused, 1);
  EXPECT_EQ(e().movie.MovieStackDepth, 1);
  Tick(300);
  EXPECT_EQ(PosMs(0), 250);
  e().core.ExCmdCount = 1;
  e().core.ExCmdQueue[0] = 0x100;  // and close it
  core::ExCmdFrame(e());
  EXPECT_EQ(e().movie.MovieStackDepth, 0);
  EXPECT_EQ(Slot(0).Paused, 0);
  EXPECT_EQ(PosMs(0), 250);
}

TEST_F(MovieTest, TheCloseCommandAndSndInitCloseAPlayingMovie) {
  MakeMovie("a.mpg");
  Run("0, 0, \"a\", 0, 0, 0, -1, -1, 1, 0");
  core::MainWndProc(e(), {platform::EventType::CloseCommand});
  EXPECT_EQ(Slot(0).Sources[0], nullptr);
  EXPECT_EQ(e().sprite.NoDrawFlag, 0u);
  Run("0, 0, \"a\", 0, 0, 0, -1, -1, 1, 0");
  const uint32_t index = script::FindCommand(e(), "SndInit");
  ASSERT_NE(index, script::kNoCommand);
  script::CommandAt(e(), index)->Handler(e(), "");
  EXPECT_EQ(Slot(0).Sources[0], nullptr);
}

}  // namespace
}  // namespace tavo::movie
