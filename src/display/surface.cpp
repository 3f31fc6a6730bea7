/*
 * Keeps one owned record per surface id and pairs it with the DirectDraw surface that holds the
 * pixels. Creating first releases what the id held, then stores the new record and notes the
 * creation as a building step. The record's Pixels pointer is the lock state: locking sets it,
 * while unlocking, filling and releasing clear it. The clipping helper touches no surface beyond
 * reading the back buffer's size.
 */
#include "display/surface.h"

#include "display/ddraw.h"
#include "display/layer.h"
#include "display/saved_surfaces.h"

namespace tavo::display {

SurfRec::SurfRec() = default;
SurfRec::~SurfRec() {
  if (CellFlags & kCellOwned) delete[] CellTable;
}

SurfRec* SurfGet(Layer& e, int id) {
  if (id < 0 || id >= kSurfCount) return nullptr;
  return e.display.SurfTable[id].get();
}

namespace {

// Fills the size fields of a record from its surface.
void DescribeFrom(SurfRec& r, const DDSurface& s) {
  r.Width = r.AllocWidth = s.Width;
  r.Height = r.AllocHeight = s.Height;
  r.BitsPerPixel = s.BitsPerPixel;
  r.BytesPerPixel = s.BytesPerPixel;
  r.Pitch = s.Pitch;
  r.ByteSize = s.Pitch * s.Height;
}

}  // namespace

int SurfaceBits(Layer& e) {
  const State& d = e.display;
  return d.ScreenBits ? d.ScreenBits : d.SessionBits ? d.SessionBits : 32;
}

int DXGLcreateSurf(Layer& e, uint32_t idAndFlags, int width, int height, uint32_t flags) {
  const int id = static_cast<int>(idAndFlags & kSurfIdMask);
  if (id >= kSurfCount) return 0;
  if (idAndFlags & kSurfIdVideoFlag) flags |= kCreateVideoMemory;
  if (idAndFlags & kSurfIdSystemFlag) flags |= kCreateSystemMemory;
  // The old surface goes before the new one is made, so a failed creation leaves the id empty.
  // Releasing an existing record also empties its step list, which lets the create step below
  // become the first.
  DXGLreleaseSurf(e, id);
  auto s = DDCreateSurface(width, height, SurfaceBits(e));
  if (!s) return 0;
  auto r = std::make_unique<SurfRec>();
  DescribeFrom(*r, *s);
  r->CreateFlags = flags;
  r->Serial = ++e.display.SurfSerial;
  r->DDSurf = std::move(s);
  e.display.SurfTable[id] = std::move(r);
  if (StepRecordingOn(e)) {
    // Width and height are recorded as their low 16 bits: 800 stays 800, 65537 would become 1. The
    // flags already include the memory bits taken from the id.
    const int32_t p[6] = {width & 0xFFFF, height & 0xFFFF, static_cast<int32_t>(flags), -1, 0, 0};
    SavedStepAppend(e, id, 0, p);
  }
  return 1;
}

std::unique_ptr<SurfRec> SurfMakeDetached(Layer& e, int width, int height) {
  auto s = DDCreateSurface(width, height, SurfaceBits(e));
  if (!s) return nullptr;
  auto r = std::make_unique<SurfRec>();
  // Serial and CreateFlags stay 0 here, and the store's serial counter does not advance.
  DescribeFrom(*r, *s);
  r->DDSurf = std::move(s);
  return r;
}

int DXGLreleaseSurf(Layer& e, int id) {
  SurfRec* r = SurfGet(e, id);
  if (!r) return 0;
  DXGLlock(e, id, 0);
  // Drops the shared pointer before the record is destroyed, or it would dangle.
  if (e.display.CurSurf == r) e.display.CurSurf = nullptr;
  e.display.SurfTable[id].reset();
  if (StepRecordingOn(e)) SavedStepsReset(e, id);
  return 1;
}

uint8_t* DXGLlock(Layer& e, int id, int lock) {
  SurfRec* r = SurfGet(e, id);
  if (!r) return nullptr;
  if (lock) {
    // Locks are not counted: a second lock returns the same pointer, and one unlock ends them all.
    if (r->Pixels) return r->Pixels;
    if (!r->DDSurf) return nullptr;
    r->Pixels = DDLock(*r->DDSurf);
    return r->Pixels;
  }
  if (r->Pixels) {
    if (r->DDSurf) DDUnlock(*r->DDSurf);
    r->Pixels = nullptr;
  }
  return nullptr;
}

int DXGLfill(Layer& e, int id, const Rect* rect, uint32_t colour) {
  SurfRec* r = SurfGet(e, id);
  if (!r || !r->DDSurf) return 0;
  // The fill works on an unlocked surface and does not lock it again, so a pixel pointer obtained
  // earlier must be fetched anew.
  DXGLlock(e, id, 0);
  const Rect whole{0, 0, r->Width, r->Height};
  return DDColorFill(*r->DDSurf, rect ? *rect : whole, colour) ? 1 : 0;
}

int ClipRectPair(Layer& e, Rect& follower, Rect& rect, const Rect* bound) {
  Rect b;
  if (bound) {
    b = *bound;
  } else {
    SurfRec* back = SurfGet(e, BackSurf);
    b = Rect{0, 0, back ? back->Width : 0, back ? back->Height : 0};
  }
  // Edge moves are formed in unsigned arithmetic so they wrap instead of overflowing.
  auto move = [](int32_t v, int32_t by) { return static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(by)); };
  auto diff = [](int32_t a, int32_t c) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(c)); };
  // With rect.left -10, bound 0 and follower.left 5, the edge moves by 10 and follower.left
  // becomes 15. On the right, 810 against 800 moves both edges by -10. Nothing is scaled, so both
  // rectangles need the same units.
  if (rect.left < b.left) {
    follower.left = move(follower.left, diff(b.left, rect.left));
    rect.left = b.left;
  }
  if (rect.top < b.top) {
    follower.top = move(follower.top, diff(b.top, rect.top));
    rect.top = b.top;
  }
  if (rect.right > b.right) {
    follower.right = move(follower.right, diff(b.right, rect.right));
    rect.right = b.right;
  }
  if (rect.bottom > b.bottom) {
    follower.bottom = move(follower.bottom, diff(b.bottom, rect.bottom));
    rect.bottom = b.bottom;
  }
  // A rect wholly outside ends up with crossed edges: 900 to 950 against a bound of 800 becomes
  // 900 to 800, answered with 0. Both rectangles stay modified.
  return rect.right > rect.left && rect.bottom > rect.top ? 1 : 0;
}

}  // namespace tavo::display
