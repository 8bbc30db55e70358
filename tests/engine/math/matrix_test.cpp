// Matrix4x4 against the quaternion and vector math it must agree with.
#include "engine/math/matrix.h"

#include <gtest/gtest.h>

#include <vector>

namespace lt {
namespace {

// Checks Matrix4x4 by reaching each result a second way and comparing the two within a small
// tolerance. One table of translation, rotation and scale cases feeds two tests: the first
// compares TRS matrices with direct quaternion and vector arithmetic, the second multiplies and
// inverts them. The other tests pin axis directions, determinants, singular input and the clip
// range of the projections. The table is constant, so the tests do not depend on their order.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

struct TrsCase {
  Vector3 t;
  Vector3 euler;
  Vector3 s;
};

// No case may have a zero scale component: the product test inverts every matrix built from this
// table, and a singular one would come back as the zero matrix.
const std::vector<TrsCase> kTrs = {
    {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
    {{1, 2, 3}, {0, 90, 0}, {1, 1, 1}},
    {{-4, 0.5f, 7}, {30, -45, 10}, {2, 0.5f, 3}},
    {{0, 0, 0}, {90, 0, 0}, {-1, 1, 1}},  // mirrored
    {{10, -10, 0}, {0, 0, 180}, {0.25f, 4, 1}},
};

TEST(Matrix4x4, TrsScalesThenRotatesThenMoves) {
  const std::vector<Vector3> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1.5f, -2, 0.25f}};
  for (const TrsCase& c : kTrs) {
    Quaternion q = Quaternion::Euler(c.euler);
    Matrix4x4 m = Matrix4x4::TRS(c.t, q, c.s);
    for (Vector3 p : points) {
      ExpectNear(m.MultiplyPoint3x4(p), c.t + q * Vector3::Scale(p, c.s));
      ExpectNear(m.MultiplyPoint(p), c.t + q * Vector3::Scale(p, c.s));
      // Directions ignore the translation, so c.t is missing from the expected value here.
      ExpectNear(m.MultiplyVector(p), q * Vector3::Scale(p, c.s));
    }
    ExpectNear(m.GetPosition(), c.t);
  }
}

TEST(Matrix4x4, LeftHandedYUp) {
  // Yaw +90 degrees about +y turns forward (+z) to right (+x).
  Matrix4x4 yaw = Matrix4x4::Rotate(Quaternion::Euler(0, 90, 0));
  ExpectNear(yaw.MultiplyVector(Vector3::forward()), Vector3::right());
  // Pitch +90 about +x turns forward down.
  Matrix4x4 pitch = Matrix4x4::Rotate(Quaternion::Euler(90, 0, 0));
  ExpectNear(pitch.MultiplyVector(Vector3::forward()), Vector3::down());
}

TEST(Matrix4x4, ProductComposesAndInverseUndoes) {
  for (size_t i = 0; i < kTrs.size(); ++i) {
    const TrsCase& a = kTrs[i];
    // Pairs each case with the one two places on, wrapping round: with five cases, i = 3 gives 5 %
    // 5 = 0.
    const TrsCase& b = kTrs[(i + 2) % kTrs.size()];
    Matrix4x4 ma = Matrix4x4::TRS(a.t, Quaternion::Euler(a.euler), a.s);
    Matrix4x4 mb = Matrix4x4::TRS(b.t, Quaternion::Euler(b.euler), b.s);
    Vector3 p(0.3f, -1.2f, 2.5f);
    // In a product the right-hand matrix acts first, so mb moves the point before ma does.
    ExpectNear((ma * mb).MultiplyPoint3x4(p), ma.MultiplyPoint3x4(mb.MultiplyPoint3x4(p)));
    Matrix4x4 id = ma * ma.inverse();
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(id(r, c), r == c ? 1.0f : 0.0f, 1e-4f) << i << " " << r << c;
    ExpectNear(ma.inverse().MultiplyPoint3x4(ma.MultiplyPoint3x4(p)), p);
  }
  // A general (projective) matrix too.
  Matrix4x4 p = Matrix4x4::Perspective(60, 1.5f, 0.3f, 100);
  Matrix4x4 id = p.inverse() * p;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(id(r, c), r == c ? 1.0f : 0.0f, 1e-4f);
}

TEST(Matrix4x4, SingularInverseIsZeroAndDeterminantMatchesScale) {
  Matrix4x4 flat = Matrix4x4::Scale({1, 0, 1});
  EXPECT_EQ(flat.determinant(), 0.0f);
  EXPECT_EQ(flat.inverse(), Matrix4x4());
  // The determinant is the product of the scales, 2 * 3 * 4 = 24; neither rotation nor translation
  // changes it.
  EXPECT_NEAR(Matrix4x4::TRS({5, 5, 5}, Quaternion::Euler(10, 20, 30), {2, 3, 4}).determinant(), 24.0f, 1e-3f);
  EXPECT_NEAR(Matrix4x4::Scale({-1, 1, 1}).determinant(), -1.0f, 1e-6f);
}

TEST(Matrix4x4, PerspectiveMapsNearAndFarToTheClipRange) {
  Matrix4x4 p = Matrix4x4::Perspective(90, 1, 1, 10);
  EXPECT_NEAR(p.MultiplyPoint({0, 0, 1}).z, -1.0f, 1e-5f);
  EXPECT_NEAR(p.MultiplyPoint({0, 0, 10}).z, 1.0f, 1e-5f);
  // 90 degrees: a point at 45 degrees up lands on the top edge.
  EXPECT_NEAR(p.MultiplyPoint({0, 5, 5}).y, 1.0f, 1e-5f);
  Matrix4x4 o = Matrix4x4::Ortho(-2, 2, -1, 1, 0, 10);
  // x = 2 is the right edge (1), y = -1 the bottom (-1) and z = 10 the far plane (1).
  ExpectNear(o.MultiplyPoint({2, -1, 10}), {1, -1, 1});
  EXPECT_EQ(Matrix4x4::identity().transpose(), Matrix4x4::identity());
}

}  // namespace
}  // namespace lt
