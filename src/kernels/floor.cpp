// Floors: one template over pixel size, form and mode (tiled or single).
//
// Set-up arithmetic is 64-bit (128-bit where a product of two 32-bit
// quantities meets a 2^32 reciprocal), so no product wraps except the depth's
// own 32-bit product. Each row is resampled once into a line buffer, fogged
// on the way, then placed: tiled by block copies, or one keyed copy.
//
// Bounds: the source rectangle is cut to the source surface at set-up, every
// source row and column read lies inside it, and each drawn row is cut to the
// destination surface's width and rows, so nothing outside either surface is
// touched.
#include "kernels/floor.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "display/state.h"
#include "display/surface.h"
#include "kernels/geometry.h"
#include "kernels/span.h"

namespace tavo::kernels {

using display::BltRequest;
using display::SurfRec;

namespace {

using i128 = __int128;

// A remainder that is never negative (b > 0), so a scroll far to the left
// still lands inside the texture.
int64_t ModPos(int64_t a, int64_t b) {
  const int64_t m = a % b;
  return m < 0 ? m + b : m;
}

// A line buffer larger than this counts as one that cannot be had.
constexpr int64_t kMaxLineBytes = int64_t{64} << 20;

// The fog of one row: the halved weight and the addends per lane.
struct Fog {
  int32_t Weight;
  int32_t Add[4];
};

Fog RowFog(int64_t d, int32_t k12, int32_t k13, uint32_t colour) {
  Fog f{128, {0, 0, 0, 0}};
  if (d <= k12) return f;
  if (d >= k13) {
    f.Weight = 0;
    for (int c = 0; c < 4; ++c) f.Add[c] = static_cast<int32_t>(colour >> (8 * c) & 0xFFu);
    return f;
  }
  const int64_t g = (int64_t{k13} - d) * 255 / (int64_t{k13} - k12);  // 0..254
  f.Weight = static_cast<int32_t>((g + 1) >> 1);
  for (int c = 0; c < 4; ++c) f.Add[c] = static_cast<int32_t>(((256 - g) * (colour >> (8 * c) & 0xFFu)) >> 8);
  return f;
}

// Key tests of the single floor: when resampling and when copying.
template <Px P, Form F>
inline bool ResampleKey(uint32_t v, uint32_t key) {
  if constexpr (P == Px::k24) return ColourTest(v, key);
  else if constexpr (F == Form::kPlain) return WordTest(v, key);
  else return ColourTest32(v, key);
}
template <Px P>
inline bool CopyKey(uint32_t v, uint32_t key) {
  if constexpr (P == Px::k24) return ColourTest(v, key);
  else return WordTest(v, key);
}

// One source pixel fogged (or, when it is the key, kept) as the form does it.
template <Px P, Form F, bool Keyed>
inline uint32_t FogPixel(uint32_t s, const Fog& f, uint32_t key) {
  if constexpr (Keyed) {
    if (ResampleKey<P, F>(s, key)) return F == Form::kPlain ? s : s & 0x00FFFFFFu;
  }
  uint8_t sv[4], out[4] = {0, 0, 0, 0};
  std::memcpy(sv, &s, 4);
  if constexpr (F == Form::kPlain) {
    for (int c = 0; c < 3; ++c) out[c] = TonePlain(sv[c], f.Weight, f.Add[c]);
  } else {
    sv[3] = 0;  // the source's byte 3 enters the lanes as 0
    for (int c = 0; c < (P == Px::k32 ? 4 : 3); ++c)
      out[c] = ToneMmx(sv[c], static_cast<int16_t>(f.Weight), static_cast<int16_t>(f.Add[c]));
  }
  uint32_t v;
  std::memcpy(&v, out, 4);
  return v;
}

// Resamples one source row into `buf` (room for `cap` pixels plus 16 bytes):
// pixel index 0, then + step (16.16) per pixel, while inside [0, srcW).
// Answers the pixels appended.
template <Px P, Form F, bool Keyed>
int64_t Resample(uint8_t* buf, int64_t cap, const uint8_t* row, int64_t srcW, int64_t step, const Fog& f,
                 uint32_t key) {
  constexpr int n = static_cast<int>(P);
  constexpr Form scalar = F == Form::kMmx ? Form::kMmxModel : F;
  const int64_t whole = step >> 16;
  const uint32_t frac = static_cast<uint32_t>(step & 0xFFFF);
  int64_t pos = 0, cnt = 0;
  uint32_t acc = 0;
  auto next = [&](int64_t& p, uint32_t& a) {
    p += whole;
    a += frac;
    if (a > 0xFFFFu) a -= 0x10000u, ++p;
  };
  if constexpr (F == Form::kMmx) {
    PixelParams k{};
    for (int c = 0; c < 4; ++c) k.Ws16[c] = static_cast<int16_t>(f.Weight), k.Add16[c] = static_cast<int16_t>(f.Add[c]);
    k.Ws16[3] = 0;
    if (P == Px::k24) k.Add16[3] = 0;
    k.Key = key;
    const detail::MmxRegs regs = detail::MakeRegs(k);
    while (cnt + 4 <= cap) {
      int64_t p[4];
      int64_t q = pos;
      uint32_t a = acc;
      for (int j = 0; j < 4; ++j) p[j] = q, next(q, a);
      if (p[3] >= srcW) break;  // positions only grow
      const __m128i s = _mm_setr_epi32(static_cast<int32_t>(detail::LoadPixel<P>(row + p[0] * n)),
                                       static_cast<int32_t>(detail::LoadPixel<P>(row + p[1] * n)),
                                       static_cast<int32_t>(detail::LoadPixel<P>(row + p[2] * n)),
                                       static_cast<int32_t>(detail::LoadPixel<P>(row + p[3] * n)));
      __m128i out = detail::ToneBlock<true>(s, regs);
      if constexpr (Keyed) {
        const __m128i kept = P == Px::k32 ? _mm_and_si128(s, regs.ColourMask) : s;
        const __m128i m = detail::KeyMask<P, Key::kColour>(s, regs);
        out = _mm_or_si128(_mm_and_si128(m, kept), _mm_andnot_si128(m, out));
      }
      detail::Store4<P>(buf + cnt * n, out);
      cnt += 4, pos = q, acc = a;
    }
  }
  for (; cnt < cap && pos < srcW; ++cnt) {
    const uint32_t v = FogPixel<P, scalar, Keyed>(detail::LoadPixel<P>(row + pos * n), f, key);
    std::memcpy(buf + cnt * n, &v, n);
    next(pos, acc);
  }
  return cnt;
}

template <Px P>
void FillFog(uint8_t* d, int64_t count, uint32_t colour) {
  constexpr int n = static_cast<int>(P);
  for (int64_t i = 0; i < count; ++i) std::memcpy(d + i * n, &colour, n);
}

template <Px P, Form F, bool Tile>
uint32_t Floor(display::Layer& e, const BltRequest& r) {
  constexpr int n = static_cast<int>(P);
  if (!r.Params) return 1;
  int32_t k[15];
  std::memcpy(k, r.Params, sizeof k);
  SurfRec* src = display::SurfGet(e, r.SrcSurf);
  SurfRec* dst = display::SurfGet(e, r.DstSurf);
  if (!src || !dst || src->BytesPerPixel != n || dst->BytesPerPixel != n) return 1;
  // The source rectangle, cut to its surface.
  const int64_t sl = std::max<int64_t>(r.SrcRect.left, 0), st = std::max<int64_t>(r.SrcRect.top, 0);
  const int64_t srcW = std::min<int64_t>(r.SrcRect.right, src->Width) - sl;
  const int64_t srcH = std::min<int64_t>(r.SrcRect.bottom, src->Height) - st;
  // Scales and focal factor must be positive: each is a divisor.
  if (srcW <= 0 || srcH <= 0 || k[8] <= 0 || k[9] <= 0 || k[10] <= 0) return 1;
  const int64_t invX = (int64_t{1} << 32) / k[8], invY = (int64_t{1} << 32) / k[9];
  int64_t offX = 0, offY = 0;
  if constexpr (Tile) {
    const int64_t perX = srcW * k[8] / 65536, perY = srcH * k[9] / 65536;
    if (perX <= 0 || perY <= 0) return 1;
    offX = (800 * srcW + k[0]) % perX;
    offY = (800 * srcH + k[1]) % perY;
  }
  uint8_t* sp = Lock(e, r.SrcSurf, src);
  if (!sp) return 1;
  uint8_t* dp = Lock(e, r.DstSurf, dst);
  if (!dp) return 1;

  const int64_t minStep = std::min<int64_t>(int64_t{k[11]} * invX / k[10], srcW * invX);
  if (minStep <= 0) return 1;
  const int64_t cap = 4 * (srcW * invX / minStep);
  if (cap * n > kMaxLineBytes) return 0;
  std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[static_cast<size_t>(cap * n + 16)]);
  if (!buf) return 0;
  if (k[5] >= k[7]) return 1;

  const int64_t w = dst->Width;
  int64_t ct = r.DstClip ? r.DstClip->top : 0, cb = r.DstClip ? r.DstClip->bottom : dst->Height;
  ct = std::max<int64_t>(ct, 0), cb = std::min<int64_t>(cb, dst->Height);
  const int64_t yEnd = std::min<int64_t>(k[7], cb);
  // A row covers w pixels from x = k4; only those inside the surface are drawn.
  const int64_t i0 = std::max<int64_t>(0, -int64_t{k[4]}), i1 = std::min<int64_t>(w, w - k[4]);
  const uint32_t fog = P == Px::k32 ? static_cast<uint32_t>(k[14]) : static_cast<uint32_t>(k[14]) & 0xFFFFFFu;
  const int64_t stepCap = srcW * n * 65536;

  for (int64_t y = std::max<int64_t>(k[5], ct); y < yEnd; ++y) {
    uint8_t* rowp = dp + static_cast<ptrdiff_t>(y) * dst->Pitch;
    uint8_t* out = rowp + static_cast<ptrdiff_t>(k[4] + i0) * n;  // pixel i0 of the row
    if (y == k[3]) {
      if (Tile && i0 < i1) FillFog<P>(out, i1 - i0, fog);
      continue;
    }
    const int64_t d0 = int64_t{MulWrap(k[10], k[2])} / (int64_t{k[3]} - y);
    const int64_t d = d0 < 0 ? -d0 : d0;
    const int64_t step = static_cast<int64_t>(std::min<i128>(i128{int64_t{k[11]} + d} * invX / k[10], stepCap));
    int64_t rr;
    if constexpr (Tile) {
      rr = ModPos(static_cast<int64_t>(i128{offY + d} * invY / 65536 % srcH), srcH);
    } else {
      const i128 r9 = i128{int64_t{k[1]} + d} * invY / 65536;
      if (r9 < 0 || r9 >= srcH) continue;
      rr = static_cast<int64_t>(r9);
    }
    const Fog f = RowFog(d, k[12], k[13], static_cast<uint32_t>(k[14]));
    const uint8_t* srow = sp + static_cast<ptrdiff_t>(st + rr) * src->Pitch + static_cast<ptrdiff_t>(sl) * n;
    // A step of 0 or less would not move along the row: nothing is resampled.
    const int64_t cnt = step > 0 ? Resample<P, F, !Tile>(buf.get(), cap, srow, srcW, step, f, r.ColourKey) : 0;
    if (i0 >= i1) continue;
    if constexpr (Tile) {
      if (cnt == 0) {
        FillFog<P>(out, i1 - i0, fog);
        continue;
      }
      const i128 t = 2 * (i128{offX} * invY / 65536) + w;
      const i128 h = (w - t * 65536 / step) / 2;
      const int64_t phase = static_cast<int64_t>((800 * i128{cnt} - h % cnt + cnt) % cnt);  // in pixels
      int64_t j = (phase + i0) % cnt;
      for (int64_t i = i0; i < i1;) {
        const int64_t len = std::min(cnt - j, i1 - i);
        std::memcpy(rowp + static_cast<ptrdiff_t>(k[4] + i) * n, buf.get() + j * n, static_cast<size_t>(len * n));
        i += len, j = 0;
      }
    } else {
      if (cnt == 0) continue;
      const i128 t = 2 * (i128{k[0]} * invY / 65536) + w;
      const i128 h = (w - t * 65536 / step) / 2;
      const i128 s = -i128{cnt} - h;  // the buffer pixel at row pixel 0
      if (s >= cnt || s < -i128{w}) continue;
      const int64_t a = static_cast<int64_t>(std::max<i128>(i0, -s));
      const int64_t b = static_cast<int64_t>(std::min<i128>(i1, cnt - s));
      for (int64_t i = a; i < b; ++i) {
        const uint8_t* px = buf.get() + (i + static_cast<int64_t>(s)) * n;
        if (!CopyKey<P>(detail::LoadPixel<P>(px), r.ColourKey))
          std::memcpy(rowp + static_cast<ptrdiff_t>(k[4] + i) * n, px, n);
      }
    }
  }
  return 1;
}

}  // namespace

uint32_t Ext24FloorTile(display::Layer& e, const BltRequest& r) { return Floor<Px::k24, Form::kPlain, true>(e, r); }
uint32_t Ext32FloorTile(display::Layer& e, const BltRequest& r) { return Floor<Px::k32, Form::kPlain, true>(e, r); }
uint32_t Ext24MFloorTile(display::Layer& e, const BltRequest& r) { return Floor<Px::k24, Form::kMmx, true>(e, r); }
uint32_t Ext32MFloorTile(display::Layer& e, const BltRequest& r) { return Floor<Px::k32, Form::kMmx, true>(e, r); }
uint32_t Ext24Floor(display::Layer& e, const BltRequest& r) { return Floor<Px::k24, Form::kPlain, false>(e, r); }
uint32_t Ext32Floor(display::Layer& e, const BltRequest& r) { return Floor<Px::k32, Form::kPlain, false>(e, r); }
uint32_t Ext24MFloor(display::Layer& e, const BltRequest& r) { return Floor<Px::k24, Form::kMmx, false>(e, r); }
uint32_t Ext32MFloor(display::Layer& e, const BltRequest& r) { return Floor<Px::k32, Form::kMmx, false>(e, r); }

}  // namespace tavo::kernels
