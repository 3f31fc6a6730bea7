/*
 * Shrinks the 800 x 600 area of a surface into small pictures of packed 3-byte pixels, draws such
 * pictures back onto surfaces, and recolours surfaces through tone curves. The two script commands
 * evaluate their arguments first, stop there when ReplayGuard holds, and otherwise hand over to
 * ThumbMake, ThumbDraw or ColFilterApply. The pictures stay in the sprite state between commands,
 * so one command can take a picture and a later one draw it. Pixels are touched only after
 * DXGLlock with 1 has returned a pointer.
 */
#include "sprite/thumbnails.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/saved_surfaces.h"
#include "display/surface.h"
#include "engine.h"
#include "script/args.h"
#include "script/executor.h"

namespace tavo::sprite {
namespace {

constexpr int kAreaW = 800;
constexpr int kAreaH = 600;

// Keeps the low 32 bits, so a result out of range wraps round instead of being clamped: 2147483648
// becomes -2147483648.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Signed division truncating toward zero; the divisors here are never 0 but
// INT_MIN / -1 is kept from trapping.
int64_t Div(int64_t a, int64_t b) { return b == 0 ? 0 : a / b; }

// The tone curve of a group {k, y0, yk, y255} at v (0-255).
int32_t Curve(const int32_t* g, int32_t v) {
  // Two straight segments: y0 at 0 to yk at k, then on to y255 at 255. With k = 255 the first
  // segment takes every v, so 255 - k is not 0 below; with k under 1 only the second is used.
  // {128, 0, 105, 255} gives 105 at v = 128 and 105 + 150 * 72 / 127 = 190 at v = 200.
  const int64_t k = g[0], y0 = g[1], yk = g[2], y255 = g[3];
  if (k >= 1 && v <= k) return Wrap(y0 + Div(Wrap((yk - y0) * v), k));
  return Wrap(yk + Div(Wrap((y255 - yk) * (v - k)), 255 - k));
}

// Alpha 0 keeps v and 255 gives f; alpha 128 with v = 100 and f = 200 gives 38300 / 255 = 150. The
// cast keeps the low byte, it does not clamp.
uint8_t Blend(int32_t alpha, int32_t v, int32_t f) {
  const int64_t a = alpha;
  return static_cast<uint8_t>(Wrap(Div(Wrap((255 - a) * v + static_cast<int64_t>(f) * a), 255)));
}

// k goes into the lowest byte and y255 into the highest, each cut to 8 bits: {128, 0, 105, 255}
// packs to 0xFF690080.
int32_t PackGroup(const int32_t* g) {
  return static_cast<int32_t>((static_cast<uint32_t>(g[3] & 0xFF) << 24) | (static_cast<uint32_t>(g[2] & 0xFF) << 16) |
                              (static_cast<uint32_t>(g[1] & 0xFF) << 8) | static_cast<uint32_t>(g[0] & 0xFF));
}

void CmdScrSnap(Engine& e, const char* a) {
  int32_t op = 0, surface = 0, x = 0, y = 0;
  a = script::Calc(e, a, op);
  a = script::Calc(e, a, surface);
  a = script::Calc(e, a, x);
  script::Calc(e, a, y);
  if (script::ReplayGuard(e)) return;
  State& s = e.sprite;
  switch (op) {
    case 0:
      s.ThumbSrcSurf = surface;
      break;
    case 16:
      ThumbMake(e, s.Thumbnail, surface, kThumbW, kThumbH, 2, 2);
      // The save block holds its own copy of the picture, so it has to be refreshed whenever
      // Thumbnail is retaken.
      std::memcpy(e.saves.Block.Thumbnail, s.Thumbnail, sizeof s.Thumbnail);
      break;
    case 17:
      ThumbMake(e, s.ThumbPreview, surface, kThumbW, kThumbH, 2, 2);
      break;
    case 32:
      ThumbDraw(e, surface, x, y, s.Thumbnail, kThumbW, kThumbH);
      break;
    case 33:
      ThumbDraw(e, surface, x, y, s.ThumbPreview, kThumbW, kThumbH);
      break;
    default:
      break;
  }
}

void CmdColFilter(Engine& e, const char* a) {
  int32_t dst = 0, src = 0, alpha = 0, mode = 0;
  int32_t c[12] = {};
  a = script::Calc(e, a, dst);
  a = script::Calc(e, a, src);
  a = script::Calc(e, a, alpha);
  a = script::Calc(e, a, mode);
  script::CalcArgs(e, a, c);
  if (script::ReplayGuard(e)) return;
  // Modes 1 and 17 ignore the script's twelve curve values and use built-in ones on grey. Other
  // modes keep their low four bits and the script's curves, so 16 filters per channel and 33
  // filters grey.
  if (mode == 1) {
    const int32_t grey[12] = {255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255};
    ColFilterApply(e, dst, src, alpha, 1, grey);
  } else if (mode == 17) {
    const int32_t sepia[12] = {255, 0, 255, 255, 128, 0, 105, 255, 128, 0, 90, 255};
    ColFilterApply(e, dst, src, alpha, 1, sepia);
  } else {
    ColFilterApply(e, dst, src, alpha, mode & 15, c);
  }
}

}  // namespace

int ThumbMake(Engine& e, uint8_t* dst, int surface, int w, int h, int sx, int sy) {
  if (!dst || w < 1 || w > 799 || h < 1 || sx < 1 || sy < 1 || surface < 0) return 0;
  const int64_t cx = static_cast<int64_t>(w) * sx, cy = static_cast<int64_t>(h) * sy;
  const display::SurfRec* r = display::SurfGet(e, surface);
  // The sampled area is fixed; a smaller surface would be read past its end.
  if (!r || r->Width < kAreaW || r->Height < kAreaH || r->BytesPerPixel < 3) return 0;
  const uint8_t* px = display::DXGLlock(e, surface, 1);
  if (!px) return 0;
  const int bpp = r->BytesPerPixel;
  const int64_t pitch = r->Pitch;
  // Spreads cx samples over 800 columns in whole steps, carrying the remainder in accX. For w =
  // 112 and sx = 2, cx is 224, the step 3 and the remainder 128; accX starts at 112, so the
  // samples fall on columns 0, 4, 7 and so on, and all 224 steps add up to 800. Rows work the same
  // way with accY.
  const int64_t stepX = kAreaW / cx, remX = kAreaW % cx;
  const int64_t stepY = kAreaH / cy, remY = kAreaH % cy;
  std::vector<int32_t> sums(static_cast<size_t>(w) * 3);
  int64_t row = 0, accY = cy / 2;
  for (int band = 0; band < h; ++band) {
    std::fill(sums.begin(), sums.end(), 0);
    for (int sr = 0; sr < sy; ++sr) {
      const uint8_t* line = px + row * pitch;
      int64_t col = 0, accX = cx / 2;
      for (int t = 0; t < w; ++t) {
        for (int sc = 0; sc < sx; ++sc) {
          const uint8_t* p = line + col * bpp;
          for (int c = 0; c < 3; ++c) sums[static_cast<size_t>(t) * 3 + c] += p[c];
          col += stepX;
          accX += remX;
          if (accX >= cx) {
            ++col;
            accX -= cx;
          }
        }
      }
      row += stepY;
      accY += remY;
      if (accY >= cy) {
        ++row;
        accY -= cy;
      }
    }
    const int32_t n = sx * sy;
    // The average is cut, not rounded: samples 10, 11, 11, 11 give 43 / 4 = 10.
    for (size_t i = 0; i < sums.size(); ++i) dst[i] = static_cast<uint8_t>(sums[i] / n);
    dst += static_cast<size_t>(w) * 3;
  }
  display::DXGLlock(e, surface, 0);
  return 1;
}

int ThumbDraw(Engine& e, int surface, int x, int y, const uint8_t* src, int w, int h) {
  if (!src) return 0;
  const display::SurfRec* r = display::SurfGet(e, surface);
  if (!r || r->BytesPerPixel < 3) return 1;
  uint8_t* px = display::DXGLlock(e, surface, 1);
  if (!px) return 1;
  for (int64_t rr = 0; rr < h && y + rr < r->Height; ++rr) {
    if (y + rr < 0) continue;
    uint8_t* line = px + (y + rr) * static_cast<int64_t>(r->Pitch);
    for (int64_t c = 0; c < w && x + c < r->Width; ++c) {
      // Columns left of the surface are skipped but still counted in the source, so at x = -5
      // source column 5 lands in column 0.
      if (x + c < 0) continue;
      std::memcpy(line + (x + c) * r->BytesPerPixel, src + (rr * w + c) * 3, 3);
    }
  }
  display::DXGLlock(e, surface, 0);
  return 1;
}

int ColFilterApply(Engine& e, int dst, int src, int32_t alpha, int32_t mode, const int32_t (&curve)[12]) {
  const display::SurfRec* s = display::SurfGet(e, src);
  const display::SurfRec* d = display::SurfGet(e, dst);
  if (!s || !d || s->BytesPerPixel < 3 || d->BytesPerPixel < 3) return 1;
  const uint8_t* sp = display::DXGLlock(e, src, 1);
  uint8_t* dp = display::DXGLlock(e, dst, 1);
  if (sp && dp && (mode == 0 || mode == 1)) {
    const int w = std::min(s->Width, d->Width), h = std::min(s->Height, d->Height);
    for (int y = 0; y < h; ++y) {
      const uint8_t* si = sp + static_cast<int64_t>(y) * s->Pitch;
      uint8_t* di = dp + static_cast<int64_t>(y) * d->Pitch;
      for (int x = 0; x < w; ++x, si += s->BytesPerPixel, di += d->BytesPerPixel) {
        // All three bytes are read before any is written, which filtering in place depends on.
        const int32_t b0 = si[0], b1 = si[1], b2 = si[2];
        if (mode == 0) {
          di[0] = Blend(alpha, b0, Curve(curve, b0));
          di[1] = Blend(alpha, b1, Curve(curve + 4, b1));
          di[2] = Blend(alpha, b2, Curve(curve + 8, b2));
        } else {
          const int32_t g = (b0 + b1 + b2) / 3;
          // The groups run the other way round than in mode 0: here the first curve makes byte 2
          // and the third makes byte 0.
          di[0] = Blend(alpha, g, Curve(curve + 8, g));
          di[1] = Blend(alpha, g, Curve(curve + 4, g));
          di[2] = Blend(alpha, g, Curve(curve, g));
        }
      }
    }
  }
  if (sp) display::DXGLlock(e, src, 0);
  // In place both pointers belong to one surface, which the line above has already released.
  if (dp && dst != src) display::DXGLlock(e, dst, 0);
  if (display::StepRecordingOn(e) && dst == src) {
    const int32_t p[6] = {0,
                          0,
                          static_cast<int32_t>((static_cast<uint32_t>(mode) << 8) + static_cast<uint32_t>(alpha)),
                          PackGroup(curve),
                          PackGroup(curve + 4),
                          PackGroup(curve + 8)};
    display::SavedStepAppend(e, dst, -1, p);
  }
  return 1;
}

std::span<const script::CmdEntry> ThumbnailCommands() {
  static const script::CmdEntry kTable[] = {{"ScrSnap", CmdScrSnap}, {"ColFilter", CmdColFilter}};
  return kTable;
}

}  // namespace tavo::sprite
