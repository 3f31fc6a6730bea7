/*
 * Builds the matrices that carry a particle from world units to screen pixels. D3DlookAt turns a
 * target, distance and angles into an eye point, from which D3DviewMatrix makes ViewMatrix;
 * D3DsetProjection fills the viewport before MatPerspective reads its width and height. Points
 * pass through ViewMatrix, then ProjMatrix with its divide, then ScreenMap. The set-up functions
 * share e.sprite.View, so the viewport has to be set before D3DsetFov.
 */
#include "sprite/particle_math.h"

#include <cmath>
#include <cstdint>

#include "base/trig.h"
#include "display/surface.h"
#include "engine.h"
#include "script/args.h"
#include "sprite/particles.h"

namespace tavo::sprite {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;

Mat4 Identity() {
  Mat4 m = {};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  return m;
}

// The cosine and sine of a float angle, rounded to float.
float Cosf(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }
float Sinf(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }

// An arithmetic shift of a 64-bit product whose factors may overflow it:
// the product wraps as the 64-bit machine multiply did.
int64_t MulWrap(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

}  // namespace

void MatIdentity(Mat4& m) { m = Identity(); }


void MatTranslate(Mat4& m, const Vec3& v) {
  Mat4 r = Identity();
  r.m[12] = v.x;
  r.m[13] = v.y;
  r.m[14] = v.z;
  m = r;
}

// Row 1 is where the y axis goes, so a positive angle turns +y towards +z; MatRotateY turns +z
// towards +x and MatRotateZ +x towards +y.
void MatRotateX(Mat4& m, float a) {
  Mat4 r = Identity();
  const float c = Cosf(a), s = Sinf(a);
  r.m[5] = c;
  r.m[6] = s;
  r.m[9] = -s;
  r.m[10] = c;
  m = r;
}

void MatRotateY(Mat4& m, float a) {
  Mat4 r = Identity();
  const float c = Cosf(a), s = Sinf(a);
  r.m[0] = c;
  r.m[2] = -s;
  r.m[8] = s;
  r.m[10] = c;
  m = r;
}

void MatRotateZ(Mat4& m, float a) {
  Mat4 r = Identity();
  const float c = Cosf(a), s = Sinf(a);
  r.m[0] = c;
  r.m[1] = s;
  r.m[4] = -s;
  r.m[5] = c;
  m = r;
}

void MatRotate(Mat4& m, const Vec3& angles) {
  Mat4 r = Identity(), t;
  // Each new factor goes on the left, and a row vector meets the leftmost first, so the z turn,
  // multiplied last, acts first.
  MatRotateY(t, angles.y);
  MatMultiply(r, t, r);
  MatRotateX(t, angles.x);
  MatMultiply(r, t, r);
  MatRotateZ(t, angles.z);
  MatMultiply(r, t, r);
  m = r;
}

void MatMultiply(Mat4& out, const Mat4& a, const Mat4& b) {
  // Built apart because out may also be a factor, as in MatRotate; writing in place would spoil
  // elements still to be read.
  Mat4 r;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += static_cast<double>(a.m[4 * row + k]) * static_cast<double>(b.m[4 * k + col]);
      r.m[4 * row + col] = static_cast<float>(sum);
    }
  }
  out = r;
}

void MatInverse3(Mat4& m) {
  auto at = [&m](int r, int c) { return static_cast<double>(m.m[4 * r + c]); };
  // Cofactor of (r, c) of the 3 x 3 block.
  auto cof = [&at](int r, int c) {
    // Taking the next two rows and columns cyclically brings in the cofactor's sign: (0, 1) gives
    // m12 x m20 - m10 x m22, already negated.
    const int r0 = (r + 1) % 3, r1 = (r + 2) % 3, c0 = (c + 1) % 3, c1 = (c + 2) % 3;
    return at(r0, c0) * at(r1, c1) - at(r0, c1) * at(r1, c0);
  };
  Mat4 out = Identity();
  // The swapped indices store the transpose. Nothing is divided by the determinant, so a uniform
  // scale of 2 yields 4, not 0.5.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out.m[4 * c + r] = static_cast<float>(cof(r, c));
  m = out;
}

void VecTransform(Vec3& out, const Vec3& v, const Mat4& m) {
  const double x = v.x, y = v.y, z = v.z;
  const double rx = x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12];
  const double ry = x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13];
  const double rz = x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14];
  out = {static_cast<float>(rx), static_cast<float>(ry), static_cast<float>(rz)};
}

void VecProject(Vec3& out, const Vec3& v, const Mat4& m) {
  const double x = v.x, y = v.y, z = v.z;
  const double rx = x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12];
  const double ry = x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13];
  const double rz = x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14];
  const double w = x * m.m[3] + y * m.m[7] + z * m.m[11] + m.m[15];
  // w = 0 (a point in the eye's plane) gives infinities, which the depth test
  // of the callers rejects.
  out = {static_cast<float>(rx / w), static_cast<float>(ry / w), static_cast<float>(rz / w)};
}

void VecNormalize(Vec3& v) {
  const double len = VecLength(v);
  if (len == 0.0) return;
  v = {static_cast<float>(v.x / len), static_cast<float>(v.y / len), static_cast<float>(v.z / len)};
}

double VecLength(const Vec3& v) {
  const double x = v.x, y = v.y, z = v.z;
  return std::sqrt(x * x + y * y + z * z);
}

void VecToAngles(Vec3& out, const Vec3& v) {
  const double x = v.x, y = v.y, z = v.z;
  float ay = (x == 0.0 && z == 0.0) ? 0.0f : static_cast<float>(std::atan2(x, z));
  // The angle from +y, 0 to pi, less a quarter turn: straight up (0, 1, 0) gives -pi/2, which the
  // loop below lifts to about 4.712.
  float ax = static_cast<float>(std::atan2(std::sqrt(z * z + x * x), y) - static_cast<double>(kHalfPi));
  for (float* a : {&ax, &ay}) {
    if (*a > kTwoPi) *a -= kTwoPi;
    else if (*a < 0.0f) *a += kTwoPi;
  }
  out = {ax, ay, 0.0f};
}

void MatPerspective(Engine& e, Mat4& m, float nearZ, float farZ, double fov) {
  const View3D& v = e.sprite.View;
  const double h = fov / 2.0;
  // The cotangent of the half angle scales x so that the edge of the field lands on 1; y is also
  // scaled by width over height, 4/3 for 800 x 600. The height must not be 0.
  const double c = std::cos(h) / std::sin(h);
  // Depth after the divide is 0 at nearZ and q x (farZ - nearZ) / farZ = 1 at farZ, so the two
  // planes must differ.
  const double q = static_cast<double>(farZ) / (static_cast<double>(farZ) - static_cast<double>(nearZ));
  Mat4 r = {};
  r.m[0] = static_cast<float>(c);
  r.m[5] = static_cast<float>(c * v.Viewport3D.Width / v.Viewport3D.Height);
  r.m[10] = static_cast<float>(q);
  r.m[11] = 1.0f;
  r.m[14] = static_cast<float>(-q * nearZ);
  m = r;
}

int D3DsetProjection(Engine& e, float left, float top, float right, float bottom, float farZ) {
  View3D& v = e.sprite.View;
  v.ViewRect[0] = left;
  v.ViewRect[1] = top;
  v.ViewRect[2] = right;
  v.ViewRect[3] = bottom;
  v.ViewPixels[0] = FloatToInt32(static_cast<double>(v.ViewScreenW) * left);
  v.ViewPixels[1] = FloatToInt32(static_cast<double>(v.ViewScreenH) * top);
  v.ViewPixels[2] = FloatToInt32(static_cast<double>(v.ViewScreenW) * right);
  v.ViewPixels[3] = FloatToInt32(static_cast<double>(v.ViewScreenH) * bottom);
  v.ProjFar = farZ;
  // The viewport starts at 0, 0 whatever the rectangle; D3DsetViewport puts the offset in
  // ScreenOrigin3D. Fractions 0.25 to 0.75 of 800 give pixels 200 and 600, a width of 400.
  v.Viewport3D.X = 0;
  v.Viewport3D.Y = 0;
  v.Viewport3D.Width = static_cast<uint32_t>(v.ViewPixels[2]) - static_cast<uint32_t>(v.ViewPixels[0]);
  v.Viewport3D.Height = static_cast<uint32_t>(v.ViewPixels[3]) - static_cast<uint32_t>(v.ViewPixels[1]);
  v.Viewport3D.MinZ = 0.0f;
  v.Viewport3D.MaxZ = 1.0f;
  const double fov = 2.0 * std::atan(static_cast<double>(v.FovScale) / v.ProjNear);
  MatPerspective(e, v.ProjMatrix, v.ProjNear, v.ProjFar, fov);
  return 1;
}

int D3DsetViewport(Engine& e, float left, float top, float right, float bottom, float farZ) {
  if (!D3DsetProjection(e, left, top, right, bottom, farZ)) return 0;
  display::DXGLfill(e, display::BackSurf, nullptr, 0);
  View3D& v = e.sprite.View;
  v.ScreenOrigin3D[0] = v.ViewPixels[0];
  v.ScreenOrigin3D[1] = v.ViewPixels[1];
  // The factors are 1/800 and 1/600, so the scale is the viewport's share of an 800 x 600 screen:
  // 400 pixels across give 0.5.
  v.ScreenScale3D[0] = static_cast<float>(WrapSub(v.ViewPixels[2], v.ViewPixels[0])) * 0.00125f;
  v.ScreenScale3D[1] = static_cast<float>(WrapSub(v.ViewPixels[3], v.ViewPixels[1])) * 0.0016666667f;
  return 1;
}

int D3DsetFov(Engine& e, float f) {
  View3D& v = e.sprite.View;
  v.FovScale = f;
  MatPerspective(e, v.ProjMatrix, v.ProjNear, v.ProjFar, 2.0 * std::atan(static_cast<double>(f) / v.ProjNear));
  return 1;
}

int D3DsetCamera(Engine& e, const Vec3& target, float distance, const Vec3& angles) {
  View3D& v = e.sprite.View;
  v.CamTarget = target;
  v.CamDistance = distance;
  v.CamAngles = angles;
  return D3DlookAt(e, target, distance, angles);
}

int D3DlookAt(Engine& e, const Vec3& target, float distance, const Vec3& angles) {
  View3D& v = e.sprite.View;
  const Vec3 t = target, a = angles;  // the arguments may be the stored ones
  v.CamTarget = t;
  v.CamDistance = distance;
  v.CamAngles = a;
  Mat4 r;
  MatRotate(r, a);
  // The eye sits behind the target along the turned z axis: with angles 0 and distance 3 its z is
  // 3 less, and the target appears at view z = 3.
  Vec3 offset;
  VecTransform(offset, Vec3{0.0f, 0.0f, -distance}, r);
  const Vec3 eye = {t.x + offset.x, t.y + offset.y, t.z + offset.z};
  return D3DviewMatrix(e, eye, a);
}

int D3DviewMatrix(Engine& e, const Vec3& eye, const Vec3& angles) {
  View3D& v = e.sprite.View;
  const Vec3 p = eye, a = angles;
  v.CamEye = p;
  v.CamEyeAngles = a;
  Mat4 m, t;
  // Inverts the camera's placement: the eye moves to the origin, then MatRotate's turns are undone
  // in reverse order, y first, with negated angles.
  MatTranslate(m, Vec3{-p.x, -p.y, -p.z});
  MatRotateY(t, -a.y);
  MatMultiply(m, m, t);
  MatRotateX(t, -a.x);
  MatMultiply(m, m, t);
  MatRotateZ(t, -a.z);
  MatMultiply(m, m, t);
  v.ViewMatrix = m;
  return 1;
}

int ChipView3D(Engine& e) {
  // The viewport comes first because D3DsetFov reads its size and the far plane, then replaces the
  // projection made with the old FovScale. With the near plane at 1, a scale of 1 gives 2 x
  // atan(1), 90 degrees.
  D3DsetViewport(e, 0.0f, 0.0f, 1.0f, 1.0f, 5000.0f);
  return D3DsetFov(e, 1.0f);
}

int ChipCamera(Engine& e, const Chip& c) {
  // Positions and radius count 1/256 units and the sines and cosines carry 16 fraction bits, so a
  // product of two needs a shift of 32, a single one 16. Radius 768 with both cosines at 65536
  // adds 768 to z and becomes a distance of 3.0.
  const int64_t x = c.WorldPos[0], y = c.WorldPos[1], z = c.WorldPos[2];
  const int32_t a = c.Turn[0], b = c.Turn[1], cc = c.Turn[2];
  const int64_t r = c.Radius;
  const int64_t sa = base::Sin16(a), ca = base::Cos16(a);
  const int64_t sb = base::Sin16(b), cb = base::Cos16(b);
  // Sums wrap to 32 bits like the fields they come from.
  const int32_t tx = static_cast<int32_t>(static_cast<uint32_t>(x + (MulWrap(sb * ca, r) >> 32)));
  const int32_t ty = static_cast<int32_t>(static_cast<uint32_t>(y + (MulWrap(sa, r) >> 16)));
  const int32_t tz = static_cast<int32_t>(static_cast<uint32_t>(z + (MulWrap(cb * ca, r) >> 32)));
  const Vec3 target = {static_cast<float>(tx) / 256.0f, static_cast<float>(ty) / 256.0f, static_cast<float>(tz) / 256.0f};
  const float distance = static_cast<float>(c.Radius) / 256.0f;
  const Vec3 angles = {static_cast<float>(a) * kChipAngleToRad, static_cast<float>(b) * kChipAngleToRad,
                       static_cast<float>(cc) * kChipAngleToRad};
  return D3DsetCamera(e, target, distance, angles);
}

void ScreenMap(const Engine& e, const Vec3& p, int32_t& x, int32_t& y) {
  const View3D& v = e.sprite.View;
  // On a full 800 x 600 view, projected x of -1, 0 and 1 maps to 0, 400 and 800. y is not flipped,
  // so 1 lands at the bottom, 600.
  x = FloatToInt32(static_cast<double>(v.ScreenScale3D[0]) * p.x * 800.0 + v.ScreenOrigin3D[0] + 400.0);
  y = FloatToInt32(static_cast<double>(v.ScreenScale3D[1]) * p.y * 600.0 + v.ScreenOrigin3D[1] + 300.0);
}

}  // namespace tavo::sprite
