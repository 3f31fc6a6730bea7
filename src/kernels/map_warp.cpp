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

// All ones when `v`, all zeros otherwise.
inline int64_t Ones(bool v) { return -static_cast<int64_t>(v); }

// While negative add the size, then modulo the size. A place already inside
// needs no division.
inline int64_t WrapInto(int64_t v, int64_t size) {
  if (Below(v, size)) return v;
  v %= size;
  return v < 0 ? v + size : v;
}

// A map's place is a cell's (u, v) moved by entry u of table U and entry v
// of table V, plus the stage's offset, wrapped into a (width, height) frame.
// Wrapping is a remainder, so each entry's part can be wrapped on its own
// and the two parts' sum wrapped by one subtraction:
//   x = wrap(u + U[u].x + kx) + wrap(V[v].x),  y = wrap(U[u].y + ky) + wrap(v + V[v].y)
// each sum less one frame size where it reaches it.
struct Part {
  int64_t x, y;
};

// Tables of up to this many entries, in frames of up to 32767 pixels a side,
// have their parts worked out once a call, packed as x | y << 16, and their
// places found four at a time in 16-bit lanes; the rest, place by place.
// Tables of up to kPlannedPairs (u, v) pairs have each pair's sum worked out
// too, so a place takes one read in place of two and the sum.
constexpr int64_t kPlannedEntries = 2048;
constexpr int64_t kPlannedPairs = 4096;
constexpr int64_t kLaneSide = 32767;

struct MapStage {
  const int16_t* Map;
  const int16_t* U;
  const int16_t* V;
  int64_t Cells, CountU, CountV;
  int64_t Kx, Ky, W, H;  // the offset and the frame the place wraps into
  bool Lanes, Pairs;
  __m128i Counts, Size, SizeTop;  // (count U, count V), (W, H), (W - 1, H - 1) biased by 0x8000
  __m128i PairFactors;            // (count V, 1): a pair's number u * count V + v
  uint32_t PlanU[kPlannedEntries], PlanV[kPlannedEntries];
  uint32_t PlanUV[kPlannedPairs];

  bool Open(const AxisMapView& m, int64_t kx, int64_t ky, int64_t w, int64_t h) {
    Map = m.Map, U = m.U, V = m.V, Cells = int64_t{m.Width} * m.Height, CountU = m.CountU, CountV = m.CountV;
    Kx = kx, Ky = ky, W = w, H = h;
    // A map without cells or without axis entries sends no place anywhere;
    // otherwise cell 0 and the first entries exist, for a failing place to
    // read in place of its own.
    if (Cells <= 0 || CountU <= 0 || CountV <= 0) return false;
    Lanes = CountU <= kPlannedEntries && CountV <= kPlannedEntries && w <= kLaneSide && h <= kLaneSide;
    if (!Lanes) return true;
    auto pack = [](const Part& p) { return static_cast<uint32_t>(p.x) | static_cast<uint32_t>(p.y) << 16; };
    for (int64_t i = 0; i < CountU; ++i) PlanU[i] = pack(PartU(i));
    for (int64_t i = 0; i < CountV; ++i) PlanV[i] = pack(PartV(i));
    auto pair = [](int64_t a, int64_t b) {
      return _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 16));
    };
    Counts = pair(CountU, CountV), Size = pair(W, H), SizeTop = pair((W - 1) ^ 0x8000, (H - 1) ^ 0x8000);
    Pairs = CountU * CountV <= kPlannedPairs;
    if (!Pairs) return true;
    PairFactors = pair(CountV, 1);
    for (int64_t u = 0; u < CountU; ++u) {
      for (int64_t v = 0; v < CountV; ++v) {
        uint32_t x = (PlanU[u] & 0xFFFFu) + (PlanV[v] & 0xFFFFu), y = (PlanU[u] >> 16) + (PlanV[v] >> 16);
        x -= x >= W ? static_cast<uint32_t>(W) : 0u, y -= y >= H ? static_cast<uint32_t>(H) : 0u;
        PlanUV[u * CountV + v] = x | y << 16;
      }
    }
    return true;
  }
  Part PartU(int64_t u) const { return {WrapInto(u + U[2 * u] + Kx, W), WrapInto(U[2 * u + 1] + Ky, H)}; }
  Part PartV(int64_t v) const { return {WrapInto(V[2 * v], W), WrapInto(v + V[2 * v + 1], H)}; }
};

// The place cell `index` sends to, wrapped; false when the cell or an axis
// entry it needs lies outside its block. No branch: which cells fail
// follows the map's shape, which a branch guesses wrong at every edge. A
// place that fails reads cell 0 and the first entries in place of its own,
// and the caller drops what it gives.
inline bool StagePlace(const MapStage& m, int64_t index, int64_t& x, int64_t& y) {
  const bool inMap = Below(index, m.Cells);
  uint32_t cell;
  std::memcpy(&cell, m.Map + 2 * (index & Ones(inMap)), 4);
  // Read unsigned, a negative u or v lies past any count.
  int64_t u = cell & 0xFFFFu, v = cell >> 16;
  const bool inTables = (u < m.CountU) & (v < m.CountV);
  u &= Ones(inTables), v &= Ones(inTables);
  const Part pu = m.PartU(u), pv = m.PartV(v);
  x = pu.x + pv.x, y = pu.y + pv.y;
  x -= m.W & Ones(x >= m.W), y -= m.H & Ones(y >= m.H);
  return inMap & inTables;
}

inline uint32_t CellWord(const int16_t* map, int64_t index) {
  uint32_t w;
  std::memcpy(&w, map + 2 * index, 4);
  return w;
}

// StagePlace for four cells in lanes (a Lanes stage): `cells` holds (u, v)
// per 32-bit lane, `valid` all ones in the lanes still drawn, and it is cut
// to the lanes whose entries exist. Gives the wrapped (x, y) per lane.
template <bool Pairs>
inline __m128i LanePlace(const MapStage& m, __m128i cells, __m128i& valid) {
  const __m128i in = _mm_and_si128(_mm_cmpgt_epi16(cells, _mm_set1_epi16(-1)), _mm_cmplt_epi16(cells, m.Counts));
  valid = _mm_and_si128(valid, _mm_cmpeq_epi32(in, _mm_set1_epi32(-1)));
  const __m128i c = _mm_and_si128(cells, valid);
  if constexpr (Pairs) {
    const __m128i i = _mm_madd_epi16(c, m.PairFactors);
    const uint64_t lo = static_cast<uint64_t>(_mm_cvtsi128_si64(i));
    const uint64_t hi = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(i, i)));
    return detail::Lanes4(m.PlanUV[static_cast<uint32_t>(lo)], m.PlanUV[lo >> 32], m.PlanUV[static_cast<uint32_t>(hi)],
                          m.PlanUV[hi >> 32]);
  }
  const uint64_t lo = static_cast<uint64_t>(_mm_cvtsi128_si64(c));
  const uint64_t hi = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(c, c)));
  const __m128i pu = detail::Lanes4(m.PlanU[lo & 0xFFFF], m.PlanU[lo >> 32 & 0xFFFF], m.PlanU[hi & 0xFFFF],
                                    m.PlanU[hi >> 32 & 0xFFFF]);
  const __m128i pv = detail::Lanes4(m.PlanV[lo >> 16 & 0xFFFF], m.PlanV[lo >> 48], m.PlanV[hi >> 16 & 0xFFFF],
                                    m.PlanV[hi >> 48]);
  // Each half's sum is below twice its side, at most 65532: compared
  // unsigned through the bias.
  const __m128i sum = _mm_add_epi16(pu, pv);
  const __m128i over = _mm_cmpgt_epi16(_mm_xor_si128(sum, _mm_set1_epi16(static_cast<int16_t>(0x8000))), m.SizeTop);
  return _mm_sub_epi16(sum, _mm_and_si128(over, m.Size));
}

// How a call finds its places: one by one, in lanes from the axis parts, in
// lanes from the pairs' sums.
enum class Places { kScalar, kAxes, kPairs };

template <Px P, Form F, Key K, bool Two, Places How>
void MapWarpRows(const FrameSpans& f, const MapStage& ma, const MapStage& mb, int64_t rowPitch, int64_t k1, int64_t k2,
                 int64_t bBase, const PixelParams& k, bool blocks) {
  constexpr int n = static_cast<int>(P);
  constexpr Form scalar = F == Form::kMmx ? Form::kMmxModel : F;
  const int64_t w = f.Width, h = f.Height, bw = ma.W;  // the first stage wraps into the second map
  const uint8_t* const src = f.Src;
  const int64_t srcPitch = f.SrcPitch;
  constexpr bool Lanes = How != Places::kScalar, Pairs = How == Places::kPairs;
  // Lanes: the second map's cell range as offsets from its base (no offset
  // reaches 2^31), and the pixel offset's factors.
  [[maybe_unused]] __m128i bLow, bHigh, bFactors, pxFactors;
  [[maybe_unused]] int32_t bFirst = 0;
  if constexpr (Lanes) {
    const int64_t lo = std::clamp<int64_t>(-bBase, 0, INT32_MAX), hi = std::clamp<int64_t>(mb.Cells - bBase, 0, INT32_MAX);
    // No second-map cell within reach of the first stage's places: nothing
    // is drawn (and no lane has a cell to read in place of its own).
    if (Two && lo >= hi) return;
    bFirst = static_cast<int32_t>(lo);
    bLow = _mm_set1_epi32(static_cast<int32_t>(lo - 1)), bHigh = _mm_set1_epi32(static_cast<int32_t>(hi));
    bFactors = _mm_set1_epi32(static_cast<int32_t>(1u | static_cast<uint32_t>(bw) << 16));
    pxFactors = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(n) | static_cast<uint32_t>(srcPitch) << 16));
  }
  // The byte offset of the source pixel a destination pixel samples, and
  // whether the cells and entries it needs lie inside their blocks.
  auto sample = [&](int64_t index, int64_t& offset) __attribute__((always_inline)) -> bool {
    int64_t sx, sy;
    bool ok = StagePlace(ma, index, sx, sy);
    if constexpr (Two) ok &= StagePlace(mb, bBase + sy * bw + sx, sx, sy);
    offset = (sy * srcPitch + sx * n) & Ones(ok);
    return ok;
  };
  // The same for the four pixels from `index` on, in lanes, in two passes
  // over a chunk (mode 5): the first stage gives each second-map cell
  // offset, the second reads them. Each pass's chain of dependent reads is
  // half as long, so more fours overlap.
  [[maybe_unused]] auto first4 = [&](int64_t index, int32_t* out, uint32_t* leave) __attribute__((always_inline)) {
    __m128i cells, valid;
    if (ma.Cells > 3 && Below(index, ma.Cells - 3)) {
      cells = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ma.Map + 2 * index));
      valid = _mm_set1_epi32(-1);
    } else {
      // The row's cells end (or begin) within these four.
      uint32_t c[4], in[4];
      for (int j = 0; j < 4; ++j) {
        const bool ok = Below(index + j, ma.Cells);
        c[j] = CellWord(ma.Map, (index + j) & Ones(ok)), in[j] = ok ? ~0u : 0u;
      }
      cells = detail::Lanes4(c[0], c[1], c[2], c[3]), valid = detail::Lanes4(in[0], in[1], in[2], in[3]);
    }
    __m128i at = LanePlace<Pairs>(ma, cells, valid);
    if constexpr (Two) {
      // The second map's cell: y * width + x from its base, inside its
      // block; a lane that fails takes the first cell inside.
      __m128i t = _mm_madd_epi16(at, bFactors);
      valid = _mm_and_si128(valid, _mm_and_si128(_mm_cmpgt_epi32(t, bLow), _mm_cmplt_epi32(t, bHigh)));
      at = _mm_or_si128(_mm_and_si128(valid, t), _mm_andnot_si128(valid, _mm_set1_epi32(bFirst)));
    } else {
      at = _mm_and_si128(_mm_madd_epi16(at, pxFactors), valid);
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(out), at);
    _mm_store_si128(reinterpret_cast<__m128i*>(leave), _mm_xor_si128(valid, _mm_set1_epi32(-1)));
  };
  [[maybe_unused]] auto second4 = [&](int32_t* io, uint32_t* leave) __attribute__((always_inline)) {
    const int64_t base = bBase;
    __m128i valid = _mm_xor_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(leave)), _mm_set1_epi32(-1));
    const __m128i at = LanePlace<Pairs>(mb,
                                 detail::Lanes4(CellWord(mb.Map, base + io[0]), CellWord(mb.Map, base + io[1]),
                                                CellWord(mb.Map, base + io[2]), CellWord(mb.Map, base + io[3])),
                                 valid);
    _mm_store_si128(reinterpret_cast<__m128i*>(io), _mm_and_si128(_mm_madd_epi16(at, pxFactors), valid));
    _mm_store_si128(reinterpret_cast<__m128i*>(leave), _mm_xor_si128(valid, _mm_set1_epi32(-1)));
  };
  const detail::MmxRegs regs = detail::MakeRegs(k);
  // The plain form blends blocks in lanes while the weights fit 16 bits.
  __m128i pairs = _mm_setzero_si128();
  const __m128i add = detail::PlainAdd(k.Add);
  const bool lanes = blocks && (F == Form::kMmx || detail::PlainPairsOf(k, pairs));
  // A row is drawn in chunks: first every sample place of the chunk (the
  // places depend on the maps alone, never on pixels, so working them out
  // before any write changes nothing), then the pixels. The places' long
  // chains of dependent map reads then overlap from pixel to pixel instead of
  // waiting behind the blends. A place that fails has offset 0 and is marked
  // to leave its pixel alone (all ones in `leave`, which a block takes as
  // its leave lanes). Lanes work out whole fours, past the row's end too.
  constexpr int64_t kChunk = 64;
  alignas(16) int32_t offsets[kChunk];
  alignas(16) uint32_t leave[kChunk];
  for (int64_t y = 0; y < h; ++y) {
    uint8_t* drow = f.Dst + y * f.DstPitch;
    const int64_t rowStart = (k2 + y) * rowPitch + k1;
    for (int64_t c0 = 0; c0 < w; c0 += kChunk) {
      const int64_t cw = std::min(kChunk, w - c0);
      if constexpr (Lanes) {
        for (int64_t i = 0; i < cw; i += 4) first4(rowStart + c0 + i, offsets + i, leave + i);
        if constexpr (Two) {
          for (int64_t i = 0; i < cw; i += 4) second4(offsets + i, leave + i);
        }
      } else {
        for (int64_t i = 0; i < cw; ++i) {
          int64_t offset;
          leave[i] = sample(rowStart + c0 + i, offset) ? 0u : ~0u;
          offsets[i] = static_cast<int32_t>(offset);
        }
      }
      uint8_t* dc = drow + c0 * n;
      // A block's fourth lane may write past the chunk's end (24 bpp): only
      // where the row holds the bytes.
      const int64_t blockEnd = std::min(cw, w - c0 - detail::kBlockNeed<P> + 4);
      int64_t x = 0;
      if (lanes) {
        for (; x + 4 <= blockEnd; x += 4) {
          const int32_t* o = offsets + x;
          const __m128i lv = _mm_load_si128(reinterpret_cast<const __m128i*>(leave + x));
          // Four places outside the maps' blocks leave four pixels alone.
          if (_mm_movemask_epi8(lv) == 0xFFFF) continue;
          const __m128i sv = detail::Lanes4(detail::LoadSample<P>(src + o[0]), detail::LoadSample<P>(src + o[1]),
                                            detail::LoadSample<P>(src + o[2]), detail::LoadSample<P>(src + o[3]));
          if constexpr (F == Form::kMmx) detail::GatherBlendBlock<P, K>(dc + x * n, sv, lv, regs);
          else detail::PlainGatherBlock<P, K>(dc + x * n, sv, lv, pairs, add, regs);
        }
      }
      for (; x < cw; ++x) {
        if (!leave[x]) detail::PixelStep<P, Op::kBlend, scalar, K>(dc + x * n, src + offsets[x], k);
      }
    }
  }
}

template <Px P, Form F, Key K, bool Two>
uint32_t MapWarp(display::Layer& e, const BltRequest& r) {
  constexpr int n = static_cast<int>(P);
  FrameSpans f;
  if (!ClippedFrame(e, r, n, f)) return 1;
  AxisMapView a, b;
  if (!FxAxisMap(FxSlotsOf(e), Param(r, 0), a) || a.Width <= 0) return 1;
  if (Two && (!FxAxisMap(FxSlotsOf(e), Param(r, 5), b) || b.Width <= 0 || b.Height <= 0)) return 1;
  const int64_t k1 = Param(r, 1), k2 = Param(r, 2), k3 = Param(r, 3), k4 = Param(r, 4);
  const int64_t k6 = Param(r, 6), k7 = Param(r, 7), k8 = Param(r, 8), k9 = Param(r, 9);
  const PixelParams k = RequestParams(r, false);
  // The first stage wraps into the second map (mode 5) or the frame.
  MapStage ma, mb;
  if (!ma.Open(a, k3, k4, Two ? b.Width : f.Width, Two ? b.Height : f.Height)) return 1;
  if (Two && !mb.Open(b, k8, k9, f.Width, f.Height)) return 1;
  const int64_t bBase = k7 * b.Width + k6;
  // Blocks read four samples before writing four pixels: only when the
  // destination is not also the source.
  const bool blocks = r.SrcSurf != r.DstSurf;
  if (!ma.Lanes || (Two && !mb.Lanes) || f.SrcPitch > kLaneSide) {
    MapWarpRows<P, F, K, Two, Places::kScalar>(f, ma, mb, a.Width, k1, k2, bBase, k, blocks);
  } else if (!ma.Pairs || (Two && !mb.Pairs)) {
    MapWarpRows<P, F, K, Two, Places::kAxes>(f, ma, mb, a.Width, k1, k2, bBase, k, blocks);
  } else {
    MapWarpRows<P, F, K, Two, Places::kPairs>(f, ma, mb, a.Width, k1, k2, bBase, k, blocks);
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
  // source's in lanes 0-2, the destination's in lanes 4-6; plain: source
  // and destination weight per channel, a pair per 32-bit lane for pmaddwd),
  // pushed by (dx, dy).
  enum : uint8_t { kLeave, kCopy, kBlend };
  struct Plan {
    __m128i w;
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
    const int16_t w = static_cast<int16_t>((alpha + 1) >> 1);
    if constexpr (mmx) {
      const int16_t wd = static_cast<int16_t>((256 - alpha) >> 1);
      p.w = _mm_setr_epi16(w, w, w, 0, wd, wd, wd, 0);
    } else {
      const int16_t wd = static_cast<int16_t>(128 - w);
      p.w = _mm_setr_epi16(w, wd, w, wd, w, wd, 0, 0);
    }
    return p;
  };
  constexpr uint32_t kPlanned = 1024;
  Plan plans[kPlanned];
  const uint32_t planned = std::min(t.Count, kPlanned);
  for (uint32_t i = 0; i < planned; ++i) plans[i] = makePlan(i);
  [[maybe_unused]] const __m128i add16 = _mm_setr_epi16(k.Add16[0], k.Add16[1], k.Add16[2], k.Add16[3], 0, 0, 0, 0);
  // The plain form writes byte 3 as 0: its lane gets no offset.
  [[maybe_unused]] const __m128i add32 = _mm_setr_epi32(k.Add[0], k.Add[1], k.Add[2], 0);
  // Kept in a register: the writes might otherwise alias the surface record.
  const int64_t dpitch = dst->Pitch;
  // The pushes of the planned entries span [pxLo, pxHi] x [pyLo, pyHi]: a
  // pixel whose every such push lands inside the clip needs no test, and
  // finds its place as its own plus the entry's push in bytes.
  int64_t pxLo = 0, pxHi = 0, pyLo = 0, pyHi = 0;
  for (uint32_t i = 0; i < planned; ++i) {
    pxLo = std::min<int64_t>(pxLo, plans[i].dx), pxHi = std::max<int64_t>(pxHi, plans[i].dx);
    pyLo = std::min<int64_t>(pyLo, plans[i].dy), pyHi = std::max<int64_t>(pyHi, plans[i].dy);
  }
  const int64_t xa = std::clamp(cl - ox - pxLo, sl, std::max(sl, sr)), xb = std::clamp(cr - ox - pxHi, xa, std::max(xa, sr));
  int64_t push[kPlanned];
  for (uint32_t i = 0; i < planned; ++i) push[i] = plans[i].dy * dpitch + plans[i].dx * n;
  // One pixel; `Inside`: every planned push lands inside the clip, and
  // `row` is the byte offset where the pixel lands unpushed, less sx * n.
  auto pixel = [&]<bool Inside>(int64_t sx, int64_t sy, const uint8_t* mrow, const uint8_t* srow, int64_t row)
                   __attribute__((always_inline)) {
    const uint8_t* m = mrow + sx * n;
    const uint32_t index = part[0][m[0]] | part[1][m[1]] | part[2][m[2]];
    Plan past;
    const Plan* p = &past;
    bool tested = !Inside;
    if (index < planned) {
      p = &plans[index];
    } else {
      if (index >= t.Count) return;
      past = makePlan(index);
      tested = true;
    }
    if (p->kind == kLeave) return;
    uint8_t* d;
    if (tested) {
      const int64_t tx = sx + ox + p->dx, ty = sy + oy + p->dy;
      if (tx < cl || tx >= cr || ty < ct || ty >= cb) return;
      d = dp + ty * dpitch + tx * n;
    } else {
      d = dp + (row + sx * n + push[index]);
    }
    // Pixels are read and written as whole words, and built in registers:
    // bytes stored one by one and read back as a word would wait on the
    // store buffer. At 24 bpp the word's fourth byte (the next pixel, or
    // the row's slack) is written back as it was read.
    const uint32_t sv = detail::LoadSample<P>(srow + sx * n);
    if constexpr (K != Key::kNone) {
      if ((P == Px::k32 && K == Key::kColour ? sv & 0x00FFFFFFu : sv) == k.Key) return;
    }
    uint32_t dv;
    std::memcpy(&dv, d, 4);
    uint32_t out = sv;
    if (p->kind != kCopy) {
      const __m128i z = _mm_setzero_si128();
      const __m128i s4 = _mm_cvtsi32_si128(static_cast<int32_t>(sv)), d4 = _mm_cvtsi32_si128(static_cast<int32_t>(dv));
      if constexpr (mmx) {
        // Each lane as BlendMmx, source and destination in one register;
        // lane 3 weighs nothing, so it is the clamped offset.
        const __m128i pq = _mm_srai_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(_mm_unpacklo_epi32(s4, d4), z), p->w), 7);
        const __m128i sum = _mm_adds_epi16(_mm_adds_epi16(pq, _mm_unpackhi_epi64(pq, pq)), add16);
        out = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, z)));
      } else {
        // Each channel as BlendPlain: the products' sum in 32 bits (it
        // cannot wrap), shifted, offset with wrap, clamped by the packs.
        const __m128i sum = _mm_madd_epi16(_mm_unpacklo_epi8(_mm_unpacklo_epi8(s4, d4), z), p->w);
        const __m128i v = _mm_add_epi32(_mm_srai_epi32(sum, 7), add32);
        out = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(v, z), z)));
      }
    }
    if constexpr (P == Px::k24) out = (out & 0x00FFFFFFu) | (dv & 0xFF000000u);
    std::memcpy(d, &out, 4);
  };
  for (int64_t sy = st; sy < sb; ++sy) {
    const uint8_t* mrow = mp + sy * mask->Pitch;
    const uint8_t* srow = sp + sy * src->Pitch;
    const int64_t ty = sy + oy;
    if (ty + pyLo < ct || ty + pyHi >= cb) {
      for (int64_t sx = sl; sx < sr; ++sx) pixel.template operator()<false>(sx, sy, mrow, srow, 0);
      continue;
    }
    const int64_t row = ty * dpitch + ox * n;
    int64_t sx = sl;
    for (; sx < xa; ++sx) pixel.template operator()<false>(sx, sy, mrow, srow, row);
    for (; sx < xb; ++sx) pixel.template operator()<true>(sx, sy, mrow, srow, row);
    for (; sx < sr; ++sx) pixel.template operator()<false>(sx, sy, mrow, srow, row);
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
