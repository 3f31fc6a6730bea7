// The demo game played through as a newcomer would, headless with scripted
// input: the title screen, the story to both endings, a save and a load, the
// backlog, the config page and the quit window. Each run plays one stretch
// and is judged by its last frame and its registers (the demo keeps its
// state in registers 3000-3099, listed at the top of its script).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/audio_out.h"
#include "support/demo_game.h"
#include "support/demo_pictures.h"
#include "support/run_engine.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// Where the demo puts things on the screen.
constexpr int kButtonX = 300, kButtonY = 290, kButtonStep = 56;  // title buttons, 200 x 44
constexpr int kFaceX = 56, kFaceY = 440;                          // the face, 96 x 120
constexpr uint32_t kButtonDim = 0x604070, kButtonLit = 0xE080B0;

// Input: the first click starts the story (the pointer rests on
// "はじめから"); one click a page after that, each once the page's text
// stands. A page's register 3016 holds its id.
constexpr const char* kStart = "10 mouse 400 312\n20 button left down\n22 button left up\n";
// Through pages 1001-1004 to the choice (on the screen from about tick 600).
constexpr const char* kToChoice =
    "200 button left down\n202 button left up\n300 button left down\n302 button left up\n"
    "400 button left down\n402 button left up\n500 button left down\n502 button left up\n";
// The first option (the options are boxes of 400 x 48 at (200, 180) and
// (200, 260)).
constexpr const char* kTakeFirst = "650 mouse 400 203\n660 button left down\n662 button left up\n664 mouse 400 100\n";
// The backlog opened and closed at the choice, then the second option.
constexpr const char* kTakeSecondAfterBacklog =
    "640 wheel 1\n680 wheel -1\n720 mouse 400 283\n730 button left down\n732 button left up\n734 mouse 400 100\n";
// The two pages of an ending and the click back to the title.
constexpr const char* kEnding =
    "760 button left down\n762 button left up\n860 button left down\n862 button left up\n"
    "960 button left down\n962 button left up\n";

struct Played {
  int status = -1;
  std::string output;
  std::map<int, int> regs;
  test::Picture shot;
  test::AudioOut audio;  // with Play's `sound`
};

class DemoEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(TAVO_DEMO_DIR, game_.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }

  // Plays `frames` ticks of the demo's private copy with the input, with
  // what it sounds like when `sound` is set.
  Played Play(const std::string& input, int frames, bool sound = false) {
    work_.write("input", input);
    const std::string shot = work_.file("shot.png"), regs = work_.file("regs"), wav = work_.file("out.wav");
    fs::remove(shot);
    fs::remove(regs);
    std::string args = "--headless --date 2026-12-19T10:30:00 --frames " + std::to_string(frames) + " --input " +
                       test::ShellQuote(work_.file("input")) + " --screenshot " + test::ShellQuote(shot) +
                       " --dump-registers " + test::ShellQuote(regs);
    if (sound) args += " --audio-out " + test::ShellQuote(wav);
    test::RunResult r = test::RunTavo(args + " " + test::ShellQuote(game_.path()), work_.path());
    Played p;
    p.status = r.status;
    p.output = r.output;
    p.regs = test::ReadRegisterDump(regs);
    EXPECT_TRUE(test::ReadPng(shot, p.shot)) << r.output;
    if (sound) {
      EXPECT_TRUE(test::ReadAudioOut(wav, p.audio)) << r.output;
    }
    return p;
  }

  test::TempDir game_, work_;
};

// Pixels in the rectangle for which the test holds.
template <typename Test>
int Count(const test::Picture& pic, int x, int y, int w, int h, Test test) {
  int n = 0;
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) n += test(pic.At(i, j)) ? 1 : 0;
  return n;
}
bool Bright(uint32_t c) { return (c >> 16 & 255) > 200 && (c >> 8 & 255) > 200 && (c & 255) > 200; }
bool Yellow(uint32_t c) { return (c >> 16 & 255) > 200 && (c >> 8 & 255) > 200 && (c & 255) < 80; }

TEST_F(DemoEndToEnd, TheTitleOffersFourButtonsThatLightUnderThePointer) {
  // The pointer starts at the window's centre, over "はじめから".
  Played p = Play("", 60);
  ASSERT_EQ(p.status, 0) << p.output;
  EXPECT_EQ(p.regs[3000], 0);  // the title
  EXPECT_EQ(p.shot.At(kButtonX + 10, kButtonY + 4), kButtonLit);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(p.shot.At(kButtonX + 10, kButtonY + i * kButtonStep + 4), kButtonDim) << i;
  // Each button carries its label in white, the name of the story stands above.
  for (int i = 0; i < 4; ++i)
    EXPECT_GT(Count(p.shot, kButtonX, kButtonY + i * kButtonStep, 200, 44, Bright), 40) << i;
  EXPECT_GT(Count(p.shot, 120, 110, 560, 80, Bright), 400);
  // The pointer on "設定" moves the light there.
  p = Play("10 mouse 400 424\n", 40);
  EXPECT_EQ(p.shot.At(kButtonX + 10, kButtonY + 4), kButtonDim);
  EXPECT_EQ(p.shot.At(kButtonX + 10, kButtonY + 2 * kButtonStep + 4), kButtonLit);
}

TEST_F(DemoEndToEnd, TheWindowsCloseCommandAsksInWordsAndYesQuits) {
  Played p = Play("30 close\n60 mouse 482 310\n", 90);
  ASSERT_EQ(p.status, 0) << p.output;
  // The frame at (220, 200), 360 x 150: its question in white, はい and いいえ
  // below it, いいえ lit under the pointer.
  EXPECT_EQ(p.shot.At(221, 201), 0xE0E0F0u);
  EXPECT_GT(Count(p.shot, 240, 220, 320, 40, Bright), 300);
  EXPECT_EQ(p.shot.At(262, 292), 0x505880u);
  EXPECT_EQ(p.shot.At(426, 292), 0x8090D0u);
  EXPECT_GT(Count(p.shot, 260, 290, 116, 40, Bright), 60);
  EXPECT_GT(Count(p.shot, 424, 290, 116, 40, Bright), 60);
  // No keeps the game; yes (a click on はい) ends it.
  p = Play("30 close\n60 mouse 482 310\n70 button left down\n72 button left up\n", 120);
  EXPECT_EQ(p.regs[10], 0);
  EXPECT_EQ(p.shot.At(kButtonX + 10, kButtonY + kButtonStep + 4), kButtonDim);  // the title again
  p = Play("30 close\n60 mouse 318 310\n70 button left down\n72 button left up\n", 5000);
  ASSERT_EQ(p.status, 0) << p.output;
  EXPECT_EQ(p.regs[10], 1);
  // "終了" on the title asks the same.
  p = Play("10 mouse 400 480\n20 button left down\n22 button left up\n60 mouse 482 310\n", 90);
  EXPECT_EQ(p.shot.At(221, 201), 0xE0E0F0u);
}

TEST_F(DemoEndToEnd, TheFirstPageShowsTheSpeakersFaceNamePlateAndText) {
  Played p = Play(kStart, 200);
  ASSERT_EQ(p.status, 0) << p.output;
  EXPECT_EQ(p.regs[3000], 1);
  EXPECT_EQ(p.regs[3016], 1001);
  EXPECT_EQ(p.regs[200], 1);  // face picture 1 in surface 64
  for (int y : {10, 60, 100})
    for (int x : {10, 48, 80}) EXPECT_EQ(p.shot.At(kFaceX + x, kFaceY + y), support::demo::Face(x, y)) << x << "," << y;
  // The name plate (yellow, its reading above it) and two lines of text.
  EXPECT_GT(Count(p.shot, 168, 430, 80, 40, Yellow), 60);
  EXPECT_GT(Count(p.shot, 168, 475, 500, 60, Bright), 400);
  // The next page's ruby: the reading stands above the line, over the word.
  p = Play(std::string(kStart) + "200 button left down\n202 button left up\n", 300);
  EXPECT_EQ(p.regs[3016], 1002);
  EXPECT_EQ(p.regs[201], 1);  // the face's second cell, its mouth open
  EXPECT_GT(Count(p.shot, 400, 462, 60, 16, Bright), 20);
}

TEST_F(DemoEndToEnd, BothEndingsReturnToTheTitle) {
  // The first option leads to ending 1, the second to ending 2, each back to
  // the title; the second choice is made after a look at the backlog.
  Played p = Play(std::string(kStart) + kToChoice + kTakeFirst + kEnding, 1000);
  ASSERT_EQ(p.status, 0) << p.output;
  EXPECT_EQ(p.regs[3001], 1);
  EXPECT_EQ(p.regs[3000], 0);
  EXPECT_EQ(p.shot.At(kButtonX + 10, kButtonY + kButtonStep + 4), kButtonDim);
  p = Play(std::string(kStart) + kToChoice + kTakeSecondAfterBacklog +
               "830 button left down\n832 button left up\n930 button left down\n932 button left up\n"
               "1030 button left down\n1032 button left up\n",
           1070);
  ASSERT_EQ(p.status, 0) << p.output;
  EXPECT_EQ(p.regs[3001], 2);
  EXPECT_EQ(p.regs[3000], 0);
  EXPECT_EQ(p.shot.At(kButtonX + 10, kButtonY + kButtonStep + 4), kButtonDim);
}

TEST_F(DemoEndToEnd, AnOptionTakenBeforeShowsInItsOwnColour) {
  // The first time both options stand in their own colour.
  const auto blue = [](uint32_t c) { return c == 0x203C80; };
  const auto grey = [](uint32_t c) { return c == 0x9898A8; };
  Played p = Play(std::string(kStart) + kToChoice, 640);
  ASSERT_EQ(p.status, 0) << p.output;
  EXPECT_EQ(p.regs[3016], 1005);
  EXPECT_GT(Count(p.shot, 200, 180, 400, 48, blue), 50);
  EXPECT_GT(Count(p.shot, 200, 260, 400, 48, blue), 50);
  EXPECT_EQ(Count(p.shot, 200, 180, 400, 88, grey), 0);
  // The first option taken (the game left right after it): played again,
  // that option is grey and the other is not.
  p = Play(std::string(kStart) + kToChoice + kTakeFirst, 720);
  EXPECT_EQ(p.regs[3016], 1101);
  p = Play(std::string(kStart) + kToChoice, 640);
  EXPECT_GT(Count(p.shot, 200, 180, 400, 48, grey), 50);
  EXPECT_EQ(Count(p.shot, 200, 180, 400, 48, blue), 0);
  EXPECT_GT(Count(p.shot, 200, 260, 400, 48, blue), 50);
  // The second taken after a look at the backlog: it is remembered for this
  // page all the same, and both are grey.
  p = Play(std::string(kStart) + kToChoice + kTakeSecondAfterBacklog, 760);
  EXPECT_EQ(p.regs[3016], 1201);
  p = Play(std::string(kStart) + kToChoice, 640);
  EXPECT_GT(Count(p.shot, 200, 180, 400, 48, grey), 50);
  EXPECT_GT(Count(p.shot, 200, 260, 400, 48, grey), 50);
  EXPECT_EQ(Count(p.shot, 200, 180, 400, 88, blue), 0);
}

TEST_F(DemoEndToEnd, TheFirstLineIsVoicedAndTheMusicFollowsItsVolume) {
  // The story starts at about 0.3 s, its first page (and its voice, 1.2 s of
  // 520 Hz) at about 0.6 s; the music plays on after the voice.
  Played p = Play(kStart, 260, true);
  ASSERT_EQ(p.status, 0) << p.output;
  EXPECT_GT(p.audio.Peak(p.audio.at(2000), p.audio.at(4000), 0), 1000);
  // With the music at 0 on the config page (ten clicks on its −), the voice
  // is heard alone: started at 2.6 s, it sounds at 2.8 s and then all is still.
  std::string input = "10 mouse 400 424\n20 button left down\n22 button left up\n40 mouse 380 142\n";
  for (int i = 0, t = 50; i < 10; ++i, t += 6)
    input += std::to_string(t) + " button left down\n" + std::to_string(t + 2) + " button left up\n";
  input += "120 mouse 680 522\n130 button left down\n132 button left up\n150 mouse 400 312\n160 button left down\n"
           "162 button left up\n";
  p = Play(input, 400, true);
  ASSERT_EQ(p.status, 0) << p.output;
  EXPECT_EQ(p.regs[3050], 0);
  EXPECT_NEAR(p.audio.Hz(p.audio.at(2900), p.audio.at(3600), 0), 520, 10);
  EXPECT_LT(p.audio.Peak(p.audio.at(4200), p.audio.at(6200), 0), 50);
}

// Right click, "セーブ" (or "ロード") in the menu, then slot 1.
constexpr const char* kSaveSlot1 =
    "200 button right down\n202 button right up\n230 mouse 400 192\n240 button left down\n242 button left up\n"
    "280 mouse 400 200\n290 button left down\n292 button left up\n";
constexpr const char* kOpenLoad =
    "500 button right down\n502 button right up\n530 mouse 400 250\n540 button left down\n542 button left up\n"
    "570 mouse 400 200\n";

TEST_F(DemoEndToEnd, ASaveShowsItsThumbnailAndDateAndALoadGoesBackToItsPage) {
  // Saved on page 1001, read on to page 1003, the load window opened.
  const std::string on =
      std::string(kStart) + kSaveSlot1 + "300 button left down\n302 button left up\n400 button left down\n402 button left up\n";
  Played p = Play(on + kOpenLoad, 590);
  ASSERT_EQ(p.status, 0) << p.output;
  EXPECT_TRUE(fs::exists(game_.file("Save/Tavo_s01.dat")));
  EXPECT_EQ(p.regs[3016], 1003);
  // The slots' dates: slot 1 saved at the date the engine was given, slot 2 empty.
  EXPECT_EQ(p.regs[3070], 2026);
  EXPECT_EQ(p.regs[3071], 12);
  EXPECT_EQ(p.regs[3072], 19);
  EXPECT_EQ(p.regs[3073], 10);
  EXPECT_EQ(p.regs[3074], 30);
  EXPECT_EQ(p.regs[3077], 0);
  // Slot 1 (at (180, 150), lit under the pointer): the park's thumbnail at
  // (188, 158), 112 x 84, sky above grass, and the date beside it; slot 2 empty.
  const uint32_t sky = p.shot.At(188 + 56, 158 + 10), grass = p.shot.At(188 + 4, 158 + 80);
  EXPECT_GT(sky & 255, sky >> 16 & 255);
  EXPECT_GT(grass >> 8 & 255, grass & 255);
  EXPECT_GT(Count(p.shot, 320, 200, 200, 30, Bright), 100);
  EXPECT_GT(Count(p.shot, 320, 316, 100, 30, Bright), 40);
  // A click on the slot loads it: the story is back on page 1001.
  p = Play(on + kOpenLoad + "580 button left down\n582 button left up\n", 760);
  ASSERT_EQ(p.status, 0) << p.output;
  EXPECT_EQ(p.regs[3016], 1001);
  EXPECT_EQ(p.regs[3000], 1);
  EXPECT_GT(Count(p.shot, 168, 475, 500, 60, Bright), 400);
  EXPECT_EQ(p.shot.At(kFaceX + 48, kFaceY + 60), support::demo::Face(48, 60));  // the face is back too
  // From the title, "つづきから" loads the same slot.
  p = Play("10 mouse 400 368\n20 button left down\n22 button left up\n60 mouse 400 200\n70 button left down\n"
           "72 button left up\n",
           200);
  EXPECT_EQ(p.regs[3000], 1);
  EXPECT_EQ(p.regs[3016], 1001);
}

TEST_F(DemoEndToEnd, TheQuickSaveAndQuickLoadKeys) {
  // S on page 1002, on to page 1003, A: back on page 1002.
  const std::string input = std::string(kStart) +
                            "200 button left down\n202 button left up\n280 key S down\n282 key S up\n"
                            "300 button left down\n302 button left up\n";
  EXPECT_EQ(Play(input, 380).regs[3016], 1003);
  EXPECT_EQ(Play(input + "400 key A down\n402 key A up\n", 460).regs[3016], 1002);
}

TEST_F(DemoEndToEnd, TheWheelShowsTheBacklogOfThePageBefore) {
  const std::string on = std::string(kStart) + "200 button left down\n202 button left up\n300 button left down\n"
                                              "302 button left up\n";
  Played p = Play(on + "400 wheel 1\n", 440);
  ASSERT_EQ(p.status, 0) << p.output;
  EXPECT_EQ(p.regs[3024], 1002);  // the trail's page shown
  EXPECT_EQ(p.regs[3016], 1003);  // replaying it changes no register
  // The panel over the screen, page 1002 in it: the speaker's name and its
  // reading in yellow, then two lines of text.
  EXPECT_EQ(p.shot.At(30, 300), 0x182030u);
  EXPECT_GT(Count(p.shot, 60, 100, 120, 50, Yellow), 60);
  EXPECT_GT(Count(p.shot, 60, 150, 600, 70, Bright), 300);
  // The wheel turned back closes it, and the story goes on from page 1003.
  p = Play(on + "400 wheel 1\n440 wheel -1\n480 button left down\n482 button left up\n", 560);
  EXPECT_NE(p.shot.At(30, 300), 0x182030u);
  EXPECT_EQ(p.regs[3016], 1004);
  // Over the choice, the click that closes the backlog chooses nothing.
  p = Play(std::string(kStart) + kToChoice + "640 wheel 1\n650 mouse 400 203\n660 button left down\n"
                                            "662 button left up\n",
           700);
  EXPECT_EQ(p.regs[3016], 1005);
  EXPECT_EQ(p.regs[3024], 1004);
  EXPECT_NE(p.shot.At(30, 300), 0x182030u);
}

TEST_F(DemoEndToEnd, SkipRunsThroughReadPagesAndAutoTurnsPagesByItself) {
  // Auto (D) on the first reading turns pages without a click.
  Played p = Play(std::string(kStart) + "100 key D down\n102 key D up\n", 600);
  ASSERT_EQ(p.status, 0) << p.output;
  EXPECT_GE(p.regs[3016], 1003);
  // Once read, skip (E) runs through them to the choice, where it stops.
  p = Play(std::string(kStart) + kToChoice, 640);
  EXPECT_EQ(p.regs[3016], 1005);
  p = Play(std::string(kStart) + "100 key E down\n102 key E up\n", 200);
  EXPECT_EQ(p.regs[3016], 1005);
}

TEST_F(DemoEndToEnd, TheConfigPageChangesTheSettingsAndKeepsThem) {
  // "設定", then − on the text speed (row 3) and on the music (row 0): the
  // page shows the rows' values; もどる leads back to the title.
  const std::string input =
      "10 mouse 400 424\n20 button left down\n22 button left up\n"
      "60 mouse 380 352\n70 button left down\n72 button left up\n"
      "90 mouse 380 142\n100 button left down\n102 button left up\n";
  Played p = Play(input, 130);
  ASSERT_EQ(p.status, 0) << p.output;
  EXPECT_EQ(p.shot.At(10, 590), 0x202838u);
  EXPECT_GT(Count(p.shot, 120, 120, 160, 320, Bright), 800);  // the row labels
  EXPECT_EQ(p.regs[3053], 1);                                  // text speed 2 -> 1
  EXPECT_EQ(p.regs[3055], 1);                                  // as the engine has it
  EXPECT_EQ(p.regs[3050], 9);                                  // music 10 -> 9
  p = Play("10 mouse 400 424\n20 button left down\n22 button left up\n60 mouse 680 522\n70 button left down\n"
           "72 button left up\n",
           110);
  EXPECT_EQ(p.shot.At(kButtonX + 10, kButtonY + kButtonStep + 4), kButtonDim);
  // The global file has kept them for this start.
  EXPECT_EQ(p.regs[3053], 1);
  EXPECT_EQ(p.regs[3050], 9);
  EXPECT_EQ(p.regs[3055], 1);
}

TEST_F(DemoEndToEnd, SmoothingOffDrawsTheTextAtItsOwnSize) {
  // Page 1002 smoothed (the default): the text drawn at double size and
  // halved has few pixels of pure white; unsmoothed, its strokes are whole.
  const auto white = [](uint32_t c) { return c == 0xFFFFFF; };
  const std::string page2 = "200 button left down\n202 button left up\n";
  Played p = Play(std::string(kStart) + page2, 300);
  ASSERT_EQ(p.status, 0) << p.output;
  EXPECT_EQ(p.regs[9], 1);
  EXPECT_LT(Count(p.shot, 168, 475, 500, 60, white), 2000);
  // "設定", − on the smoothing row, もどる, then the story from its start.
  p = Play("10 mouse 400 424\n20 button left down\n22 button left up\n40 mouse 380 422\n50 button left down\n"
           "52 button left up\n70 mouse 680 522\n80 button left down\n82 button left up\n100 mouse 400 312\n"
           "110 button left down\n112 button left up\n300 button left down\n302 button left up\n",
           420);
  ASSERT_EQ(p.status, 0) << p.output;
  EXPECT_EQ(p.regs[9], 0);
  EXPECT_EQ(p.regs[3054], 0);
  EXPECT_EQ(p.regs[3016], 1002);
  EXPECT_GT(Count(p.shot, 168, 475, 500, 60, white), 2500);
}

}  // namespace
}  // namespace tavo
