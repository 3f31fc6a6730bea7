// Mask blend and mask range over the clipped frame, with the mask read at the
// clipped source coordinates. The per-pixel weights of mode 2 come from the
// mask (scalar, with the divisions of the general case); the blend itself
// runs through the scalar rules of pixel.h or, in the MMX kernels, four
// pixels at a time in SSE2 lanes with per-pixel weights.
#include "kernels/mask_blend.h"

#include <algorithm>
#include <cstring>

#include "display/state.h"
#include "display/surface.h"
#include "kernels/frame.h"
#include "kernels/pixel.h"
#include "kernels/geometry.h"
#include "kernels/plain_lanes.h"
#include "kernels/span.h"

namespace tavo::kernels {

using display::BltRequest;
using display::SurfRec;

int32_t MaskSumPlain(const uint8_t* p, const int32_t* k) {
  return AddWrap(AddWrap(AddWrap(MulWrap(p[0], k[0]), MulWrap(p[1], k[1])), MulWrap(p[2], k[2])), k[3]);
}

int32_t MaskSumMmx(const uint8_t* p, const int32_t* k) {
  auto prod = [](uint8_t x, int32_t w) {
    return static_cast<int16_t>(static_cast<uint16_t>(uint32_t{x} * static_cast<uint16_t>(Low16(w))));
  };
  return SatAdd16(SatAdd16(SatAdd16(prod(p[0], k[0]), prod(p[1], k[1])), prod(p[2], k[2])), Low16(k[3]));
}

namespace {

// What one pixel gets: left alone, the source copied, or a blend with its
// own halved weights.
enum class Act : uint8_t { kLeave, kCopy, kBlend };
struct PixelPlan {
  Act act;
  int32_t ws, wd;
};

// The frame of both modes: the clipped spans plus the mask at the clipped
// source corner.
struct MaskFrame {
  FrameSpans f;
  SurfRec* src;
  const uint8_t* mask;
  ptrdiff_t maskPitch;
  int maskBpp;
  bool blocks;  // no surface written is also read as another surface
};

bool OpenMaskFrame(display::Layer& e, const BltRequest& r, int bpp, MaskFrame& m) {
  SurfRec* mask = display::SurfGet(e, r.ExtValue0);
  if (!mask || (mask->BytesPerPixel != 3 && mask->BytesPerPixel != 4)) return false;
  if (!ClippedFrame(e, r, bpp, m.f)) return false;
  m.src = display::SurfGet(e, r.SrcSurf);
  const ptrdiff_t off = m.f.Src - m.src->Pixels;
  const int64_t sy = off / m.src->Pitch, sx = (off % m.src->Pitch) / bpp;
  if (sx + m.f.Width > mask->Width || sy + m.f.Height > mask->Height) return false;
  uint8_t* mp = Lock(e, r.ExtValue0, mask);
  if (!mp) return false;
  m.maskBpp = mask->BytesPerPixel;
  m.maskPitch = mask->Pitch;
  m.mask = mp + sy * mask->Pitch + sx * m.maskBpp;
  m.blocks = r.DstSurf != r.SrcSurf && r.DstSurf != r.ExtValue0 && !detail::BlockOverlap(m.f.Dst, m.f.Src);
  return true;
}

// One pixel by its plan, scalar. 32-bpp plain blends write byte 3 as 0;
// the MMX form computes all lanes with the pixel's weights.
template <Px P, Form F>
inline void PlanPixel(uint8_t* d, const uint8_t* s, const PixelPlan& pl, const PixelParams& k) {
  constexpr int n = static_cast<int>(P);
  if (pl.act == Act::kLeave) return;
  if (pl.act == Act::kCopy) {
    std::memcpy(d, s, n);
    return;
  }
  uint8_t out[4] = {0, 0, 0, 0};
  for (int c = 0; c < n; ++c) {
    if constexpr (F == Form::kPlain) {
      if (c < 3) out[c] = BlendPlain(s[c], d[c], pl.ws, pl.wd, k.Add[c]);
    } else {
      out[c] = BlendMmx(s[c], d[c], Low16(pl.ws), Low16(pl.wd), k.Add16[c]);
    }
  }
  std::memcpy(d, out, n);
}

// Four pixels written by their plans: the source where a plan copies, the
// blend where it blends, the destination kept elsewhere.
template <Px P>
inline void StoreByPlan(uint8_t* d, __m128i sv, __m128i dv, __m128i blend, const PixelPlan* pl) {
  auto sel = [](Act a, Act want) { return a == want ? ~0u : 0u; };
  const __m128i mcopy = detail::Lanes4(sel(pl[0].act, Act::kCopy), sel(pl[1].act, Act::kCopy),
                                       sel(pl[2].act, Act::kCopy), sel(pl[3].act, Act::kCopy));
  const __m128i mblend = detail::Lanes4(sel(pl[0].act, Act::kBlend), sel(pl[1].act, Act::kBlend),
                                        sel(pl[2].act, Act::kBlend), sel(pl[3].act, Act::kBlend));
  __m128i out = _mm_or_si128(_mm_and_si128(mcopy, sv), _mm_andnot_si128(mcopy, dv));
  out = _mm_or_si128(_mm_and_si128(mblend, blend), _mm_andnot_si128(mblend, out));
  detail::Store4<P>(d, out);
}

// Four pixels by their plans in SSE2 lanes: the same per-lane arithmetic as
// BlendMmx, each pixel with its own weights.
template <Px P>
inline void PlanBlock(uint8_t* d, const uint8_t* s, const PixelPlan* pl, const detail::MmxRegs& regs) {
  const __m128i z = _mm_setzero_si128();
  const __m128i sv = detail::Load4<P>(s), dv = detail::Load4<P>(d);
  // Lanes built in registers: words stored one by one and read back as a
  // vector would wait on the store buffer.
  auto w4 = [](int32_t a, int32_t b) {
    const uint32_t xy = uint32_t{static_cast<uint16_t>(Low16(a))} | uint32_t{static_cast<uint16_t>(Low16(b))} << 16;
    const __m128i v = _mm_cvtsi32_si128(static_cast<int32_t>(xy));
    const __m128i t = _mm_unpacklo_epi16(v, v);  // x x y y
    return _mm_unpacklo_epi32(t, t);             // x x x x y y y y
  };
  const __m128i wslo = w4(pl[0].ws, pl[1].ws), wshi = w4(pl[2].ws, pl[3].ws);
  const __m128i wdlo = w4(pl[0].wd, pl[1].wd), wdhi = w4(pl[2].wd, pl[3].wd);
  __m128i lo = _mm_adds_epi16(_mm_srai_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(sv, z), wslo), 7),
                              _mm_srai_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dv, z), wdlo), 7));
  __m128i hi = _mm_adds_epi16(_mm_srai_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(sv, z), wshi), 7),
                              _mm_srai_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dv, z), wdhi), 7));
  lo = _mm_adds_epi16(lo, regs.Add);
  hi = _mm_adds_epi16(hi, regs.Add);
  const __m128i blend = _mm_packus_epi16(lo, hi);
  StoreByPlan<P>(d, sv, dv, blend, pl);
}

// Four pixels by their plans by the plain rule in SSE2 lanes. False, having
// drawn nothing, when a blend's halved weight leaves 16 bits: the caller then
// runs the scalar rule.
template <Px P>
inline bool PlainPlanBlock(uint8_t* d, const uint8_t* s, const PixelPlan* pl, __m128i add) {
  for (int j = 0; j < 4; ++j) {
    if (pl[j].act == Act::kBlend && (!detail::Fits16(pl[j].ws) || !detail::Fits16(pl[j].wd))) return false;
  }
  const __m128i sv = detail::Load4<P>(s), dv = detail::Load4<P>(d);
  auto pairs = [&](int j) { return detail::PlainPairs(pl[j].ws, pl[j].wd); };
  const __m128i blend = detail::PlainBlend4(sv, dv, pairs(0), pairs(1), pairs(2), pairs(3), add);
  StoreByPlan<P>(d, sv, dv, blend, pl);
  return true;
}

// The opaque case of four pixels wholly in SSE2 lanes, the mask value
// included: each mask pixel's products sit in its lanes 0-2, and lane 0 takes
// ((blue + green) + red) + k3 with saturation, as the scalar model adds them.
template <Px P>
inline void OpaqueBlock(uint8_t* d, const uint8_t* s, const uint8_t* mk, __m128i kw, __m128i k3,
                        const detail::MmxRegs& regs) {
  const __m128i z = _mm_setzero_si128(), one = _mm_set1_epi16(1), top = _mm_set1_epi16(254),
                half = _mm_set1_epi16(128);
  const __m128i mv = detail::Load4<P>(mk), sv = detail::Load4<P>(s), dv = detail::Load4<P>(d);
  auto half4 = [&](__m128i m8, __m128i s8, __m128i d8) {
    const __m128i p = _mm_mullo_epi16(m8, kw);
    __m128i a = _mm_adds_epi16(_mm_adds_epi16(_mm_adds_epi16(p, _mm_srli_epi64(p, 16)), _mm_srli_epi64(p, 32)), k3);
    a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0), 0);  // each pixel's value in its four lanes
    const __m128i ws = _mm_srai_epi16(_mm_adds_epi16(a, one), 1), wd = _mm_sub_epi16(half, ws);
    __m128i blend = _mm_adds_epi16(_mm_srai_epi16(_mm_mullo_epi16(s8, ws), 7), _mm_srai_epi16(_mm_mullo_epi16(d8, wd), 7));
    blend = _mm_adds_epi16(blend, regs.Add);
    const __m128i leave = _mm_cmplt_epi16(a, one), copy = _mm_cmpgt_epi16(a, top);
    __m128i out = _mm_or_si128(_mm_and_si128(copy, s8), _mm_andnot_si128(copy, blend));
    return _mm_or_si128(_mm_and_si128(leave, d8), _mm_andnot_si128(leave, out));
  };
  const __m128i lo = half4(_mm_unpacklo_epi8(mv, z), _mm_unpacklo_epi8(sv, z), _mm_unpacklo_epi8(dv, z));
  const __m128i hi = half4(_mm_unpackhi_epi8(mv, z), _mm_unpackhi_epi8(sv, z), _mm_unpackhi_epi8(dv, z));
  detail::Store4<P>(d, _mm_packus_epi16(lo, hi));
}

// The plain form's opaque case of four pixels in SSE2 lanes, the mask value
// included: with the three mask weights inside 16 bits (`kw`: k0, k1, k2, 0
// twice) each pixel's products and their sum stay inside 32 bits, and k3
// wraps onto the sum as AddWrap does.
template <Px P>
inline void PlainOpaqueBlock(uint8_t* d, const uint8_t* s, const uint8_t* mk, __m128i kw, __m128i k3, __m128i add) {
  const __m128i z = _mm_setzero_si128();
  const __m128i mv = detail::Load4<P>(mk), sv = detail::Load4<P>(s), dv = detail::Load4<P>(d);
  // blue * k0 + green * k1 and red * k2 per pixel, then the two added.
  const __m128i plo = _mm_madd_epi16(_mm_unpacklo_epi8(mv, z), kw), phi = _mm_madd_epi16(_mm_unpackhi_epi8(mv, z), kw);
  const __m128i slo = _mm_add_epi32(plo, _mm_shuffle_epi32(plo, _MM_SHUFFLE(2, 3, 0, 1)));
  const __m128i shi = _mm_add_epi32(phi, _mm_shuffle_epi32(phi, _MM_SHUFFLE(2, 3, 0, 1)));
  const __m128i sum = _mm_add_epi32(
      _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(slo), _mm_castsi128_ps(shi), _MM_SHUFFLE(2, 0, 2, 0))), k3);
  const __m128i leave = _mm_cmplt_epi32(sum, _mm_set1_epi32(1)), copy = _mm_cmpgt_epi32(sum, _mm_set1_epi32(254));
  // Blended pixels: ws = (sum + 1) >> 1 in 1..127, wd = 128 - ws, as 16-bit pairs.
  const __m128i ws = _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1)), 1);
  const __m128i wd = _mm_sub_epi32(_mm_set1_epi32(128), ws);
  const __m128i pairs = _mm_or_si128(_mm_and_si128(ws, _mm_set1_epi32(0xFFFF)), _mm_slli_epi32(wd, 16));
  const __m128i colour = _mm_setr_epi32(-1, -1, -1, 0);
  auto lane = [&](__m128i v) { return _mm_and_si128(v, colour); };
  const __m128i blend = detail::PlainBlend4(sv, dv, lane(_mm_shuffle_epi32(pairs, _MM_SHUFFLE(0, 0, 0, 0))),
                                            lane(_mm_shuffle_epi32(pairs, _MM_SHUFFLE(1, 1, 1, 1))),
                                            lane(_mm_shuffle_epi32(pairs, _MM_SHUFFLE(2, 2, 2, 2))),
                                            lane(_mm_shuffle_epi32(pairs, _MM_SHUFFLE(3, 3, 3, 3))), add);
  __m128i out = _mm_or_si128(_mm_and_si128(copy, sv), _mm_andnot_si128(copy, blend));
  out = _mm_or_si128(_mm_and_si128(leave, dv), _mm_andnot_si128(leave, out));
  detail::Store4<P>(d, out);
}

// Byte 3 of every pixel of the source surface takes the mask's blue at the
// same place, once, until the surface's mode bit 0 is cleared. False when the
// mask cannot cover the whole surface.
bool CopyMaskToByte3(display::Layer& e, SurfRec* src, int srcId, int maskId) {
  if (src->ModeBits & 1u) return true;
  SurfRec* mask = display::SurfGet(e, maskId);
  if (!mask || mask->Width < src->Width || mask->Height < src->Height) return false;
  uint8_t* sp = display::DXGLlock(e, srcId, 1);
  const uint8_t* mp = display::DXGLlock(e, maskId, 1);
  if (!sp || !mp) return false;
  for (int32_t y = 0; y < src->Height; ++y) {
    uint8_t* row = sp + static_cast<ptrdiff_t>(y) * src->Pitch;
    const uint8_t* mrow = mp + static_cast<ptrdiff_t>(y) * mask->Pitch;
    for (int32_t x = 0; x < src->Width; ++x) row[x * 4 + 3] = mrow[x * mask->BytesPerPixel];
  }
  src->ModeBits |= 1u;
  return true;
}

// The smallest s with 2^s >= k0; 0 when k0 <= 1.
int Byte3Shift(int32_t k0) {
  int s = 0;
  while (s < 31 && (int64_t{1} << s) < k0) ++s;
  return s;
}

template <Px P, Form F>
uint32_t MaskBlend(display::Layer& e, const BltRequest& r) {
  constexpr int n = static_cast<int>(P);
  constexpr bool mmx = F == Form::kMmx;
  constexpr Form scalar = mmx ? Form::kMmxModel : F;
  const int32_t zeros[4] = {0, 0, 0, 0};
  const int32_t* kp = r.Params ? r.Params : zeros;
  const int32_t kk[4] = {kp[0], kp[1], kp[2], kp[3]};

  // Opacity of the whole picture, and the destination's own weight.
  int32_t opacity, dw = r.DstWeights ? r.DstWeights->Blue : 0;
  if (const display::BltObject* o = r.Obj) {
    const int64_t m = o->AlphaMode == 0 ? 255 : o->AlphaMode == 3 ? -255 : o->Alpha;
    opacity = static_cast<int32_t>(static_cast<uint64_t>(int64_t{o->Tone} * m / 255));
  } else {
    const int32_t sw = r.SrcWeights ? r.SrcWeights->Blue : 0;
    opacity = dw == 255 ? sw : static_cast<int32_t>(255u - static_cast<uint32_t>(dw));
  }
  const bool opaque = opacity == 255 && dw == 0;

  SurfRec* srcRec = display::SurfGet(e, r.SrcSurf);
  const bool fromByte3 = P == Px::k32 && opaque && kk[1] == 0 && kk[2] == 0;
  // The clip test comes first: an object wholly outside the clip takes no
  // mask copy, so a mask changed before it scrolls into view is still used.
  MaskFrame m;
  if (!OpenMaskFrame(e, r, n, m)) return 1;
  if (fromByte3) {
    if (!srcRec || srcRec->BytesPerPixel != 4) return 1;
    if (!CopyMaskToByte3(e, srcRec, r.SrcSurf, r.ExtValue0)) return 1;
  }
  const PixelParams k = RequestParams(r, false);
  const detail::MmxRegs regs = detail::MakeRegs(k);
  const int shift = Byte3Shift(kk[0]);
  const int64_t rest = int64_t{255} - dw;

  auto plan = [&](const uint8_t* s, const uint8_t* mk) -> PixelPlan {
    if (fromByte3) {
      int32_t a;
      if constexpr (mmx) {
        const int16_t sh = shift < 16 ? static_cast<int16_t>(static_cast<uint16_t>(uint32_t{s[3]} << shift)) : 0;
        a = ClampByte(SatAdd16(sh, Low16(kk[3])));
      } else {
        a = AddWrap(Wrap32(uint32_t{s[3]} << shift), kk[3]);
      }
      if (a <= 0) return {Act::kLeave, 0, 0};
      if (a >= 255) return {Act::kCopy, 0, 0};
      const int32_t ws = (a + 1) >> 1;
      return {Act::kBlend, ws, 128 - ws};
    }
    const int32_t sum = mmx ? MaskSumMmx(mk, kk) : MaskSumPlain(mk, kk);
    if (opaque) {
      if (sum <= 0) return {Act::kLeave, 0, 0};
      if (sum >= 255) return {Act::kCopy, 0, 0};
      const int32_t ws = (sum + 1) >> 1;
      return {Act::kBlend, ws, 128 - ws};
    }
    const int64_t a = ClampByte(sum);
    const int32_t ws = AddWrap(static_cast<int32_t>(static_cast<uint64_t>(a * opacity / 255)), 1) >> 1;
    const int32_t wd = static_cast<int32_t>(static_cast<uint64_t>(256 - a * rest / 255)) >> 1;
    return {Act::kBlend, ws, wd};
  };

  const int16_t kw0 = Low16(kk[0]), kw1 = Low16(kk[1]), kw2 = Low16(kk[2]);
  [[maybe_unused]] const __m128i kw = _mm_setr_epi16(kw0, kw1, kw2, 0, kw0, kw1, kw2, 0);
  [[maybe_unused]] const __m128i k3v = _mm_set1_epi16(Low16(kk[3]));
  [[maybe_unused]] const __m128i plainAdd = detail::PlainAdd(k.Add);
  const bool plainOpaque = !mmx && opaque && !fromByte3 && m.maskBpp == n && detail::Fits16(kk[0]) &&
                           detail::Fits16(kk[1]) && detail::Fits16(kk[2]);
  [[maybe_unused]] const __m128i plainKw = _mm_setr_epi16(kw0, kw1, kw2, 0, kw0, kw1, kw2, 0);
  [[maybe_unused]] const __m128i plainK3 = _mm_set1_epi32(kk[3]);
  const FrameSpans& f = m.f;
  for (int32_t y = 0; y < f.Height; ++y) {
    uint8_t* d = f.Dst + y * f.DstPitch;
    const uint8_t* s = f.Src + y * f.SrcPitch;
    const uint8_t* mk = m.mask + y * m.maskPitch;
    int32_t x = 0;
    if constexpr (mmx) {
      if (m.blocks && opaque && !fromByte3 && m.maskBpp == n) {
        for (; x + detail::kBlockNeed<P> <= f.Width; x += 4) {
          OpaqueBlock<P>(d + x * n, s + x * n, mk + x * n, kw, k3v, regs);
        }
      } else if (m.blocks) {
        for (; x + detail::kBlockNeed<P> <= f.Width; x += 4) {
          PixelPlan pl[4];
          for (int j = 0; j < 4; ++j) pl[j] = plan(s + (x + j) * n, mk + (x + j) * m.maskBpp);
          PlanBlock<P>(d + x * n, s + x * n, pl, regs);
        }
      }
    } else if (m.blocks && plainOpaque) {
      for (; x + detail::kBlockNeed<P> <= f.Width; x += 4) {
        PlainOpaqueBlock<P>(d + x * n, s + x * n, mk + x * n, plainKw, plainK3, plainAdd);
      }
    } else if (m.blocks) {
      for (; x + detail::kBlockNeed<P> <= f.Width; x += 4) {
        PixelPlan pl[4];
        for (int j = 0; j < 4; ++j) pl[j] = plan(s + (x + j) * n, mk + (x + j) * m.maskBpp);
        if (!PlainPlanBlock<P>(d + x * n, s + x * n, pl, plainAdd)) {
          for (int j = 0; j < 4; ++j) PlanPixel<P, scalar>(d + (x + j) * n, s + (x + j) * n, pl[j], k);
        }
      }
    }
    for (; x < f.Width; ++x) {
      PlanPixel<P, scalar>(d + x * n, s + x * n, plan(s + x * n, mk + x * m.maskBpp), k);
    }
  }
  return 1;
}

}  // namespace

uint32_t Ext24MaskBlend(display::Layer& e, const BltRequest& r) { return MaskBlend<Px::k24, Form::kPlain>(e, r); }
uint32_t Ext32MaskBlend(display::Layer& e, const BltRequest& r) { return MaskBlend<Px::k32, Form::kPlain>(e, r); }
uint32_t Ext24MMaskBlend(display::Layer& e, const BltRequest& r) { return MaskBlend<Px::k24, Form::kMmx>(e, r); }
uint32_t Ext32MMaskBlend(display::Layer& e, const BltRequest& r) { return MaskBlend<Px::k32, Form::kMmx>(e, r); }

uint32_t Ext32MMaskRange(display::Layer& e, const BltRequest& r) {
  MaskFrame m;
  if (!OpenMaskFrame(e, r, 4, m)) return 1;
  const int32_t zeros[3] = {0, 0, 0};
  const int32_t* kp = r.Params ? r.Params : zeros;
  const int32_t lo = kp[0], bandLo = kp[1], bandHi = kp[2];
  auto drawn = [&](const uint8_t* mk) {
    const int32_t g = mk[1];
    return g >= lo && (g < bandLo || g >= bandHi);
  };
  const PixelParams k = RequestParams(r, true);
  const detail::MmxRegs regs = detail::MakeRegs(k);
  const FrameSpans& f = m.f;
  for (int32_t y = 0; y < f.Height; ++y) {
    uint8_t* d = f.Dst + y * f.DstPitch;
    const uint8_t* s = f.Src + y * f.SrcPitch;
    const uint8_t* mk = m.mask + y * m.maskPitch;
    int32_t x = 0;
    if (m.blocks) {
      for (; x + 4 <= f.Width; x += 4) {
        auto lane = [&](int32_t j) { return drawn(mk + (x + j) * m.maskBpp) ? ~0u : 0u; };
        const __m128i sel = detail::Lanes4(lane(0), lane(1), lane(2), lane(3));
        const __m128i sv = detail::Load4<Px::k32>(s + x * 4), dv = detail::Load4<Px::k32>(d + x * 4);
        const __m128i out = detail::BlendBlock<true>(sv, dv, regs);
        detail::Store4<Px::k32>(d + x * 4, _mm_or_si128(_mm_and_si128(sel, out), _mm_andnot_si128(sel, dv)));
      }
    }
    for (; x < f.Width; ++x) {
      if (drawn(mk + x * m.maskBpp)) {
        detail::PixelStep<Px::k32, Op::kBlend, Form::kMmxModel, Key::kNone>(d + x * 4, s + x * 4, k);
      }
    }
  }
  return 1;
}

}  // namespace tavo::kernels
