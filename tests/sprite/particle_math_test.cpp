// The particles' 3-D maths: matrices, projection, view and camera, pinned to
// exact single-precision results.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "display/display.h"
#include "display/surface.h"
#include "sprite/particle_math.h"
#include "sprite/particles.h"
#include "support/engine_fixture.h"

namespace tavo::test {
namespace {

using sprite::Mat4;
using sprite::Vec3;

class ParticleMathTest : public EngineTest {};

TEST_F(ParticleMathTest, ChipView3DSetsTheProjectionAndClearsTheBackBuffer) {
  ASSERT_EQ(display::DXGLinit(e(), 800, 600, 32, 0x300), 1);
  ASSERT_EQ(display::DXGLfill(e(), display::BackSurf, nullptr, 0xFFFFFF), 1);
  EXPECT_EQ(sprite::ChipView3D(e()), 1);
  const sprite::View3D& v = e().sprite.View;
  const float* m = v.ProjMatrix.m;
  EXPECT_EQ(m[0], 1.0f);
  EXPECT_EQ(m[5], 4.0f / 3.0f);
  EXPECT_EQ(m[10], static_cast<float>(5000.0 / 4999.0));
  EXPECT_EQ(m[11], 1.0f);
  EXPECT_EQ(m[14], static_cast<float>(-5000.0 / 4999.0));
  for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15}) EXPECT_EQ(m[i], 0.0f) << i;
  EXPECT_EQ(v.Viewport3D.Width, 800u);
  EXPECT_EQ(v.Viewport3D.Height, 600u);
  EXPECT_EQ(v.ProjFar, 5000.0f);
  EXPECT_EQ(v.FovScale, 1.0f);
  EXPECT_EQ(v.ScreenScale3D[0], 1.0f);
  EXPECT_EQ(v.ScreenScale3D[1], 1.0f);
  EXPECT_EQ(v.ScreenOrigin3D[0], 0);
  const display::SurfRec* s = display::SurfGet(e(), display::BackSurf);
  const uint8_t* px = display::DXGLlock(e(), display::BackSurf, 1);
  ASSERT_NE(px, nullptr);
  uint32_t lit = 0;
  for (int y = 0; y < 600; y += 37)
    for (int x = 0; x < 800; x += 41) lit |= px[static_cast<size_t>(y) * s->Pitch + x * 4] | px[y * s->Pitch + x * 4 + 1];
  display::DXGLlock(e(), display::BackSurf, 0);
  EXPECT_EQ(lit, 0u);
}

TEST_F(ParticleMathTest, ARowVectorTurnsAboutZThenXThenY) {
  Mat4 r;
  Vec3 p;
  sprite::MatRotate(r, Vec3{1.5707964f, 0.0f, 0.0f});
  sprite::VecTransform(p, Vec3{0.0f, 1.0f, 0.0f}, r);
  EXPECT_EQ(p.x, 0.0f);
  EXPECT_EQ(p.y, -4.371139e-08f);  // the float cosine of a quarter turn
  EXPECT_EQ(p.z, 1.0f);
  // A quarter turn about z takes x to y, then one about y takes y nowhere:
  // (1, 0, 0) -> (0, 1, 0).
  sprite::MatRotate(r, Vec3{0.0f, 1.5707964f, 1.5707964f});
  sprite::VecTransform(p, Vec3{1.0f, 0.0f, 0.0f}, r);
  EXPECT_NEAR(p.x, 0.0f, 1e-7f);
  EXPECT_EQ(p.y, 1.0f);
  EXPECT_NEAR(p.z, 0.0f, 1e-7f);
}

TEST_F(ParticleMathTest, MultiplyAppliesTheLeftMatrixFirstAndMayWriteAnInput) {
  Mat4 t, r;
  sprite::MatTranslate(t, Vec3{1.0f, 2.0f, 3.0f});
  sprite::MatRotateZ(r, 1.5707964f);
  sprite::MatMultiply(t, t, r);  // move, then turn
  Vec3 p;
  sprite::VecTransform(p, Vec3{0.0f, 0.0f, 0.0f}, t);
  EXPECT_NEAR(p.x, -2.0f, 1e-6f);
  EXPECT_NEAR(p.y, 1.0f, 1e-6f);
  EXPECT_EQ(p.z, 3.0f);
  // The adjugate of a rotation is its transpose, and the translation goes.
  Mat4 inv = t;
  sprite::MatInverse3(inv);
  for (int rr = 0; rr < 3; ++rr)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(inv.m[4 * rr + c], r.m[4 * c + rr], 1e-7f) << rr << c;
  EXPECT_EQ(inv.m[12], 0.0f);
  EXPECT_EQ(inv.m[14], 0.0f);
  EXPECT_EQ(inv.m[15], 1.0f);
}

TEST_F(ParticleMathTest, ACameraAtDistanceThreeBehindItsTargetSeesThroughTheIdentity) {
  sprite::D3DsetCamera(e(), Vec3{0.0f, 0.0f, 3.0f}, 3.0f, Vec3{0.0f, 0.0f, 0.0f});
  const sprite::View3D& v = e().sprite.View;
  EXPECT_EQ(v.CamEye.x, 0.0f);
  EXPECT_EQ(v.CamEye.y, 0.0f);
  EXPECT_EQ(v.CamEye.z, 0.0f);
  Mat4 id;
  sprite::MatIdentity(id);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(v.ViewMatrix.m[i], id.m[i]) << i;
  EXPECT_EQ(v.CamDistance, 3.0f);
}

TEST_F(ParticleMathTest, VecToAnglesKeepsBothAnglesInOneTurn) {
  Vec3 a;
  sprite::VecToAngles(a, Vec3{0.0f, 0.0f, 0.0f});
  EXPECT_EQ(a.x, 4.712389f);
  EXPECT_EQ(a.y, 0.0f);
  EXPECT_EQ(a.z, 0.0f);
  sprite::VecToAngles(a, Vec3{-1.0f, 0.0f, 0.0f});  // heading -pi/2 wraps to 3 pi / 2
  EXPECT_EQ(a.y, 4.712389f);
  // Level: atan2 gives pi/2 in double, a hair below the float constant, and
  // the hair below zero wraps to a whole turn.
  EXPECT_EQ(a.x, 6.2831855f);
  Vec3 n = {3.0f, 0.0f, 4.0f};
  EXPECT_EQ(sprite::VecLength(n), 5.0);
  sprite::VecNormalize(n);
  EXPECT_EQ(n.x, 0.6f);
  EXPECT_EQ(n.z, 0.8f);
  Vec3 zero = {0.0f, 0.0f, 0.0f};
  sprite::VecNormalize(zero);  // no NaN from the zero vector
  EXPECT_EQ(zero.x, 0.0f);
}

TEST_F(ParticleMathTest, DepthRunsFromNearToFarAndAPointBehindTheEyeLiesBeyondOne) {
  sprite::ChipView3D(e());
  const Mat4& p = e().sprite.View.ProjMatrix;
  Vec3 q;
  sprite::VecProject(q, Vec3{0.0f, 0.0f, 1.0f}, p);
  EXPECT_EQ(q.z, 0.0f);
  sprite::VecProject(q, Vec3{0.0f, 0.0f, 5000.0f}, p);
  EXPECT_EQ(q.z, 1.0f);
  sprite::VecProject(q, Vec3{0.0f, 0.0f, -1.0f}, p);
  EXPECT_GT(q.z, 1.0f);
  sprite::VecProject(q, Vec3{1.0f, -1.0f, 4.0f}, p);
  EXPECT_EQ(q.x, 0.25f);
  EXPECT_EQ(q.y, -1.0f / 3.0f);
  EXPECT_EQ(q.z, static_cast<float>(0.75 * 5000.0 / 4999.0));
  int32_t x, y;
  sprite::ScreenMap(e(), q, x, y);
  EXPECT_EQ(x, 600);
  EXPECT_EQ(y, 99);  // -1/3 as a float lies just past -1/3: 99.99999 truncates
}

TEST_F(ParticleMathTest, TheEmitterCameraStandsItsRadiusBehindTheTurnedTarget) {
  sprite::Chip c = {};
  c.WorldPos[0] = 256, c.WorldPos[1] = 512, c.WorldPos[2] = -768;
  c.Turn[1] = 16384;  // a quarter turn of heading
  c.Radius = 512;
  EXPECT_EQ(sprite::ChipCamera(e(), c), 1);
  const sprite::View3D& v = e().sprite.View;
  EXPECT_EQ(v.CamTarget.x, 3.0f);
  EXPECT_EQ(v.CamTarget.y, 2.0f);
  EXPECT_EQ(v.CamTarget.z, -3.0f);
  EXPECT_EQ(v.CamDistance, 2.0f);
  EXPECT_EQ(v.CamAngles.y, 16384 * 9.58738e-05f);
  EXPECT_NEAR(v.CamEye.x, 1.0f, 1e-6f);
  EXPECT_EQ(v.CamEye.y, 2.0f);
  EXPECT_NEAR(v.CamEye.z, -3.0f, 1e-6f);
  // The target lies straight ahead of the eye, 2 units deep.
  Vec3 t;
  sprite::VecTransform(t, v.CamTarget, v.ViewMatrix);
  EXPECT_NEAR(t.x, 0.0f, 1e-6f);
  EXPECT_NEAR(t.y, 0.0f, 1e-6f);
  EXPECT_NEAR(t.z, 2.0f, 1e-6f);
  // A radius at the end of the 32-bit range: the 64-bit products wrap, no trap.
  c.Turn[0] = c.Turn[1] = 32768;
  c.Radius = INT32_MIN;
  EXPECT_EQ(sprite::ChipCamera(e(), c), 1);
}

}  // namespace
}  // namespace tavo::test
