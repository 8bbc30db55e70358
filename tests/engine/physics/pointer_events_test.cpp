// Pointer presses on colliders: down on the collider under a touch seen through the main
// camera, drag while held, up on release; a press that began over nothing sends nothing.
#include <gtest/gtest.h>

#include "engine/camera/camera.h"
#include "engine/core/screen.h"
#include "engine/input/input.h"
#include "tests/engine/physics/physics_fixture.h"

namespace lt::test {
namespace {

class Clicks : public Behaviour {
 public:
  void OnMouseDown() override { TriggerLog().push_back(gameObject()->name() + ".Down"); }
  void OnMouseDrag() override { TriggerLog().push_back(gameObject()->name() + ".Drag"); }
  void OnMouseUp() override { TriggerLog().push_back(gameObject()->name() + ".Up"); }
};

TEST_F(PhysicsTest, TouchesPressDragAndReleaseTheColliderUnderThem) {
  RegisterCameraTypes();
  Handle<GameObject> camObj = Make("cam", {0, 0, -10});
  camObj->set_tag("MainCamera");
  Camera* cam = camObj->AddComponent<Camera>();
  Handle<GameObject> button = Make("button");
  With<BoxCollider>(button.raw())->size = {2, 2, 2};
  button->AddComponent<Clicks>();
  Handle<GameObject> other = Make("other", {100, 0, 0});
  With<BoxCollider>(other.raw());
  other->AddComponent<Clicks>();
  Step();
  Vector3 centre = cam->WorldToScreenPoint({0, 0, 0});
  Vector2 at{centre.x, centre.y};

  Input::FeedTouch(1, {0, 0}, TouchPhase::Began);  // a corner of the screen: nothing there
  Step();
  Input::FeedTouch(1, {0, 0}, TouchPhase::Ended);
  Step(2);
  EXPECT_TRUE(Take().empty());

  Input::FeedTouch(2, at, TouchPhase::Began);
  Step();
  EXPECT_EQ(Take(), (Lines{"button.Down"}));
  Input::FeedTouch(2, at + Vector2(500, 0), TouchPhase::Moved);  // dragged off: still its press
  Step(2);
  EXPECT_EQ(Take(), (Lines{"button.Drag", "button.Drag"}));
  Input::FeedTouch(2, at, TouchPhase::Ended);
  Step();
  EXPECT_EQ(Take(), (Lines{"button.Up"}));
  Step(2);
  EXPECT_TRUE(Take().empty());

  // A disabled component hears nothing; a destroyed collider ends the press silently.
  button->GetComponent<Clicks>()->set_enabled(false);
  Input::FeedTouch(3, at, TouchPhase::Began);
  Step();
  EXPECT_TRUE(Take().empty());
  button->GetComponent<Clicks>()->set_enabled(true);
  DestroyImmediate(button->GetComponent<BoxCollider>());
  Step();
  Input::FeedTouch(3, at, TouchPhase::Ended);
  Step(2);
  EXPECT_TRUE(Take().empty());
}

}  // namespace
}  // namespace lt::test
