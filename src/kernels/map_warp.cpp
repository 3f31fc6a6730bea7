// Map warps over the clipped frame and the index warp over the source-clipped
// rectangle, pixel by pixel through the scalar rules of pixel.h (the MMX
// arrays through the scalar model of the lanes).
#include "kernels/map_warp.h"

#include <algorithm>
#include <cstring>

#include "display/state.h"
#include "display/surface.h"
#include "kernels/frame.h"
#include "kernels/fx_tables.h"
#include "kernels/gather_block.h"
#include "kernels/geometry.h"
#include "kernels/pixel.h"
#include "kernels/span.h"

namespace tavo::kernels {

using display::BltRequest;
using display::SurfRec;

namespace {

// Each range test is one unsigned compare: a negative value wraps past any
// size, and no size here is negative (the tables refuse negative counts).
inline bool Below(int64_t v, int64_t size) { return static_cast<uint64_t>(v) < static_cast<uint64_t>(size); }

// A map's view with its cell count worked out once, held by value in the
// kernel: a local whose address never escapes stays in registers across the
// pixel writes, which might otherwise alias the view's fields.
struct MapRegs {
  const int16_t* Map;
  const int16_t* U;
  const int16_t* V;
  int64_t Cells, CountU, CountV;
};
inline MapRegs Regs(const AxisMapView& m) {
  return {m.Map, m.U, m.V, int64_t{m.Width} * m.Height, m.CountU, m.CountV};
}

// The cell at `index` of a map and the place it sends (u, v) to, before the
// wrap; false when the cell or its axis entries lie outside the block.
inline bool MapPlace(const MapRegs& m, int64_t index, int64_t& x, int64_t& y) {
  if (!Below(index, m.Cells)) return false;
  const int64_t u = m.Map[2 * index], v = m.Map[2 * index + 1];
  if (!Below(u, m.CountU) || !Below(v, m.CountV)) return false;
  x = u + m.U[2 * u] + m.V[2 * v];
  y = v + m.U[2 * u + 1] + m.V[2 * v + 1];
  return true;
}

// While negative add the size, then modulo the size. A place already inside
// is most places of a warp, and needs no division.
inline int64_t WrapInto(int64_t v, int64_t size) {
  if (Below(v, size)) return v;
  v %= size;
  return v < 0 ? v + size : v;
}

template <Px P, Form F, Key K, bool Two>
uint32_t MapWarp(display::Layer& e, const BltRequest& r) {
  constexpr int n = static_cast<int>(P);
  constexpr Form scalar = F == Form::kMmx ? Form::kMmxModel : F;
  FrameSpans f;
  if (!ClippedFrame(e, r, n, f)) return 1;
  AxisMapView a, b;
  if (!FxAxisMap(FxSlotsOf(e), Param(r, 0), a) || a.Width <= 0) return 1;
  if (Two && (!FxAxisMap(FxSlotsOf(e), Param(r, 5), b) || b.Width <= 0 || b.Height <= 0)) return 1;
  const int64_t k1 = Param(r, 1), k2 = Param(r, 2), k3 = Param(r, 3), k4 = Param(r, 4);
  const int64_t k6 = Param(r, 6), k7 = Param(r, 7), k8 = Param(r, 8), k9 = Param(r, 9);
  const int64_t w = f.Width, h = f.Height;
  const PixelParams k = RequestParams(r, false);
  // The source pixel a destination pixel samples, or null when a cell or an
  // axis entry it needs lies outside its block.
  const MapRegs ma = Regs(a), mb = Regs(b);
  const int64_t bw = b.Width, bh = b.Height, bBase = k7 * bw + k6;
  const uint8_t* const src = f.Src;
  const int64_t srcPitch = f.SrcPitch;
  auto sample = [&](int64_t index) __attribute__((always_inline)) -> const uint8_t* {
    int64_t sx, sy;
    if (!MapPlace(ma, index, sx, sy)) return nullptr;
    sx += k3, sy += k4;
    if constexpr (Two) {
      const int64_t p = WrapInto(sx, bw), q = WrapInto(sy, bh);
      if (!MapPlace(mb, bBase + q * bw + p, sx, sy)) return nullptr;
      sx += k8, sy += k9;
    }
    sx = WrapInto(sx, w), sy = WrapInto(sy, h);
    return src + sy * srcPitch + sx * n;
  };
  // Blocks read four samples before writing four pixels: only when the
  // destination is not also the source.
  [[maybe_unused]] const bool blocks = F == Form::kMmx && r.SrcSurf != r.DstSurf;
  [[maybe_unused]] detail::MmxRegs regs;
  if constexpr (F == Form::kMmx) regs = detail::MakeRegs(k);
  // A row is drawn in chunks: first every sample place of the chunk (the
  // places depend on the maps alone, never on pixels, so working them out
  // before any write changes nothing), then the pixels. The places' long
  // chains of dependent map reads then overlap from pixel to pixel instead of
  // waiting behind the blends.
  constexpr int64_t kChunk = 64;
  const uint8_t* place[kChunk];
  for (int64_t y = 0; y < h; ++y) {
    uint8_t* drow = f.Dst + y * f.DstPitch;
    const int64_t rowStart = (k2 + y) * a.Width + k1;
    for (int64_t c0 = 0; c0 < w; c0 += kChunk) {
      const int64_t cw = std::min(kChunk, w - c0);
      for (int64_t i = 0; i < cw; ++i) place[i] = sample(rowStart + c0 + i);
      uint8_t* dc = drow + c0 * n;
      // A block's fourth lane may write past the chunk's end (24 bpp): only
      // where the row holds the bytes.
      const int64_t blockEnd = std::min(cw, w - c0 - detail::kBlockNeed<P> + 4);
      int64_t x = 0;
      if constexpr (F == Form::kMmx) {
        if (blocks) {
          for (; x + 4 <= blockEnd; x += 4) {
            const uint8_t* const* s = place + x;
            // Most blocks sample four places: their lanes need no leave mask.
            if (s[0] && s[1] && s[2] && s[3]) {
              detail::GatherBlendBlock<P, K>(dc + x * n,
                                             detail::Lanes4(detail::LoadSample<P>(s[0]), detail::LoadSample<P>(s[1]),
                                                            detail::LoadSample<P>(s[2]), detail::LoadSample<P>(s[3])),
                                             _mm_setzero_si128(), regs);
            } else {
              const uint8_t* const q[4] = {s[0], s[1], s[2], s[3]};
              detail::GatherBlendSamples<P, K>(dc + x * n, q, regs);
            }
          }
        }
      }
      for (; x < cw; ++x) {
        if (const uint8_t* s = place[x]) detail::PixelStep<P, Op::kBlend, scalar, K>(dc + x * n, s, k);
      }
    }
  }
  return 1;
}

template <Px P, Form F, Key K>
uint32_t IndexWarp(display::Layer& e, const BltRequest& r) {
  constexpr int n = static_cast<int>(P);
  constexpr bool mmx = F != Form::kPlain;
  SurfRec* src = display::SurfGet(e, r.SrcSurf);
  SurfRec* dst = display::SurfGet(e, r.DstSurf);
  SurfRec* mask = display::SurfGet(e, r.ExtValue0);
  if (!src || !dst || !mask || src->BytesPerPixel != n || dst->BytesPerPixel != n || mask->BytesPerPixel != n)
    return 1;
  // The source clip cuts the source and its placed copy; the source and mask
  // surfaces bound the reads. The destination is tested per write.
  int64_t sl = r.SrcRect.left, st = r.SrcRect.top, sr = r.SrcRect.right, sb = r.SrcRect.bottom;
  if (r.SrcClip) {
    sl = std::max<int64_t>(sl, r.SrcClip->left), st = std::max<int64_t>(st, r.SrcClip->top);
    sr = std::min<int64_t>(sr, r.SrcClip->right), sb = std::min<int64_t>(sb, r.SrcClip->bottom);
  }
  const int64_t ox = int64_t{r.DstRect.left} - r.SrcRect.left, oy = int64_t{r.DstRect.top} - r.SrcRect.top;
  if (sr <= sl || sb <= st) return 1;
  sl = std::max<int64_t>(sl, 0), st = std::max<int64_t>(st, 0);
  sr = std::min<int64_t>({sr, src->Width, mask->Width}), sb = std::min<int64_t>({sb, src->Height, mask->Height});
  uint8_t* sp = Lock(e, r.SrcSurf, src);
  if (!sp) return 1;
  uint8_t* dp = Lock(e, r.DstSurf, dst);
  if (!dp) return 1;
  uint8_t* mp = Lock(e, r.ExtValue0, mask);
  if (!mp) return 1;
  PrmMapView t;
  if (!FxPrmMap(FxSlotsOf(e), Param(r, 0), t)) return 1;
  const int32_t k1 = Param(r, 1), k2 = Param(r, 2), k3 = Param(r, 3);
  if (k1 < 0 || k1 > 8 || k2 < 0 || k2 > 8 || k3 < 0 || k3 > 8) return 1;  // bit counts of a byte
  const int32_t off[3] = {Param(r, 4), Param(r, 5), Param(r, 6)};
  const Box wb = WriteBound(r, *dst);
  const int64_t cl = wb.l, ct = wb.t, cr = wb.r, cb = wb.b;
  // The index is one part per mask channel, each a function of that
  // channel's byte alone (its offset added and clamped, its top bits moved
  // into place): blue's top k1 bits, then green's k2, then red's k3.
  uint32_t part[3][256];
  const int keep[3] = {k1, k2, k3}, at[3] = {0, k1, k1 + k2};
  for (int c = 0; c < 3; ++c) {
    for (int v = 0; v < 256; ++v) {
      const uint8_t ch = mmx ? ClampByte(SatAdd16(static_cast<int16_t>(v), Low16(off[c]))) : ClampByte(AddWrap(v, off[c]));
      part[c][v] = uint32_t{ch} >> (8 - keep[c]) << at[c];
    }
  }
  const PixelParams k = RequestParams(r, false);
  // What an entry does to a pixel, worked out once a call for the first
  // entries (the few index bits a mask gives reach only those) and per pixel
  // past them: left alone, copied, or blended with these weights (MMX: the
  // source's in lanes 0-2, the destination's in lanes 4-6), pushed by (dx, dy).
  enum : uint8_t { kLeave, kCopy, kBlend };
  struct Plan {
    __m128i w;
    int32_t ws;
    int16_t dx, dy;
    uint8_t kind;
  };
  auto makePlan = [&](uint32_t index) {
    Plan p{};
    const uint8_t* entry = t.Entries + size_t{index} * kPrmMapEntry;
    const uint8_t alpha = entry[3];
    std::memcpy(&p.dx, entry + 4, 2);
    std::memcpy(&p.dy, entry + 6, 2);
    p.kind = alpha == 0 ? kLeave : mmx && alpha == 255 ? kCopy : kBlend;
    p.ws = (alpha + 1) >> 1;
    const int16_t w = static_cast<int16_t>(p.ws), wd = static_cast<int16_t>((256 - alpha) >> 1);
    p.w = _mm_setr_epi16(w, w, w, 0, wd, wd, wd, 0);
    return p;
  };
  constexpr uint32_t kPlanned = 1024;
  Plan plans[kPlanned];
  const uint32_t planned = std::min(t.Count, kPlanned);
  for (uint32_t i = 0; i < planned; ++i) plans[i] = makePlan(i);
  [[maybe_unused]] const __m128i add16 = _mm_setr_epi16(k.Add16[0], k.Add16[1], k.Add16[2], k.Add16[3], 0, 0, 0, 0);
  // Kept in a register: the writes might otherwise alias the surface record.
  const int64_t dpitch = dst->Pitch;
  for (int64_t sy = st; sy < sb; ++sy) {
    const uint8_t* mrow = mp + sy * mask->Pitch;
    const uint8_t* srow = sp + sy * src->Pitch;
    for (int64_t sx = sl; sx < sr; ++sx) {
      const uint8_t* m = mrow + sx * n;
      const uint32_t index = part[0][m[0]] | part[1][m[1]] | part[2][m[2]];
      Plan past;
      const Plan* p = &past;
      if (index < planned) {
        p = &plans[index];
      } else {
        if (index >= t.Count) continue;
        past = makePlan(index);
      }
      if (p->kind == kLeave) continue;
      const int64_t tx = sx + ox + p->dx, ty = sy + oy + p->dy;
      if (tx < cl || tx >= cr || ty < ct || ty >= cb) continue;
      const uint8_t* s = srow + sx * n;
      if (detail::KeyMatch<P, K>(s, k.Key)) continue;
      uint8_t* d = dp + ty * dpitch + tx * n;
      if (p->kind == kCopy) {
        std::memcpy(d, s, n);
        continue;
      }
      // The pixel is built in a register: bytes stored one by one and read
      // back as a word would wait on the store buffer.
      uint32_t out;
      if constexpr (mmx) {
        // Each lane as BlendMmx, source and destination in one register;
        // lane 3 weighs nothing, so it is the clamped offset.
        const __m128i z = _mm_setzero_si128();
        const __m128i sd = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(detail::LoadPixel<P>(s))),
                                                                _mm_cvtsi32_si128(static_cast<int32_t>(detail::LoadPixel<P>(d)))),
                                             z);
        const __m128i pq = _mm_srai_epi16(_mm_mullo_epi16(sd, p->w), 7);
        const __m128i sum = _mm_adds_epi16(_mm_adds_epi16(pq, _mm_unpackhi_epi64(pq, pq)), add16);
        out = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, z)));
      } else {
        out = 0;
        for (int c = 0; c < 3; ++c) out |= uint32_t{BlendPlain(s[c], d[c], p->ws, 128 - p->ws, k.Add[c])} << (8 * c);
      }
      std::memcpy(d, &out, n);
    }
  }
  return 1;
}

}  // namespace

uint32_t Ext24MapWarp(display::Layer& e, const BltRequest& r) { return MapWarp<Px::k24, Form::kPlain, Key::kColour, false>(e, r); }
uint32_t Ext32MapWarp(display::Layer& e, const BltRequest& r) { return MapWarp<Px::k32, Form::kPlain, Key::kColour, false>(e, r); }
uint32_t Ext24MMapWarp(display::Layer& e, const BltRequest& r) { return MapWarp<Px::k24, Form::kMmx, Key::kColour, false>(e, r); }
uint32_t Ext32MMapWarp(display::Layer& e, const BltRequest& r) { return MapWarp<Px::k32, Form::kMmx, Key::kWord, false>(e, r); }
uint32_t Ext24MapWarp2(display::Layer& e, const BltRequest& r) { return MapWarp<Px::k24, Form::kPlain, Key::kColour, true>(e, r); }
uint32_t Ext32MapWarp2(display::Layer& e, const BltRequest& r) { return MapWarp<Px::k32, Form::kPlain, Key::kColour, true>(e, r); }
uint32_t Ext24MMapWarp2(display::Layer& e, const BltRequest& r) { return MapWarp<Px::k24, Form::kMmx, Key::kColour, true>(e, r); }
uint32_t Ext32MMapWarp2(display::Layer& e, const BltRequest& r) { return MapWarp<Px::k32, Form::kMmx, Key::kWord, true>(e, r); }
uint32_t Ext24IndexWarp(display::Layer& e, const BltRequest& r) { return IndexWarp<Px::k24, Form::kPlain, Key::kColour>(e, r); }
uint32_t Ext32IndexWarp(display::Layer& e, const BltRequest& r) { return IndexWarp<Px::k32, Form::kPlain, Key::kColour>(e, r); }
uint32_t Ext24MIndexWarp(display::Layer& e, const BltRequest& r) { return IndexWarp<Px::k24, Form::kMmx, Key::kColour>(e, r); }
uint32_t Ext32MIndexWarp(display::Layer& e, const BltRequest& r) { return IndexWarp<Px::k32, Form::kMmx, Key::kWord>(e, r); }

}  // namespace tavo::kernels
