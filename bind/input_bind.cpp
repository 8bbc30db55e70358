// Script bindings of engine/input: Input (keys and touches), Touch, TouchPhase and KeyCode.
// Input.SimulateTouch is this engine's test extension: scripts feed a finger the way a touch
// screen would, and see it through Input.GetTouch from the next frame on.
#include <stdexcept>
#include <string>

#include "bind/class_builder.h"
#include "bind/engine_bind.h"
#include "engine/input/input.h"

namespace lt::bind {

namespace {
// Turns a script's number into a TouchPhase, refusing values outside the enum before the cast. The
// upper bound relies on Canceled being the last enumerator: 4 passes, while -1 and 5 throw.
// Protect turns the exception into a Lua error.
TouchPhase PhaseOf(int phase) {
  if (phase < 0 || phase > static_cast<int>(TouchPhase::Canceled))
    throw std::invalid_argument("TouchPhase " + std::to_string(phase) +
                                " is not one of TouchPhase.Began .. TouchPhase.Canceled");
  return static_cast<TouchPhase>(phase);
}
}  // namespace

void BindInput(lua_State* L) {
  // These numbers must equal the C++ enumerators, because phases cross as plain ints in both
  // directions: Touch.phase casts out and PhaseOf casts back in.
  Enum(L, "TouchPhase", {{"Began", 0}, {"Moved", 1}, {"Stationary", 2}, {"Ended", 3}, {"Canceled", 4}});
  // The key functions below cast the script's int straight to KeyCode, so these values must match
  // the C++ enum too.
  Enum(L, "KeyCode", {{"None", 0}, {"Backspace", 8}, {"Return", 13}, {"Escape", 27}, {"Space", 32}, {"Menu", 319}});

  // Each property has a getter and no setter. The phase is returned as an int so that scripts can
  // compare it with the TouchPhase numbers.
  Class<Touch>(L, "Touch")
      .Property("fingerId", [](const Touch& t) { return t.fingerId; })
      .Property("position", [](const Touch& t) { return t.position; })
      .Property("rawPosition", [](const Touch& t) { return t.rawPosition; })
      .Property("deltaPosition", [](const Touch& t) { return t.deltaPosition; })
      .Property("deltaTime", [](const Touch& t) { return t.deltaTime; })
      .Property("tapCount", [](const Touch& t) { return t.tapCount; })
      .Property("phase", [](const Touch& t) { return static_cast<int>(t.phase); });

  Namespace(L, "Input")
      .StaticProperty("touchCount", &Input::touchCount)
      .StaticProperty("touchSupported", [] { return true; })
      .StaticProperty("multiTouchEnabled", [] { return true; })
      .StaticProperty("touches", [] { return Input::touches(); })
      .Static("GetTouch", [](int index) { return Input::GetTouch(index); })
      .Static("SimulateTouch",
              [](int fingerId, float x, float y, int phase) {
                // PhaseOf runs before FeedTouch is entered, so a bad phase raises without feeding
                // any touch.
                Input::FeedTouch(fingerId, {x, y}, PhaseOf(phase));
              })
      .Static("GetKey", [](int key) { return Input::GetKey(static_cast<KeyCode>(key)); })
      .Static("GetKeyDown", [](int key) { return Input::GetKeyDown(static_cast<KeyCode>(key)); })
      .Static("GetKeyUp", [](int key) { return Input::GetKeyUp(static_cast<KeyCode>(key)); });
}

}  // namespace lt::bind
