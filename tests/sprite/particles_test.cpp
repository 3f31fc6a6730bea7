// Particles: the chip table, emitters spawning with the engine's Random,
// lifetimes, object ranges, deletion and the chip commands' bounds.
#include <gtest/gtest.h>

#include <cstring>

#include "display/ext_prm.h"
#include "base/random.h"
#include "base/trig.h"
#include "sprite/particles.h"
#include "sprite/object_test_support.h"

namespace tavo::test {
namespace {

using sprite::Chip;

class ParticlesTest : public ObjectTest {
 protected:
  Chip& C(int id) { return e().sprite.ChipTable[id]; }
  int Particles(int owner) {
    int n = 0;
    for (int i = 1; i <= sprite::kChipCount; ++i) n += C(i).OwnerId == owner && i != owner;
    return n;
  }
  // An emitter of sprites on objects first..end-1 whose particles fall
  // straight down 6 units a frame from y -1536, without jitter or drift.
  int Faller(int first, int end) {
    Cmd("ChipAlloc 100, 0, " + std::to_string(first) + ", 1, " + std::to_string(end) + ", 60, 65536");
    const int id = Reg(100);
    Cmd("ChipPrm " + std::to_string(id) + ", 64, 0, 0");  // PosJitter y
    Cmd("ChipPrm " + std::to_string(id) + ", 55, 0, 0");  // PosFlags
    return id;
  }
};

TEST_F(ParticlesTest, EmittersTakeTheLowestIdsAndTheirParticlesTheNextOnes) {
  Cmd("ChipAlloc 100, 0, 300, 1, 320, 60, 65536");
  Cmd("ChipAlloc 101, 0, 320, 1, 340, 60, 65536");
  EXPECT_EQ(Reg(100), 1);
  EXPECT_EQ(Reg(101), 2);
  const Chip& em = C(1);
  EXPECT_EQ(em.OwnerId, 1);
  EXPECT_EQ(em.ObjCursor, -1);
  EXPECT_EQ(em.SpawnCount, 2);
  EXPECT_EQ(em.WarmUp, 250);
  EXPECT_EQ(em.PrioNear, 95);
  EXPECT_EQ(em.KeepWorld[3], 1536);
  EXPECT_EQ(em.StartMax[0], 3072);
  EXPECT_EQ(em.PosFlags, 0x880048);
  EXPECT_EQ(em.SpriteSurf, 60);
  EXPECT_EQ(em.SpriteSize, 65536);
  sprite::ChipUpdateAll(e());
  // Two particles per emitter and frame, in id order.
  EXPECT_EQ(C(3).OwnerId, 1);
  EXPECT_EQ(C(4).OwnerId, 1);
  EXPECT_EQ(C(5).OwnerId, 2);
  EXPECT_EQ(C(6).OwnerId, 2);
  EXPECT_EQ(C(3).ObjCursor, 300);
  EXPECT_EQ(C(4).ObjCursor, 301);
  EXPECT_EQ(C(5).ObjCursor, 320);
  EXPECT_EQ(C(4).ObjFirst, 301);
  EXPECT_EQ(C(4).ObjEnd, 302);
  EXPECT_EQ(C(1).ObjCursor, 301);  // the emitter's cursor: its last object
  EXPECT_EQ(O(300).AlphaMode, 2);
  sprite::ChipUpdateAll(e());
  EXPECT_EQ(Particles(1), 4);
  EXPECT_EQ(Particles(2), 4);
  EXPECT_EQ(e().sprite.ChipFreeHint, 11);
}

TEST_F(ParticlesTest, TheOtherPresetsAndAnUnknownKind) {
  Cmd("ChipAlloc 100, 1, 300, 1, 320, 60, 65536");
  Cmd("ChipAlloc 101, 2, 320, 1, 340, 60, 65536");
  Cmd("ChipAlloc 102, 7, 340, 1, 360, 60, 65536");
  EXPECT_EQ(C(1).SpawnCount, 32);
  EXPECT_EQ(C(1).KeepWorld[0], -1536);
  EXPECT_EQ(C(1).Velocity[1], 64);
  EXPECT_EQ(C(1).Radius, 0);
  EXPECT_EQ(C(1).SpriteSurf, 0);
  EXPECT_EQ(C(2).WarmUp, 400);
  EXPECT_EQ(C(2).StartMin[1], 1536);
  EXPECT_EQ(C(2).Velocity[1], -8);
  EXPECT_EQ(C(2).PosJitter[1], 4);
  Chip empty = {};
  empty.ChipId = empty.OwnerId = 3;
  empty.ObjCursor = -1;
  EXPECT_EQ(std::memcmp(&C(3), &empty, sizeof empty), 0);
}

TEST_F(ParticlesTest, ASpawnDrawsItsStartPlaceFromTheEngineRandom) {
  const int em = Faller(300, 310);
  Cmd("ChipPrm 1, 5, 1, 0");  // one spawn per frame
  e().script.RandomState = 12345;
  sprite::ChipUpdateAll(e());
  const Chip& p = C(2);
  // Replay the draws: the x-z circle draws rz, rx, then the angle; y is
  // uniform over an empty range; then the sprite's turn.
  e().script.RandomState = 12345;
  const int64_t rz = base::Random(e().script.RandomState, 3072), rx = base::Random(e().script.RandomState, 3072);
  const int32_t a = static_cast<int32_t>(base::Random(e().script.RandomState, 65536));
  base::Random(e().script.RandomState, 0);
  const int32_t turn = static_cast<int32_t>(base::Random(e().script.RandomState, 65536));
  const int32_t z = static_cast<int32_t>((base::Cos16(a) * rz) >> 16);
  const int32_t x = static_cast<int32_t>((base::Sin16(a) * rx) >> 16);
  EXPECT_EQ(p.OwnerId, em);
  EXPECT_EQ(p.Turn[2], turn);
  // The same pass updates it once: one fall of 6, and the turn rates' drift.
  EXPECT_EQ(p.WorldPos[1], -1536 + 6);
  EXPECT_EQ(p.WorldPos[0], x);
  EXPECT_EQ(p.WorldPos[2], z);
}

TEST_F(ParticlesTest, StartShapes) {
  sprite::ChipView3D(e());
  struct Case {
    int32_t mode;
    int32_t min[3], max[3];
    int32_t lo[3], hi[3];  // where the start place must lie
  } cases[] = {
      {0x111, {1000, 1000, 1000}, {1000, 1000, 1000}, {-1000, -1000, -1000}, {1000, 1000, 1000}},  // sphere
      {0x011, {500, 500, 7}, {500, 500, 8}, {-500, -500, 7}, {500, 500, 7}},                         // circle x-y
      {0x110, {3, 500, 500}, {4, 500, 500}, {3, -500, -500}, {3, 500, 500}},                         // circle y-z
      {0x000, {10, 20, 30}, {11, 21, 31}, {10, 20, 30}, {10, 20, 30}},                               // box
  };
  for (const Case& k : cases) {
    Cmd("ChipDel 0");
    Cmd("ChipAlloc 100, 0, 300, 1, 310, 60, 65536");
    Chip& em = C(1);
    em.StartMode = k.mode;
    std::memcpy(em.StartMin, k.min, sizeof k.min);
    std::memcpy(em.StartMax, k.max, sizeof k.max);
    em.SpawnCount = 1;
    em.UpdateKind = 0;  // not moved after the spawn
    em.SelfKind = 0;
    sprite::ChipUpdateAll(e());
    const Chip& p = C(2);
    ASSERT_EQ(p.OwnerId, 1) << k.mode;
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(p.WorldPos[i], k.lo[i]) << k.mode << " axis " << i;
      EXPECT_LE(p.WorldPos[i], k.hi[i]) << k.mode << " axis " << i;
    }
  }
}

TEST_F(ParticlesTest, AParticleLivesUntilItLeavesTheWorldBoxAndTakesItsObject) {
  const int em = Faller(300, 310);
  Cmd("ChipPrm 1, 29, -1476, 0");  // KeepWorld y1: ten falls of 6 stay inside
  Cmd("ChipPrm 1, 3, 1000, 0");    // one spawn only: period 1000 ...
  Cmd("ChipPrm 1, 4, 999, 0");     // ... due at the first frame
  Cmd("ChipPrm 1, 5, 1, 0");
  for (int f = 1; f <= 10; ++f) sprite::ChipUpdateAll(e());
  ASSERT_EQ(Particles(em), 1);
  EXPECT_EQ(C(2).WorldPos[1], -1476);
  EXPECT_NE(sprite::ObjGet(e(), 300), nullptr);
  sprite::ChipUpdateAll(e());
  EXPECT_EQ(Particles(em), 0);
  EXPECT_EQ(sprite::ObjGet(e(), 300), nullptr);
  Chip zero = {};
  EXPECT_EQ(std::memcmp(&C(2), &zero, sizeof zero), 0);
  EXPECT_EQ(e().sprite.ChipFreeHint, 2);
}

TEST_F(ParticlesTest, AParticleWhoseObjectAScriptFreedGoesAtItsNextUpdate) {
  const int em = Faller(300, 310);
  sprite::ChipUpdateAll(e());
  ASSERT_EQ(Particles(em), 2);
  Cmd("CErase 300");
  Cmd("ChipPrm 1, 5, 0, 0");  // no more spawns
  sprite::ChipUpdateAll(e());
  EXPECT_EQ(Particles(em), 1);
  EXPECT_EQ(C(2).OwnerId, 0);
  EXPECT_EQ(C(3).ObjCursor, 301);
}

TEST_F(ParticlesTest, ObjectRangesWrapAroundAndSkipTakenIds) {
  Cmd("ChipAlloc 100, -1, 0, 0, 0, 0, 0");
  Chip& em = C(1);
  em.ObjFirst = 10, em.ObjStep = 2, em.ObjEnd = 16;
  EXPECT_EQ(sprite::ChipObjAlloc(e(), 1), 10);  // the cursor (-1) is raised to the first id
  EXPECT_EQ(sprite::ChipObjAlloc(e(), 1), 12);
  EXPECT_EQ(sprite::ChipObjAlloc(e(), 1), 14);
  EXPECT_EQ(sprite::ChipObjAlloc(e(), 1), -1);  // 10 and 12 taken
  sprite::ObjFree(e(), 12);
  EXPECT_EQ(sprite::ChipObjAlloc(e(), 1), 12);  // wrapped past the end
  EXPECT_EQ(em.ObjCursor, 12);
  sprite::ObjFree(e(), 14);
  EXPECT_EQ(sprite::ChipObjAlloc(e(), 1), 14);
  EXPECT_EQ(sprite::ChipObjAlloc(e(), 2), -1);  // no such emitter
  EXPECT_EQ(sprite::ChipObjAlloc(e(), 0), -1);
  EXPECT_EQ(sprite::ChipObjAlloc(e(), 4097), -1);
  // A range running past the last script object never takes the main
  // context's id, and its search ends there.
  em.ObjFirst = 1498, em.ObjStep = 1, em.ObjEnd = 0x7FFFFFFF, em.ObjCursor = -1;
  EXPECT_EQ(sprite::ChipObjAlloc(e(), 1), 1498);
  EXPECT_EQ(sprite::ChipObjAlloc(e(), 1), 1499);
  EXPECT_EQ(sprite::ChipObjAlloc(e(), 1), -1);
  EXPECT_EQ(O(1500).TextMode, 0);
  EXPECT_EQ(e().script.CurContext, sprite::ObjGet(e(), 1500));
  // A step of 0 or below offers nothing beyond the cursor.
  em.ObjFirst = 20, em.ObjStep = 0, em.ObjEnd = 30, em.ObjCursor = -1;
  EXPECT_EQ(sprite::ChipObjAlloc(e(), 1), 20);
  EXPECT_EQ(sprite::ChipObjAlloc(e(), 1), -1);
  em.ObjStep = -3;
  EXPECT_EQ(sprite::ChipObjAlloc(e(), 1), -1);
}

TEST_F(ParticlesTest, AFullRangeCreatesNoParticle) {
  const int em = Faller(300, 303);
  sprite::ChipUpdateAll(e());
  sprite::ChipUpdateAll(e());
  EXPECT_EQ(Particles(em), 3);
  EXPECT_EQ(e().sprite.ChipFreeHint, 5);
}

TEST_F(ParticlesTest, DeletingAnEmitterFreesItsParticlesAndTheirObjectsOnly) {
  Faller(300, 320);
  Faller(320, 340);
  sprite::ChipUpdateAll(e());
  ASSERT_EQ(Particles(1), 2);
  Cmd("ChipDel 1");
  EXPECT_EQ(C(1).OwnerId, 0);
  EXPECT_EQ(Particles(1), 0);
  EXPECT_EQ(sprite::ObjGet(e(), 300), nullptr);
  EXPECT_EQ(sprite::ObjGet(e(), 301), nullptr);
  EXPECT_EQ(Particles(2), 2);
  EXPECT_NE(sprite::ObjGet(e(), 320), nullptr);
  EXPECT_EQ(e().sprite.ChipFreeHint, 1);
  Cmd("ChipDel 1");  // a free id: nothing
  Cmd("ChipDel 5");  // a particle of emitter 2 alone
  EXPECT_EQ(Particles(2), 1);
  EXPECT_EQ(sprite::ObjGet(e(), 320), nullptr);
  Cmd("ChipDel 0");
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(C(i).OwnerId, 0) << i;
  EXPECT_EQ(sprite::ObjGet(e(), 321), nullptr);
  EXPECT_EQ(sprite::ChipFree(e(), 0), 0);
  for (int bad : {-1, 4097, INT32_MIN}) EXPECT_EQ(sprite::ChipFree(e(), bad), 0) << bad;
}

TEST_F(ParticlesTest, DeletingAnEmitterLeavesAnObjectThatReusedItsLastParticlesId) {
  const int em = Faller(300, 310);
  Cmd("ChipPrm 1, 29, -1530, 0");  // the particle leaves after its second fall
  Cmd("ChipPrm 1, 3, 1000, 0");
  Cmd("ChipPrm 1, 4, 999, 0");
  Cmd("ChipPrm 1, 5, 1, 0");
  sprite::ChipUpdateAll(e());
  sprite::ChipUpdateAll(e());
  ASSERT_EQ(Particles(em), 0);
  ASSERT_EQ(C(em).ObjCursor, 300);
  Cmd("CMakeZ 300, 60, 0, 0, 8, 8, 0, 0, 1");  // a script's own object now
  ASSERT_NE(sprite::ObjGet(e(), 300), nullptr);
  Cmd("ChipDel 1");
  EXPECT_NE(sprite::ObjGet(e(), 300), nullptr);
}

TEST_F(ParticlesTest, ChipPrmChangesWordsOfRecordsInUseOnly) {
  Cmd("ChipAlloc 100, 0, 300, 1, 310, 60, 65536");
  struct Case {
    const char* line;
    int32_t want;  // word 14, a spare
  } cases[] = {
      {"ChipPrm 1, 14, 100, 0", 100},  {"ChipPrm 1, 14, 3, 1", 103},  {"ChipPrm 1, 14, 1, 2", 102},
      {"ChipPrm 1, 14, 0xF0, 3", 96},  {"ChipPrm 1, 14, 1, 4", 97},   {"ChipPrm 1, 14, 3, 16", 100},
      {"ChipPrm 1, 14, 1, 17", 99},    {"ChipPrm 1, 14, -2, 18", -198}, {"ChipPrm 1, 14, 4, 19", -49},
      {"ChipPrm 1, 14, 10, 20", -9},   {"ChipPrm 1, 14, 2, 34", -18},  {"ChipPrm 1, 14, 0x10000, 35", 0xFFFF},
      {"ChipPrm 1, 14, 0, 19", 0},     // division by 0 gives 0, as the register operations do
  };
  for (const Case& k : cases) {
    Cmd(k.line);
    EXPECT_EQ(C(1).Spare14, k.want) << k.line;
  }
  Cmd("ChipPrm 1, 101, 200, 99");  // any other code reads the word
  EXPECT_EQ(Reg(200), 65536);
  Cmd("ChipPrm 1, 14, 5, 0");
  Cmd("ChipPrm 1, 14, 0, 20");
  EXPECT_EQ(C(1).Spare14, 0);
  // Out of range: ids outside 1-4096, free records and words outside 0-101.
  const Chip before = C(1);
  for (const char* line : {"ChipPrm 0, 14, 1, 0", "ChipPrm 4097, 14, 1, 0", "ChipPrm -1, 14, 1, 0",
                           "ChipPrm 2, 14, 1, 0", "ChipPrm 1, 102, 1, 0", "ChipPrm 1, -1, 1, 0",
                           "ChipPrm 4097, 14, 201, 99", "ChipPrm 1, 14, -5, 99"}) {
    Cmd(line);
  }
  EXPECT_EQ(std::memcmp(&before, &C(1), sizeof before), 0);
  EXPECT_EQ(C(2).OwnerId, 0);
  EXPECT_EQ(C(2).Spare14, 0);
  EXPECT_EQ(Reg(201), 0);
}

TEST_F(ParticlesTest, AnOwnIdChangedByAScriptCannotSteerTheAllocator) {
  Cmd("ChipAlloc 100, 0, 300, 1, 310, 60, 65536");
  Cmd("ChipPrm 1, 0, -7, 0");  // ChipId of emitter 1
  Cmd("ChipDel 1");
  EXPECT_EQ(e().sprite.ChipFreeHint, 1);
  Cmd("ChipAlloc 100, 0, 300, 1, 310, 60, 65536");
  EXPECT_EQ(Reg(100), 1);
  // Kinds outside the table run nothing.
  Cmd("ChipPrm 1, 8, 99, 0");
  Cmd("ChipPrm 1, 2, -3, 0");
  EXPECT_EQ(sprite::ChipUpdateAll(e()), 0);
  EXPECT_EQ(Particles(1), 0);
  // Particles whose init kind is a spawn copy themselves until the table is
  // full; the last one's spawn fails, and every copy is freed on the way back.
  Cmd("ChipPrm 1, 2, 1, 0");
  Cmd("ChipPrm 1, 7, 1, 0");
  Cmd("ChipPrm 1, 5, 1, 0");
  sprite::ChipUpdateAll(e());
  EXPECT_EQ(Particles(1), 0);
  EXPECT_EQ(e().sprite.ChipFreeHint, 2);
}

TEST_F(ParticlesTest, AFullTableGivesZero) {
  for (int i = 1; i <= sprite::kChipCount; ++i) ASSERT_EQ(sprite::ChipNew(e(), 0), i);
  Cmd("ChipAlloc 100, 0, 300, 1, 310, 60, 65536");
  EXPECT_EQ(Reg(100), 0);
  EXPECT_EQ(sprite::ChipNew(e(), 0), 0);
  sprite::ChipFree(e(), 4000);
  EXPECT_EQ(sprite::ChipNew(e(), 0), 4000);
  // Freeing all reaches the last record, and again chips given out after that.
  Cmd("ChipDel 0");
  for (int i = 1; i <= sprite::kChipCount; ++i) ASSERT_EQ(C(i).OwnerId, 0) << i;
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(sprite::ChipNew(e(), 0), i);
  sprite::ChipFree(e(), 1);
  Cmd("ChipDel 0");
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(C(i).OwnerId, 0) << i;
  EXPECT_EQ(sprite::ChipNew(e(), 0), 1);
}

TEST_F(ParticlesTest, HideModePushesEveryShownChipSprite) {
  Faller(300, 310);
  sprite::ChipView3D(e());
  sprite::ChipUpdateAll(e());
  Cmd("ChipMode 1");
  Cmd("ChipPrm 1, 5, 0, 0");
  sprite::ChipUpdateAll(e());
  for (int id : {300, 301}) {
    EXPECT_EQ(O(id).Show, 0) << id;
    EXPECT_EQ(O(id).ShowDepth, 3) << id;  // the stack holds at most 3
  }
  Cmd("ChipMode 0");
  sprite::ChipUpdateAll(e());
  EXPECT_EQ(O(300).ShowDepth, 3);
}

TEST_F(ParticlesTest, ProjectionPlacesTheSpriteAndFadesItWithDepth) {
  Cmd("ChipAlloc 100, -1, 0, 0, 0, 0, 0");
  sprite::ChipView3D(e());
  sprite::D3DsetCamera(e(), sprite::Vec3{0.0f, 0.0f, 3.0f}, 3.0f, sprite::Vec3{0.0f, 0.0f, 0.0f});
  Chip& c = C(1);
  c.ObjFirst = 400, c.ObjEnd = 401, c.PrioMid = 70, c.PrioFar = 45, c.PrioNear = 95, c.SpriteSize = 65536;
  EXPECT_EQ(sprite::ChipProject(e(), c), INT32_MIN);  // no object yet
  sprite::ObjAlloc(e(), 400);
  c.DrawPos[0] = 256, c.DrawPos[1] = -256, c.DrawPos[2] = 1024;  // (1, -1, 4)
  EXPECT_EQ(sprite::ChipProject(e(), c), 49161);  // depth 0.75 x 5000 / 4999
  const sprite::Obj& o = O(400);
  EXPECT_EQ(o.PosX, 600);
  EXPECT_EQ(o.PosY, 99);
  EXPECT_EQ(o.Priority, 52);   // 70 + trunc(-25 x 0.75015)
  // A quarter of the unit scale at 4 units, less the float constant's shortfall.
  EXPECT_EQ(o.ZoomX, 16383);
  EXPECT_EQ(o.ZoomY, 16383);
  EXPECT_EQ(o.Show, 1);
  EXPECT_EQ(o.Dirty, 1);
  c.DrawPos[2] = 192;  // 0.75 units: nearer than the near plane, depth -1/3
  EXPECT_EQ(sprite::ChipProject(e(), c), -21849);
  EXPECT_EQ(O(400).Priority, 78);  // 70 - trunc(25 x -0.3334)
  c.DrawPos[2] = 128;  // half a unit: depth below -1, hidden
  EXPECT_EQ(sprite::ChipProject(e(), c), -65549);
  EXPECT_EQ(O(400).Show, 0);
  c.DrawPos[2] = -256;                  // behind the eye
  EXPECT_GT(sprite::ChipProject(e(), c), 65536);
  EXPECT_EQ(O(400).Show, 0);
}

TEST_F(ParticlesTest, ASpriteFadesOverTheLastQuarterOfTheDepth) {
  struct Case {
    int32_t z;  // start depth in 1/256 unit, the eye at the origin
    int32_t alpha, show;
  } cases[] = {
      {2045, 127, 1},   // depth 0.87499 (57343)
      {1024, 254, 1},   // 4 units: depth 0.75015, just into the fade
      {768, 255, 1},    // 3 units: depth 0.667, no fade
      {-256, 255, 0},   // behind the eye: hidden
  };
  for (const Case& k : cases) {
    Cmd("ChipDel 0");
    Cmd("ChipAlloc 100, 0, 300, 1, 310, 60, 65536");
    Chip& em = C(1);
    em.StartMode = 0;
    em.StartMin[1] = em.StartMax[1] = 0;
    em.StartMin[0] = em.StartMax[0] = 0;
    em.StartMin[2] = em.StartMax[2] = k.z;
    em.SpawnCount = 1;
    em.UpdateKind = 0;
    sprite::ChipUpdateAll(e());
    const sprite::Obj& o = O(C(2).ObjCursor);
    EXPECT_EQ(o.Alpha, k.alpha) << k.z;
    EXPECT_EQ(o.Show, k.show) << k.z;
    EXPECT_EQ(o.PosX, k.show ? 400 : o.PosX) << k.z;
  }
}

TEST_F(ParticlesTest, TwinklesBlinkWithinTheirAlphaRange) {
  Cmd("ChipAlloc 100, 2, 300, 1, 340, 60, 65536");
  EXPECT_EQ(C(1).StartMode, 257);
  int seen = 0;
  for (int f = 0; f < 30; ++f) {
    sprite::ChipUpdateAll(e());
    for (int id = 300; id < 340; ++id) {
      const sprite::Obj* o = sprite::ObjGet(e(), id);
      if (!o) continue;
      ++seen;
      EXPECT_EQ(o->AlphaMode, 2);
      EXPECT_GE(o->Alpha, -1);
      EXPECT_LE(o->Alpha, 255);
    }
  }
  EXPECT_GT(seen, 0);
}

TEST_F(ParticlesTest, TrailsShiftTheirPointsAlongOnePlaceAFrame) {
  Cmd("ChipAlloc 100, 1, 300, 1, 340, 0, 0");
  Cmd("ChipPrm 1, 5, 1, 0");
  sprite::ChipUpdateAll(e());
  const Chip& p = C(2);
  const sprite::Obj& o = O(p.ObjCursor);
  EXPECT_EQ(o.ExtMode, 7);
  const display::ExtPrm* r = display::ExtPrmGet(e(), o.ExtPrmRec);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Value[1], 0x0FFFFF);
  EXPECT_EQ(r->Value[6], 1);
  const int32_t x0 = r->Value[2], y0 = r->Value[3];
  // After the same pass's update the newest point is the current place and
  // the oldest still the start.
  EXPECT_EQ(r->Value[4], o.PosX);
  EXPECT_EQ(r->Value[5], o.PosY);
  EXPECT_EQ(r->Value[13], x0);
  EXPECT_EQ(r->Value[14], y0);
  EXPECT_GT(p.WorldPos[1], -1536);  // falling 64 a frame
}

TEST_F(ParticlesTest, ChipUpdateRunsThatManyFrames) {
  Faller(300, 400);
  const uint32_t seed = e().script.RandomState;
  const Chip emitter = C(1);
  Cmd("ChipUpdate 100");
  Chip after[64];
  std::memcpy(after, e().sprite.ChipTable, sizeof after);
  // The same from the same start, one frame at a time.
  Cmd("ChipDel 0");
  for (int i = 300; i < 400; ++i) sprite::ObjFree(e(), i);
  ASSERT_EQ(sprite::ChipNew(e(), 0), 1);
  C(1) = emitter;
  e().script.RandomState = seed;
  for (int i = 0; i < 100; ++i) sprite::ChipUpdateAll(e());
  EXPECT_EQ(std::memcmp(after, e().sprite.ChipTable, sizeof after), 0);
  EXPECT_GT(Particles(1), 50);
  Cmd("ChipUpdate -5");  // nothing
}

TEST_F(ParticlesTest, AHugeChipUpdateIsBoundedAndStopsOnAnEmptyTable) {
  Faller(300, 400);
  const uint32_t seed = e().script.RandomState;
  const Chip emitter = C(1);
  Cmd("ChipUpdate 2147483647");
  Chip after[64];
  std::memcpy(after, e().sprite.ChipTable, sizeof after);
  const uint32_t drawn = e().script.RandomState;
  Cmd("ChipDel 0");
  for (int i = 300; i < 400; ++i) sprite::ObjFree(e(), i);
  ASSERT_EQ(sprite::ChipNew(e(), 0), 1);
  C(1) = emitter;
  e().script.RandomState = seed;
  for (int i = 0; i < sprite::kChipUpdateMax; ++i) sprite::ChipUpdateAll(e());
  EXPECT_EQ(std::memcmp(after, e().sprite.ChipTable, sizeof after), 0);
  EXPECT_EQ(e().script.RandomState, drawn);
  // An empty table: nothing left to run.
  Cmd("ChipDel 0");
  Cmd("ChipUpdate 2147483647");
  EXPECT_EQ(e().script.RandomState, drawn);
}

}  // namespace
}  // namespace tavo::test
