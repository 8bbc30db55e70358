// The toolkit's simulated fingers reach Input as touches from the next frame; the mouse does not.
#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "tests/engine/ui/ui_fixture.h"

namespace lt::test {
namespace {

TEST_F(UITest, SimulatedFingersAreInputTouchesFromTheNextFrame) {
  Input::Reset();
  Handle<GameObject> button = Make("button");
  ASSERT_TRUE(UICamera::Press(0, button.get(), {100, 200}));
  EXPECT_EQ(Input::touchCount(), 0);  // fed events wait for the frame to begin
  Step();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  ASSERT_TRUE(UICamera::Move(0, {130, 200}));
  Step();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_FLOAT_EQ(Input::GetTouch(0).deltaPosition.x, 30.0f);
  ASSERT_TRUE(UICamera::Release(0, {130, 210}));
  Step();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_FLOAT_EQ(Input::GetTouch(0).position.y, 210.0f);
  Step();
  EXPECT_EQ(Input::touchCount(), 0);
  // The mouse (id -1) clicks without being a touch.
  ASSERT_TRUE(UICamera::Click(button.get(), {5, 5}));
  Step();
  EXPECT_EQ(Input::touchCount(), 0);
  Input::Reset();
}

}  // namespace
}  // namespace lt::test
