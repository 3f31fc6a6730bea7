#include "display/display.h"

#include <algorithm>
#include <cstring>

#include "display/blit.h"
#include "display/ddraw.h"
#include "display/layer.h"

namespace tavo::display {

namespace {

// The modes our stand-in offers. A session forced to one depth (the headless
// backend's TAVO_DEPTH) lists only that depth, so the depth fallback finds it.
void EnumModes(Layer& e) {
  State& d = e.display;
  static constexpr int kSizes[][2] = {{640, 480}, {800, 600}, {1024, 768}};
  static constexpr int kDepths[] = {32, 24, 16, 15};
  const int forced = e.sys.ForcedPixelDepth();
  d.DisplayModeCount = 0;
  for (int bits : kDepths) {
    if (forced && bits != forced) continue;
    for (const auto& s : kSizes) {
      if (d.DisplayModeCount >= kMaxModes) return;
      d.DisplayModes[d.DisplayModeCount++] = DDMode{s[0], s[1], 60, bits};
    }
  }
  if (d.DisplayModeCount == 0) d.DisplayModeCount = -1;
}

int ReservedIndex(int id) { return id - PrimarySurf; }

// A surface record for one of the display's own surfaces.
int MakeSurface(Layer& e, int id, int width, int height, int bits, uint32_t flags) {
  DXGLreleaseSurf(e, id);
  auto s = DDCreateSurface(width, height, bits);
  if (!s) return 0;
  auto r = std::make_unique<SurfRec>();
  r->Width = r->AllocWidth = s->Width;
  r->Height = r->AllocHeight = s->Height;
  r->BitsPerPixel = s->BitsPerPixel;
  r->BytesPerPixel = s->BytesPerPixel;
  r->Pitch = s->Pitch;
  r->ByteSize = s->Pitch * s->Height;
  r->CreateFlags = flags;
  r->DDSurf = std::move(s);
  e.display.SurfTable[id] = std::move(r);
  return 1;
}

// Fills r (clipped to w x h) on surface s with black; a part outside the
// frame is simply not there to fill.
void FillClipped(DDSurface& s, Rect r) {
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, s.Width);
  r.bottom = std::min(r.bottom, s.Height);
  if (r.left < r.right && r.top < r.bottom) DDColorFill(s, r, 0);
}

}  // namespace

int DXGLcreate(Layer& e, uint32_t flags) {
  DXGLreleaseAll(e);
  State& d = e.display;
  d.DXGLflags = flags;
  d.ScreenBits = 0;
  d.PrimaryFormatDiffers = 0;
  d.ModeWidth = d.ModeHeight = d.ModeBpp = 0;
  d.DDrawUp = 1;
  EnumModes(e);
  return 1;
}

int DXGLfindMode(Layer& e, int width, int height, int bits) {
  const State& d = e.display;
  for (int i = 0; i < d.DisplayModeCount; ++i) {
    const DDMode& m = d.DisplayModes[i];
    if (m.Width == width && m.Height == height && m.Bits == bits) return i;
  }
  return -2;
}

int DXGLsetMode(Layer& e, int width, int height, int bpp) {
  State& d = e.display;
  if (!d.DDrawUp) return 0;
  // The dispatch array is chosen once for the first depth; a re-created
  // display keeps it, or 32-bit kernels would run on 24-bit surfaces.
  const int tries[5] = {bpp, 32, 24, 16, 15};
  int found = -2;
  for (int bits : tries) {
    if (d.SessionBits && bits != d.SessionBits) continue;
    found = DXGLfindMode(e, width, height, bits);
    // Setting a listed mode on the stand-in always succeeds.
    if (found >= 0) break;
  }
  if (found < 0) return 0;
  d.ScreenBits = d.DisplayModes[found].Bits;
  if (!d.SessionBits) d.SessionBits = d.ScreenBits;
  d.ModeWidth = width;
  d.ModeHeight = height;
  d.ModeBpp = bpp;
  return 1;
}

int DXGLcreateTargets(Layer& e, int width, int height) {
  for (int id : {GdiConvSurf, CursorFrameSurf, BackSurf, FlipBackSurf}) DXGLreleaseSurf(e, id);
  const int bits = e.display.ScreenBits;
  if (!MakeSurface(e, BackSurf, width, height, bits, 0x840)) return 0;
  if (!MakeSurface(e, CursorFrameSurf, width, height, bits, 0x840)) return 0;
  // The stand-in's primary always has the screen format: no conversion surface.
  return 1;
}

int DXGLcreatePrimary(Layer& e, int width, int height) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!MakeSurface(e, PrimarySurf, width, height, e.display.ScreenBits, 0)) continue;
    e.display.PrimaryFormatDiffers = 0;
    if (DXGLcreateTargets(e, width, height)) return 1;
    DXGLreleaseSurf(e, PrimarySurf);
  }
  return 0;
}

int DXGLinit(Layer& e, int width, int height, int bpp, uint32_t flags) {
  DXGLrelease(e);
  if (!DXGLcreate(e, flags)) return 0;
  if (!DXGLsetMode(e, width, height, bpp)) return 0;
  if (!DXGLcreatePrimary(e, width, height)) return 0;
  return 1;
}

void DXGLreleaseAll(Layer& e) {
  State& d = e.display;
  for (int id = 0; id < 1000; ++id) {
    SurfRec* r = SurfGet(e, id);
    if (!r) continue;
    if (d.DisplayRecreating) {
      // Records, saved pixels and cell tables stay for the restore.
      DXGLlock(e, id, 0);
      r->DDSurf.reset();
    } else {
      DXGLreleaseSurf(e, id);
    }
  }
  for (int id : {GdiConvSurf, CursorFrameSurf, BackSurf, FlipBackSurf, PrimarySurf}) DXGLreleaseSurf(e, id);
  d.DDrawUp = 0;
}

void DXGLrelease(Layer& e) { DXGLreleaseAll(e); }

namespace {

SurfRec* Whole(Layer& e, int id, const Rect* r, Rect& out) {
  SurfRec* s = SurfGet(e, id);
  if (!s) return nullptr;
  out = r ? *r : Rect{0, 0, s->Width, s->Height};
  return s;
}

}  // namespace

uint32_t DXGLcopyClip(Layer& e, int srcId, const Rect* srcRect, int dstId, const Rect* dstRect, uint32_t key) {
  Rect sr, dr;
  SurfRec* src = Whole(e, srcId, srcRect, sr);
  SurfRec* dst = Whole(e, dstId, dstRect, dr);
  if (!src || !dst) return 0;
  const Rect srcAll{0, 0, src->Width, src->Height};
  const Rect dstAll{0, 0, dst->Width, dst->Height};
  Rect sc = sr, dc = dr;
  if (!ClipRectPair(e, dc, sc, &srcAll) || !ClipRectPair(e, sc, dc, &dstAll)) return 0;
  BltRequest q{};
  q.DstSurf = dstId;
  q.DstRect = dr;
  q.DstClip = &dstAll;
  q.SrcSurf = srcId;
  q.SrcRect = sr;
  q.SrcClip = &srcAll;
  q.ColourKey = key;
  return BltCall(e, key == 0xFFFFFFFFu ? 0 : 1, q);
}

uint32_t DXGLcopy(Layer& e, int srcId, const Rect* srcRect, int dstId, const Rect* dstRect, uint32_t key) {
  Rect sr, dr;
  if (!Whole(e, srcId, srcRect, sr) || !Whole(e, dstId, dstRect, dr)) return 0;
  BltRequest q{};
  q.DstSurf = dstId;
  q.DstRect = dr;
  q.SrcSurf = srcId;
  q.SrcRect = sr;
  q.ColourKey = key;
  return BltCall(e, key == 0xFFFFFFFFu ? 0 : 1, q);
}

int DXGLpresent(Layer& e, int index) {
  State& d = e.display;
  const int srcId = BackSurf + index;
  if (srcId != BackSurf && srcId != CursorFrameSurf) return 0;
  SurfRec* prim = SurfGet(e, PrimarySurf);
  SurfRec* src = SurfGet(e, srcId);
  if (!prim || !src || !prim->DDSurf || !src->DDSurf) return 0;
  DXGLlock(e, PrimarySurf, 0);
  DXGLlock(e, srcId, 0);
  DDSurface& p = *prim->DDSurf;
  const int32_t w = src->Width, h = src->Height;
  // Offsets are clamped to the frame: an offset of at least the frame size
  // shows nothing of the source and blackens the whole frame.
  const int32_t ox = std::clamp(d.ScreenOffsetX, -w, w);
  const int32_t oy = std::clamp(d.ScreenOffsetY, -h, h);
  const Rect sr{std::max(0, -ox), std::max(0, -oy), w - std::max(0, ox), h - std::max(0, oy)};
  const int32_t dx = std::max(0, ox), dy = std::max(0, oy);
  if (sr.right > sr.left && sr.bottom > sr.top) {
    DDBltFast(p, dx, dy, *src->DDSurf, sr);
  } else {
    FillClipped(p, Rect{0, 0, w, h});
  }
  // The uncovered strips: columns beside, rows above or below, and the corner.
  const Rect cols = ox < 0 ? Rect{w + ox, 0, w, 0} : Rect{0, 0, ox, 0};
  const Rect rows = oy < 0 ? Rect{0, h + oy, 0, h} : Rect{0, 0, 0, oy};
  const int32_t coverTop = dy, coverBottom = dy + (sr.bottom - sr.top);
  const int32_t coverLeft = dx, coverRight = dx + (sr.right - sr.left);
  if (ox != 0) FillClipped(p, Rect{cols.left, coverTop, cols.right, coverBottom});
  if (oy != 0) FillClipped(p, Rect{coverLeft, rows.top, coverRight, rows.bottom});
  if (ox != 0 && oy != 0) FillClipped(p, Rect{cols.left, rows.top, cols.right, rows.bottom});
  e.sys.Present(p.Mem, p.Width, p.Height, p.Pitch, p.BytesPerPixel);
  ++d.PresentCount;
  return 1;
}

// --- keeping the pixels across a display re-creation -----------------------

int DXGLsaveSurf(Layer& e, int id) {
  SurfRec* r = SurfGet(e, id);
  if (!r || !r->DDSurf) return 0;
  r->SavedPixels.reset();
  const size_t row = static_cast<size_t>(r->Width) * r->BytesPerPixel;
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[row * static_cast<size_t>(r->Height)]());
  if (!copy) return 0;
  const uint8_t* px = DXGLlock(e, id, 1);
  if (!px) return 0;
  for (int32_t y = 0; y < r->Height; ++y) std::memcpy(copy.get() + row * y, px + static_cast<size_t>(r->Pitch) * y, row);
  DXGLlock(e, id, 0);
  r->SavedPixels = std::move(copy);
  r->DDSurf.reset();
  return 1;
}

namespace {

// Moves what a reserve copy must keep (sizes, flags, pixels, cells) out of a record.
std::unique_ptr<SurfRec> TakeKept(SurfRec& r) {
  auto k = std::make_unique<SurfRec>();
  k->CreateFlags = r.CreateFlags;
  k->Width = r.Width;
  k->Height = r.Height;
  k->AllocWidth = r.AllocWidth;
  k->AllocHeight = r.AllocHeight;
  k->BitsPerPixel = r.BitsPerPixel;
  k->BytesPerPixel = r.BytesPerPixel;
  k->Pitch = r.Pitch;
  k->ByteSize = r.ByteSize;
  k->CellFlags = r.CellFlags;
  k->CellTable = r.CellTable;
  k->CellCount = r.CellCount;
  k->SavedPixels = std::move(r.SavedPixels);
  r.CellFlags = 0;
  r.CellTable = nullptr;
  r.CellCount = 0;
  return k;
}

}  // namespace

int DXGLsaveSurfs(Layer& e) {
  State& d = e.display;
  if (d.SurfsSaved) return 0;
  for (int id = 0; id < 1000; ++id) DXGLsaveSurf(e, id);
  for (int id : {int{FlipBackSurf}, int{BackSurf}, 1006, 1007}) {
    SurfRec* r = SurfGet(e, id);
    if (!r) continue;
    DXGLsaveSurf(e, id);
    d.ReserveCopy[ReservedIndex(id)] = TakeKept(*r);
  }
  d.SurfsSaved = 1;
  return 1;
}

int DXGLreinit(Layer& e, int width, int height, int bpp, uint32_t flags) {
  State& d = e.display;
  if (!d.SurfsSaved) return 0;
  d.DisplayRecreating = 1;
  const int ok = DXGLinit(e, width, height, bpp, flags);
  d.DisplayRecreating = 0;
  return ok;
}

int DXGLrestoreSurf(Layer& e, int id) {
  SurfRec* r = SurfGet(e, id);
  if (!r || !r->SavedPixels) return 0;
  std::unique_ptr<SurfRec> kept = TakeKept(*r);
  if (!r->DDSurf) {
    // A display switch is in progress: no save step is recorded.
    if (!DXGLcreateSurf(e, static_cast<uint32_t>(id), kept->Width, kept->Height, kept->CreateFlags)) {
      e.display.SurfTable[id] = std::move(kept);  // pixels and cells stay for a later try
      return 0;
    }
    r = SurfGet(e, id);
  }
  uint8_t* px = DXGLlock(e, id, 1);
  // The session keeps one depth, so the sizes match; a record that does not
  // is refused rather than overrun.
  if (!px || r->BytesPerPixel != kept->BytesPerPixel || r->Width != kept->Width || r->Height != kept->Height) {
    DXGLlock(e, id, 0);
    DXGLreleaseSurf(e, id);
    e.display.SurfTable[id] = std::move(kept);
    return 0;
  }
  const size_t row = static_cast<size_t>(kept->Width) * kept->BytesPerPixel;
  for (int32_t y = 0; y < kept->Height; ++y)
    std::memcpy(px + static_cast<size_t>(r->Pitch) * y, kept->SavedPixels.get() + row * y, row);
  DXGLlock(e, id, 0);
  r->CellFlags = kept->CellFlags;
  r->CellTable = kept->CellTable;
  r->CellCount = kept->CellCount;
  kept->CellFlags = 0;
  kept->CellTable = nullptr;
  return 1;
}

int DXGLrestoreSurfs(Layer& e) {
  State& d = e.display;
  if (!d.SurfsSaved) return 0;
  for (int id = 0; id < 1000; ++id) DXGLrestoreSurf(e, id);
  for (int id = PrimarySurf; id < kSurfCount; ++id) {
    std::unique_ptr<SurfRec>& kept = d.ReserveCopy[ReservedIndex(id)];
    if (!kept) continue;
    SurfRec* r = SurfGet(e, id);
    // Pixels go back only into a record of the same size and depth.
    if (kept->SavedPixels && r && r->Width == kept->Width && r->Height == kept->Height &&
        r->BytesPerPixel == kept->BytesPerPixel) {
      r->SavedPixels = std::move(kept->SavedPixels);
      r->CellFlags = kept->CellFlags;
      r->CellTable = kept->CellTable;
      r->CellCount = kept->CellCount;
      kept->CellFlags = 0;
      kept->CellTable = nullptr;
      DXGLrestoreSurf(e, id);
    }
    kept.reset();
  }
  d.SurfsSaved = 0;
  return 1;
}

int DXGLreset(Layer& e, int width, int height, int bpp, uint32_t flags) {
  DXGLsaveSurfs(e);
  const int ok = DXGLreinit(e, width, height, bpp, flags);
  DXGLrestoreSurfs(e);
  return ok;
}

}  // namespace tavo::display
