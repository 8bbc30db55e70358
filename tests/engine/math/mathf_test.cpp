// Mathf.SmoothDamp and Vector3::SmoothDamp: the spring's normal approach, and frames that take
// no time (a paused game) or report nonsense, which must move nothing and break nothing.
#include "engine/math/mathf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/math/vector.h"

namespace lt {
namespace {

TEST(SmoothDamp, ApproachesTheTargetWithoutOvershoot) {
  float v = 0, vel = 0;
  float last = v;
  for (int i = 0; i < 200; ++i) {
    v = Mathf::SmoothDamp(v, 10.0f, vel, 0.3f, 0.02f);
    ASSERT_GE(v, last);
    ASSERT_LE(v, 10.0f);
    last = v;
  }
  EXPECT_NEAR(v, 10.0f, 1e-3f);
}

// A delta of zero, a negative one or NaN: the value stays, the velocity stays as it was
// (finite), and a running frame afterwards continues from there instead of jumping.
TEST(SmoothDamp, FramesWithoutTimeMoveNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float dt : {0.0f, -0.02f, -0.0f, nan}) {
    SCOPED_TRACE(dt);
    float v = 0, vel = 0;
    for (int i = 0; i < 5; ++i) v = Mathf::SmoothDamp(v, 10.0f, vel, 0.3f, 0.02f);
    const float before = v, velBefore = vel;
    ASSERT_GT(vel, 0.0f);
    for (int i = 0; i < 10; ++i) {
      v = Mathf::SmoothDamp(v, 10.0f, vel, 0.3f, dt);
      EXPECT_EQ(v, before);
      EXPECT_EQ(vel, velBefore);
    }
    float resumed = Mathf::SmoothDamp(v, 10.0f, vel, 0.3f, 0.02f);
    EXPECT_TRUE(std::isfinite(resumed) && std::isfinite(vel));
    EXPECT_GT(resumed, before);
    EXPECT_LT(resumed - before, 1.0f) << "no jump to the target after the pause";
  }
}

TEST(SmoothDamp, Vector3FollowsTheScalarRuleOnEveryAxis) {
  Vector3 v(0, 0, 0), vel(0, 0, 0);
  const Vector3 target(10, -4, 2);
  for (int i = 0; i < 5; ++i) v = Vector3::SmoothDamp(v, target, vel, 0.3f, 0.02f);
  const Vector3 before = v, velBefore = vel;
  v = Vector3::SmoothDamp(v, target, vel, 0.3f, 0.0f);
  EXPECT_EQ(v, before);
  EXPECT_EQ(vel, velBefore);
  for (int i = 0; i < 300; ++i) v = Vector3::SmoothDamp(v, target, vel, 0.3f, 0.02f);
  EXPECT_NEAR(v.x, 10.0f, 1e-3f);
  EXPECT_NEAR(v.y, -4.0f, 1e-3f);
  EXPECT_NEAR(v.z, 2.0f, 1e-3f);
}

}  // namespace
}  // namespace lt
