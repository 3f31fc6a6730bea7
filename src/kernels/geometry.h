// The set-up every kernel shares: rectangles in 64 bits and their cuts, the
// bound of every write, the surfaces of a request and their locks, the
// request's effect parameters, and the one stepping type of the walks.
#pragma once

#include <algorithm>
#include <cstdint>

#include "display/blit.h"
#include "display/layer.h"
#include "display/surface.h"

namespace tavo::display {
struct Layer;
}

namespace tavo::kernels {

// Rectangles in 64 bits, so that placing a source rectangle at the
// destination's left and top, and moving edges, never wraps.
struct Box {
  int64_t l, t, r, b;
  bool Empty() const { return r <= l || b <= t; }
};

inline Box ToBox(const display::Rect& r) { return Box{r.left, r.top, r.right, r.bottom}; }
inline Box SurfBox(const display::SurfRec& s) { return Box{0, 0, s.Width, s.Height}; }

inline Box Cut(const Box& a, const Box& b) {
  return Box{std::max(a.l, b.l), std::max(a.t, b.t), std::min(a.r, b.r), std::min(a.b, b.b)};
}

// Cuts `rect` to `bound` edge by edge; `follower`'s matching edge moves by
// the same amount.
inline void ClipPair(Box& follower, Box& rect, const Box& bound) {
  if (rect.l < bound.l) follower.l += bound.l - rect.l, rect.l = bound.l;
  if (rect.t < bound.t) follower.t += bound.t - rect.t, rect.t = bound.t;
  if (rect.r > bound.r) follower.r += bound.r - rect.r, rect.r = bound.r;
  if (rect.b > bound.b) follower.b += bound.b - rect.b, rect.b = bound.b;
}

// A clip (the whole surface without one), cut to the surface.
inline Box ClipBox(const display::Rect* clip, const display::SurfRec& s) {
  return clip ? Cut(ToBox(*clip), SurfBox(s)) : SurfBox(s);
}

// The bound every write is tested against: the destination clip within the
// destination surface.
inline Box WriteBound(const display::BltRequest& r, const display::SurfRec& dst) { return ClipBox(r.DstClip, dst); }

// k0, k1... of the request; an absent effect record reads as zeros.
inline int32_t Param(const display::BltRequest& r, int i) { return r.Params ? r.Params[i] : 0; }

// The surface `id` when its pixels are `bpp` bytes, else null.
inline display::SurfRec* SurfOf(display::Layer& e, int32_t id, int bpp) {
  display::SurfRec* s = display::SurfGet(e, id);
  return s && s->BytesPerPixel == bpp ? s : nullptr;
}

// Locks surface `id` (record `s`) and names it in CurSurf; null when the lock fails.
inline uint8_t* Lock(display::Layer& e, int32_t id, display::SurfRec* s) {
  uint8_t* p = display::DXGLlock(e, id, 1);
  if (p) e.display.CurSurf = s;
  return p;
}

// The source and destination of a request, and their pixels once locked.
struct SurfPair {
  display::SurfRec* src = nullptr;
  display::SurfRec* dst = nullptr;
  uint8_t* sp = nullptr;
  uint8_t* dp = nullptr;
};

// Both surfaces, present and of `bpp` bytes a pixel; nothing is locked.
inline bool FindPair(display::Layer& e, const display::BltRequest& r, int bpp, SurfPair& p) {
  p.src = SurfOf(e, r.SrcSurf, bpp);
  p.dst = SurfOf(e, r.DstSurf, bpp);
  return p.src && p.dst;
}

// Locks the source, then the destination, naming each in CurSurf as it is
// locked. False when a lock fails (the source may stay locked).
inline bool LockPair(display::Layer& e, const display::BltRequest& r, SurfPair& p) {
  p.sp = Lock(e, r.SrcSurf, p.src);
  if (!p.sp) return false;
  p.dp = Lock(e, r.DstSurf, p.dst);
  return p.dp != nullptr;
}

// The stepping of every walk: moving num units over den steps as DdaInit
// does, widened to 64 bits. Each step adds Step and one Sign unit whenever
// the 16-bit fraction accumulator carries.
struct Walk {
  int64_t Step = 0;  // integer step, signed
  int32_t Sign = 0;  // the unit added on a carry
  uint32_t Frac = 0;  // 0-65535
  uint32_t Acc = 0;   // 0-65535
};

// All fields 0 when den <= 0 or num == 0. The fraction is rounded up.
inline Walk MakeWalk(int64_t num, int64_t den) {
  Walk w;
  if (den <= 0 || num == 0) return w;
  w.Sign = num < 0 ? -1 : 1;
  const uint64_t a = num < 0 ? 0u - static_cast<uint64_t>(num) : static_cast<uint64_t>(num);
  const uint64_t d = static_cast<uint64_t>(den);
  w.Step = w.Sign * static_cast<int64_t>(a / d);
  const unsigned __int128 rem = static_cast<unsigned __int128>(a % d) * 65536u;
  w.Frac = static_cast<uint32_t>(rem / d + (rem % d != 0));
  return w;
}

// One step of `v`.
inline void Next(int64_t& v, Walk& w) {
  v += w.Step;
  w.Acc += w.Frac;
  if (w.Acc >= 65536u) {
    v += w.Sign;
    w.Acc -= 65536u;
  }
}

// n steps of `v` at once.
inline void Advance(int64_t& v, Walk& w, int64_t n = 1) {
  const unsigned __int128 t = w.Acc + static_cast<unsigned __int128>(n) * w.Frac;
  v = static_cast<int64_t>(v + static_cast<__int128>(n) * w.Step + w.Sign * static_cast<__int128>(t >> 16));
  w.Acc = static_cast<uint32_t>(t & 0xFFFFu);
}

}  // namespace tavo::kernels
