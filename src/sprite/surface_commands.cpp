/*
 * Carries out the script commands that create, load, fill, copy and free picture surfaces, plus a
 * few that steer screen composition. A handler with arguments typically reads them through Args,
 * asks ReplayGuard whether to stop, checks the surface ids and only then calls the display layer.
 * Loads also record the picture's name in SurfPicNames, which must be kept in step: creating or
 * erasing a surface clears its row. PartsBuild assembles a frame or panel from a strip of tiles
 * and does its own range arithmetic, so that large repeat counts cost nothing outside the target.
 * SurfaceCommands ties the script names to the handlers.
 */
#include "sprite/surface_commands.h"

#include <algorithm>
#include <cstring>

#include "base/sjis.h"
#include "base/trig.h"
#include "display/display.h"
#include "display/picture.h"
#include "display/saved_surfaces.h"
#include "display/surface.h"
#include "engine.h"
#include "files/file_access.h"
#include "script/args.h"
#include "script/executor.h"
#include "script/registers.h"
#include "sprite/objects.h"

namespace tavo::sprite {

namespace {

using display::Rect;
using display::SurfGet;
using display::SurfRec;

constexpr int kNameSize = 260;
// Passed to the copies as the key argument; a script key of -1 in LoadPicAdd casts to this same
// value.
constexpr uint32_t kNoKey = 0xFFFFFFFFu;

// Reads a handler's arguments in order. An argument without a preset that the
// script leaves out makes the whole command do nothing (ok = false).
struct Args {
  Engine& e;
  const char* p;
  bool ok = true;
  // Once one needed argument is missing, ok stays false. Later arguments are still read, so
  // handlers test ok once, after the whole chain.
  Args& Need(int32_t& v) {
    bool read = false;
    p = script::Calc(e, p, v, &read);
    ok = ok && read;
    return *this;
  }
  // No read flag is asked for here, so leaving the argument out does not clear ok.
  Args& Opt(int32_t& v) {
    p = script::Calc(e, p, v);
    return *this;
  }
  // A file name for the loaders, with ':' and '/' turned into '\'.
  Args& Name(char (&buf)[kNameSize]) {
    p = script::GetStrArg(e, p, buf, sizeof buf);
    script::FixPath(buf);
    return *this;
  }
};

bool SurfaceId(int32_t id) { return id >= 0 && id < display::kSurfCount; }

// Commands that read or fill the back buffer mean the frame surface presented last.
int BackRedirect(const Engine& e, int32_t id) {
  return id == display::BackSurf ? display::BackSurf + static_cast<int>(e.sprite.BackBufIndex) : id;
}

// The name slot of a surface's newest building step; 0 when it is not recorded.
int NewestSlot(const Engine& e, int id) {
  // Three recorded steps give slot 2. A count of 0 gives -1, which SurfPicNamePut ignores.
  const int count = display::SavedStepCount(e, id);
  return count < 0 ? 0 : count - 1;
}

void CmdSInit(Engine& e, const char*) {
  if (script::ReplayGuard(e)) return;
  // Releases ids 0 to 993 only, while the names of all rows are cleared below. A negative SErase
  // reaches up to 999.
  for (int id = 0; id <= 993; ++id) display::DXGLreleaseSurf(e, id);
  std::memset(e.sprite.SurfPicNames, 0, sizeof e.sprite.SurfPicNames);
}

void CmdSChk(Engine& e, const char* args) {
  int32_t reg = -1, surface = -1;
  char name[kNameSize] = "";
  Args a{e, args};
  a.Need(reg).Need(surface);
  a.p = script::GetStrArg(e, a.p, name, sizeof name);
  if (script::ReplayGuard(e) || !a.ok || reg < 0) return;
  // A name is read but never matches: only the bare existence test answers 1.
  script::RegSet(e, reg, SurfaceId(surface) && SurfGet(e, surface) && name[0] == '\0' ? 1 : 0);
}

void CmdSMake(Engine& e, const char* args) {
  int32_t surface = -1, w = 0, h = 0, mode = 0;
  Args a{e, args};
  a.Need(surface).Need(w).Need(h).Opt(mode);
  if (script::ReplayGuard(e) || !a.ok || !SurfaceId(surface)) return;
  // Modes 1 and 2 both select system memory. Any other nonzero mode is handed on unchanged as
  // creation flags, so 8 arrives as 8.
  const uint32_t flags = mode == 0 ? 0u : (mode == 1 || mode == 2) ? display::kCreateSystemMemory : static_cast<uint32_t>(mode);
  display::DXGLcreateSurf(e, static_cast<uint32_t>(surface), w, h, flags);
  SurfPicNameClear(e, surface);
}

void CmdLoadPic(Engine& e, const char* args) {
  int32_t surface = -1, flags = 0;
  char name[kNameSize] = "";
  Args a{e, args};
  a.Need(surface).Name(name).Opt(flags);
  if (script::ReplayGuard(e) || !a.ok || !SurfaceId(surface)) return;
  display::DXGLloadSurf(e, static_cast<uint32_t>(surface), name, static_cast<uint32_t>(flags));
  // A whole load is always recorded at the row's start, whatever the step count says.
  SurfPicNamePut(e, surface, 0, name);
}

void CmdSSize(Engine& e, const char* args) {
  int32_t surface = -1, regW = -1, regH = -1;
  Args a{e, args};
  a.Need(surface).Need(regW).Need(regH);
  if (script::ReplayGuard(e) || !a.ok) return;
  const SurfRec* r = SurfGet(e, surface);
  // A negative register skips that output, so a script can ask for one dimension only. A surface
  // that does not exist reads as 0 by 0.
  if (regW >= 0) script::RegSet(e, regW, r ? r->Width : 0);
  if (regH >= 0) script::RegSet(e, regH, r ? r->Height : 0);
}

void CmdLoadPicAdd(Engine& e, const char* args) {
  int32_t surface = -1, x = 0, y = 0, key = -1, flags = 0;
  char name[kNameSize] = "";
  Args a{e, args};
  a.Need(surface).Need(x).Need(y).Name(name).Need(key).Opt(flags);
  if (script::ReplayGuard(e) || !a.ok || !SurfaceId(surface)) return;
  display::DXGLloadSurfAdjust(e, static_cast<uint32_t>(surface), x, y, name, static_cast<uint32_t>(flags),
                              static_cast<uint32_t>(key));
  // Must follow the load, because the slot comes from the step count as the load leaves it.
  SurfPicNamePut(e, surface, NewestSlot(e, surface), name);
}

void CmdLoadPicAddA(Engine& e, const char* args) {
  int32_t colour = -1, alpha = -1, x = 0, y = 0;
  char colourName[kNameSize] = "", alphaName[kNameSize] = "";
  Args a{e, args};
  a.Need(colour).Need(alpha).Need(x).Need(y).Name(colourName).Name(alphaName);
  if (script::ReplayGuard(e) || !a.ok || !SurfaceId(colour) || !SurfaceId(alpha)) return;
  display::DXGLloadSurfAlpha(e, colour, alpha, x, y, colourName, alphaName, 0);
  // The two surfaces have separate step counts, so the names of one pair may land in different
  // slots.
  SurfPicNamePut(e, colour, NewestSlot(e, colour), colourName);
  SurfPicNamePut(e, alpha, NewestSlot(e, alpha), alphaName);
}

void CmdSMode(Engine& e, const char* args) {
  int32_t surface = -1, bits = 0, op = 0;
  Args a{e, args};
  a.Need(surface).Need(bits).Need(op);
  SurfRec* r = SurfGet(e, surface);
  if (!a.ok || !r) return;
  const uint32_t b = static_cast<uint32_t>(bits);
  // With ModeBits 6 and bits 3, op 0 clears to 4, op 2 toggles to 5 and an op such as 1 sets to 7.
  // For op -1, bits is not a mask but the number of the register that receives the current mode.
  switch (op) {
    case 0: r->ModeBits &= ~b; break;
    case 2: r->ModeBits ^= b; break;
    case -1: script::RegSet(e, bits, static_cast<int32_t>(r->ModeBits)); break;
    default: r->ModeBits |= b; break;
  }
}

void CmdSErase(Engine& e, const char* args) {
  int32_t surface = 0;
  Args a{e, args};
  a.Need(surface);
  if (script::ReplayGuard(e) || !a.ok) return;
  // Any negative id erases surfaces 0 to 999 together with their names.
  if (surface < 0) {
    for (int id = 0; id < 1000; ++id) {
      display::DXGLreleaseSurf(e, id);
      SurfPicNameClear(e, id);
    }
    return;
  }
  if (!SurfaceId(surface)) return;
  display::DXGLreleaseSurf(e, surface);
  SurfPicNameClear(e, surface);
}

void CmdSFillR(Engine& e, const char* args) {
  int32_t surface = -1, x = 0, y = 0, w = 0, h = 0, colour = 0;
  Args a{e, args};
  a.Need(surface).Need(x).Need(y).Need(w).Need(h).Need(colour);
  if (script::ReplayGuard(e) || !a.ok || !SurfaceId(surface)) return;
  const int id = BackRedirect(e, surface);
  const SurfRec* r = SurfGet(e, id);
  if (!r) return;
  // A negative size means up to the surface's far edge: on a surface 800 wide, x 100 gives w 700.
  // The redirected surface has to be looked up first, since its size is used here.
  if (w < 0) w = WrapSub(r->Width, x);
  if (h < 0) h = WrapSub(r->Height, y);
  const Rect rect{x, y, WrapAdd(x, w), WrapAdd(y, h)};
  display::DXGLfill(e, id, &rect, static_cast<uint32_t>(colour));
}

void CmdSCopy(Engine& e, const char* args) {
  int32_t dst = -1, src = -1;
  Args a{e, args};
  a.Need(dst).Need(src);
  if (script::ReplayGuard(e) || !a.ok || !SurfaceId(dst) || !SurfaceId(src)) return;
  // Only the source is redirected to the presented frame; a copy into BackSurf goes to that id
  // itself.
  src = BackRedirect(e, src);
  const SurfRec* s = SurfGet(e, src);
  const SurfRec* d = SurfGet(e, dst);
  if (!s || !d) return;
  // The common top-left area is copied without scaling: 800x600 into 640x700 copies 640x600.
  const Rect rect{0, 0, std::min(s->Width, d->Width), std::min(s->Height, d->Height)};
  display::DXGLcopy(e, src, &rect, dst, &rect, kNoKey);
}

void CmdSCopyR(Engine& e, const char* args) {
  int32_t dst = -1, dx = 0, dy = 0, src = -1, sx = 0, sy = 0, w = 0, h = 0;
  Args a{e, args};
  a.Need(dst).Need(dx).Need(dy).Need(src).Need(sx).Need(sy).Need(w).Need(h);
  if (script::ReplayGuard(e) || !a.ok || !SurfaceId(dst) || !SurfaceId(src)) return;
  src = BackRedirect(e, src);
  // Both rectangles take the same w and h, so the copy is unscaled, and the clipping is left to
  // DXGLcopyClip.
  const Rect sr{sx, sy, WrapAdd(sx, w), WrapAdd(sy, h)};
  const Rect dr{dx, dy, WrapAdd(dx, w), WrapAdd(dy, h)};
  display::DXGLcopyClip(e, src, &sr, dst, &dr, kNoKey);
}

void CmdDispOff(Engine& e, const char*) {
  if (script::ReplayGuard(e)) return;
  // Objects are hidden, not freed, and Dirty is set with Show so that the change is noticed. Ids
  // from kLayerMax up are left alone.
  for (int id = 0; id < kLayerMax; ++id) {
    Obj* o = ObjGet(e, id);
    if (!o) continue;
    o->Dirty = 1;
    o->Show = 0;
  }
  display::DXGLfill(e, display::BackSurf, nullptr, 0);
}

void CmdScreenPos(Engine& e, const char* args) {
  int32_t x = 0, y = 0;
  Args a{e, args};
  a.Need(x).Need(y);
  if (script::ReplayGuard(e) || !a.ok) return;
  e.display.ScreenOffsetX = x;
  e.display.ScreenOffsetY = y;
}

void CmdScreenClip(Engine& e, const char* args) {
  // The clip is read and accepted; drawing does not use it.
  int32_t v[4] = {};
  const char* p = script::SkipBlanks(args);
  for (int32_t& x : v) p = script::CalcOperand(e, p, x);
  script::ReplayGuard(e);
}

void CmdRedrawWait(Engine& e, const char*) {
  if (script::ReplayGuard(e)) return;
  // While no frame has been presented the command reports the wait status; otherwise it leaves the
  // status untouched.
  if (!e.sprite.FramePresented) e.script.CmdStatus = script::CmdStWait;
}

void CmdOvlCtrl(Engine& e, const char* args) {
  int32_t on = 0;
  Args a{e, args};
  a.Need(on);
  if (!a.ok) return;
  // The script passes "on" but the state stores "off", hence the inversion. A redraw is forced so
  // that the change shows even when no object changed.
  e.sprite.OverlayOff = on == 0 ? 1 : 0;
  e.sprite.ForceRedraw = 1;
}

void CmdRedrawAll(Engine& e, const char*) { e.sprite.ForceRedraw = 1; }

void CmdForceNoDraw(Engine& e, const char* args) {
  int32_t value = 0;
  Args a{e, args};
  a.Need(value);
  if (!a.ok) return;
  e.sprite.NoDrawFlag = static_cast<uint32_t>(value);
}

void CmdPartsBuilt(Engine& e, const char* args) {
  int32_t v[11] = {};
  Args a{e, args};
  // All eleven values are needed, in the order destination and place, source and place, tile size,
  // mask, columns, rows.
  for (int32_t& x : v) a.Need(x);
  if (!a.ok || !SurfaceId(v[0]) || !SurfaceId(v[3])) return;
  PartsBuild(e, {.Dst = v[0], .DstX = v[1], .DstY = v[2], .Src = v[3], .SrcX = v[4], .SrcY = v[5], .TileW = v[6],
                 .TileH = v[7], .Mask = static_cast<uint32_t>(v[8]), .Columns = v[9], .Rows = v[10]});
}

// The repetitions i in [0, reps) whose tile at start + i * size lies wholly
// within [0, limit): the others would be refused by the copy anyway.
void InsideRange(int64_t start, int64_t size, int64_t reps, int64_t limit, int64_t& first, int64_t& end) {
  first = start >= 0 ? 0 : (-start + size - 1) / size;
  // The sign is tested before dividing because integer division truncates toward zero: -5 / 20 + 1
  // would be 1 and admit a tile that does not fit.
  end = limit - size - start < 0 ? 0 : (limit - size - start) / size + 1;
  end = std::min(end, reps);
  // Keeps first no greater than end, so an empty range is simply a loop that does not run.
  first = std::min(first, end);
}

}  // namespace

void SurfPicNamePut(Engine& e, int surface, int slot, const char* name) {
  if (surface < 0 || surface >= kPicNameRows || slot < 0 || !name) return;
  const int at = slot * kPicNameSlotSize;
  // A row holds eight slots of 16 bytes, so names for slot 8 and later are not recorded.
  if (at >= kPicNameRowSize) return;
  const char* file = files::GetNamePtr(name);
  char* row = e.sprite.SurfPicNames[surface];
  // One byte is kept for the terminator: 127 bytes remain at slot 0 and 15 at slot 7. The row's
  // end is the only limit, so a long name may run on into the following slots.
  const size_t room = static_cast<size_t>(kPicNameRowSize - at) - 1;
  // Cut at the row's end, never inside a two-byte character.
  size_t n = 0;
  while (file[n] && n + static_cast<size_t>(sjis::CharLen(file + n)) <= room) n += static_cast<size_t>(sjis::CharLen(file + n));
  std::memcpy(row + at, file, n);
  row[at + n] = '\0';
}

void SurfPicNameClear(Engine& e, int surface) {
  if (surface < 0 || surface >= kPicNameRows) return;
  std::memset(e.sprite.SurfPicNames[surface], 0, kPicNameRowSize);
}

void PartsBuild(Engine& e, const PartsFrame& f) {
  const SurfRec* d = SurfGet(e, f.Dst);
  if (!d || !SurfGet(e, f.Src)) return;
  const int32_t tileW = f.TileW, tileH = f.TileH;
  const uint32_t mask = f.Mask;
  // An empty or reversed tile is never copied.
  if (tileW <= 0 || tileH <= 0) return;
  // Bit 15 is row 0, column 0 and bit 0 is row 3, column 3.
  auto present = [mask](int r, int c) { return (mask >> (15 - (4 * r + c))) & 1u; };
  // The tiles of the present slots lie side by side in the source, in slot order.
  int tile[4][4];
  int k = 0;
  // Mask 0xB000 has columns 0, 2 and 3 in row 0, which get source tiles 0, 1 and 2; absent slots
  // use up no tile in the strip.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) tile[r][c] = present(r, c) ? k++ : -1;
  int64_t y = f.DstY;
  for (int r = 0; r < 4; ++r) {
    if (((mask >> (12 - 4 * r)) & 0xF) == 0) continue;  // an empty row slot takes no height
    // Only row slot 2 repeats. A negative or zero count makes it vanish and take no height.
    const int64_t rowReps = r == 2 ? std::max<int64_t>(f.Rows, 0) : 1;
    int64_t rowFirst, rowEnd;
    InsideRange(y, tileH, rowReps, d->Height, rowFirst, rowEnd);
    for (int64_t i = rowFirst; i < rowEnd; ++i) {
      const int64_t ty = y + i * tileH;
      int64_t x = f.DstX;
      for (int c = 0; c < 4; ++c) {
        // An absent column takes no width, so the next tile closes up to the left.
        if (tile[r][c] < 0) continue;
        const int64_t colReps = c == 2 ? std::max<int64_t>(f.Columns, 0) : 1;
        int64_t colFirst, colEnd;
        InsideRange(x, tileW, colReps, d->Width, colFirst, colEnd);
        const int64_t sx = int64_t{f.SrcX} + int64_t{tile[r][c]} * tileW;
        // The source position is worked out in 64 bits, and the slot is skipped when it does not
        // fit a 32-bit rectangle.
        if (sx >= INT32_MIN && sx + tileW <= INT32_MAX) {
          const Rect sr{static_cast<int32_t>(sx), f.SrcY, static_cast<int32_t>(sx + tileW), WrapAdd(f.SrcY, tileH)};
          for (int64_t j = colFirst; j < colEnd; ++j) {
            // The cast cannot lose bits, because InsideRange admits only tiles lying within the
            // destination's width; the same holds for ty and its height.
            const int32_t tx = static_cast<int32_t>(x + j * tileW);
            const Rect dr{tx, static_cast<int32_t>(ty), tx + tileW, static_cast<int32_t>(ty + tileH)};
            display::DXGLcopy(e, f.Src, &sr, f.Dst, &dr, kNoKey);
          }
        }
        // Advances by every repetition, including those not drawn, so later columns keep their
        // place. With 16-pixel tiles, DstX 0, mask 0xB000 and 5 columns, column 3 starts at 16 +
        // 80 = 96.
        x += colReps * tileW;
      }
    }
    y += rowReps * tileH;
  }
}

std::span<const script::CmdEntry> SurfaceCommands() {
  // SPrintf joins with the text drawing, between SCopyR and DispOff.
  static const script::CmdEntry kTable[] = {
      {"SInit", CmdSInit},         {"SChk", CmdSChk},           {"SMake", CmdSMake},
      {"LoadPic", CmdLoadPic},     {"SSize", CmdSSize},         {"LoadPicAdd", CmdLoadPicAdd},
      {"LoadPicAddA", CmdLoadPicAddA}, {"SMode", CmdSMode},     {"SErase", CmdSErase},
      {"SFillR", CmdSFillR},       {"SCopy", CmdSCopy},         {"SCopyR", CmdSCopyR},
      {"DispOff", CmdDispOff},     {"ScreenPos", CmdScreenPos}, {"ScreenClip", CmdScreenClip},
      {"RedrawWait", CmdRedrawWait}, {"OvlCtrl", CmdOvlCtrl},   {"RedrawAll", CmdRedrawAll},
      {"ForceNoDraw", CmdForceNoDraw}, {"PartsBuilt", CmdPartsBuilt},
  };
  // The span refers to the static table, so it stays valid after the return.
  return kTable;
}

}  // namespace tavo::sprite
