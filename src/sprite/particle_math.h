// The particles' small 3-D world: single-precision 4 x 4 matrices and
// 3-vectors, the perspective projection, the viewport and its screen mapping,
// and the camera placed from an emitter. All software; nothing here talks to a
// 3-D device.
#pragma once

#include <cstdint>

namespace tavo {
struct Engine;
}

namespace tavo::sprite {

struct Chip;

// Row-major: row r, column c at 4r + c. Points are row vectors,
// p' = (x, y, z, 1) x M, so the translation sits in m[12], m[13], m[14].
struct Mat4 {
  float m[16];
};

struct Vec3 {
  float x, y, z;
};

// 2 pi / 65536 as a float: particle angles (1/65536 turn) to radians.
constexpr float kChipAngleToRad = 9.58738e-05f;

// The 3-D view state, with its start values.
struct View3D {
  int32_t ViewScreenW = 800, ViewScreenH = 600;
  float ViewRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};  // left, top, right, bottom as fractions
  int32_t ViewPixels[4] = {0, 0, 800, 600};      // X0, Y0, X1, Y1
  struct {
    uint32_t X, Y, Width, Height;
    float MinZ, MaxZ;
  } Viewport3D = {};
  float ProjNear = 1.0f;
  float ProjFar = 2000.0f;
  float FovScale = 0.5f;  // half the view's height at the near plane
  Mat4 ProjMatrix = {};
  Mat4 ViewMatrix = {};
  int32_t ScreenOrigin3D[2] = {0, 0};
  float ScreenScale3D[2] = {1.0f, 1.0f};
  Vec3 CamTarget = {};
  float CamDistance = 0.0f;
  Vec3 CamAngles = {};
  Vec3 CamEye = {};
  Vec3 CamEyeAngles = {};
};

// Every output may be one of the inputs.
void MatIdentity(Mat4& m);
void MatTranslate(Mat4& m, const Vec3& v);
void MatRotateX(Mat4& m, float a);
void MatRotateY(Mat4& m, float a);
void MatRotateZ(Mat4& m, float a);
// Z x X x Y: a row vector turns about z, then x, then y.
void MatRotate(Mat4& m, const Vec3& angles);
// out = a x b (a applies first); each element summed in double.
void MatMultiply(Mat4& out, const Mat4& a, const Mat4& b);
// The upper 3 x 3 block becomes its adjugate (the inverse of a rotation); the
// translation and the last column are cleared, m[15] = 1.
void MatInverse3(Mat4& m);
void VecTransform(Vec3& out, const Vec3& v, const Mat4& m);
// As VecTransform, divided by w = x m[3] + y m[7] + z m[11] + m[15].
void VecProject(Vec3& out, const Vec3& v, const Mat4& m);
// Scales v to length 1; the zero vector stays as it is.
void VecNormalize(Vec3& v);
double VecLength(const Vec3& v);
// Heading (y) and pitch (x) of v, each in 0 .. 2 pi; z = 0.
void VecToAngles(Vec3& out, const Vec3& v);
void MatPerspective(Engine& e, Mat4& m, float nearZ, float farZ, double fov);

// The view set-up; the fractions are of the ViewScreenW x ViewScreenH screen.
int D3DsetProjection(Engine& e, float left, float top, float right, float bottom, float farZ);
// D3DsetProjection, then the back buffer is cleared to black and the screen
// mapping takes the viewport.
int D3DsetViewport(Engine& e, float left, float top, float right, float bottom, float farZ);
int D3DsetFov(Engine& e, float f);
int D3DsetCamera(Engine& e, const Vec3& target, float distance, const Vec3& angles);
int D3DlookAt(Engine& e, const Vec3& target, float distance, const Vec3& angles);
int D3DviewMatrix(Engine& e, const Vec3& eye, const Vec3& angles);

// The particles' view: the whole screen, far plane 5000, a quarter-turn field.
int ChipView3D(Engine& e);
// Places the camera from an emitter's position, angles and radius.
int ChipCamera(Engine& e, const Chip& c);

// The screen position of a point projected through ProjMatrix.
void ScreenMap(const Engine& e, const Vec3& projected, int32_t& x, int32_t& y);

}  // namespace tavo::sprite
