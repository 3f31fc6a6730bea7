#include "calendar/map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "calendar/state.h"
#include "display/cells.h"
#include "display/surface.h"
#include "engine.h"
#include "input/state.h"
#include "saves/global_data.h"
#include "script/registers.h"
#include "sprite/objects.h"
#include "support/engine_fixture.h"

namespace tavo::calendar {
namespace {

constexpr int kReg = 3000;

class MapTest : public test::EngineTest {
 protected:
  MapTest() {
    e().files.ErrQuiet = 1;  // no "mppos" pictures here: their loads only report
    display::DXGLcreateSurf(e(), 500, 64, 16, 0);
    display::DXGLcreateSurf(e(), 501, 64, 16, 0);
    display::DXGLcreateSurf(e(), 502, 800, 600, 0);
    display::DXGLcreateSurf(e(), 503, 800, 600, 0);
    static const display::Cell cells[] = {
        {0, 0, 16, 16, 8, 16}, {16, 0, 16, 16, 8, 16}, {32, 0, 16, 16, 8, 16}, {48, 0, 16, 16, 8, 16}, {}};
    display::DXGLsetCells(e(), 500, cells, 5, 1);
    EvtState& s = ev();
    s.IconNum = 2;
    s.Icons[0].Id = 90;  // index 0 never gets an object
    s.Icons[1].Id = 7;
    for (int f = 0; f < 16; ++f) {
      s.Icons[1].Anim[0][f] = {f < 3 ? f : -3, 2};  // cells 0, 1, 2, then back to frame 0
      s.Icons[1].Anim[1][f] = {3, 0};               // time 0 must not loop without end
    }
    s.PlaceNum = 3;
    const EvtPlace places[3] = {{11, "A", 100, 200, 5, 300, 250, 0, 1, -1, 1, -1, 1, 4},
                                {12, "B", 400, 200, 6, 500, 100, 0, 16, 3, 1, -1, 1, -1},
                                {13, "C", 600, 400, 7, 300, 250, 0, 1, -1, 1, -1, 0, 0}};
    std::memcpy(s.Places, places, sizeof places);
  }
  EvtState& ev() { return e().calendar.Evt; }
  EvtSaved& S() { return ev().Saved; }
  EvtMapEntry& M(int i) { return S().MapEntry[i]; }
  sprite::Obj* O(int id) { return sprite::ObjGet(e(), id); }
  // Queues events (index i at place id places[i], icon 7, mapLimit limits[i]).
  void Queue(std::initializer_list<int> placeIds, std::initializer_list<int> limits = {}) {
    int i = 0;
    for (int p : placeIds) {
      EvtEvent& v = ev().Events[i];
      v.Id = i;
      v.PlaceId = p;
      v.IconId = 7;
      v.Aux = 0;
      v.MapLimit = static_cast<int>(limits.size()) > i ? limits.begin()[i] : 10;
      S().QueueEvent[2][i] = i;
      ++i;
    }
    S().QueueLen[2] = i;
  }
  int32_t Update(uint32_t phase, uint32_t counter, int32_t chosen = -1) {
    script::RegSet(e(), kReg, static_cast<int32_t>(phase << 16 | counter));
    EvtMapUpdate(e(), kReg, 0, 0, 0, chosen);
    return script::RegGet(e(), kReg);
  }
  // regs 3001-3006: mode, kind, event, entry, x, y.
  void Input(int32_t mode) {
    script::RegSet(e(), 3001, mode);
    const int32_t regs[6] = {3001, 3002, 3003, 3004, 3005, 3006};
    EvtMapInput(e(), regs);
  }
  void Pointer(int x, int y) { e().input.PointerPos = {x, y}; }
  int32_t R(int n) { return script::RegGet(e(), n); }
};

TEST_F(MapTest, BuildMakesOneMarkerPerPlaceWithinTheLimits) {
  Queue({11, 11, 12});
  EvtMapBuild(e());
  ASSERT_EQ(S().MapCount, 6);
  EXPECT_EQ(M(4).Kind, 0x2100);
  EXPECT_EQ(M(4).Event, 0);
  EXPECT_EQ(M(5).Kind, 0x2101);
  EXPECT_EQ(M(5).Event, 2);
  EXPECT_EQ(M(5).Place, 1);
  const sprite::Obj* o = O(521);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->PosX, 400);
  EXPECT_EQ(o->PosY, 200);
  EXPECT_EQ(o->Priority, 6);
  EXPECT_EQ(o->SrcSurf, 500);
  EXPECT_EQ(o->SrcW, 16);
  EXPECT_EQ(o->ExtMode, 3);
  EXPECT_NE(o->ExtPrmRec, 0);
  EXPECT_EQ(O(502)->SrcW, 800);
  EXPECT_EQ(O(516)->Priority, 950);

  for (int limit : {1, 0, INT32_MIN}) {
    Queue({11, 11, 12}, {limit, 10, 10});
    EvtMapBuild(e());
    EXPECT_EQ(S().MapCount, 5) << limit;
  }
  EXPECT_EQ(O(521), nullptr);  // the old marker went with the rebuild
}

TEST_F(MapTest, UnknownIconsAndPlacesStayInsideTheTables) {
  // A full icon table without the id answers index 16, a full place table 128.
  ev().IconNum = 16;
  for (int i = 2; i < 16; ++i) ev().Icons[i].Id = 1000 + i;
  ev().PlaceNum = 128;
  for (int i = 3; i < 128; ++i) ev().Places[i].Id = 1000 + i;
  Queue({999});
  ev().Events[0].IconId = 555;
  EvtMapBuild(e());
  ASSERT_EQ(S().MapCount, 5);
  EXPECT_EQ(M(4).Icon, 16);
  EXPECT_EQ(M(4).Place, 128);
  EXPECT_EQ(O(520), nullptr);
  for (uint32_t phase : {0x100u, 0x200u, 0x202u, 0x300u}) Update(phase, 0, 4);
  Pointer(10, 10);
  Input(0x100);
  EXPECT_EQ(R(3002), -1);

  // Icon 0 never gets an object either.
  ev().Events[0].IconId = 90;
  EvtMapBuild(e());
  EXPECT_EQ(M(4).Icon, 0);
  EXPECT_EQ(O(520), nullptr);
}

TEST_F(MapTest, SavedEntriesOutOfRangeAreBounded) {
  Queue({11});
  EvtMapBuild(e());
  M(4).Icon = -5;
  M(4).Place = 1 << 30;
  M(4).Frame = 99;
  M(4).Row = 7;
  M(4).LastRow = 7;
  M(4).Ticks = 0x7FFFFFFF;
  M(2).Substate = 0x100;
  M(2).Place = -9;
  M(2).Event = 1 << 20;
  M(3).Substate = 0x300;
  M(3).Step = 0x7FFFFFFF;
  Update(0x200, 0);
  M(2).Substate = 0x100;
  M(2).Step = INT32_MAX;
  M(3).Substate = 0x300;
  M(3).Step = INT32_MIN;
  M(4).Ticks = INT32_MAX;
  Update(0x201, 0);
  EXPECT_EQ(M(2).Substate, 0x200);
  EXPECT_EQ(M(3).Substate, 0);
  S().MapCount = 1000;
  Update(0x202, 0);
  S().MapCount = -3;
  Update(0x202, 0);
  Input(0);

  // A rebuild frees only the objects the screen made.
  S().MapCount = 6;
  M(5) = {0x2101, 0, 1, 0, sprite::kMainContextId, 0, 0, 0, 0, 0, 0};
  sprite::ObjAlloc(e(), sprite::kMainContextId);
  sprite::ObjAlloc(e(), 700);
  M(4).Object = 700;
  EvtMapBuild(e());
  EXPECT_NE(O(sprite::kMainContextId), nullptr);
  EXPECT_NE(O(700), nullptr);
  EXPECT_NE(O(520), nullptr);
}

TEST_F(MapTest, MapFadesInQuadraticallyAndPhasesMove) {
  Queue({11});
  EvtMapBuild(e());
  saves::GblValueSet(e(), 5, 1);  // timed phases run their full length
  Update(0x100, 30);
  EXPECT_EQ(O(502)->AlphaMode, 1);
  EXPECT_EQ(O(502)->Alpha, 0);
  EXPECT_EQ(O(502)->Priority, 999999);
  EXPECT_EQ(O(502)->Show, 1);
  EXPECT_EQ(Update(0x100, 74), 0x100004B);
  EXPECT_EQ(O(502)->Alpha, 243);
  EXPECT_EQ(O(502)->PosX, 400);
  Update(0x100, 75);
  EXPECT_EQ(O(502)->AlphaMode, 0);
  EXPECT_EQ(O(502)->Alpha, 255);
  EXPECT_EQ(Update(0x100, 89), 0x1010000);
  EXPECT_EQ(Update(0x200, 28), 0x200001D);
  EXPECT_EQ(Update(0x200, 29), 0x2010000);
  EXPECT_EQ(Update(0x202, 9), 0x2030000);
  EXPECT_EQ(O(502)->Priority, 0);
  const struct {
    uint32_t from, to;
  } moves[] = {{0, 1}, {2, 3}, {4, 3}, {0x102, 0x103}, {0x104, 0x103}, {0x204, 0x203}, {0x205, 0x203},
               {0x300, 0x301}, {0x302, 0x303}, {0x304, 0x303}, {0x400, 0x401}, {0x402, 0x403}, {0x404, 0x403}};
  for (const auto& m : moves) EXPECT_EQ(Update(m.from, 5), static_cast<int32_t>(m.to << 16)) << m.from;
  for (uint32_t still : {1u, 3u, 0x101u, 0x103u, 0x201u, 0x203u, 0x301u, 0x777u})
    EXPECT_EQ(Update(still, 5), static_cast<int32_t>(still << 16 | 5)) << still;
  Update(0x103, 0);
  EXPECT_EQ(O(502)->Show, 0);

  // A negative register: state 0, nothing written.
  script::RegSet(e(), kReg, 0x1000000);
  EvtMapUpdate(e(), -1, 0, 0, 0, -1);
  EXPECT_EQ(R(kReg), 0x1000000);
}

TEST_F(MapTest, FastForwardEndsEveryTimedPhaseAtOnce) {
  Queue({11});
  EvtMapBuild(e());
  saves::GblValueSet(e(), 5, 0);
  EXPECT_EQ(Update(0x100, 0), 0x1010000);
  EXPECT_EQ(Update(0x200, 0), 0x2010000);
  EXPECT_EQ(Update(0x202, 0), 0x2030000);
  saves::GblValueSet(e(), 5, 3);
  EXPECT_EQ(Update(0x200, 0), 0x2000001);
  e().input.KeyMasks.Current[input::KmPressed] = 0x10;
  EXPECT_EQ(Update(0x200, 1), 0x2010000);
  e().input.KeyMasks.Current[input::KmPressed] = 0;
  e().core.SysState |= 0x100;
  EXPECT_EQ(Update(0x202, 1), 0x2030000);
}

TEST_F(MapTest, MarkerAnimationRunsItsFramesAndJumps) {
  Queue({11});
  EvtMapBuild(e());
  // Each frame lasts 2 updates: cells 0, 1, 2, then the jump back to frame 0.
  const int expect[] = {0, 16, 16, 32, 32, 0, 0, 16};
  for (int i = 0; i < 8; ++i) {
    Update(0x101, 0);
    EXPECT_EQ(O(520)->SrcX, expect[i]) << i;
  }
  // The other row restarts the animation; its time 0 still ends.
  M(4).Row = 1;
  Update(0x101, 0);
  EXPECT_EQ(M(4).LastRow, 1);
  EXPECT_EQ(O(520)->SrcX, 48);
  EXPECT_LT(M(4).Frame, 16);
  // A row without a jump starts again after frame 15.
  for (int f = 0; f < 16; ++f) ev().Icons[1].Anim[0][f] = {f & 3, 1};
  M(4).Row = 0;
  for (int i = 0; i < 40; ++i) {
    Update(0x101, 0);
    ASSERT_GE(M(4).Frame, 0);
    ASSERT_LT(M(4).Frame, 16);
  }
}

TEST_F(MapTest, MarkersRiseSinkAndShowInTheChoosingPhases) {
  Queue({11, 12});
  EvtMapBuild(e());
  Update(0x100, 0);
  EXPECT_EQ(O(520)->Show, 0);
  Update(0x201, 0);
  EXPECT_EQ(O(520)->Show, 1);
  EXPECT_EQ(O(520)->SrcH, 16);
  EXPECT_EQ(O(520)->PosY, 200);
  // Rising: with delay d0 the marker is cut by (15 - d) / 15 of its height.
  saves::GblValueSet(e(), 5, 1);
  Update(0x200, 0);
  const int32_t delay = ev().MapDelay[4];
  EXPECT_EQ(delay % 5, 0);
  EXPECT_LE(delay, 25);
  Update(0x200, static_cast<uint32_t>(delay + 5));
  EXPECT_EQ(O(520)->SrcH, 16 - 10 * 16 / 15);
  EXPECT_EQ(O(520)->PosY, 200 + 10 * 16 / 15);
  // Sinking: the chosen one stays whole, the other is cut counter / 8.
  Update(0x202, 4, 5);
  EXPECT_EQ(O(521)->SrcH, 16);
  EXPECT_EQ(O(520)->SrcH, 8);
  Update(0x203, 0, 5);
  EXPECT_EQ(O(520)->SrcH, 0);
  EXPECT_EQ(O(521)->SrcH, 16);
  Update(0x300, 0, 5);
  EXPECT_EQ(O(521)->Show, 1);
  Update(0x401, 0, 5);
  EXPECT_EQ(O(521)->Show, 0);
}

TEST_F(MapTest, PointerPicksMarkerAndPanelsRiseAndFall) {
  Queue({11, 12});
  EvtMapBuild(e());
  Update(0x201, 0);
  // Over marker A (drawn 92-107 x 184-199).
  Pointer(100, 190);
  Input(0);
  EXPECT_EQ(M(4).Row, 1);
  EXPECT_EQ(M(5).Row, 0);
  EXPECT_EQ(M(2).Substate, 0x100);
  EXPECT_EQ(M(2).Place, 0);
  for (int i = 0; i < 3; ++i) Update(0x201, 0);
  EXPECT_EQ(M(2).Step, 3);
  EXPECT_EQ(O(515)->PosX, (100 * 5 + 300 * 3) / 8);
  EXPECT_EQ(O(515)->ZoomX, 3 * 65536 / 8);
  EXPECT_EQ(O(515)->Show, 1);

  // To marker B: A's panel falls from step 3, B's rises from 0.
  Pointer(400, 195);
  Input(0);
  EXPECT_EQ(M(5).Row, 1);
  EXPECT_EQ(M(4).Row, 0);
  EXPECT_EQ(M(3).Substate, 0x300);
  EXPECT_EQ(M(3).Place, 0);
  EXPECT_EQ(M(3).Step, 3);
  EXPECT_EQ(M(2).Place, 1);
  EXPECT_EQ(M(2).Step, 0);
  Input(0);  // staying on B hands nothing over
  EXPECT_EQ(M(3).Step, 3);
  for (int i = 1; i <= 8; ++i) {
    Update(0x201, 0);
    EXPECT_EQ(M(2).Substate, i < 8 ? 0x100 : 0x200) << i;
  }
  EXPECT_EQ(O(515)->PosX, 500);
  EXPECT_EQ(O(515)->PosY, 100);
  EXPECT_EQ(O(515)->ZoomX, 0x10000);
  EXPECT_EQ(M(3).Substate, 0);
  EXPECT_EQ(O(516)->Show, 0);

  // A full-size panel handed over is hidden on the fourth update.
  Pointer(5, 5);
  Input(0);
  EXPECT_EQ(M(2).Place, -1);
  EXPECT_EQ(M(3).Step, 8);
  for (int i = 1; i <= 4; ++i) {
    Update(0x201, 0);
    EXPECT_EQ(M(3).Substate, i < 4 ? 0x300 : 0) << i;
  }
  EXPECT_EQ(O(516)->Show, 0);

  // Sinking the markers (0x202 at counter 0) lets the panel of the pick fall.
  Pointer(400, 195);
  Input(0);
  Update(0x201, 0);
  Update(0x201, 0);
  EXPECT_EQ(Update(0x202, 0, 5), 0x2030000);
  EXPECT_EQ(M(3).Substate, 0x300);
  EXPECT_EQ(M(3).Step, 3);  // the rising panel grew once more before it fell
  EXPECT_EQ(M(3).Place, 1);
  EXPECT_EQ(M(2).Substate, 0);
  EXPECT_EQ(M(2).Place, -1);
}

TEST_F(MapTest, ScoresAndClicks) {
  Queue({11, 12, 13});
  EvtMapBuild(e());
  Update(0x201, 0);
  // Hit picture pixel 0x3F0005: red 0x3F / 16 = 3 matches B (score 3),
  // blue 5 / 1 = 4? no; A tests blue 5 / 1 == 4: no match. C has a zero divisor.
  display::SurfRec* hit = display::SurfGet(e(), 503);
  ASSERT_NE(hit, nullptr);
  auto put = [&](int x, int y, uint32_t v) {
    uint8_t* px = display::DXGLlock(e(), 503, 1);
    ASSERT_NE(px, nullptr);
    uint8_t* p = px + y * hit->Pitch + x * hit->BytesPerPixel;
    p[0] = v & 0xFF;
    p[1] = (v >> 8) & 0xFF;
    p[2] = (v >> 16) & 0xFF;
    display::DXGLlock(e(), 503, 0);
  };
  put(700, 50, 0x3F0004);  // red 3 for B, blue 4 for A
  Pointer(700, 50);
  Input(0);
  EXPECT_EQ(M(5).Row, 1);
  EXPECT_EQ(M(4).Row, 0);
  put(700, 50, 0x000004);  // only A's blue test
  Input(0);
  EXPECT_EQ(M(4).Row, 1);
  // A drawn marker beats a colour match; at priority -97 it ties the colour 3
  // and the earlier marker keeps it.
  put(400, 195, 0x3F0000);
  Pointer(400, 195);
  Input(0);
  EXPECT_EQ(M(5).Row, 1);
  O(521)->Priority = -98;
  ev().Places[0].KeyB = 0;
  ev().Places[0].DivB = 1;  // A: blue 0 / 1 = 0 matches, score 1
  Input(0);
  EXPECT_EQ(M(5).Row, 1);  // -98 + 100 = 2 beats 1
  O(521)->Priority = -99;
  ev().Places[1].KeyR = -1;
  Input(0);
  EXPECT_EQ(M(5).Row, 0);  // 1 ties, the earlier marker A wins
  EXPECT_EQ(M(4).Row, 1);
  O(521)->Priority = 6;
  ev().Places[0].KeyB = 4;

  // Click: only in mode 0x100 with button 4 released.
  Pointer(400, 195);
  e().input.KeyMasks.Current[input::KmReleased] = 1u << 4;
  Input(0x100);
  EXPECT_EQ(R(3001), 0x100);
  EXPECT_EQ(R(3002), 0x2101);
  EXPECT_EQ(R(3003), 1);
  EXPECT_EQ(R(3004), 5);
  EXPECT_EQ(R(3005), 400);
  EXPECT_EQ(R(3006), 200);
  Input(0x0);
  for (int r = 3002; r <= 3006; ++r) EXPECT_EQ(R(r), -1) << r;
  Pointer(5, 300);
  put(5, 300, 0);
  Input(0x100);
  for (int r = 3002; r <= 3006; ++r) EXPECT_EQ(R(r), -1) << r;
  // A mode with a top byte skips the test, so every marker drops its pick.
  Pointer(400, 195);
  Input(0x1000100);
  EXPECT_EQ(M(5).Row, 0);
  EXPECT_EQ(R(3002), -1);
  // Register numbers past the bank are ignored.
  const int32_t regs[6] = {4050, 99999, -1, 4049, 1 << 30, 4100};
  EvtMapInput(e(), regs);
  EXPECT_EQ(R(4049), -1);
}

TEST_F(MapTest, MissingMapPictureIsReportedNotFatal) {
  e().files.ErrQuiet = 0;
  Queue({11});
  EvtMapBuild(e());
  EXPECT_EQ(display::SurfGet(e(), 510), nullptr);
  ASSERT_NE(O(515), nullptr);
  EXPECT_EQ(O(515)->SrcW, 0);
  Update(0x201, 0);
  Pointer(100, 190);
  Input(0);
  for (int i = 0; i < 10; ++i) Update(0x201, 0);
  EXPECT_EQ(M(2).Substate, 0x200);
}

}  // namespace
}  // namespace tavo::calendar
