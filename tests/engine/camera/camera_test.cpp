// Cameras on the virtual screen: world <-> screen <-> viewport for perspective and
// orthographic cameras placed anywhere, rays from screen points, the main camera by tag, and
// the aspect that follows the screen.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/camera/camera.h"
#include "engine/core/log.h"
#include "engine/core/screen.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace lt {
namespace {

// Compares each axis separately with an absolute tolerance, so a failure shows which component is
// off. The checks are non-fatal and the caller's remaining cases still run.
void ExpectNear(Vector3 a, Vector3 b, float eps, const char* what) {
  EXPECT_NEAR(a.x, b.x, eps) << what;
  EXPECT_NEAR(a.y, b.y, eps) << what;
  EXPECT_NEAR(a.z, b.z, eps) << what;
}

// Gives each test a fresh World and a 1280 x 720 screen; the pixel numbers expected below hold
// only at that size.
class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterCameraTypes();
    // The sink in place before the test is kept so that TearDown can put it back; meanwhile log
    // lines are dropped.
    previous_sink_ = Debug::SetConsoleSink([](LogType, std::string_view) {});
    world_ = std::make_unique<World>();
    Screen::SetResolution(1280, 720);
  }
  void TearDown() override {
    // The world goes first, while the silent sink is still installed, so whatever its destruction
    // logs stays quiet.
    world_.reset();
    // The resolution is shared by the whole process and one test changes it to 800 x 800.
    Screen::SetResolution(1280, 720);
    Debug::SetConsoleSink(previous_sink_);
  }
  // The default tag makes the camera a candidate for Camera::main(); pass another tag to keep it
  // out. The returned pointer owns nothing and is good only while its game object lives.
  Camera* MakeCamera(const char* name, const char* tag = "MainCamera") {
    Handle<GameObject> go = GameObject::Create(name);
    go->set_tag(tag);
    return go->AddComponent<Camera>();
  }
  std::unique_ptr<World> world_;
  ConsoleSink previous_sink_;
};

TEST_F(CameraTest, ScreenPointsOfAPerspectiveCameraAtTheOrigin) {
  Camera* cam = MakeCamera("cam");
  // 60 degrees vertical: at depth d the top edge is d * tan(30 degrees) above the axis.
  const float d = 10, top = d * std::tan(30.0f * Mathf::Deg2Rad), right = top * 1280.0f / 720.0f;
  // With d = 10, top is about 5.774 and right about 10.264. The point (-right, -top) lands on
  // pixel (0, 0), so screen y grows upwards from the bottom left corner, and z carries the depth
  // in world units.
  struct Case {
    Vector3 world, screen;
  } cases[] = {
      {{0, 0, d}, {640, 360, d}},
      {{0, top, d}, {640, 720, d}},
      {{-right, -top, d}, {0, 0, d}},
      {{right, 0, d}, {1280, 360, d}},
      {{0, top / 2, d / 2}, {640, 720, d / 2}},  // same direction, half as deep: same pixel
  };
  for (const Case& c : cases) {
    ExpectNear(cam->WorldToScreenPoint(c.world), c.screen, 1e-3f, "world to screen");
    // The inverse needs the depth in z: a pixel alone names a whole line of world points.
    ExpectNear(cam->ScreenToWorldPoint(c.screen), c.world, 1e-4f, "screen to world");
  }
  // Viewport coordinates are the screen ones divided by the resolution: 640 / 1280 = 0.5 and 720 /
  // 720 = 1, while z stays the depth.
  ExpectNear(cam->WorldToViewportPoint({0, top, d}), {0.5f, 1, d}, 1e-6f, "viewport");
}

TEST_F(CameraTest, PlacedAndTurnedCamerasRoundTripEveryPoint) {
  Camera* cam = MakeCamera("cam");
  Transform* t = cam->transform();
  // One camera is moved through all the poses, so a matrix kept from the previous pose or
  // projection would break the round trip.
  const struct {
    Vector3 position, euler;
    bool orthographic;
  } poses[] = {
      {{3, 12, -7}, {35, 120, 0}, false},
      {{-50, 4, 2}, {0, 270, 15}, false},
      {{0, 70, 0}, {90, 45, 0}, true},
  };
  // Two opposite screen corners and two inner points, with depths from 0.3 to 250.
  const Vector3 points[] = {{0, 0, 5}, {1280, 720, 30}, {17, 600, 0.3f}, {900, 10, 250}};
  for (const auto& pose : poses) {
    t->set_position(pose.position);
    t->set_eulerAngles(pose.euler);
    cam->orthographic = pose.orthographic;
    for (Vector3 s : points) {
      const Vector3 w = cam->ScreenToWorldPoint(s);
      // The tolerance is in pixels and wider than at the origin, because rounding from a turned
      // camera's two conversions adds up.
      ExpectNear(cam->WorldToScreenPoint(w), s, 2e-2f, "round trip");
      // The depth is the distance along the camera's forward.
      EXPECT_NEAR(Vector3::Dot(w - pose.position, t->forward()), s.z, 1e-3f);
    }
  }
}

// The size is half the visible height: with 4, the view reaches from -4 to 4 vertically and about
// 7.11 (4 * 16 / 9) to each side.
TEST_F(CameraTest, OrthographicCamerasMapByTheirSizeNotTheirDepth) {
  Camera* cam = MakeCamera("cam");
  cam->orthographic = true;
  cam->orthographicSize = 4;
  const float halfWidth = 4 * 1280.0f / 720.0f;
  ExpectNear(cam->WorldToScreenPoint({halfWidth, 4, 1}), {1280, 720, 1}, 1e-3f, "corner, near");
  // The same x and y a hundred times deeper must give the same pixel; a perspective division would
  // pull it towards the centre.
  ExpectNear(cam->WorldToScreenPoint({halfWidth, 4, 100}), {1280, 720, 100}, 1e-3f, "corner, far");
  ExpectNear(cam->ScreenToWorldPoint({0, 360, 9}), {-halfWidth, 0, 9}, 1e-4f, "left edge");
}

TEST_F(CameraTest, RaysStartOnTheNearPlaneAndPassThroughTheScreenPoint) {
  Camera* cam = MakeCamera("cam");
  cam->transform()->set_position({2, 5, -3});
  cam->transform()->set_eulerAngles({20, 30, 0});
  // Its z of 0 is not where the ray starts: the origin is expected at the near plane's depth.
  const Vector3 screen{200, 500, 0};
  const Ray ray = cam->ScreenPointToRay(screen);
  ExpectNear(ray.origin, cam->ScreenToWorldPoint({200, 500, cam->nearClipPlane}), 1e-4f, "origin");
  const Vector3 far = cam->ScreenToWorldPoint({200, 500, 40});
  // Walking the straight distance to the far point ends on that point only if the ray has the
  // right direction and a direction of unit length.
  const Vector3 along = ray.GetPoint(Vector3::Distance(ray.origin, far));
  ExpectNear(along, far, 1e-3f, "through the point");
  EXPECT_NEAR(ray.direction.magnitude(), 1.0f, 1e-5f);
  // The centre of the screen looks straight ahead.
  ExpectNear(cam->ScreenPointToRay({640, 360, 0}).direction, cam->transform()->forward(), 1e-5f, "centre");
  cam->orthographic = true;
  // The screen point is well off centre, yet the direction is the camera's forward: orthographic
  // rays are parallel and differ only in origin.
  ExpectNear(cam->ScreenPointToRay(screen).direction, cam->transform()->forward(), 1e-5f, "orthographic");
}

TEST_F(CameraTest, APointOnTheCameraPlaneStaysFinite) {
  Camera* cam = MakeCamera("cam");
  // Depth 0 would make the perspective division a division by zero. Only finiteness is required
  // here, not a particular pixel.
  const Vector3 s = cam->WorldToScreenPoint({1, 1, 0});
  EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y)) << s.x << " " << s.y;
}

TEST_F(CameraTest, TheMainCameraIsTheFirstEnabledOneOnAnActiveTaggedObject) {
  EXPECT_EQ(Camera::main(), nullptr);
  Camera* other = MakeCamera("other", "Untagged");
  EXPECT_EQ(Camera::main(), nullptr) << "the tag decides";
  Camera* first = MakeCamera("first");
  Camera* second = MakeCamera("second");
  EXPECT_EQ(Camera::main(), first);
  first->set_enabled(false);
  EXPECT_EQ(Camera::main(), second);
  // Enabled again but on an inactive object: both conditions must hold, so the second camera stays
  // the main one.
  first->set_enabled(true);
  first->gameObject()->SetActive(false);
  EXPECT_EQ(Camera::main(), second);
  first->gameObject()->SetActive(true);
  // Being disabled and deactivated has not cost the first camera its place ahead of the second.
  EXPECT_EQ(Camera::main(), first);
  DestroyImmediate(first->gameObject());
  EXPECT_EQ(Camera::main(), second);
  // The two left are the untagged camera and the second one: the list ignores tags and drops
  // destroyed cameras.
  EXPECT_EQ(Camera::allCameras().size(), 2u);
  (void)other;
}

TEST_F(CameraTest, TheAspectFollowsTheScreenUntilSet) {
  Camera* cam = MakeCamera("cam");
  EXPECT_FLOAT_EQ(cam->aspect(), 1280.0f / 720.0f);
  // The camera already exists, so its aspect has to be worked out from the current screen rather
  // than fixed at creation.
  Screen::SetResolution(800, 800);
  EXPECT_FLOAT_EQ(cam->aspect(), 1.0f);
  EXPECT_EQ(cam->pixelWidth(), 800);
  cam->set_aspect(2);
  EXPECT_FLOAT_EQ(cam->aspect(), 2.0f);
  // The screen is still 800 x 800, so dropping the set value of 2 brings back 1, not the aspect
  // the camera started with.
  cam->ResetAspect();
  EXPECT_FLOAT_EQ(cam->aspect(), 1.0f);
}

}  // namespace
}  // namespace lt
