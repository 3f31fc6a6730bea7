/*
 * Computes the tables that drive sprite effects: maps of index pairs, displacement grids, raster
 * line offsets and parameter maps. Script commands read their arguments and hand them to the
 * generators, which work on numbered slots of the engine. The map builders allocate a slot's
 * block, while the table operations, grid generators and raster generators change a table the slot
 * must already hold and do nothing when it cannot be fetched. An axis map is therefore built first
 * and its U and V tables are filled by later operations. Results are stored as 16-bit values, and
 * angles count 65536 to the turn.
 */
#include "sprite/effect_generators.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/random.h"
#include "base/trig.h"
#include "engine.h"
#include "script/args.h"
#include "sprite/effect_tables.h"
#include "sprite/fx_args.h"

namespace tavo::sprite {

namespace {

// Keeps the low 16 bits and reads them as signed, so 40000 is stored as -25536.
int16_t Low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

// (Cos16(angle) x value) >> 16 and the same with Sin16, in 32-bit arithmetic.
int32_t CosMul(Engine& e, int32_t angle, int32_t value) { return Sar(WrapMul(base::Cos16(angle), value), 16); }
// The product wraps at 32 bits before the shift: with a sine factor of 65536, a value of 32768
// already changes sign, so values are exact only within +-32767.
int32_t SinMul(Engine& e, int32_t angle, int32_t value) { return Sar(WrapMul(base::Sin16(angle), value), 16); }

// Draws from the state kept in e.script, so adding, dropping or reordering calls changes the
// numbers that later draws give.
int32_t Rand(Engine& e, int32_t n) { return static_cast<int32_t>(base::Random(e.script.RandomState, static_cast<uint32_t>(n))); }

// --- Coordinate maps ----------------------------------------------------------------

bool MapSizeOk(int32_t v) { return v >= 0 && v <= 0x7FFF; }

// Allocates a fresh map with its header; null when the sizes do not fit the
// header or the block cannot be had.
uint8_t* AxisMapAlloc(Engine& e, int32_t slot, int32_t w, int32_t h, int32_t cu, int32_t cv, AxisMapTables& t) {
  if (!MapSizeOk(w) || !MapSizeOk(h) || !MapSizeOk(cu) || !MapSizeOk(cv) || !FxSlotGet(e, slot)) return nullptr;
  const uint64_t cells = uint64_t(w) * uint64_t(h);
  // Each cell and each table entry is a pair of 16-bit values, hence the 4. A 640 x 480 map with
  // two tables of 256 takes 1230848 bytes plus the header; the sum is 64-bit because the largest
  // sizes pass 32 bits.
  const uint64_t bytes = 4 * (cells + uint64_t(cu) + uint64_t(cv)) + sizeof(AxisMapHeader);
  uint8_t* d = FxSlotAlloc(e, slot, bytes);
  if (!d) return nullptr;
  AxisMapHeader hdr{static_cast<int16_t>(w), static_cast<int16_t>(h), static_cast<int16_t>(cu),
                    static_cast<int16_t>(cv), 0, 0, 0};
  // Offsets count from the block's start: header, cells, U table and V table follow one another
  // without gaps.
  hdr.MapOffset = sizeof(AxisMapHeader);
  hdr.UOffset = static_cast<uint32_t>(hdr.MapOffset + 4 * cells);
  hdr.VOffset = static_cast<uint32_t>(hdr.UOffset + 4 * uint64_t(cu));
  std::memcpy(d, &hdr, sizeof hdr);
  // The header must be in the block before the table pointers are asked for. U and V get no values
  // here; AxisMapTableOp writes them.
  return FxAxisMapMut(e, slot, t) ? d : nullptr;
}

// Distance of a cell from the map's centre, truncated.
int32_t CellRadius(int32_t dx, int32_t dy) {
  // The squares are summed in 64 bits; an offset of (1, 1) gives 1 and (3, 4) gives 5.
  return FloatToInt32(std::sqrt(double(int64_t{dx} * dx + int64_t{dy} * dy)));
}
// Direction of a cell from the centre in 1/65536 turns (0 along +x, 16384 along +y).
int32_t CellAngle(int32_t dx, int32_t dy) {
  // Scales radians so that half a turn is 32768. The mask moves negative angles to the upper half:
  // a cell straight above the centre goes from about -16384 to about 49152.
  return FloatToInt32(std::atan2(double(dy), double(dx)) * 32768.0 * 0.31830987732601135) & 0xFFFF;
}

// Selects the formula by which AxisMapBuild turns a cell's place into its pair.
enum class MapShape { Radial, Circle, Spiral };

// Writes one (u, v) pair per cell, row by row. The tables in t are valid only once AxisMapAlloc
// has succeeded, so the null test comes before they are used.
uint8_t* AxisMapBuild(Engine& e, MapShape shape, int32_t slot, int32_t w, int32_t h, int32_t cu, int32_t cv) {
  AxisMapTables t;
  uint8_t* block = AxisMapAlloc(e, slot, w, h, cu, cv, t);
  if (!block) return nullptr;
  const int32_t cx = w / 2, cy = h / 2;
  int16_t* cell = t.Map;
  for (int32_t row = 0; row < h; ++row) {
    for (int32_t col = 0; col < w; ++col, cell += 2) {
      const int32_t dx = col - cx, dy = row - cy;
      int32_t u = 0, v = 0;
      switch (shape) {
        case MapShape::Radial: {
          const int32_t r = CellRadius(dx, dy);
          // Distance picks u, held at the last entry beyond the table's reach; direction picks v.
          // An angle of 49000 with cv 8 gives 392000 >> 16 = 5, and since angles stay below 65536,
          // v stays below cv.
          u = r >= cu ? cu - 1 : r;
          v = (CellAngle(dx, dy) * cv) >> 16;
          break;
        }
        case MapShape::Circle: {
          // Rows become angles and columns radii around the tables' middle: row 64 of 256 is
          // 16384, a quarter turn.
          const int32_t a = SafeDiv(row * 65536, h);
          u = CosMul(e, a, col) + cu / 2;
          v = SinMul(e, a, col) + cv / 2;
          break;
        }
        case MapShape::Spiral: {
          u = (CellAngle(dx, dy) * cu) >> 16;
          const int64_t r = CellRadius(dx, dy);
          // v falls off with distance along a hyperbola: for cv 256 it is 256 at the centre, held
          // to 255 below, and 193 at radius 100. The added 80000 keeps the divisor above zero.
          const int64_t s = (int64_t{cv} * 80000) / (r * cv + 80000);
          v = static_cast<int32_t>(s >= cv ? cv - 1 : s);
          break;
        }
      }
      cell[0] = Low16(u);
      cell[1] = Low16(v);
    }
  }
  return block;
}

// --- Grid generators -----------------------------------------------------------------

void GridWave(Engine& e, const PDiv16Grid& g, const int32_t (&p)[12]) {
  int32_t rowAngle = p[2], phase = p[6];
  int16_t* n = g.Nodes;
  for (uint32_t row = 0; row < g.Height; ++row) {
    int32_t angle = rowAngle;
    for (uint32_t col = 0; col < g.Width; ++col, n += 2) {
      // The raised cosine swings the length between 0 and p[3]. Its phase moves only from row to
      // row, so a row shares one length while the direction turns by p[4] at each node. From p[3]
      // = 16384 on, the product can wrap.
      const int32_t amp = SafeDiv(WrapMul(WrapAdd(base::Cos16(phase), 65536), p[3]), 131072);
      n[0] = Low16(CosMul(e, angle, amp));
      n[1] = Low16(SinMul(e, angle, amp));
      angle = WrapAdd(angle, p[4]);
    }
    rowAngle = WrapAdd(rowAngle, p[5]);
    phase = WrapAdd(phase, p[7]);
  }
}

void GridRandom(Engine& e, const PDiv16Grid& g, const int32_t (&p)[12]) {
  int16_t* n = g.Nodes;
  for (uint64_t i = 0, count = uint64_t{g.Width} * g.Height; i < count; ++i, n += 2) {
    const int32_t alpha = Rand(e, 65536);
    // Taking the cosine of a random angle in the first quarter turn makes lengths near p[3] more
    // frequent than short ones. The direction is drawn first, then the length, for each node.
    const int32_t len = CosMul(e, Rand(e, 16384), p[3]);
    n[0] = Low16(CosMul(e, alpha, len));
    n[1] = Low16(SinMul(e, alpha, len));
  }
}

// Calls fn(X, Y, theta, r) for every node in order and stores what it answers.
template <typename Fn>
void GridByPlace(Engine& e, const PDiv16Grid& g, const int32_t (&p)[12], Fn fn) {
  // Nodes stand 16 units apart and are measured from the centre (p[0], p[1]): column 5 with p[0] =
  // 32 gives X = 48. The distance loses its low 8 bits before fn gets it.
  int16_t* n = g.Nodes;
  for (uint32_t row = 0; row < g.Height; ++row) {
    const int32_t Y = WrapSub(static_cast<int32_t>(16 * row), p[1]);
    for (uint32_t col = 0; col < g.Width; ++col, n += 2) {
      const int32_t X = WrapSub(static_cast<int32_t>(16 * col), p[0]);
      int32_t theta = 0, dist = 0;
      base::AngDist(&theta, &dist, X, Y);
      const std::pair<int32_t, int32_t> d = fn(X, Y, theta, Sar(dist, 8));
      n[0] = Low16(d.first);
      n[1] = Low16(d.second);
    }
  }
}

void GridRipple(Engine& e, const PDiv16Grid& g, const int32_t (&p)[12]) {
  GridByPlace(e, g, p, [&](int32_t, int32_t, int32_t theta, int32_t r) {
    int32_t amp = p[3];
    // A positive p[5] turns on a falloff: full strength up to p[5], a quarter cosine down to 0 at
    // p[6], nothing beyond. With 100 and 200, radius 150 gives angle 8192 and about 71% of the
    // amplitude.
    if (p[5] > 0) {
      if (r > p[6]) {
        amp = 0;
      } else if (p[6] > p[5] && r > p[5]) {
        amp = CosMul(e, SafeDiv(Shl(WrapSub(r, p[5]), 14), WrapSub(p[6], p[5])), amp);
      }
    }
    // p[4] is the wavelength and p[2] the phase: with wavelength 16, radius 24 leaves 8, which is
    // half a turn, so the displacement is reversed.
    const int32_t w = CosMul(e, WrapAdd(SafeDiv(Shl(SafeMod(r, p[4]), 16), p[4]), p[2]), amp);
    // A negative p[7] makes nodes move along their own line from the centre; otherwise all move in
    // the one direction given.
    const int32_t dir = p[7] >= 0 ? p[7] : theta;
    return std::pair{CosMul(e, dir, w), SinMul(e, dir, w)};
  });
}

void GridTwirl(Engine& e, const PDiv16Grid& g, const int32_t (&p)[12]) {
  GridByPlace(e, g, p, [&](int32_t X, int32_t Y, int32_t theta, int32_t r) {
    // The extra turn grows from 0 at the centre to p[4] at radius p[3] and stays there outside;
    // p[2] turns every node alike. At half the radius the angle is 8192, so about 71% of p[4]
    // applies.
    int32_t t = r > p[3] ? WrapAdd(theta, p[4])
                         : WrapAdd(theta, CosMul(e, SafeDiv(Shl(WrapSub(p[3], r), 14), p[3]), p[4]));
    t = WrapAdd(t, p[2]);
    // A node stores a displacement, so its own place is taken off the turned position.
    return std::pair{WrapSub(CosMul(e, t, r), X), WrapSub(SinMul(e, t, r), Y)};
  });
}

void GridVortex(Engine& e, const PDiv16Grid& g, const int32_t (&p)[12]) {
  const int32_t P3 = p[2], P4 = p[3], P5 = p[4];
  const int32_t k = WrapSub(WrapMul(2, P5), P4);
  GridByPlace(e, g, p, [&](int32_t X, int32_t Y, int32_t theta, int32_t r) -> std::pair<int32_t, int32_t> {
    // The order of these tests matters: they keep zero out of the divisions by k and P4 below.
    if (P4 <= 0) return {0, 0};
    if (P4 >= P5 && k <= 0) return {-4096, -4096};
    if (r >= P4) return {0, 0};
    int32_t len = r, depth = r;
    if (P4 >= P5) {
      // Stretches the radius when P4 is at least P5. For P4 = 100 and P5 = 80, k is 60 and radius
      // 50 becomes 50 * 80 / 60 = 66.
      depth = SafeDiv(WrapMul(std::min(r, WrapMul(2, k)), P5), k);
      len = std::min(depth, 2048);
    }
    // The turn is P3 at depth 0 and shrinks to none at depth P4; depth 66 of 100 leaves 34% of it.
    // The product is formed in 64 bits so that it does not wrap.
    const int64_t q = (int64_t{P4} - depth) * P3 / P4;
    const int32_t t = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(int64_t{theta} - q)) & 0xFFFF);
    return {WrapSub(CosMul(e, t, len), X), WrapSub(SinMul(e, t, len), Y)};
  });
}

// A value of the plane held to +-16384 and truncated.
int32_t PlaneClamp(double v) {
  // The limit keeps the result within a node's 16 bits, where Low16 would otherwise wrap it.
  if (v > 16384.0) return 16384;
  if (v < -16384.0) return -16384;
  return FloatToInt32(v);
}

void GridPlane(Engine& e, const PDiv16Grid& g, const int32_t (&p)[12]) {
  const double D = p[3];
  auto c16 = [&](int32_t a) { return base::Cos16(a) / 65536.0; };
  auto s16 = [&](int32_t a) { return base::Sin16(a) / 65536.0; };
  const double cz = c16(p[11]), sz = s16(p[11]), cx = c16(p[9]), sx = s16(p[9]), cy = c16(p[10]), sy = s16(p[10]);
  const double s8 = p[7] / 65536.0, s9 = p[8] / 65536.0;
  // Coefficients of a plane turned by the angles p[9] to p[11] and scaled by p[7] and p[8], where
  // 65536 is 1. m0 to m3 carry the eye distance D for the two screen axes; m4 and m5 give the
  // depth and do not.
  const double m0 = (sy * sx * sz + cy * cz) * s8 * D;
  const double m1 = (sy * sx * cz - cy * sz) * s9 * D;
  const double m2 = s8 * cx * sz * D;
  const double m3 = s9 * cx * cz * D;
  const double m4 = (cy * sx * sz - sy * cz) * s8;
  const double m5 = (cy * sx * cz + sy * sz) * s9;
  const double P5 = p[4], P6 = p[5], P7 = p[6];
  int16_t* n = g.Nodes;
  for (uint32_t row = 0; row < g.Height; ++row) {
    const double Y = WrapSub(static_cast<int32_t>(16 * row), p[1]);
    const double A = m2 - m4 * Y, B = m3 - m5 * Y, C = (P7 + D) * Y - P6 * D;
    for (uint32_t col = 0; col < g.Width; ++col, n += 2) {
      const double X = WrapSub(static_cast<int32_t>(16 * col), p[0]);
      const double E = m0 - m4 * X, F = m1 - m5 * X, G = (P7 + D) * X - P5 * D;
      // Solves E*u + F*v = G and A*u + B*v = C, which ask what point of the plane is seen at (X,
      // Y). Without rotation or offsets, at scale 1 and a nonzero D, this gives u = X and v = Y,
      // so nothing moves. A zero determinant has no single solution and takes the limit value.
      const double du = B * E - A * F, dv = A * F - B * E;
      double u = du == 0.0 ? 16384.0 : (B * G - C * F) / du;
      double v = dv == 0.0 ? 16384.0 : (A * G - C * E) / dv;
      if (u * m4 + v * m5 + P7 + D < 0.0) {  // behind the eye
        u = u < 0.0 ? 16384.0 : -16384.0;
        v = v < 0.0 ? 16384.0 : -16384.0;
      }
      n[0] = Low16(PlaneClamp(u - X));
      n[1] = Low16(PlaneClamp(v - Y));
    }
  }
}

// --- Commands ----------------------------------------------------------------------------

void CmdAxisMapCtrl(Engine& e, const char* args) {
  int32_t code = -1, slot = -1, p1 = 0, p2 = 0, p3 = 0, p4 = 0;
  FxArgs a{e, args};
  a.Arg(code).Arg(slot).Arg(p1).Arg(p2).Arg(p3).Arg(p4);
  // Codes 0, 1 and 16 replace the slot's map, while the rest go to AxisMapTableOp, which ignores
  // those below 256, the initial -1 among them.
  switch (code) {
    case 0: AxisMapBuildRadial(e, slot, p1, p2, p3, p4); break;
    case 1: AxisMapBuildCircle(e, slot, p1, p2, p3, p4); break;
    case 16: AxisMapBuildSpiral(e, slot, p1, p2, p3, p4); break;
    default: AxisMapTableOp(e, code, slot, p1, p2, p3, p4); break;
  }
}

void CmdPrmMapCtrl(Engine& e, const char* args) {
  int32_t code = -1, slot = -1, pa = 0, pb = 0, pc = 0, pd = 0;
  FxArgs a{e, args};
  a.Arg(code).Arg(slot).Arg(pa).Arg(pb).Arg(pc).Arg(pd);
  if (code == 0) {
    PrmMapBuild(e, slot, pa, pb, pc, pd);
  } else if (code == 255) {
    FxSlotFree(e, slot);
  }
}

void CmdRstExAuto(Engine& e, const char* args) {
  int32_t slot = -1, ops = 0, first = 0, end = 0, pa = 0, pb = 0, pc = 0, pd = 0, pe = 0, unused = 0;
  FxArgs a{e, args};
  a.Arg(slot).Arg(ops).Arg(first).Arg(end).Arg(pa).Arg(pb).Arg(pc).Arg(pd).Arg(pe).Arg(unused);
  // Made unsigned because its low three bytes are separate operation codes, one for each column.
  RstExGenerate(e, slot, static_cast<uint32_t>(ops), first, end, pa, pb, pc, pd, pe);
}

void CmdPDiv16Auto(Engine& e, const char* args) {
  int32_t slot = -1, code = -1;
  int32_t p[12] = {};
  FxArgs a{e, args};
  a.Arg(slot).Arg(code);
  // All twelve values are read whatever the code is; each generator uses its own selection of
  // them.
  for (int32_t& v : p) a.Arg(v);
  PDiv16Generate(e, slot, code, p);
}

}  // namespace

uint8_t* AxisMapBuildRadial(Engine& e, int32_t slot, int32_t width, int32_t height, int32_t countU, int32_t countV) {
  return AxisMapBuild(e, MapShape::Radial, slot, width, height, countU, countV);
}
uint8_t* AxisMapBuildCircle(Engine& e, int32_t slot, int32_t width, int32_t height, int32_t countU, int32_t countV) {
  return AxisMapBuild(e, MapShape::Circle, slot, width, height, countU, countV);
}
uint8_t* AxisMapBuildSpiral(Engine& e, int32_t slot, int32_t width, int32_t height, int32_t countU, int32_t countV) {
  return AxisMapBuild(e, MapShape::Spiral, slot, width, height, countU, countV);
}

void AxisMapTableOp(Engine& e, int32_t code, int32_t slot, int32_t p1, int32_t p2, int32_t p3, int32_t p4) {
  // 256 + 16 x operation + 2 x table + component.
  const int32_t c = code - 256;
  // Rejects operations above 3 and low digits above 3. Code 274 leaves 0x12: operation 1, table V,
  // component 0.
  if (code < 256 || c > 0x33 || (c & 15) > 3) return;
  AxisMapTables t;
  if (!FxAxisMapMut(e, slot, t)) return;
  const int op = c >> 4;
  const bool tableV = (c & 2) != 0;
  const int component = c & 1;
  const int32_t count = tableV ? t.CountV : t.CountU;
  // The two components of an entry alternate in memory, so the pointer starts at the chosen one
  // and the loop steps by two.
  int16_t* table = (tableV ? t.V : t.U) + component;
  for (int32_t n = 0; n < count; ++n) {
    int32_t value = 0;
    switch (op) {
      case 0:
        value = p1;
        break;
      case 1:
        // Holds p2 before entry p1 and p4 after entry p3, with a straight line between: from 0 at
        // entry 0 to 100 at entry 10, entry 5 gets 50.
        value = n < p1   ? p2
                : n > p3 ? p4
                         : SafeDiv(WrapAdd(WrapMul(WrapSub(p3, n), p2), WrapMul(WrapSub(n, p1), p4)), WrapSub(p3, p1));
        break;
      default: {
        int32_t amp = p1;
        // Operation 3 fades the wave out linearly by entry p4: with p1 = 40 and p4 = 100, entry 25
        // has amplitude 30.
        if (op == 3) amp = n < p4 ? SafeDiv(WrapMul(p4 - n, p1), p4) : 0;
        // p2 counts the cycles over the whole table: with 256 entries and 2 cycles, entry 32 is at
        // 16384, a quarter turn.
        const int32_t angle = WrapAdd(SafeDiv(WrapMul(WrapMul(n, 65536), p2), count), p3);
        value = SinMul(e, angle, amp);
        break;
      }
    }
    table[2 * n] = Low16(value);
  }
}

int PrmMapBuild(Engine& e, int32_t slot, int32_t a, int32_t b, int32_t c, int32_t d) {
  const int sa = a & 31, sb = b & 31, sc = c & 31;
  if (!FxSlotGet(e, slot)) return 0;
  // 2^(a+b+c) entries of 8 bytes; anything that cannot fit a block fails as
  // an allocation does.
  const int shift = sa + sb + sc + 3;
  // The shift can reach 96, and shifting a 64-bit value by 64 or more is undefined, so large
  // exponents ask for the greatest size instead. Exponents 4, 4 and 4 give 32768 bytes.
  const uint64_t bytes = shift < 63 ? uint64_t{1} << shift : ~uint64_t{0};
  uint8_t* block = FxSlotAlloc(e, slot, bytes);
  if (!block) return 0;
  const int32_t ni = int32_t{1} << sa, nj = int32_t{1} << sb, nk = int32_t{1} << sc;
  const int32_t n = nk - 1;
  const double fullTurn = 6.2831855f;
  const double dd = d;
  uint8_t* entry = block;
  for (int32_t i = 0; i < ni; ++i) {
    for (int32_t j = 0; j < nj; ++j) {
      // Dividing by nj - 1 makes the last angle a full turn, the same direction as the first.
      const double theta = j * fullTurn / double(nj - 1);
      const double cs = std::cos(theta), sn = std::sin(theta);
      for (int32_t k = 0; k < nk; ++k, entry += kPrmMapEntry) {
        // Falls quadratically from 255 at k = 0 to 0 at k = n; for n = 15 and k = 8 it is 182.
        const int32_t alpha = SafeDiv(SafeDiv(WrapMul(255, WrapSub(WrapMul(n, n), WrapMul(k, k))), n), n);
        const int32_t ik = WrapMul(i, k);
        const int16_t dx = Low16(FloatToInt32(double(ik) * cs / dd));
        const int16_t dy = Low16(FloatToInt32(sn * i * k / dd));
        // An entry holds this value in byte 3 and the displacement in bytes 4 to 7; bytes 0 to 2
        // are not written here. The displacement's length is i * k / d, so it is zero wherever i
        // or k is.
        entry[3] = static_cast<uint8_t>(alpha);
        std::memcpy(entry + 4, &dx, 2);
        std::memcpy(entry + 6, &dy, 2);
      }
    }
  }
  return 1;
}

void PDiv16Generate(Engine& e, int32_t slot, int32_t code, const int32_t (&p)[12]) {
  PDiv16Grid g;
  // The generators overwrite the nodes of an existing grid; a slot without one is left alone, and
  // an unknown code changes nothing.
  if (!FxGridMut(e, slot, g)) return;
  switch (code) {
    case 0: GridWave(e, g, p); break;
    case 1: GridRandom(e, g, p); break;
    case 16: GridRipple(e, g, p); break;
    case 17:
    case 18: GridTwirl(e, g, p); break;
    case 19: GridVortex(e, g, p); break;
    case 128: GridPlane(e, g, p); break;
    default: break;
  }
}

void RstExGenerate(Engine& e, int32_t slot, uint32_t ops, int32_t first, int32_t end, int32_t a, int32_t b,
                   int32_t c, int32_t d, int32_t count) {
  RstExTable t;
  if (!FxRasterMut(e, slot, t)) return;
  if (first >= end) return;
  // The rules run over the range the script gave (the ramp's divisor, the
  // phase at each line and the bump centres are its own); only the lines of
  // it inside the table are visited and written.
  const int32_t lo = std::max(first, 0);
  const int32_t hi = static_cast<int32_t>(std::min<int64_t>(end, t.Lines));
  const int32_t span = WrapSub(end, first);
  for (int column = 0; column < 3; ++column) {
    // Each column takes its own byte: 0x00FF20 applies 32 to the first column, 255 to the second
    // and 0, which keeps the values, to the third.
    const uint32_t op = (ops >> (8 * column)) & 255;
    int16_t* col = t.Values + column;
    auto at = [&](int32_t line) -> int16_t& { return col[3 * static_cast<size_t>(line)]; };
    if (op == 48) {
      for (int32_t line = lo; line < hi; ++line) {
        // The partner comes from the script's whole range. One outside the table uses up its draw
        // but swaps nothing.
        const int32_t other = WrapAdd(first, Rand(e, span));
        if (other >= lo && other < hi) std::swap(at(line), at(other));
      }
      continue;
    }
    if (op == 49) {
      // A script-given count of bumps: no more than the table has lines, so
      // that one command cannot stall the frame.
      const int32_t bumps = std::clamp<int32_t>(count, 0, static_cast<int32_t>(t.Lines));
      for (int32_t bump = 0; bump < bumps; ++bump) {
        const int32_t centre = WrapAdd(first, Rand(e, span));
        const int32_t amp = WrapAdd(a, Rand(e, WrapSub(b, a)));
        const int32_t width = WrapAdd(c, Rand(e, WrapSub(d, c)));
        const int32_t half = width / 2;
        // The result is dropped, but the draw still moves the random sequence on; without it the
        // later bumps would come out differently.
        Rand(e, 2);
        // Lines before first are passed over, so the walk can start there.
        const int64_t from = std::max<int64_t>(int64_t{centre} - half, lo);
        const int64_t to = std::min<int64_t>(int64_t{centre} + half, hi);
        for (int64_t line = from; line < to; ++line) {
          const int32_t pos = static_cast<int32_t>(line - centre + half);
          // One full sine period spans the width, so a bump pushes one way before its centre and
          // the other way after it. At width 40, position 10 is the first peak. Overlapping bumps
          // add up.
          const int32_t s = base::Sin16(SafeDiv(WrapMul(pos, 65536), width));
          int16_t& f = at(static_cast<int32_t>(line));
          f = Low16(WrapAdd(f, SafeDiv(WrapMul(s, amp), 65536)));
        }
      }
      continue;
    }
    // The phase of line n is B + (n - first) x C, modulo 65536.
    uint32_t phase = (static_cast<uint32_t>(b) + static_cast<uint32_t>(WrapSub(lo, first)) * static_cast<uint32_t>(c)) & 0xFFFF;
    for (int32_t line = lo; line < hi; ++line, phase = (phase + static_cast<uint32_t>(c)) & 0xFFFF) {
      const int32_t f = at(line);
      const int32_t ph = static_cast<int32_t>(phase);
      int32_t r = f;
      switch (op) {
        case 16:
          // Adds a ramp from a at first towards b at end, which is itself excluded: from 0 to 100
          // over ten lines, the last gets 90.
          r = WrapAdd(f, SafeDiv(WrapAdd(WrapMul(WrapSub(line, first), b), WrapMul(WrapSub(end, line), a)), span));
          break;
        case 32:
          r = ph < 32768 ? WrapAdd(f, a) : WrapSub(f, a);
          break;
        case 33: {
          // A triangle wave: it rises to 16384 at a quarter turn, falls through 0 to -16384 at
          // three quarters and climbs back.
          const int32_t tri = ph < 16384 ? ph : ph < 49152 ? 32768 - ph : ph - 65536;
          r = WrapAdd(f, SafeDiv(WrapMul(tri, a), 16384));
          break;
        }
        case 34:
          r = WrapAdd(f, SafeDiv(WrapMul(base::Sin16(ph), a), 65536));
          break;
        case 35:
          // The bound 2a + 1 less a centres the offset on zero: a = 3 gives -3 to 3.
          r = WrapAdd(f, WrapSub(Rand(e, WrapAdd(WrapMul(2, a), 1)), a));
          break;
        case 50:
          // Scales the stored value instead of adding to it; a = 32768 halves it.
          r = SafeDiv(WrapMul(f, a), 65536);
          break;
        case 255:
          r = 0;
          break;
        default:
          break;
      }
      at(line) = Low16(r);
    }
  }
}

std::span<const script::CmdEntry> FxGeneratorCommands() {
  // Static storage keeps the returned span valid after the call.
  static const script::CmdEntry kTable[] = {
      {"AxisMapCtrl", CmdAxisMapCtrl},
      {"PrmMapCtrl", CmdPrmMapCtrl},
      {"RstExAuto", CmdRstExAuto},
      {"PDiv16Auto", CmdPDiv16Auto},
  };
  return kTable;
}

}  // namespace tavo::sprite
