// Mosaic and blur. The mosaic is plain code in both forms: its work is in
// sampling and in the display layer's fills. The blur filters each row into
// a line of result pixels and blends that line with the row loops of span.h,
// so its plain and MMX forms are exactly the base blends'.
#include "kernels/mosaic_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "display/surface.h"
#include "engine.h"
#include "kernels/frame.h"
#include "kernels/pixel.h"
#include "kernels/span.h"
#include "script/random.h"
#include "sprite/object.h"

namespace tavo::kernels {

using display::BltRequest;
using display::Rect;
using display::SurfRec;

namespace {

struct Box64 {
  int64_t l, t, r, b;
  bool Empty() const { return r <= l || b <= t; }
};

Box64 Cut(const Box64& a, const Box64& b) {
  return {std::max(a.l, b.l), std::max(a.t, b.t), std::min(a.r, b.r), std::min(a.b, b.b)};
}

Box64 ClipBox(const Rect* clip, const SurfRec& s) {
  const Box64 surf{0, 0, s.Width, s.Height};
  return clip ? Cut(Box64{clip->left, clip->top, clip->right, clip->bottom}, surf) : surf;
}

// Grid offset of one axis: r = (phase - half) mod size with the dividend's
// sign, moved by half a cell toward the inside.
int64_t GridOffset(int64_t phase, int64_t size) {
  const int64_t half = size / 2;
  const int64_t rem = (phase - half) % size;
  return rem > 0 ? rem - half : rem + half;
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

template <Px P>
uint32_t PixelValue(const uint8_t* p) {
  if constexpr (P == Px::k24) {
    return Colour24(p);
  } else {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
  }
}

template <Px P>
uint32_t Mosaic(Engine& e, const BltRequest& r) {
  constexpr int bpp = static_cast<int>(P);
  const sprite::Obj* o = e.sprite.DrawObj;
  if (!o || !r.Params) return 1;
  const int32_t* k = r.Params;
  const int64_t cw = k[2], ch = k[3], stepX = k[10], stepY = k[11];
  if (cw <= 0 || ch <= 0 || stepX <= 0 || stepY <= 0) return 1;
  const int64_t sampleCols = k[8] > 0 ? (int64_t{k[8]} + stepX - 1) / stepX : 0;
  const int64_t sampleRows = k[9] > 0 ? (int64_t{k[9]} + stepY - 1) / stepY : 0;
  if (sampleCols * sampleRows > 256 || sampleCols == 0 || sampleRows == 0) return 1;

  SurfRec* dst = display::SurfGet(e, r.DstSurf);
  SurfRec* smp = display::SurfGet(e, r.ExtValue0);
  SurfRec* src = r.SrcSurf >= 0 ? display::SurfGet(e, r.SrcSurf) : nullptr;
  if (!dst || !smp || dst->BytesPerPixel != bpp || smp->BytesPerPixel != bpp) return 1;
  if (src && src->BytesPerPixel != bpp) return 1;
  if (src) {
    if (!display::DXGLlock(e, r.SrcSurf, 1)) return 1;
    e.display.CurSurf = src;
  }
  if (!display::DXGLlock(e, r.ExtValue0, 1)) return 1;
  e.display.CurSurf = smp;

  const int64_t X = o->PosX, Y = o->PosY, SX = o->SrcX, SY = o->SrcY, SW = o->SrcW, SH = o->SrcH;
  const int64_t h2 = cw / 2, h3 = ch / 2;
  const int64_t ox = GridOffset(k[0], cw), oy = GridOffset(k[1], ch);
  const int64_t nx = (SW - ox + h2 - 1 + cw) / cw + 1, ny = (SH - oy + h3 - 1 + ch) / ch + 1;
  const Box64 clip = ClipBox(r.DstClip, *dst);
  const Box64 picture{SX, SY, SX + SW, SY + SH};
  const bool sampleIsDst = r.ExtValue0 == r.DstSurf;
  // Samples are held inside their bound, which never reaches past the sample surface.
  const Box64 hold = Cut(sampleIsDst ? clip : picture, Box64{0, 0, smp->Width, smp->Height});
  const Box64 srcSurf = src ? Box64{0, 0, src->Width, src->Height} : Box64{0, 0, 0, 0};
  const int64_t winX = P == Px::k24 ? -int64_t{k[6]} : int64_t{k[6]};
  const int64_t winY = P == Px::k24 ? -int64_t{k[7]} : int64_t{k[7]};
  const uint32_t background = static_cast<uint32_t>(k[5]);
  uint32_t list[256];

  // Only the cells that meet the clip are visited: a huge source rectangle
  // would otherwise cost a cell visit per grid point however little is seen.
  const int64_t baseX = ox + X - h2, baseY = oy + Y - h3;
  const int64_t i0 = std::max<int64_t>(0, FloorDiv(clip.l - baseX, cw));
  const int64_t i1 = std::min(nx, FloorDiv(clip.r - baseX + cw - 1, cw));
  const int64_t j0 = std::max<int64_t>(0, FloorDiv(clip.t - baseY, ch));
  const int64_t j1 = std::min(ny, FloorDiv(clip.b - baseY + ch - 1, ch));

  for (int64_t j = j0; j < j1; ++j) {
    const int64_t gy = SY + oy + j * ch;
    for (int64_t i = i0; i < i1; ++i) {
      const int64_t gx = SX + ox + i * cw;
      const bool inPicture = gx >= picture.l && gx < picture.r && gy >= picture.t && gy < picture.b;
      bool drawn = true;
      if (src) {
        // A grid point of the picture that lies off its surface counts as
        // lying outside the picture.
        if (inPicture && gx >= srcSurf.l && gx < srcSurf.r && gy >= srcSurf.t && gy < srcSurf.b) {
          const uint8_t* sp = display::DXGLlock(e, r.SrcSurf, 1);
          if (!sp) return 1;
          const uint8_t* p = sp + gy * src->Pitch + gx * bpp;
          drawn = P == Px::k24 ? !ColourTest(Colour24(p), r.ColourKey) : !WordTest(PixelValue<P>(p), r.ColourKey);
        } else {
          drawn = k[4] > 0;
        }
      }
      if (!drawn || hold.Empty()) continue;
      const uint8_t* base = display::DXGLlock(e, r.ExtValue0, 1);
      if (!base) return 1;
      const int64_t originX = sampleIsDst ? gx + X - SX : gx, originY = sampleIsDst ? gy + Y - SY : gy;
      int count = 0;
      for (int64_t sy = 0; sy < k[9]; sy += stepY) {
        const int64_t py = std::clamp(originY + winY + sy, hold.t, hold.b - 1);
        for (int64_t sx = 0; sx < k[8]; sx += stepX) {
          const int64_t px = std::clamp(originX + winX + sx, hold.l, hold.r - 1);
          const uint32_t v = PixelValue<P>(base + py * smp->Pitch + px * bpp);
          if (v != background) list[count++] = v;
        }
      }
      if (count == 0) continue;
      const uint32_t colour = list[script::Random(e, static_cast<uint32_t>(count))];
      const int64_t cl = gx + X - h2 - SX, ct = gy + Y - h3 - SY;
      const Box64 cell = Cut(Box64{cl, ct, cl + cw, ct + ch}, clip);
      if (cell.Empty()) continue;
      const Rect fill{static_cast<int32_t>(cell.l), static_cast<int32_t>(cell.t), static_cast<int32_t>(cell.r),
                      static_cast<int32_t>(cell.b)};
      display::DXGLfill(e, r.DstSurf, &fill, colour);
    }
  }
  return 1;
}

// One channel's step with decay k: an 11-bit fixed-point running value.
inline int32_t DecayStep(int32_t acc, int32_t s, int32_t k) { return s * (2048 - k) + ((k * acc) >> 11); }

template <Px P, Form F>
uint32_t Blur(Engine& e, const BltRequest& r) {
  constexpr int bpp = static_cast<int>(P);
  SurfRec* src = display::SurfGet(e, r.SrcSurf);
  SurfRec* dst = display::SurfGet(e, r.DstSurf);
  if (!src || !dst || src->BytesPerPixel != bpp || dst->BytesPerPixel != bpp) return 1;
  // The rows are read only inside the source surface: a source rectangle
  // reaching past it is cut, the destination's corner moving along.
  const Box64 s0{r.SrcRect.left, r.SrcRect.top, r.SrcRect.right, r.SrcRect.bottom};
  const Box64 s = Cut(s0, Box64{0, 0, src->Width, src->Height});
  if (s.Empty()) return 1;
  const int64_t W = s.r - s.l, H = s.b - s.t;
  const int64_t dl = int64_t{r.DstRect.left} + (s.l - s0.l), dt = int64_t{r.DstRect.top} + (s.t - s0.t);
  const Box64 clip = ClipBox(r.DstClip, *dst);

  uint8_t* sp = display::DXGLlock(e, r.SrcSurf, 1);
  if (!sp) return 1;
  e.display.CurSurf = src;
  uint8_t* dp = display::DXGLlock(e, r.DstSurf, 1);
  if (!dp) return 1;
  e.display.CurSurf = dst;
  const size_t values = static_cast<size_t>(W) * 3;
  // The first block also holds the line of result pixels that is blended.
  std::unique_ptr<int32_t[]> fwd(new (std::nothrow) int32_t[values + static_cast<size_t>(W)]());
  if (!fwd) return 0;
  std::unique_ptr<int32_t[]> back(new (std::nothrow) int32_t[values]());
  if (!back) return 0;
  uint8_t* line = reinterpret_cast<uint8_t*>(fwd.get() + values);

  const int32_t k1 = r.Params ? r.Params[1] : 0, k2 = r.Params ? r.Params[2] : 0;
  const bool both = k1 > 0 && k2 > 0, forwardOnly = k1 > 0 && k2 <= 0;
  const int32_t kf = std::clamp(k1, 0, 2047), kb = std::clamp(k2, 0, 2047);
  const int64_t t = std::min<int64_t>(BlurStepTable(kf), W - 1), t2 = std::min<int64_t>(BlurStepTable(kb), W - 1);
  const PixelParams pp = RequestParams(r, true);

  const int64_t yEnd = std::min(dt + H, clip.b);
  const int64_t xs = std::max(dl, clip.l), xe = std::min(dl + W, clip.r);
  for (int64_t y = std::max(dt, clip.t); y < yEnd; ++y) {
    if (xs >= xe) break;
    const uint8_t* row = sp + (s.t + (y - dt)) * src->Pitch + s.l * bpp;
    auto px = [&](int64_t i, int c) { return int32_t{row[i * bpp + c]}; };
    for (int c = 0; c < 3; ++c) {
      int32_t* A = fwd.get() + static_cast<size_t>(c) * W;
      int32_t* B = back.get() + static_cast<size_t>(c) * W;
      if (both) {
        int32_t acc = px(0, c) * 2048;
        for (int64_t i = 0; i < W; ++i) A[i] = acc = DecayStep(acc, px(std::min(i + t, W - 1), c), kf);
        acc = px(W - 1, c) * 2048;
        for (int64_t i = W - 1; i >= 0; --i) B[i] = acc = DecayStep(acc, px(std::max<int64_t>(i - t2, 0), c), kb);
        for (int64_t i = 0; i < W; ++i) line[i * bpp + c] = static_cast<uint8_t>((A[i] + B[i]) >> 12);
      } else if (forwardOnly) {
        int32_t acc = px(0, c) * 2048;
        for (int64_t i = 0; i < W; ++i) A[i] = acc = DecayStep(acc, px(i, c), kf);
        for (int64_t i = 0; i < W; ++i) line[i * bpp + c] = static_cast<uint8_t>(A[i] >> 11);
      } else {
        int32_t acc = px(W - 1, c) * 2048;
        for (int64_t i = W - 1; i >= 0; --i) B[i] = acc = DecayStep(acc, px(i, c), kb);
        for (int64_t i = 0; i < W; ++i) line[i * bpp + c] = static_cast<uint8_t>(B[i] >> 11);
      }
    }
    if constexpr (P == Px::k32) {
      for (int64_t i = 0; i < W; ++i) line[i * 4 + 3] = 0;
    }
    DrawRows<P, Op::kBlend, F, Key::kNone>(dp + y * dst->Pitch + xs * bpp, 0, line + (xs - dl) * bpp, 0,
                                           static_cast<int32_t>(xe - xs), 1, pp);
  }
  return 1;
}

}  // namespace

int32_t BlurStepTable(int32_t i) {
  if (i <= 0 || i >= 2048) return 0;
  const double steps = std::trunc(std::log(2.0 / 3.0) / std::log(i / 2048.0));
  return static_cast<int32_t>(std::trunc(steps / 2.0));
}

uint32_t Ext24Mosaic(Engine& e, const BltRequest& r) { return Mosaic<Px::k24>(e, r); }
uint32_t Ext32Mosaic(Engine& e, const BltRequest& r) { return Mosaic<Px::k32>(e, r); }

uint32_t Ext24Blur(Engine& e, const BltRequest& r) { return Blur<Px::k24, Form::kPlain>(e, r); }
uint32_t Ext32Blur(Engine& e, const BltRequest& r) { return Blur<Px::k32, Form::kPlain>(e, r); }
uint32_t Ext24MBlur(Engine& e, const BltRequest& r) { return Blur<Px::k24, Form::kMmx>(e, r); }
uint32_t Ext32MBlur(Engine& e, const BltRequest& r) { return Blur<Px::k32, Form::kMmx>(e, r); }

}  // namespace tavo::kernels
