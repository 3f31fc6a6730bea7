/*
 * Loads picture files into surfaces: as a newly created surface, into part of an existing one, or
 * as a colour and opacity pair merged over two existing ones. ReadPicture fetches and parses the
 * file, then ConvertPixels writes its rows in the surface's own depth. The pair load runs
 * DXGLloadSurf twice, borrowing the table entries PrimarySurf and FlipBackSurf while it works.
 * While step recording is on, a successful load into a surface with a saved slot also notes a step
 * with the file's catalogue key, sizes and flags.
 */
#include "display/picture.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "display/bmp.h"
#include "display/convert.h"
#include "display/layer.h"
#include "display/saved_surfaces.h"
#include "display/surface.h"
#include "files/catalogue.h"
#include "files/error_box.h"
#include "files/file_access.h"
#include "platform/debug_output.h"

namespace tavo::display {

namespace {

constexpr int kPathSize = 260;
constexpr int kLoadAttempts = 4;
constexpr uint32_t kNoKey = 0xFFFFFFFFu;

// A picture file read whole; the block is freed with it.
struct PictureFile {
  char Resolved[kPathSize] = {};
  uint8_t* Block = nullptr;
  uint32_t Size = 0;
  BmpPicture Bmp;
  PictureFile() = default;
  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;
  ~PictureFile() { files::FileFree(Block); }
};

enum class PictureRead { kOk, kNotFound, kUnreadable };

// Resolves and reads the picture (a few attempts, for slow media) and checks
// its header against the bytes read. Only a file that cannot be found is the
// player's concern (the caller's error box); a found file whose header does
// not parse fails quietly, with its reason on the debug output, and the game
// goes on without the picture.
PictureRead ReadPicture(Layer& e, const char* caller, const char* name, PictureFile& f) {
  if (!name) return PictureRead::kNotFound;
  // A failed resolve uses up an attempt just as a failed read does. The loop stops as soon as a
  // block is held.
  for (int attempt = 0; attempt < kLoadAttempts && !f.Block; ++attempt) {
    if (!files::PathResolve(e, f.Resolved, kPathSize, nullptr, name, "Graph", files::PathModeData)) continue;
    f.Block = files::FileLoad(e, f.Resolved, &f.Size, 0, 0);
  }
  // Also reached when the path resolved but no attempt could read the file, so that case gets the
  // error box too.
  if (!f.Block) return PictureRead::kNotFound;
  const char* why = "";
  if (BmpParse(f.Block, f.Size, f.Bmp, &why)) return PictureRead::kOk;
  char line[kPathSize + 128];
  std::snprintf(line, sizeof line, "%s:Picture Unreadable:[%s] %s\n", caller, name, why);
  platform::DebugOutput(line);
  return PictureRead::kUnreadable;
}

// Folds the memory-type bits carried in the id argument into the creation flags. Callers mask the
// id separately.
uint32_t FlagsFor(uint32_t idAndFlags, uint32_t flags) {
  if (idAndFlags & kSurfIdVideoFlag) flags |= kCreateVideoMemory;
  if (idAndFlags & kSurfIdSystemFlag) flags |= kCreateSystemMemory;
  return flags;
}

// Records a picture step for a recorded surface: appended when the picture is
// catalogued, else the next step slot is cleared and not counted.
void RecordPictureStep(Layer& e, int id, const char* resolved, const int32_t (&p)[6]) {
  if (!StepRecordingOn(e) || SavedSlotOf(e, id) < 0) return;
  const uint32_t key = files::CatalogueKeyFor(e, resolved);
  if (key) {
    SavedStepAppend(e, id, static_cast<int32_t>(key), p);
  } else {
    SavedStepClearNext(e, id);
  }
}

// Packs a size into the high 16 bits and a position into the low 16: size 640 at -3 gives
// 0x0280FFFD. Masking the position keeps the sign bits of a negative one out of the size.
int32_t PackSize(int64_t size, int32_t pos) {
  return static_cast<int32_t>((static_cast<uint32_t>(size) << 16) | (static_cast<uint32_t>(pos) & 0xFFFF));
}

// Drops a temporary record without touching any saved steps.
void DropTemporary(Layer& e, int id) {
  SurfRec* r = SurfGet(e, id);
  if (!r) return;
  DXGLlock(e, id, 0);
  // CurSurf would otherwise be left pointing at the record freed on the next line.
  if (e.display.CurSurf == r) e.display.CurSurf = nullptr;
  e.display.SurfTable[id].reset();
}

uint8_t* PixelAt(uint8_t* base, const SurfRec& r, int64_t x, int64_t y) {
  return base + static_cast<ptrdiff_t>(y) * r.Pitch + static_cast<ptrdiff_t>(x) * r.BytesPerPixel;
}

// The merge of the new layer (picture tc with opacity ta) over the old one
// (surface cs with opacity as) at (x, y). Only pixels inside both pictures
// whose destination lies inside both surfaces are touched.
void MergeLayers(Layer& e, int colourId, int alphaId, int32_t x, int32_t y) {
  SurfRec* cs = SurfGet(e, colourId);
  SurfRec* as = SurfGet(e, alphaId);
  SurfRec* tc = SurfGet(e, PrimarySurf);
  SurfRec* ta = SurfGet(e, FlipBackSurf);
  if (!cs || !as || !tc || !ta) return;
  uint8_t* cp = DXGLlock(e, colourId, 1);
  uint8_t* ap = DXGLlock(e, alphaId, 1);
  uint8_t* tcp = DXGLlock(e, PrimarySurf, 1);
  uint8_t* tap = DXGLlock(e, FlipBackSurf, 1);
  // Nothing is unlocked here: DropTemporary does that for the two pictures, while the destinations
  // stay locked, as after a plain load.
  if (!cp || !ap || !tcp || !tap) return;
  if (tc->BytesPerPixel != 3 && tc->BytesPerPixel != 4) return;
  // Bytes 0-2 of both destinations are read and written.
  if (cs->BytesPerPixel < 3 || as->BytesPerPixel < 3) return;
  const int32_t rows = std::min(tc->Height, ta->Height);
  const int32_t cols = std::min(tc->Width, ta->Width);
  // The colour and opacity surfaces may differ in size, so the smaller extent of the two bounds
  // both writes.
  const int64_t boundW = std::min(cs->Width, as->Width), boundH = std::min(cs->Height, as->Height);
  for (int32_t r = 0; r < rows; ++r) {
    const int64_t dy = int64_t{y} + r;
    if (dy < 0 || dy >= boundH) continue;
    for (int32_t c = 0; c < cols; ++c) {
      const int64_t dx = int64_t{x} + c;
      if (dx < 0 || dx >= boundW) continue;
      uint8_t* ad = PixelAt(ap, *as, dx, dy);
      const int32_t a0 = ad[0];
      const int32_t a1 = PixelAt(tap, *ta, c, r)[0];
      // Combined opacity of the two layers. With a0 = 100 and a1 = 128, 155 * 127 / 255 is 77, so
      // A is 178.
      const int32_t A = 255 - ((255 - a0) * (255 - a1)) / 255;
      // Opacity is read from byte 0 alone, but all three bytes are written so the map stays grey.
      if (A != a0) ad[0] = ad[1] = ad[2] = static_cast<uint8_t>(A);
      // Both layers are fully transparent: the colour stays, and the divisions by A below are
      // avoided.
      if (A == 0) continue;
      // Shares of the old and new colour, scaled to 255 and divided by A so the stored colour is
      // not darkened by its opacity. Continuing the example, w0 is 71 and w1 is 183, so an old
      // value of 200 and a new one of 50 give 91. With a1 = 0 the old colour is kept exactly; with
      // a1 = 255 the new one replaces it.
      const int32_t w0 = ((255 - a1) * a0) / A;
      const int32_t w1 = (a1 * 255) / A;
      uint8_t* cd = PixelAt(cp, *cs, dx, dy);
      const uint8_t* sc = PixelAt(tcp, *tc, c, r);
      for (int ch = 0; ch < 3; ++ch) {
        const int32_t dst = cd[ch], src = sc[ch];
        int32_t v;
        if (w0 == 0) {
          v = src * w1 / 255;
        } else if (w1 == 0) {
          v = dst * w0 / 255;
        } else {
          v = (dst * w0 + src * w1) / 255;
        }
        cd[ch] = static_cast<uint8_t>(std::min(v, 255));
      }
    }
  }
}

}  // namespace

// Creates surface id at the picture's size and fills it. The file is read and parsed before the
// create, so a missing or unreadable picture leaves a surface already under that id as it was.
int DXGLloadSurf(Layer& e, uint32_t idAndFlags, const char* name, uint32_t flags) {
  flags = FlagsFor(idAndFlags, flags);
  const int id = static_cast<int>(idAndFlags & kSurfIdMask);
  if (id >= kSurfCount) return 0;
  PictureFile f;
  if (const PictureRead got = ReadPicture(e, "DXGLloadSurf", name, f); got != PictureRead::kOk) {
    if (got == PictureRead::kNotFound) {
      files::ErrorBox(e, 1, files::ErrGraph, "DXGLloadSurf:Surface Load Error:[%s]\n", name ? name : "");
      files::ExplainLoadError(e, name, "Graph");
    }
    return 0;
  }
  const BmpPicture& bmp = f.Bmp;
  if (!DXGLcreateSurf(e, static_cast<uint32_t>(id), bmp.Width, bmp.Height, flags)) return 0;
  // The surface's list starts again with this load (the create step just noted goes too).
  if (StepRecordingOn(e)) SavedStepsReset(e, id);
  SurfRec* r = SurfGet(e, id);
  uint8_t* px = DXGLlock(e, id, 1);  // the surface stays locked
  // A picture without pixel rows still yields a surface, a step and the answer 1.
  if (px && bmp.TopRow) {
    ConvertPixels(bmp.BytesPerPixel, bmp.TopRow, bmp.Width, bmp.Height, bmp.Pitch, r->BytesPerPixel, px, r->Pitch,
                  kNoKey, bmp.Palette);
  }
  // The position halves of the two sizes are 0 here. The -1 has the same bits as kNoKey and sits
  // where DXGLloadSurfAdjust stores its key.
  const int32_t step[6] = {bmp.Width & 0xFFFF, bmp.Height & 0xFFFF, static_cast<int32_t>(flags), -1, 0, 0};
  RecordPictureStep(e, id, f.Resolved, step);
  return 1;
}

// Draws the picture at (x, y) into a surface that must already exist. Nothing is created, so the
// surface's step list is extended rather than started again.
int DXGLloadSurfAdjust(Layer& e, uint32_t idAndFlags, int32_t x, int32_t y, const char* name, uint32_t flags,
                       uint32_t key) {
  const int id = static_cast<int>(idAndFlags & kSurfIdMask);
  SurfRec* r = SurfGet(e, id);
  if (!r) return 0;
  flags = FlagsFor(idAndFlags, flags);
  PictureFile f;
  if (const PictureRead got = ReadPicture(e, "DXGLloadSurfAdjust", name, f); got != PictureRead::kOk) {
    if (got == PictureRead::kNotFound) {
      files::ErrorBox(e, 1, files::ErrGraph, "DXGLloadSurfAdjust:Surface Load Error:[%s]\n", name ? name : "");
      files::ExplainLoadError(e, name, "Graph");
    }
    return 0;
  }
  const BmpPicture& bmp = f.Bmp;
  // Clips in 64 bits, so negating even the lowest x is fine. A picture 100 wide at x = -30 on a
  // surface 80 wide gives skipX 30, w 70 and dx 0.
  int64_t w = bmp.Width, h = bmp.Height, dx = x, dy = y, skipX = 0, skipY = 0;
  if (dx < 0) {
    skipX = -dx;
    w += dx;
    dx = 0;
  }
  if (dy < 0) {
    skipY = -dy;
    h += dy;
    dy = 0;
  }
  w = std::min<int64_t>(w, r->Width - dx);
  h = std::min<int64_t>(h, r->Height - dy);
  // A picture wholly outside the surface answers 0 and records no step.
  if (w < 1 || h < 1) return 0;
  if (bmp.TopRow) {
    uint8_t* px = DXGLlock(e, id, 1);
    if (!px) return 0;
    // skipY counts rows from the top of the picture; the signed arithmetic lets a negative pitch
    // step through a bottom-up file correctly.
    const uint8_t* src = bmp.TopRow + static_cast<ptrdiff_t>(skipY) * bmp.Pitch +
                         static_cast<ptrdiff_t>(skipX) * bmp.BytesPerPixel;
    ConvertPixels(bmp.BytesPerPixel, src, static_cast<int>(w), static_cast<int>(h), bmp.Pitch, r->BytesPerPixel,
                  PixelAt(px, *r, dx, dy), r->Pitch, key, bmp.Palette);
  }
  // Pairs the clipped size with the position as passed: the example above stores 70 with -30, not
  // with 0.
  const int32_t step[6] = {PackSize(w, x), PackSize(h, y), static_cast<int32_t>(flags), static_cast<int32_t>(key), 0,
                           0};
  RecordPictureStep(e, id, f.Resolved, step);
  return 1;
}

// Loads a colour picture and an opacity picture and merges them at (x, y) over the two given
// surfaces, which must already exist.
int DXGLloadSurfAlpha(Layer& e, int colourId, int alphaId, int32_t x, int32_t y, const char* colourName,
                      const char* alphaName, uint32_t flags) {
  // Ids 1000 and 1001 hold the two pictures while they merge: they cannot be
  // destinations as well.
  auto destination = [](int id) { return id != PrimarySurf && id != FlipBackSurf; };
  if (!destination(colourId) || !destination(alphaId)) return 0;
  if (!SurfGet(e, colourId) || !SurfGet(e, alphaId)) return 0;
  State& d = e.display;
  // The records are moved out so that the loads below cannot release or overwrite them. Every path
  // from here on must reach the lines that move them back.
  std::unique_ptr<SurfRec> keptPrimary = std::move(d.SurfTable[PrimarySurf]);
  std::unique_ptr<SurfRec> keptFlip = std::move(d.SurfTable[FlipBackSurf]);
  char colourPath[kPathSize] = {}, alphaPath[kPathSize] = {};
  // Evaluated left to right, so the opacity picture is not touched unless the colour one loaded. A
  // null name or a failed resolve here ends the load without an error box.
  const bool loaded =
      colourName && files::PathResolve(e, colourPath, kPathSize, nullptr, colourName, "Graph", files::PathModeData) &&
      DXGLloadSurf(e, PrimarySurf, colourPath, flags) && alphaName &&
      files::PathResolve(e, alphaPath, kPathSize, nullptr, alphaName, "Graph", files::PathModeData) &&
      DXGLloadSurf(e, FlipBackSurf, alphaPath, flags);
  int32_t width = 0, height = 0;
  if (loaded) {
    MergeLayers(e, colourId, alphaId, x, y);
    // Copied now because the record is gone by the time the step is built.
    width = SurfGet(e, PrimarySurf)->Width;
    height = SurfGet(e, PrimarySurf)->Height;
  }
  // The temporaries go before the kept records return to the same entries, on failure as well as
  // success.
  DropTemporary(e, PrimarySurf);
  DropTemporary(e, FlipBackSurf);
  d.SurfTable[PrimarySurf] = std::move(keptPrimary);
  d.SurfTable[FlipBackSurf] = std::move(keptFlip);
  if (!loaded) return 0;
  if (StepRecordingOn(e) && SavedSlotOf(e, colourId) >= 0) {
    // Slot 0 is a valid slot, hence the >= 0 test below, whereas a key of 0 means the file is not
    // catalogued.
    const int alphaSlot = SavedSlotOf(e, alphaId);
    const uint32_t colourKey = files::CatalogueKeyFor(e, colourPath);
    const uint32_t alphaKey = files::CatalogueKeyFor(e, alphaPath);
    if (alphaSlot >= 0 && colourKey && alphaKey) {
      // One step under the colour surface describes the whole merge: its last two values name the
      // opacity surface's slot and file.
      const int32_t step[6] = {PackSize(width, x), PackSize(height, y), static_cast<int32_t>(flags), -1, alphaSlot,
                               static_cast<int32_t>(alphaKey)};
      SavedStepAppend(e, colourId, static_cast<int32_t>(colourKey), step);
    } else {
      SavedStepClearNext(e, colourId);
    }
  }
  return 1;
}

}  // namespace tavo::display
