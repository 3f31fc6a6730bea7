/*
 * Follows sprite objects from their fields to the screen: the blit request that ObjDraw builds,
 * the choice and order of listed layers, the composed and presented frame, and the software cursor
 * drawn over it. Many tests swap in a recording blit table and inspect the requests, while others
 * run the real kernels and read pixels back from the back surface. All state lives in the engine,
 * so tests set object, sprite or text fields directly and then call the step under test. The
 * display has to be brought up with Up() before anything is drawn or presented.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "display/display.h"
#include "display/ext_prm.h"
#include "kernels/dispatch.h"
#include "sprite/compositor.h"
#include "sprite/objects.h"
#include "support/engine_fixture.h"
#include "support/recording_blit.h"

namespace tavo::sprite {
namespace {

using display::Rect;
using display::Weight4;
using test::RecordedBlts;

// Up() is a separate call and not part of the constructor, because tests that touch only lists or
// animation counters need no display.
class CompositorTest : public test::EngineTest {
 protected:
  void Up() {
    // The 32-bit mode matters: Pixel and the expected colours rely on one byte per colour channel.
    ASSERT_EQ(display::DXGLinit(e(), 800, 600, 32, 0x300), 1);
    kernels::BltSelectTable(e(), platform::CpuHasMmx() ? 1 : 0);
  }
  // A shown, dirty object drawing surface `src` (w x h) at (x, y).
  Obj* Sprite(int id, int src, int x, int y, int w, int h, int prio = 0) {
    // Tests call this repeatedly with the same id and count on getting an object with default
    // fields. The slot test sets ZoomX only for some cases, so a zoom left from the case before
    // would change the expected slot.
    Obj* o = ObjAlloc(e(), id);
    o->SrcSurf = src;
    o->PosX = x;
    o->PosY = y;
    o->SrcW = w;
    o->SrcH = h;
    o->Priority = prio;
    o->Show = 1;
    o->Dirty = 1;
    return o;
  }
  uint32_t Pixel(int id, int x, int y) {
    display::SurfRec* r = display::SurfGet(e(), id);
    const uint8_t* p = display::DXGLlock(e(), id, 1) + static_cast<size_t>(y) * r->Pitch + static_cast<size_t>(x) * r->BytesPerPixel;
    // The bytes are stored blue first, so this gives 0xRRGGBB; the fourth byte is left out of
    // comparisons.
    return p[0] | p[1] << 8 | p[2] << 16;
  }
};

bool Same(const Weight4& a, const Weight4& b) {
  return a.Blue == b.Blue && a.Green == b.Green && a.Red == b.Red && a.Alpha == b.Alpha;
}

// The expected slots are sums of bits: 1 for a colour key, 2 for blending with the destination, 4
// for weighting, 8 for zoom or mirroring. A keyed, zoomed, translucent sprite thus gets 1 + 2 + 4
// + 8 = 15. Alpha mode 1 at 255 falls back to the plain slot only when unzoomed; zoomed, it keeps
// the blending slot 14.
TEST_F(CompositorTest, ObjDrawChoosesSlotWeightsAndOffsets) {
  Up();
  display::DXGLcreateSurf(e(), 5, 64, 64, 0);
  // Mode 1 at alpha 128 weighs the source by 128 and the destination by 255 - 128 = 127. Mode 2
  // keeps the destination at 255, and mode 3 does too but negates the source weight. Tone 128
  // scales the source colours to 128 and adds the tone colour times 127 / 255, so a red of 255
  // adds 127. Weights list blue first, which is why 0x102030 becomes {0x30, 0x20, 0x10}.
  struct Case {
    int alphaMode, alpha, tone;
    uint32_t toneColour, key;
    int zoom;  // 0 none, 1 enlarged, -1 mirrored
    int slot;  // -1: nothing drawn
    Weight4 sw, dw, add;
  } cases[] = {
      {0, 255, 255, 0, 0xFFFFFFFF, 0, 0, {255, 255, 255, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {0, 255, 255, 0, 0x00FF00, 0, 1, {255, 255, 255, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {1, 128, 255, 0, 0xFFFFFFFF, 0, 6, {128, 128, 128, 128}, {127, 127, 127, 127}, {0, 0, 0, 0}},
      {1, 128, 255, 0, 0x00FF00, 1, 15, {128, 128, 128, 128}, {127, 127, 127, 127}, {0, 0, 0, 0}},
      {1, 255, 255, 0, 0xFFFFFFFF, 0, 0, {255, 255, 255, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {1, 255, 255, 0, 0x00FF00, 0, 1, {255, 255, 255, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {1, 255, 255, 0, 0xFFFFFFFF, 1, 14, {255, 255, 255, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {1, 300, 255, 0, 0x00FF00, -1, 15, {255, 255, 255, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {2, 100, 255, 0, 0xFFFFFFFF, 0, 6, {100, 100, 100, 100}, {255, 255, 255, 255}, {0, 0, 0, 0}},
      {2, -5, 255, 0, 0xFFFFFFFF, 0, -1, {}, {}, {}},
      {3, 255, 255, 0, 0xFFFFFFFF, 0, 6, {-255, -255, -255, -255}, {255, 255, 255, 255}, {0, 0, 0, 0}},
      {3, 0, 255, 0, 0xFFFFFFFF, 0, -1, {}, {}, {}},
      {0, 255, 128, 0x00FF0000, 0xFFFFFFFF, 0, 4, {128, 128, 128, 0}, {0, 0, 0, 0}, {0, 0, 127, 0}},
      {0, 255, 128, 0x00FF0000, 0x123456, 1, 13, {128, 128, 128, 0}, {0, 0, 0, 0}, {0, 0, 127, 0}},
      {1, 100, 0, 0x00102030, 0xFFFFFFFF, 0, 6 | 4, {0, 0, 0, 100}, {155, 155, 155, 155}, {0x30, 0x20, 0x10, 0}},
      {7, 10, 255, 0, 0xFFFFFFFF, 1, 8, {255, 255, 255, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      // A script's lowest alpha: 255 - a wraps, and both weights are then
      // bounded to what the 16-bit lanes take.
      {1, INT32_MIN, 255, 0, 0xFFFFFFFF, 0, 6, {-256, -256, -256, -256}, {-256, -256, -256, -256}, {0, 0, 0, 0}},
      {2, 300, 300, 0, 0xFFFFFFFF, 0, 6 | 4, {256, 256, 256, 256}, {255, 255, 255, 255}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    test::UseRecordingBlt(e());
    Obj* o = Sprite(1, 5, 10, 10, 8, 8);
    o->AlphaMode = c.alphaMode;
    o->Alpha = c.alpha;
    o->Tone = c.tone;
    o->ToneColour = c.toneColour;
    o->ColourKey = c.key;
    // Zoom is 16.16 fixed point, so this is a factor of 2 or, mirrored, of -2.
    if (c.zoom) o->ZoomX = c.zoom * 0x20000;
    ObjDraw(e(), display::BackSurf, 1, nullptr);
    const auto& calls = RecordedBlts();
    // An additive or subtractive sprite whose alpha is 0 or less would change nothing, so no blit
    // is expected at all.
    if (c.slot < 0) {
      EXPECT_TRUE(calls.empty()) << "mode " << c.alphaMode << " alpha " << c.alpha;
      continue;
    }
    ASSERT_EQ(calls.size(), 1u);
    const test::RecordedBlt& r = calls[0];
    EXPECT_EQ(r.slot, c.slot) << "mode " << c.alphaMode << " alpha " << c.alpha << " tone " << c.tone;
    ASSERT_TRUE(r.hasWeights);
    EXPECT_TRUE(Same(r.sw, c.sw)) << "slot " << c.slot << ": " << r.sw.Blue << "," << r.sw.Alpha;
    EXPECT_TRUE(Same(r.dw, c.dw)) << "slot " << c.slot;
    EXPECT_TRUE(Same(r.add, c.add)) << "slot " << c.slot << ": " << r.add.Blue << "," << r.add.Red;
    EXPECT_EQ(r.req.ColourKey, c.key);
    EXPECT_EQ(r.req.ExtValue0, 0);
    // Without an effect mode the request carries neither an effect value nor a parameter block.
    EXPECT_FALSE(r.hasParams);
    EXPECT_EQ(r.req.DstSurf, display::BackSurf);
    EXPECT_EQ(r.req.SrcSurf, 5);
  }
}

TEST_F(CompositorTest, ToneAndAlphaBeyondTheirRangeDrawTheSameInThePlainAndTheMmxArrays) {
  Up();
  display::DXGLcreateSurf(e(), 5, 8, 8, 0);
  display::DXGLfill(e(), 5, nullptr, 0x00FFFFFF);
  // The source is white, so overflow is easy to see: white added to 0x40 is 255 + 64 = 319 per
  // channel and has to stop at 255 instead of wrapping to a dark value.
  struct Case {
    int alphaMode, alpha, tone;
    uint32_t dst, want;
  } cases[] = {
      {0, 255, 300, 0x000000, 0xFFFFFF},     // tone 300 over white: white, never black
      {0, 255, 100000, 0x000000, 0xFFFFFF},
      {2, 300, 255, 0x000000, 0xFFFFFF},     // additive 300
      {2, 300, 255, 0x404040, 0xFFFFFF},
      {2, 256, 256, 0x000000, 0xFFFFFF},     // both at the top of the range
      {3, 300, 255, 0xFFFFFF, 0x000000},     // subtractive 300 takes white away
      {0, 255, -300, 0x000000, 0x000000},
  };
  for (const int array : {display::BltArr32, display::BltArrM32}) {
    // The table, its slot count and its index describe one array and are replaced together.
    // Setting them by hand runs both arrays, whichever one Up() selected.
    e().display.BltTable = kernels::BltArrayTable(array);
    e().display.BltTableSlots = display::kBltSlotCount[array];
    e().display.BltTableIndex = array;
    for (const Case& c : cases) {
      display::DXGLfill(e(), display::BackSurf, nullptr, c.dst);
      Obj* o = Sprite(1, 5, 10, 10, 8, 8);
      o->AlphaMode = c.alphaMode;
      o->Alpha = c.alpha;
      o->Tone = c.tone;
      ObjDraw(e(), display::BackSurf, 1, nullptr);
      // The sprite covers 10 to 17 on both axes, so this pixel lies inside it.
      EXPECT_EQ(Pixel(display::BackSurf, 12, 12), c.want)
          << "array " << array << " mode " << c.alphaMode << " alpha " << c.alpha << " tone " << c.tone;
      // Pairs with the lock that Pixel took, before the next case fills and draws on the same
      // surface.
      display::DXGLlock(e(), display::BackSurf, 0);
    }
  }
}

TEST_F(CompositorTest, ObjDrawRectanglesAndClips) {
  Up();
  display::DXGLcreateSurf(e(), 5, 64, 32, 0);
  // Unmirrored, the left edge is the position less the zoomed anchor: 100 - 2 * 2 = 96 at zoom 2,
  // and 96 + 20 = 116 on the right. Fractions are dropped: at zoom 0.5 an anchor of 3 counts as 1
  // and a width of 7 as 3, giving 99 to 102. Mirrored, the source runs backwards from its last
  // column to one before its first, 12 to 2, and the right edge is position plus zoomed anchor
  // less 1, so 100 + 8 - 1 = 107 for zoom -2.
  struct Case {
    int32_t zoomX, zoomY, srcX, srcW, anchorX, posX;
    Rect src, dst;  // only x matters; y stays unzoomed-like
  } cases[] = {
      {0x10000, 0x10000, 3, 10, 2, 100, {3, 0, 13, 4}, {98, 50, 108, 54}},
      {-0x10000, 0x10000, 3, 10, 0, 100, {12, 0, 2, 4}, {89, 50, 99, 54}},
      {0x20000, 0x10000, 3, 10, 2, 100, {3, 0, 13, 4}, {96, 50, 116, 54}},
      {0x8000, 0x10000, 0, 7, 3, 100, {0, 0, 7, 4}, {99, 50, 102, 54}},
      {-0x20000, 0x10000, 0, 10, 4, 100, {9, 0, -1, 4}, {87, 50, 107, 54}},
  };
  for (const auto& c : cases) {
    test::UseRecordingBlt(e());
    Obj* o = Sprite(2, 5, c.posX, 50, c.srcW, 4);
    o->SrcX = c.srcX;
    o->AnchorX = c.anchorX;
    o->ZoomX = c.zoomX;
    o->ZoomY = c.zoomY;
    ObjDraw(e(), display::BackSurf, 2, nullptr);
    ASSERT_EQ(RecordedBlts().size(), 1u);
    const auto& r = RecordedBlts()[0];
    EXPECT_EQ(r.req.SrcRect.left, c.src.left) << c.zoomX;
    EXPECT_EQ(r.req.SrcRect.right, c.src.right) << c.zoomX;
    EXPECT_EQ(r.req.DstRect.left, c.dst.left) << c.zoomX;
    EXPECT_EQ(r.req.DstRect.right, c.dst.right) << c.zoomX;
    EXPECT_EQ(r.req.DstRect.top, 50);
    EXPECT_EQ(r.req.DstRect.bottom, 54);
    ASSERT_TRUE(r.hasSrcClip);
    // The source clip is the full 64 x 32 surface, not the part the object shows.
    EXPECT_EQ(r.srcClip.right, 64);
    EXPECT_EQ(r.srcClip.bottom, 32);
  }
  // The destination clip is the given rectangle narrowed by the shared clip.
  test::UseRecordingBlt(e());
  // Each edge comes from the tighter rectangle: left and top take the larger value, right and
  // bottom the smaller, giving 100, 10, 700, 500.
  e().sprite.ObjClipRects[3] = Rect{100, 0, 900, 500};
  // Surface -1 means no source, yet the request is still passed on to the blit.
  Obj* o = Sprite(2, -1, 0, 0, 4, 4);
  o->ClipIndex = 3;
  const Rect clip{0, 10, 700, 700};
  ObjDraw(e(), display::BackSurf, 2, &clip);
  ASSERT_EQ(RecordedBlts().size(), 1u);
  const auto& r = RecordedBlts()[0];
  EXPECT_FALSE(r.hasSrcClip);  // no source surface: no source clip
  EXPECT_EQ(r.dstClip.left, 100);
  EXPECT_EQ(r.dstClip.top, 10);
  EXPECT_EQ(r.dstClip.right, 700);
  EXPECT_EQ(r.dstClip.bottom, 500);
  // A clip index outside the table draws nothing.
  o->ClipIndex = 16;
  ObjDraw(e(), display::BackSurf, 2, nullptr);
  o->ClipIndex = -1;
  ObjDraw(e(), display::BackSurf, 2, nullptr);
  // The recorder was not reset since the valid draw, so a count of 1 means that neither bad index
  // added a call.
  EXPECT_EQ(RecordedBlts().size(), 1u);
}

TEST_F(CompositorTest, EffectModesUseTheirSlotAndRecordAndNeverLeaveTheArray) {
  Up();
  Obj* o = Sprite(4, 5, 0, 0, 4, 4);
  o->ExtPrmRec = display::ExtPrmAlloc(e(), 4);
  // Number 0 is the effect's own value, and numbers 1 to 18 become params[0] to params[17]. That
  // is why 11 is expected first and 99 last.
  display::ExtPrmCalc(e(), o->ExtPrmRec, 0, 77, 0);
  display::ExtPrmCalc(e(), o->ExtPrmRec, 1, 11, 0);
  display::ExtPrmCalc(e(), o->ExtPrmRec, 18, 99, 0);
  // The slot is the effect mode plus 31, and it must lie inside the table in use: mode 25 needs
  // slot 56, which a table of 56 lacks and one of 72 has. Mode -31 would land on slot 0, a real
  // slot for plain drawing, so checking the sum alone is not enough. With INT32_MAX the addition
  // itself would overflow.
  struct Case {
    int extMode, slots, slot;
  } cases[] = {{1, 72, 32}, {4, 56, 35}, {24, 56, 55}, {25, 56, -1}, {25, 72, 56}, {40, 72, 71},
               {41, 72, -1}, {-1, 72, -1}, {-31, 72, -1}, {-40, 72, -1}, {INT32_MAX, 72, -1}, {INT32_MIN, 72, -1}};
  for (const auto& c : cases) {
    test::UseRecordingBlt(e(), c.slots);
    o->ExtMode = c.extMode;
    ObjDraw(e(), display::BackSurf, 4, nullptr);
    if (c.slot < 0) {
      EXPECT_TRUE(RecordedBlts().empty()) << c.extMode;
      continue;
    }
    ASSERT_EQ(RecordedBlts().size(), 1u) << c.extMode;
    const auto& r = RecordedBlts()[0];
    EXPECT_EQ(r.slot, c.slot);
    EXPECT_EQ(r.req.ExtValue0, 77);
    ASSERT_TRUE(r.hasParams);
    EXPECT_EQ(r.params[0], 11);
    EXPECT_EQ(r.params[17], 99);
  }
  // Without a record the effect gets value 0 and zero parameters.
  test::UseRecordingBlt(e());
  o->ExtMode = 3;
  o->ExtPrmRec = 0;
  ObjDraw(e(), display::BackSurf, 4, nullptr);
  ASSERT_EQ(RecordedBlts().size(), 1u);
  EXPECT_EQ(RecordedBlts()[0].req.ExtValue0, 0);
  EXPECT_EQ(RecordedBlts()[0].params[0], 0);
}

TEST_F(CompositorTest, TheRequestCarriesTheObjectAndTheSmoothingSwitch) {
  Up();
  Obj* o = Sprite(4, 5, 3, 2, 4, 4);
  o->ExtMode = 21;
  o->SrcX = 1, o->SrcY = 2, o->SrcW = 3, o->SrcH = 4;
  o->Alpha = 150, o->AlphaMode = 1, o->Tone = 200;
  o->ZoomX = 0x18000, o->ZoomY = 0x20000;
  // The request holds a strict 0 or 1, so a switch value of 7 must arrive as 1.
  for (int32_t smooth : {0, 1, 7}) {
    test::UseRecordingBlt(e());
    e().text.MsgSmoothSwitch.Current = smooth;
    ObjDraw(e(), display::BackSurf, 4, nullptr);
    ASSERT_EQ(RecordedBlts().size(), 1u);
    const auto& r = RecordedBlts()[0];
    EXPECT_EQ(r.req.SmoothingOff, smooth != 0 ? 1u : 0u);
    ASSERT_TRUE(r.hasObj);
    const display::BltObject& v = r.obj;
    // The expected side is read from the object after the draw, so this compares the copy in the
    // request field by field and in a fixed order.
    EXPECT_EQ((std::vector<int32_t>{v.SrcX, v.SrcY, v.SrcW, v.SrcH, v.PosX, v.PosY, v.ZoomX, v.ZoomY, v.Alpha,
                                    v.AlphaMode, v.Tone}),
              (std::vector<int32_t>{o->SrcX, o->SrcY, o->SrcW, o->SrcH, o->PosX, o->PosY, o->ZoomX, o->ZoomY,
                                    o->Alpha, o->AlphaMode, o->Tone}));
  }
}

TEST_F(CompositorTest, HiddenOrTransparentObjectsAreListedButNotDrawn) {
  Up();
  test::UseRecordingBlt(e());
  Sprite(1, 5, 0, 0, 4, 4)->Show = 0;
  Sprite(2, 5, 0, 0, 4, 4)->Alpha = 0;
  LayerListBuild(e());
  EXPECT_EQ(e().sprite.LayerListCount, 2);
  // Drawing reports success even though both objects were passed over.
  EXPECT_EQ(LayerDrawPlain(e()), 1);
  EXPECT_TRUE(RecordedBlts().empty());
  LayerClearDirty(e());
  // Undrawn objects lose their dirty flag as well; otherwise they would ask for a redraw on each
  // later frame.
  EXPECT_EQ(ObjGet(e(), 1)->Dirty, 0);
  EXPECT_EQ(ObjGet(e(), 2)->Dirty, 0);
}

TEST_F(CompositorTest, RedrawGroupsDecideWhatIsListed) {
  Up();
  for (int id = 0; id < 4; ++id) Sprite(id, 5, 0, 0, 4, 4)->Dirty = 0;
  ObjGet(e(), 2)->Dirty = 1;
  // With no group bits the dirty object brings in nobody else, so it is listed alone. With all
  // bits set, the three clean objects join it.
  ObjGet(e(), 2)->InvalGroups = 0;
  LayerListBuild(e());
  ASSERT_EQ(e().sprite.LayerListCount, 1);
  EXPECT_EQ(e().sprite.LayerList[0], 2);
  ObjGet(e(), 2)->InvalGroups = 0xFFFFFFFF;
  LayerListBuild(e());
  EXPECT_EQ(e().sprite.LayerListCount, 4);
  // Id 1500 and kinds other than 0, 2, 3 are never listed.
  ObjAlloc(e(), kMainContextId)->Dirty = 1;
  ObjGet(e(), 3)->Kind = 1;
  LayerListBuild(e());
  // Objects 0, 1 and 2 remain: the dirty main context and the object of kind 1 are both left out.
  EXPECT_EQ(e().sprite.LayerListCount, 3);
  // With overlays off, kind 2 counts as plain and kind 3 is not listed.
  ObjGet(e(), 0)->Kind = 2;
  ObjGet(e(), 1)->Kind = 3;
  e().sprite.OverlayOff = 1;
  LayerListBuild(e());
  // Objects 0 and 2 are what is left, since 1 is now of kind 3 and 3 is still of kind 1.
  EXPECT_EQ(e().sprite.LayerListCount, 2);
  EXPECT_EQ(e().sprite.LayerOvlCount, 0);
}

// The required order is ascending priority, with the lower id first among equals. That makes the
// order total, so exactly one result is right and the lists can be compared element by element.
TEST_F(CompositorTest, LayerSortMatchesAReferenceSort) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 40; ++round) {
    // Objects from the previous round would otherwise block their ids and keep old priorities.
    for (int id = 0; id < kLayerMax; ++id) ObjFree(e(), id);
    // The first three rounds try for 0, 1 and 2 objects, the smallest lists a sort has to handle.
    const int n = round < 3 ? round : static_cast<int>(rng() % 300);
    std::vector<int> ids;
    for (int i = 0; i < n; ++i) {
      int id = static_cast<int>(rng() % kLayerMax);
      // An id drawn twice is skipped, so ids stay unique and the list may be shorter than n.
      if (ObjGet(e(), id)) continue;
      Obj* o = ObjAlloc(e(), id);
      // Seven priorities over up to 300 tries cause many ties, which puts the id rule to work. Odd
      // rounds also lower about half the objects by 2^30, mixing in large negative priorities.
      o->Priority = static_cast<int32_t>(rng() % 7) - 3 + (round % 2 ? INT32_MIN / 2 * static_cast<int32_t>(rng() % 2) : 0);
      ids.push_back(id);
    }
    std::shuffle(ids.begin(), ids.end(), rng);
    // The list is filled by hand in shuffled order, so the sort is tested apart from
    // LayerListBuild.
    e().sprite.LayerListCount = static_cast<int32_t>(ids.size());
    std::copy(ids.begin(), ids.end(), e().sprite.LayerList);
    LayerListSort(e());
    std::sort(ids.begin(), ids.end(), [&](int a, int b) {
      const int32_t pa = ObjGet(e(), a)->Priority, pb = ObjGet(e(), b)->Priority;
      return pa < pb || (pa == pb && a < b);
    });
    EXPECT_TRUE(std::equal(ids.begin(), ids.end(), e().sprite.LayerList)) << "round " << round;
  }
}

TEST_F(CompositorTest, AnOverlayMovingOverABackgroundLeavesNoGhost) {
  Up();
  display::DXGLcreateSurf(e(), 10, 800, 600, 0);  // background
  display::DXGLcreateSurf(e(), 11, 32, 32, 0);    // the overlay's picture
  display::DXGLcreateSurf(e(), 12, 32, 32, 0);    // the capture's saved pixels
  display::DXGLfill(e(), 10, nullptr, 0x0000FF);
  // The stripe crosses the overlay's rows 290 to 321, so restoring the background wrongly shows up
  // as a wrong colour and not just as a missing redraw.
  display::Rect stripe{0, 300, 800, 310};
  display::DXGLfill(e(), 10, &stripe, 0x00FF00);
  display::DXGLfill(e(), 11, nullptr, 0xFF0000);
  Sprite(0, 10, 0, 0, 800, 600);
  Obj* ovl = Sprite(1, 11, 100, 290, 32, 32, 10);
  ovl->Kind = 2;
  Obj* cap = Sprite(2, 12, 0, 0, 32, 32, 9);
  cap->Kind = 3;
  // The capture is tied to object 1, the overlay, and its priority of 9 sorts it just before the
  // overlay's 10. The background under the overlay has to be saved before the overlay covers it.
  cap->Leader = 1;
  const uint32_t before = e().display.PresentCount;
  for (int tick = 0; tick < 3; ++tick) {
    ComposeAndPresent(e());
    // The overlay is 32 wide and moves by 50, so its old place is fully uncovered each time, and
    // leftover red pixels there would fail the test.
    const int x = 100 + tick * 50;
    for (int px = 0; px < 800; px += 3) {
      // Rows 289 and 322 lie just outside the overlay, and 290 and 321 are its first and last
      // rows; the others fall above, on and below the stripe's edge.
      for (int py : {289, 290, 295, 300, 305, 321, 322}) {
        const bool inOvl = px >= x && px < x + 32 && py >= 290 && py < 322;
        const uint32_t want = inOvl ? 0xFF0000u : (py >= 300 && py < 310) ? 0x00FF00u : 0x0000FFu;
        ASSERT_EQ(Pixel(display::BackSurf, px, py), want) << "tick " << tick << " at " << px << "," << py;
      }
    }
    ovl->PosX += 50;
    ovl->Dirty = 1;
  }
  EXPECT_EQ(e().display.PresentCount, before + 3);
}

TEST_F(CompositorTest, NothingDirtyPresentsNothingYetTheFrameCounts) {
  Up();
  display::DXGLcreateSurf(e(), 5, 8, 8, 0);
  Sprite(0, 5, 0, 0, 8, 8);
  ComposeAndPresent(e());
  EXPECT_EQ(e().display.PresentCount, 1u);
  // Reset by hand so that the value 1 below can only come from the second call, the one that
  // presents nothing.
  e().sprite.FramePresented = 0;
  ComposeAndPresent(e());
  EXPECT_EQ(e().display.PresentCount, 1u);
  EXPECT_EQ(e().sprite.FramePresented, 1u);
  EXPECT_EQ(e().sprite.ForceRedraw, 0u);
  // Nothing is listed or presented while drawing is stopped.
  ObjGet(e(), 0)->Dirty = 1;
  e().sprite.NoDrawFlag = 1;
  ComposeAndPresent(e());
  EXPECT_EQ(e().display.PresentCount, 1u);
  // The flag survives the stopped frame, so the pending change is still there to be drawn later.
  EXPECT_EQ(ObjGet(e(), 0)->Dirty, 1);
}

TEST_F(CompositorTest, PresentFrameShowsNothingWhileDrawingIsStopped) {
  Up();
  e().sprite.NoDrawFlag = 1;
  // The return value tells the caller whether a frame was really shown; the counter confirms it.
  EXPECT_EQ(PresentFrame(e(), 0), 0);
  EXPECT_EQ(e().display.PresentCount, 0u);
  e().sprite.NoDrawFlag = 0;
  EXPECT_EQ(PresentFrame(e(), 0), 1);
  EXPECT_EQ(e().display.PresentCount, 1u);
}

TEST_F(CompositorTest, CursorAnimationAdvancesByTheFramesOfTheTick) {
  // Reference: the mouse cursor runs frames 0-3 for 8 frames each, then loops;
  // the first wait cursor runs 14 frames of 6 and goes on at frame 2.
  struct Case {
    int index, perTick, ticks, frame, time;
  } cases[] = {
      {0, 1, 7, 0, 7},  {0, 1, 8, 1, 0},   {0, 1, 31, 3, 7}, {0, 1, 32, 0, 0},
      {0, 3, 2, 0, 6},  {0, 3, 3, 1, 1},   {0, 3, 11, 0, 1}, {1, 1, 84, 2, 0},
      {1, 3, 27, 13, 3}, {1, 3, 28, 2, 0}, {2, 3, 3, 1, 1},  {3, 1, 5, 1, 0},
  };
  for (const auto& c : cases) {
    e().sprite.CursorAnimFrame[c.index] = 0;
    e().sprite.CursorAnimTime[c.index] = 0;
    for (int t = 0; t < c.ticks; ++t) ASSERT_TRUE(CursorAdvance(e(), c.index, c.perTick));
    EXPECT_EQ(e().sprite.CursorAnimFrame[c.index], c.frame) << c.index << " x" << c.perTick << " " << c.ticks;
    EXPECT_EQ(e().sprite.CursorAnimTime[c.index], c.time) << c.index << " x" << c.perTick << " " << c.ticks;
  }
  // Indexes 0 to 3 have animations; 4 is refused instead of reading past them.
  EXPECT_FALSE(CursorAdvance(e(), 4, 1));
}

TEST_F(CompositorTest, AVanishedCursorPresentsNothingThenRedrawsEverything) {
  Up();
  display::DXGLcreateSurf(e(), display::CursorSurf, 256, 128, 0);
  display::DXGLcreateSurf(e(), display::CursorWorkSurf, 256, 128, 0);
  display::DXGLcreateSurf(e(), 5, 8, 8, 0);
  // The sprite starts clean, so a redraw asked for later in the test comes from the cursor and not
  // from this object.
  Sprite(0, 5, 0, 0, 8, 8)->Dirty = 0;
  e().core.Pacer.FramesRequested = 1;
  CursorInputs in;
  in.SystemCursorShown = false;
  in.ForcedOn = true;
  in.PointerX = 400;
  in.PointerY = 300;
  EXPECT_EQ(CursorDrawWith(e(), in), 1);
  EXPECT_EQ(e().sprite.BackBufIndex, 1u);
  EXPECT_EQ(e().sprite.SoftCursorDrawn, 1u);
  // The cursor goes: nothing drawn this time, and everything next time.
  EXPECT_EQ(CursorDrawWith(e(), CursorInputs{}), 0);
  EXPECT_EQ(e().sprite.ForceRedraw, 1u);
  EXPECT_EQ(e().sprite.CursorRedrawAsked, 1u);
  EXPECT_EQ(e().sprite.SoftCursorDrawn, 0u);
  EXPECT_EQ(CursorDrawWith(e(), CursorInputs{}), 0);
  EXPECT_EQ(e().sprite.CursorRedrawAsked, 0u);
  // A hidden page-wait cursor or a kind without an animation is not drawn.
  in = CursorInputs{};
  in.WaitWindow = 0;
  in.WaitKind = 3;
  EXPECT_EQ(CursorDrawWith(e(), in), 0);
  in.WaitKind = 1;
  // Kind 1 can be drawn, so here the hide word alone stops it; clearing it below makes the same
  // inputs draw.
  in.HideWord = 0x100;
  EXPECT_EQ(CursorDrawWith(e(), in), 0);
  in.HideWord = 0;
  EXPECT_EQ(CursorDrawWith(e(), in), 1);
}

}  // namespace
}  // namespace tavo::sprite

namespace tavo::sprite {
namespace {

// Checks the step before drawing: CursorGatherInputs turns the message windows' state into cursor
// inputs, and CursorDraw works from that same engine state without being handed any.
TEST_F(CompositorTest, ThePageWaitCursorFollowsTheFirstWaitingWindow) {
  Up();
  display::DXGLcreateSurf(e(), display::CursorSurf, 256, 128, 0);
  display::DXGLcreateSurf(e(), display::CursorWorkSurf, 256, 128, 0);
  CursorInputs none = CursorGatherInputs(e());
  EXPECT_EQ(none.WaitWindow, -1);
  e().text.MsgWins[7].Waiting = 1;
  e().text.MsgWins[7].WaitMarkX = 300;
  e().text.MsgWins[7].WaitMarkY = 200;
  // Window 9 waits too, which shows that the lowest waiting window wins and that its mark
  // position, not another's, is passed on.
  e().text.MsgWins[9].Waiting = 1;
  CursorInputs in = CursorGatherInputs(e());
  EXPECT_EQ(in.WaitWindow, 7);
  EXPECT_EQ(in.WaitX, 300);
  EXPECT_EQ(in.WaitY, 200);
  EXPECT_EQ(CursorDraw(e()), 1);
  EXPECT_EQ(e().sprite.BackBufIndex, 1u);  // composed into the cursor frame
  // Hidden with the message window: no page-wait cursor.
  e().text.MsgHideState[text::HideHidden] = 1;
  EXPECT_EQ(CursorDraw(e()), 0);
}

}  // namespace
}  // namespace tavo::sprite
