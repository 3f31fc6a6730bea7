/*
 * Checks how a surface gets its table of cells and how an object takes its source rectangle and
 * anchor from one. The table's length is found by scanning for a terminator within the given
 * capacity. DXGLsetCells then either copies the table, which the surface owns, or attaches the
 * caller's array. ObjSetCell reads the stored table, so a surface and its cells must be in place
 * before it can succeed.
 */
#include <gtest/gtest.h>

#include "display/cells.h"
#include "display/display.h"
#include "display/surface.h"
#include "sprite/objects.h"
#include "support/engine_fixture.h"

namespace tavo::display {
namespace {

// Each test starts with a fresh surface 5 that has no cells yet; ids 4 and 6 stay unused so that
// they can stand for missing surfaces.
class CellsTest : public test::EngineTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(DXGLinit(e(), 800, 600, 32, 0x300), 1);
    ASSERT_EQ(DXGLcreateSurf(e(), 5, 64, 32, 0), 1);
  }
};

TEST(CellTableCount, EndsAtAZeroHeightOrAtAZeroWidthAfterTheFirst) {
  struct Case {
    // Cells left out of an initialiser are zero, so the shorter tables end by themselves. The last
    // case fills all four cells but gives capacity 3, so a count of 4 would show a read past the
    // limit.
    Cell cells[4];
    int capacity, count;
  } cases[] = {
      {{{0, 0, 32, 32, 0, 0}, {32, 0, 32, 32, 0, 0}, {0, 0, 0, 0, 0, 0}}, 4, 2},
      // a zero width ends the table even with a height
      {{{0, 0, 32, 32, 0, 0}, {32, 0, 0, 32, 0, 0}, {1, 1, 1, 1, 0, 0}}, 4, 1},
      // a zero height ends it even with a width
      {{{0, 0, 32, 32, 0, 0}, {1, 1, 1, 1, 0, 0}, {5, 5, 5, 0, 0, 0}, {1, 1, 1, 1, 0, 0}}, 4, 2},
      // the first cell counts whatever its width; only its height ends the table
      {{{0, 0, 0, 32, 0, 0}, {0, 0, 0, 0, 0, 0}}, 4, 1},
      {{{0, 0, 32, 0, 0, 0}}, 4, 0},
      // an unterminated table stops at the caller's capacity
      {{{0, 0, 1, 1, 0, 0}, {0, 0, 1, 1, 0, 0}, {0, 0, 1, 1, 0, 0}, {0, 0, 1, 1, 0, 0}}, 3, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(CellTableCount(c.cells, c.capacity), c.count);
}

TEST_F(CellsTest, ACopiedTableIsOwnedCountedAndTerminated) {
  const Cell cells[] = {{0, 0, 32, 32, 0, 0}, {32, 0, 32, 32, 0, 0}, {0, 0, 0, 0, 0, 0}};
  // The capacity of 3 includes the terminator, while CellCount leaves it out. The final 1 asks for
  // a copy.
  ASSERT_EQ(DXGLsetCells(e(), 5, cells, 3, 1), 1);
  SurfRec* r = SurfGet(e(), 5);
  EXPECT_EQ(r->CellCount, 2);
  EXPECT_NE(r->CellTable, cells);
  EXPECT_TRUE(r->CellFlags & kCellOwned);
  EXPECT_EQ(r->CellTable[1].x, 32);
  EXPECT_EQ(r->CellTable[2].w, 0);
  EXPECT_EQ(r->CellTable[2].h, 0);
  // The owned flag has to go with the pointer; left set, it would claim a table that no longer
  // exists.
  DXGLresetCells(e(), 5);
  EXPECT_EQ(r->CellTable, nullptr);
  EXPECT_EQ(r->CellCount, 0);
  EXPECT_FALSE(r->CellFlags & kCellOwned);
}

TEST_F(CellsTest, ACopyNeedsAFirstWidthAndOneCellAndDropsTheOldTable) {
  const Cell good[] = {{0, 0, 8, 8, 0, 0}, {0, 0, 0, 0, 0, 0}};
  const Cell noWidth[] = {{0, 0, 0, 8, 0, 0}, {0, 0, 0, 0, 0, 0}};
  const Cell noHeight[] = {{0, 0, 8, 0, 0, 0}};
  ASSERT_EQ(DXGLsetCells(e(), 5, good, 2, 1), 1);
  // CellTableCount would give 1 here, as it ignores the first width, so the copy has to check that
  // width itself. The good table is already gone when the call fails.
  EXPECT_EQ(DXGLsetCells(e(), 5, noWidth, 2, 1), 0);
  EXPECT_EQ(SurfGet(e(), 5)->CellTable, nullptr);
  EXPECT_EQ(DXGLsetCells(e(), 5, noHeight, 1, 1), 0);
  EXPECT_EQ(DXGLsetCells(e(), 5, nullptr, 1, 1), 0);
  EXPECT_EQ(DXGLsetCells(e(), 6, good, 2, 1), 0);  // no such surface
}

TEST_F(CellsTest, AnAttachedTableIsNotOwned) {
  static const Cell cells[] = {{0, 0, 8, 8, 1, 2}, {8, 0, 8, 8, 3, 4}, {0, 0, 0, 0, 0, 0}};
  ASSERT_EQ(DXGLsetCells(e(), 5, cells, 3, 0), 1);
  SurfRec* r = SurfGet(e(), 5);
  EXPECT_EQ(r->CellTable, cells);
  EXPECT_EQ(r->CellCount, 2);
  EXPECT_FALSE(r->CellFlags & kCellOwned);
  EXPECT_EQ(DXGLreleaseSurf(e(), 5), 1);  // must not free the caller's table
}

TEST_F(CellsTest, ObjSetCellCopiesTheCellAndRefusesNumbersBeyondTheTable) {
  const Cell cells[] = {{0, 0, 8, 8, 1, 2}, {8, 4, 16, 12, 3, 5}, {0, 0, 0, 0, 0, 0}};
  ASSERT_EQ(DXGLsetCells(e(), 5, cells, 3, 1), 1);
  sprite::Obj* o = sprite::ObjAlloc(e(), 10);
  o->SrcSurf = 5;
  o->Show = 1;
  // Surface -1 means the object's own SrcSurf, here 5. Cell 1 is {8, 4, 16, 12, 3, 5}: position,
  // size, then anchor.
  ASSERT_EQ(sprite::ObjSetCell(e(), 10, 1, -1), 1);
  EXPECT_EQ(o->SrcX, 8);
  EXPECT_EQ(o->SrcY, 4);
  EXPECT_EQ(o->SrcW, 16);
  EXPECT_EQ(o->SrcH, 12);
  EXPECT_EQ(o->AnchorX, 3);
  EXPECT_EQ(o->AnchorY, 5);
  EXPECT_EQ(o->Dirty, 1);

  // Clears the mark left by the call above, so that a 1 afterwards could only come from the next
  // one.
  o->Dirty = 0;
  o->Show = 0;
  EXPECT_EQ(sprite::ObjSetCell(e(), 10, 0, 5), 1);
  EXPECT_EQ(o->SrcW, 8);
  EXPECT_EQ(o->Dirty, 0);  // a hidden object is not marked

  EXPECT_EQ(sprite::ObjSetCell(e(), 10, 2, -1), 0);   // the terminator is no cell
  EXPECT_EQ(sprite::ObjSetCell(e(), 10, -1, -1), 0);
  EXPECT_EQ(sprite::ObjSetCell(e(), 11, 0, 5), 0);    // no object
  EXPECT_EQ(sprite::ObjSetCell(e(), 10, 0, 4), 0);    // no surface
  DXGLresetCells(e(), 5);
  EXPECT_EQ(sprite::ObjSetCell(e(), 10, 0, 5), 0);    // no table
}

}  // namespace
}  // namespace tavo::display
