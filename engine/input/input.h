// Key and touch input fed by an input source (a test, a script, the UI toolkit's simulated
// touches or a recorded file). Events queued during a frame take effect at the start of the
// next frame: GetKeyDown / GetKeyUp are true for exactly that one frame, GetKey while the key
// is held.
//
// Touches follow the same rule. A touch fed as Began appears in the next frame with phase
// Began; each later frame it is Moved when a move was fed for it (deltaPosition = the way
// since the previous frame) and Stationary otherwise; fed Ended or Canceled it shows that
// phase for one frame and is gone the frame after. Touches are listed in the order they
// began. A move or end for a finger that is not down is dropped; Began for a finger that is
// down starts it over. Several events for one finger in one frame add up: a touch that began
// and moved in the same frame is still Began (at the moved position, with no delta), one that
// began and ended is Ended.
#pragma once

#include <string_view>
#include <vector>

#include "engine/math/vector.h"

namespace lt {

enum class KeyCode { None = 0, Escape = 27, Return = 13, Space = 32, Backspace = 8, Menu = 319 };

// Parses a key name ("Escape", "Return", ...); KeyCode::None when unknown.
KeyCode KeyCodeFromName(std::string_view name);

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
  int fingerId = 0;
  Vector2 position;
  Vector2 deltaPosition;
  Vector2 rawPosition;  // where the touch began
  float deltaTime = 0;  // unscaled seconds since the touch last changed its position
  int tapCount = 1;
  TouchPhase phase = TouchPhase::Began;
};

namespace Input {
bool GetKey(KeyCode k);
bool GetKeyDown(KeyCode k);
bool GetKeyUp(KeyCode k);
// Queue a press or release for the next frame.
void FeedKeyDown(KeyCode k);
void FeedKeyUp(KeyCode k);
// The touches of this frame.
int touchCount();
// Touch `index` (0 .. touchCount()-1); throws std::out_of_range otherwise.
const Touch& GetTouch(int index);
const std::vector<Touch>& touches();
// Queue a touch event for the next frame (see the rules above).
void FeedTouch(int fingerId, Vector2 position, TouchPhase phase);
// Called by the engine at the start of each frame; `unscaledDelta` is the frame's real time.
void BeginFrame(float unscaledDelta = 0);
void Reset();
}  // namespace Input

}  // namespace lt
