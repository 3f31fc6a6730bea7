#include "base/trig.h"

#include <cmath>

namespace tavo::base {

namespace {

constexpr int kCosTableSize = 4097;  // a quarter turn and its end
constexpr int kAngDistSize = 257;    // components 0..256

struct AngDistEntry {
  int32_t Angle;
  int32_t Distance;
};

struct CosTable {
  int32_t V[kCosTableSize];
};
struct AngDistTable {
  AngDistEntry V[kAngDistSize][kAngDistSize];
};

// cos(i x pi/8192) x 65536, truncated; the angle is formed from the
// single-precision factors 1.5707964 and 1/4096 (a step that is not exactly
// pi/8192, which moves a few entries by one against the exact formula).
CosTable CosTableBuild() {
  CosTable t;
  const double step = static_cast<double>(1.5707964f) * static_cast<double>(0.000244140625f);
  for (int i = 0; i < kCosTableSize; ++i) t.V[i] = static_cast<int32_t>(std::cos(i * step) * 65536.0);
  t.V[0] = 65536;
  t.V[4096] = 0;
  return t;
}

// Built in place: the table is half a megabyte, too much for a return value
// on the stack.
void AngDistBuild(AngDistTable& t) {
  const double k = 10430.37806021874;  // 32768 / pi, pi taken in single precision
  for (int x = 0; x < kAngDistSize; ++x) {
    for (int y = 0; y < kAngDistSize; ++y) {
      t.V[x][y].Angle = static_cast<int32_t>(std::atan2(static_cast<double>(y), x) * k + 0.5);
      t.V[x][y].Distance = static_cast<int32_t>(std::sqrt(static_cast<double>(x * x + y * y)) * 256.0 + 0.5);
    }
  }
}

const AngDistTable& AngDistGet() {
  static const AngDistTable* const table = [] {
    static AngDistTable t;
    AngDistBuild(t);
    return &t;
  }();
  return *table;
}

}  // namespace

int32_t Cos16(int32_t angle) {
  static const CosTable table = CosTableBuild();
  uint32_t a = static_cast<uint32_t>(angle) & 0xFFFF;
  const int32_t* t = table.V;
  if (a < 16384) return t[a >> 2];
  if (a < 32768) return -t[4096 - ((a - 16384) >> 2)];
  if (a < 49152) return -t[(a - 32768) >> 2];
  return t[4096 - ((a - 49152) >> 2)];
}

int32_t Sin16(int32_t angle) {
  return Cos16(static_cast<int32_t>(static_cast<uint32_t>(angle) - 16384u));
}

void AngDist(int32_t* angleOut, int32_t* distOut, int32_t x, int32_t y) {
  const AngDistTable& s = AngDistGet();
  bool negX = x < 0, negY = y < 0;
  // Magnitudes as unsigned, so that -2^31 has one too.
  uint32_t ux = negX ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
  uint32_t uy = negY ? 0u - static_cast<uint32_t>(y) : static_cast<uint32_t>(y);
  // The shift search runs in 64 bits: 256 << s must not wrap before it passes
  // a component.
  int sh = 0;
  while (uint64_t{ux} >= (uint64_t{256} << sh) || uint64_t{uy} >= (uint64_t{256} << sh)) ++sh;
  uint32_t angle, dist;
  if (sh == 0) {
    angle = static_cast<uint32_t>(s.V[ux][uy].Angle);
    dist = static_cast<uint32_t>(s.V[ux][uy].Distance);
  } else {
    uint32_t S = 1u << sh;
    uint32_t fx = ux & (S - 1), fy = uy & (S - 1);
    uint32_t ix = ux >> sh, iy = uy >> sh;  // below 256, so ix + 1 and iy + 1 stay in the table
    const AngDistEntry& a00 = s.V[ix][iy];
    const AngDistEntry& a10 = s.V[ix + 1][iy];
    const AngDistEntry& a01 = s.V[ix][iy + 1];
    const AngDistEntry& a11 = s.V[ix + 1][iy + 1];
    auto lerp = [&](uint32_t v00, uint32_t v10, uint32_t v01, uint32_t v11) {
      uint32_t r = ((v00 * (S - fx) + v10 * fx) * (S - fy) + (v01 * (S - fx) + v11 * fx) * fy);
      return r / S / S;
    };
    angle = lerp(static_cast<uint32_t>(a00.Angle), static_cast<uint32_t>(a10.Angle), static_cast<uint32_t>(a01.Angle),
                 static_cast<uint32_t>(a11.Angle));
    dist = lerp(static_cast<uint32_t>(a00.Distance) << sh, static_cast<uint32_t>(a10.Distance) << sh,
                static_cast<uint32_t>(a01.Distance) << sh, static_cast<uint32_t>(a11.Distance) << sh);
  }
  if (negX) angle = (32768u - angle) & 0xFFFF;
  if (negY) angle = (0u - angle) & 0xFFFF;
  if (angleOut) *angleOut = static_cast<int32_t>(angle);
  if (distOut) *distOut = static_cast<int32_t>(dist);
}

}  // namespace tavo::base
