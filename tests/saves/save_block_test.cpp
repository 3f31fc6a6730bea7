#include "saves/save_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/driver.h"
#include "display/display.h"
#include "display/picture.h"
#include "display/saved_surfaces.h"
#include "display/surface.h"
#include "engine.h"
#include "files/files_fixture.h"
#include "saves/pages.h"
#include "script/loader.h"
#include "script/registers.h"
#include "sprite/object_threads.h"
#include "sprite/particles.h"
#include "sprite/objects.h"
#include "sprite/thumbnails.h"
#include "support/bmp_writer.h"
#include "support/demo_pictures.h"

namespace tavo::saves {
namespace {

using display::SurfGet;

// The page script: a page at offset kPage, a thread label behind it.
const std::string kScript = "IPageInit\r\nIPageStart 7, 0\r\n*thread\r\nWait 1\r\n";

class SaveBlockTest : public test::FilesTest {
 protected:
  SaveBlockTest() {
    EXPECT_EQ(display::DXGLinit(e(), 800, 600, 32, 0x300), 1);
    Put("bg.BMP", support::demo::BackgroundBmp());
    Put("mark.BMP", support::demo::MarkBmp());
    Catalogue(0, "bg.BMP", 3);
    Catalogue(1, "mark.BMP", 4);
    Catalogue(2, "test.gks", 1);
    UseScript(kScript);
    std::strcpy(e().script.CurScriptName, "test.gks");
    page_ = static_cast<uint32_t>(kScript.find("IPageStart"));
    e().saves.PageOffset[7] = page_;
    e().saves.PageScript[7] = 1;
  }
  void Put(const std::string& name, const std::vector<uint8_t>& file) {
    game_.write(name, std::string(file.begin(), file.end()));
  }
  void Catalogue(int entry, const char* name, uint32_t key) {
    std::strcpy(e().files.Catalogue.Name[entry], name);
    e().files.Catalogue.Key[entry] = key;
  }
  // Runs script lines in a scratch slot (the page script stays in slot 0).
  void Run(const std::string& lines) {
    const int keep = e().script.CurScriptSlot;
    sprite::Obj* main = sprite::ObjGet(e(), sprite::kMainContextId);
    const sprite::Obj saved = *main;
    script::SlotSetText(e(), 5, "cmd.gks", lines.data(), lines.size());
    main->ScriptSlotNo = 5;
    main->LinePos = 0;
    e().script.CurScriptSlot = 5;
    for (int f = 0; f < 20 && !core::ScriptRun(e()); ++f) {
    }
    *sprite::ObjGet(e(), sprite::kMainContextId) = saved;
    e().script.CurScriptSlot = keep;
  }
  void Capture() {
    e().saves.CurPage = 7;
    e().saves.PageStartOffset = page_;
    CaptureSaveBlock(e(), 0);
  }
  std::vector<uint8_t> Block() {
    const auto* p = reinterpret_cast<const uint8_t*>(&e().saves.Block);
    return {p, p + sizeof(SaveBlock)};
  }
  std::vector<uint8_t> Pixels(int id) {
    display::SurfRec* r = SurfGet(e(), id);
    if (!r) return {};
    const uint8_t* p = display::DXGLlock(e(), id, 1);
    std::vector<uint8_t> out;
    for (int y = 0; y < r->Height; ++y)
      for (int x = 0; x < r->Width; ++x) out.insert(out.end(), p + y * r->Pitch + x * 4, p + y * r->Pitch + x * 4 + 3);
    display::DXGLlock(e(), id, 0);
    return out;
  }
  static uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
  }
  uint32_t page_ = 0;
};

TEST_F(SaveBlockTest, CaptureWritesEachRegionAtItsFileOffset) {
  Run("ISurfSet 5\r\nIChrSet 20\r\n");
  ASSERT_EQ(display::DXGLcreateSurf(e(), 5, 64, 48, 0), 1);
  sprite::ObjAlloc(e(), 20)->PosX = 321;
  script::RegSet(e(), 7, 0x11223344);
  e().text.MsgWins[1].ObjId = 55;
  std::strcpy(e().input.Cursor.FileName, "arrow.ani");
  e().input.Cursor.Mode = 9;
  e().sprite.OverlayOff = 1;
  e().saves.PageTrail[2] = 0xABCD;
  e().saves.PageTrailCount = 3;
  e().sprite.ThumbSrcSurf = 1002;
  Capture();
  const std::vector<uint8_t> b = Block();
  ASSERT_EQ(b.size(), 196624u);
  EXPECT_EQ(Word(b, 28), 6u);                                         // surface id + 1
  EXPECT_EQ(Word(b, 348), 1u);                                        // its step count
  EXPECT_EQ(Word(b, 668), 0u);                                        // a create step
  EXPECT_EQ(Word(b, 1948), 64u);                                      // its width
  EXPECT_EQ(Word(b, 9628), 21u);                                      // object id + 1
  EXPECT_EQ(Word(b, 9948 + 4 * 4), 321u);                             // its PosX
  EXPECT_EQ(Word(b, 9948 + 304 + 3 * 4), 0xFFFFFFFFu);                // a free place: SrcSurf -1
  EXPECT_EQ(Word(b, 34676 + 8), 0xABCDu);                             // the trail
  EXPECT_EQ(Word(b, 66676), 3u);
  EXPECT_EQ(Word(b, 66680), page_);
  EXPECT_EQ(Word(b, 66688), 7u);
  EXPECT_EQ(Word(b, 66692 + 548), 55u);                               // window 1's object
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[85084])), "arrow.ani");
  EXPECT_EQ(Word(b, 85116), 9u);
  EXPECT_EQ(Word(b, 85140), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[85148 + 50 * 32 * 36])), "test.gks");  // the page's own frame
  EXPECT_EQ(Word(b, 85148 + 50 * 32 * 36 + 32), page_);
  EXPECT_EQ(Word(b, 143900 + 50 * 4), 1u);
  EXPECT_EQ(e().script.StackDepth[script::kMainStack], 0u);           // pushed for the copy only
  EXPECT_EQ(Word(b, 144104 + 7 * 4), 0x11223344u);
  EXPECT_EQ(Word(b, 165064), 1002u);
  EXPECT_EQ(e().saves.PageCaptured, 1u);
  for (size_t i = 193292; i < b.size(); ++i) ASSERT_EQ(b[i], 0) << i;

  // A continuation page writes the trail part only; bit 16 nothing at all.
  script::RegSet(e(), 7, 1);
  e().saves.PageTrailCount = 4;
  CaptureSaveBlock(e(), PageContinues);
  EXPECT_EQ(e().saves.Block.PageTrailCount, 4u);
  EXPECT_EQ(e().saves.Block.NumReg[7], 0x11223344);
  e().saves.PageTrailCount = 5;
  CaptureSaveBlock(e(), PageNoCapture);
  EXPECT_EQ(e().saves.Block.PageTrailCount, 4u);
}

TEST_F(SaveBlockTest, RestoreRebuildsTheCapturedScene) {
  Run("ISurfSet 5\r\nISurfSet 6\r\nIChrSet 20\r\nIChrSet 21\r\n");
  ASSERT_EQ(display::DXGLloadSurf(e(), 5, "bg", 0), 1);
  ASSERT_EQ(display::DXGLloadSurfAdjust(e(), 5, 10, 20, "mark", 0, support::demo::kMarkKey), 1);
  ASSERT_EQ(display::DXGLloadSurfAdjust(e(), 5, -5, 590, "mark", 0, 0xFFFFFFFF), 1);
  const int32_t curve[12] = {255, 0, 255, 255, 128, 0, 105, 255, 128, 0, 90, 255};
  ASSERT_EQ(sprite::ColFilterApply(e(), 5, 5, 200, 1, curve), 1);
  const std::vector<uint8_t> pic5 = Pixels(5);
  // A fifth step is drawn but not kept, so the load does not show it.
  ASSERT_EQ(display::DXGLloadSurfAdjust(e(), 5, 0, 0, "mark", 0, 0xFFFFFFFF), 1);
  ASSERT_EQ(display::SavedStepCount(e(), 5), 4);
  ASSERT_NE(Pixels(5), pic5);
  ASSERT_EQ(display::DXGLcreateSurf(e(), 6, 64, 48, 0), 1);

  sprite::Obj* o = sprite::ObjAlloc(e(), 20);
  o->SrcSurf = 5;
  o->PosX = 40;
  o->ExtPrmRec = display::ExtPrmAlloc(e(), 20);
  display::ExtPrmGet(e(), o->ExtPrmRec)->Value[3] = 77;
  sprite::Obj* t = sprite::ObjAlloc(e(), 21);
  t->SrcSurf = 6;
  const uint32_t label = static_cast<uint32_t>(kScript.find("Wait"));
  ASSERT_TRUE(sprite::ObjThreadStart(e(), 21, "test", label));
  // An object whose thread has ended keeps its script's name: a load must
  // not start a thread at the top of that script.
  Run("IChrSet 22\r\n");
  sprite::Obj* ended = sprite::ObjAlloc(e(), 22);
  ended->SrcSurf = 6;
  std::strcpy(ended->ScriptName, "test");
  script::RegSet(e(), 100, 1234);
  e().text.MsgWins[3].ObjId = 600;
  e().text.MsgCells[0] = {30, 1};
  e().input.Cursor.Mode = 1;
  e().sprite.ThumbSrcSurf = 5;
  Capture();
  const std::vector<uint8_t> block = Block();
  const sprite::Obj img20 = *o;

  // The scene changes, then the block comes back.
  display::DXGLreleaseSurf(e(), 5);
  display::DXGLcreateSurf(e(), 6, 8, 8, 0);
  sprite::ObjFree(e(), 21);
  sprite::ObjAlloc(e(), 20)->PosX = 1;
  script::RegSet(e(), 100, 0);
  e().text.MsgWins[3].ObjId = 0;
  e().text.MsgCells[0] = {0, 0};
  e().input.Cursor.Mode = 0;
  std::memset(e().sprite.Thumbnail, 0, sizeof e().sprite.Thumbnail);
  ASSERT_EQ(RestoreSaveBlock(e(), block), 1);

  EXPECT_EQ(Pixels(5), pic5);  // reloaded, placed twice and filtered again
  EXPECT_EQ(display::SavedStepCount(e(), 5), 4);
  EXPECT_EQ(SurfGet(e(), 6)->Width, 64);
  sprite::Obj* r = sprite::ObjGet(e(), 20);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->PosX, 40);
  EXPECT_EQ(r->SrcSurf, img20.SrcSurf);
  EXPECT_EQ(r->Dirty, 1);
  ASSERT_NE(display::ExtPrmGet(e(), r->ExtPrmRec), nullptr);
  EXPECT_EQ(display::ExtPrmGet(e(), r->ExtPrmRec)->Value[3], 77);
  sprite::Obj* rt = sprite::ObjGet(e(), 21);
  ASSERT_NE(rt, nullptr);
  EXPECT_EQ(rt->LinePos, label);  // its thread runs again at its place
  ASSERT_NE(sprite::ObjGet(e(), 22), nullptr);
  EXPECT_EQ(sprite::ObjGet(e(), 22)->LinePos, 0u);
  EXPECT_EQ(e().script.ThreadCount, 1u);
  EXPECT_EQ(script::RegGet(e(), 100), 1234);
  EXPECT_EQ(e().text.MsgWins[3].ObjId, 600);
  EXPECT_EQ(e().text.MsgCells[0].Cell, 30);
  EXPECT_EQ(e().input.Cursor.Mode, 1);
  EXPECT_EQ(std::memcmp(e().sprite.Thumbnail, &block[165068], 28224), 0);
  EXPECT_EQ(std::memcmp(e().sprite.ThumbPreview, &block[165068], 28224), 0);
  // The page restarts at its IPageStart line with the pushed frame popped.
  EXPECT_EQ(sprite::ObjGet(e(), sprite::kMainContextId)->LinePos, page_);
  EXPECT_EQ(e().script.StackDepth[script::kMainStack], 0u);
  // A capture of the restored scene gives the same block back (the page's
  // IPageStart would push its trail entry again; none was pushed here).
  Capture();
  std::vector<uint8_t> again = Block();
  std::vector<uint8_t> orig = block;
  for (int i = 0; i < 80; ++i) {  // Dirty is redraw state; the ExtPrm record number may differ
    for (int w : {18, 20}) {
      std::memset(&orig[9948 + i * 304 + w * 4], 0, 4);
      std::memset(&again[9948 + i * 304 + w * 4], 0, 4);
    }
  }
  // The thumbnail is made afresh, from the scene without the fifth step.
  std::memset(&orig[165068], 0, 28224);
  std::memset(&again[165068], 0, 28224);
  for (size_t i = 0; i < orig.size(); ++i) ASSERT_EQ(again[i], orig[i]) << "byte " << i;
}

TEST_F(SaveBlockTest, APairLoadWithItsAlphaInSlotZeroComesBackAsAPlacedLoad) {
  Run("ISurfSet 8\r\nISurfSet 5\r\n");
  ASSERT_EQ(display::DXGLcreateSurf(e(), 8, 800, 600, 0), 1);
  ASSERT_EQ(display::DXGLloadSurf(e(), 5, "bg", 0), 1);
  ASSERT_EQ(display::DXGLloadSurfAlpha(e(), 5, 8, 0, 0, "mark", "mark", 0), 1);
  ASSERT_EQ(display::SavedStepCount(e(), 5), 2);
  EXPECT_EQ(e().display.SavedSurfaces[1].Steps[1].P[4], 0);
  Capture();
  const std::vector<uint8_t> block = Block();
  ASSERT_EQ(RestoreSaveBlock(e(), block), 1);
  const display::SurfaceOp& op = e().display.SavedSurfaces[1].Steps[1];
  EXPECT_EQ(display::SavedStepCount(e(), 5), 2);
  EXPECT_EQ(op.Kind, 4);
  EXPECT_EQ(op.P[4], 0);
  EXPECT_EQ(op.P[3], -1);  // a placed load (colour key none)
}

TEST_F(SaveBlockTest, ARestoredEmitterRunsItsWholeWarmUpBoundedByTheChipTable) {
  const struct {
    int32_t warmUp, frames;
  } cases[] = {{1000, 1000}, {100000, sprite::kChipCount}, {-3, 0}};
  for (const auto& c : cases) {
    sprite::ChipFree(e(), 0);
    ASSERT_EQ(sprite::ChipNew(e(), 0), 1);
    sprite::Chip& em = e().sprite.ChipTable[1];
    em = sprite::Chip{};
    em.ChipId = em.OwnerId = 1;
    em.SpawnPeriod = 0x7FFFFFFF;  // never spawns: the timer counts the frames run
    em.WarmUp = c.warmUp;
    Capture();
    const std::vector<uint8_t> block = Block();
    sprite::ChipFree(e(), 0);
    ASSERT_EQ(RestoreSaveBlock(e(), block), 1);
    EXPECT_EQ(e().sprite.ChipTable[1].OwnerId, 1) << c.warmUp;
    EXPECT_EQ(e().sprite.ChipTable[1].SpawnTimer, c.frames) << c.warmUp;
  }
}

TEST_F(SaveBlockTest, ADamagedBlockIsRefusedWithNothingChanged) {
  Run("ISurfSet 5\r\n");
  ASSERT_EQ(display::DXGLcreateSurf(e(), 5, 64, 48, 0), 1);
  Capture();
  const std::vector<uint8_t> good = Block();
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"step count above 4", 348, 5},
      {"negative step count", 348, 0xFFFFFFFF},
      {"object id past 1499", 9628, 1501},
      {"trail count past 6400", 66676, 6401},
      {"stack depth past 32", 143900 + 3 * 4, 33},
      {"no page frame", 143900 + 50 * 4, 0},
      {"hidden cell count past 32", 84484, 33},
      {"menu extra count past 16", 84936, 17},
  };
  script::RegSet(e(), 100, 5);
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    for (int i = 0; i < 4; ++i) bad[c.at + i] = static_cast<uint8_t>(c.value >> (8 * i));
    EXPECT_FALSE(SaveBlockValid(bad)) << c.what;
    EXPECT_EQ(RestoreSaveBlock(e(), bad), 0) << c.what;
    EXPECT_NE(SurfGet(e(), 5), nullptr) << c.what;
    EXPECT_EQ(script::RegGet(e(), 100), 5) << c.what;
  }
  // A pair step naming an alpha slot outside the 80; an unterminated frame name.
  std::vector<uint8_t> bad = good;
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bad[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(348, 1);
  put(668, 4);
  put(1948, 0x10000);
  put(1948 + 16, 200);
  EXPECT_FALSE(SaveBlockValid(bad));
  // The same in step 0 of a listed surface with a step count of 0: the
  // restore replays step 0 all the same.
  bad = good;
  put(348, 0);
  put(668, 4);
  put(1948, 0x10000);
  put(1948 + 16, 0x3FFFFFFF);
  EXPECT_FALSE(SaveBlockValid(bad));
  EXPECT_EQ(RestoreSaveBlock(e(), bad), 0);
  EXPECT_NE(SurfGet(e(), 5), nullptr);
  bad = good;
  std::memset(&bad[85148], 'x', 36);
  EXPECT_FALSE(SaveBlockValid(bad));
  EXPECT_EQ(RestoreSaveBlock(e(), std::span<const uint8_t>(good.data(), good.size() - 4)), 0);
  EXPECT_EQ(RestoreSaveBlock(e(), {}), 0);
  EXPECT_TRUE(SaveBlockValid(good));
}

TEST_F(SaveBlockTest, ALoadNeverTakesAwayTheScreenOrTheMainContext) {
  Capture();
  const std::vector<uint8_t> block = Block();
  Run("ISurfSet 1002\r\nIChrSet 1500\r\n");
  const sprite::Obj* main = sprite::ObjGet(e(), sprite::kMainContextId);
  ASSERT_EQ(RestoreSaveBlock(e(), block), 1);
  EXPECT_NE(SurfGet(e(), display::BackSurf), nullptr);
  EXPECT_EQ(sprite::ObjGet(e(), sprite::kMainContextId), main);  // the same record runs on
}

TEST_F(SaveBlockTest, AContinuationPageRestartsAtTheFirstPageOfItsChain) {
  e().saves.PageFlags[7] = PageContinues;
  e().saves.PageFlags[6] = PageContinues;
  e().saves.PageOffset[6] = 3;
  e().saves.PageOffset[5] = 1;
  e().saves.PageScript[6] = e().saves.PageScript[5] = 1;
  e().saves.PageTrailCount = 4;
  Capture();  // as the page before it would have captured
  ASSERT_EQ(RestoreSaveBlock(e(), Block()), 1);
  EXPECT_EQ(e().saves.CurPage, 5u);
  EXPECT_EQ(sprite::ObjGet(e(), sprite::kMainContextId)->LinePos, 1u);
  EXPECT_EQ(e().saves.PageTrailCount, 3u);  // the page's IPageStart pushes it again
}

TEST_F(SaveBlockTest, TheRestartedPageStartsWithNoWaitOrLoopLeft) {
  Capture();
  sprite::Obj* main = sprite::ObjGet(e(), sprite::kMainContextId);
  main->WaitCount = 12;  // the frame that asked for the load was waiting
  main->LoopPos = 5;
  main->LoopCount = 3;
  ASSERT_EQ(RestoreSaveBlock(e(), Block()), 1);
  EXPECT_EQ(main->WaitCount, 0);
  EXPECT_EQ(main->LoopPos, 0);
  EXPECT_EQ(main->LoopCount, 0);
}

// A page the index does not hold (no IPageInit ran, or its script is not in
// the catalogue) restarts at the line captured with it, not at the top.
TEST_F(SaveBlockTest, APageOutsideTheIndexRestartsAtItsCapturedLine) {
  e().saves.PageScript[7] = 0;
  e().saves.PageOffset[7] = 0;
  Capture();
  ASSERT_EQ(RestoreSaveBlock(e(), Block()), 1);
  EXPECT_EQ(sprite::ObjGet(e(), sprite::kMainContextId)->LinePos, page_);
}

TEST_F(SaveBlockTest, ScriptsMarkAndUnmarkTheScene) {
  Run("ISurfSet 5\r\nISurfSet 5\r\nISurfSet 9\r\nIChrSet 1\r\nIChrSet 2\r\nIChrSet 1\r\n");
  State& s = e().saves;
  EXPECT_EQ(e().display.SavedSurfacesCount, 3);
  EXPECT_EQ(e().display.SavedSurfaces[1].Id, 6u);  // a second slot of the same surface
  EXPECT_EQ(s.SavedObjectsCount, 3);
  e().display.SavedSurfaces[0].StepCount = 2;
  Run("ISurfReset 5\r\nIChrReset 1\r\n");
  EXPECT_EQ(e().display.SavedSurfacesCount, 1);
  EXPECT_EQ(e().display.SavedSurfaces[0].Id, 0u);
  EXPECT_EQ(e().display.SavedSurfaces[0].StepCount, 0);
  EXPECT_EQ(e().display.SavedSurfaces[0].Steps[0].P[3], -1);
  EXPECT_EQ(s.SavedObjectsCount, 1);
  EXPECT_EQ(s.SavedObjects[1], 3u);
  Run("ISurfReset -1\r\nIChrReset -1\r\n");
  EXPECT_EQ(e().display.SavedSurfacesCount, 0);
  EXPECT_EQ(s.SavedObjectsCount, 0);
  for (int i = 0; i < 80; ++i) EXPECT_EQ(e().display.SavedSurfaces[i].Id | s.SavedObjects[i], 0u);
  for (int i = 0; i < 81; ++i) Run("ISurfSet 1\r\n");
  EXPECT_EQ(e().display.SavedSurfacesCount, 80);  // all used: nothing more
}

TEST_F(SaveBlockTest, IMPlayRecordsTheMusicAndIMStopForgetsIt) {
  Put("bgm01.WAV", std::vector<uint8_t>(64, 0));
  Catalogue(3, "bgm01.WAV", 12);
  Run("IMPlay 2, \"bgm01\", 10, 20, 80, 90\r\n");
  EXPECT_STREQ(e().sound.BgmName, "bgm01.WAV");
  EXPECT_EQ(e().sound.BgmKind, sound::KindWAV);
  EXPECT_EQ(e().sound.BgmParams[sound::KindWAV].LoopEnd, 20);
  const MusicRecord want{12, sound::KindWAV, {2, 10, 20, 80, 90}};
  EXPECT_EQ(std::memcmp(&e().sound.Music, &want, sizeof want), 0);
  Capture();
  EXPECT_EQ(e().saves.Block.Music.Key, 12u);
  Run("IMStop 0\r\n");
  EXPECT_EQ(e().sound.Music.Key, 0u);
  EXPECT_EQ(e().sound.Music.Kind, 0u);

  // Found but not catalogued: the music is current, yet a load starts none.
  Put("bgm02.WAV", std::vector<uint8_t>(64, 0));
  Run("IMPlay 1, \"bgm02\", 0, 0, 100, 100\r\n");
  EXPECT_STREQ(e().sound.BgmName, "bgm02.WAV");
  const MusicRecord none{};
  EXPECT_EQ(std::memcmp(&e().sound.Music, &none, sizeof none), 0);
}

}  // namespace
}  // namespace tavo::saves
