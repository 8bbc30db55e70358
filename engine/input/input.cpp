// Key state. Fed events wait in a queue until BeginFrame applies them in order, so that a
// frame sees one consistent state from its start to its end. Frame thread only.
#include "engine/input/input.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace lt {

KeyCode KeyCodeFromName(std::string_view name) {
  static const std::pair<std::string_view, KeyCode> kNames[] = {
      {"Escape", KeyCode::Escape},       {"Return", KeyCode::Return}, {"Space", KeyCode::Space},
      {"Backspace", KeyCode::Backspace}, {"Menu", KeyCode::Menu},     {"None", KeyCode::None}};
  for (const auto& [n, k] : kNames)
    if (n == name) return k;
  return KeyCode::None;
}

namespace Input {
namespace {
struct TouchEvent {
  int fingerId;
  Vector2 position;
  TouchPhase phase;
};
struct KeyState {
  std::set<KeyCode> held, down, up;
  std::vector<std::pair<bool, KeyCode>> queued;  // (pressed, key) in feed order
  std::vector<Touch> touches;                    // this frame's, in the order they began
  std::vector<float> sinceMove;                  // per touch: unscaled seconds since it moved
  std::vector<TouchEvent> queuedTouches;
};
KeyState& State() {
  static KeyState s;
  return s;
}
}  // namespace

bool GetKey(KeyCode k) { return State().held.count(k) > 0; }
bool GetKeyDown(KeyCode k) { return State().down.count(k) > 0; }
bool GetKeyUp(KeyCode k) { return State().up.count(k) > 0; }

void FeedKeyDown(KeyCode k) {
  if (k != KeyCode::None) State().queued.push_back({true, k});
}
void FeedKeyUp(KeyCode k) {
  if (k != KeyCode::None) State().queued.push_back({false, k});
}

int touchCount() { return static_cast<int>(State().touches.size()); }

const Touch& GetTouch(int index) {
  const auto& t = State().touches;
  if (index < 0 || index >= static_cast<int>(t.size()))
    throw std::out_of_range("touch index " + std::to_string(index) + " out of range (touchCount " +
                            std::to_string(t.size()) + ")");
  return t[static_cast<size_t>(index)];
}

const std::vector<Touch>& touches() { return State().touches; }

void FeedTouch(int fingerId, Vector2 position, TouchPhase phase) {
  State().queuedTouches.push_back({fingerId, position, phase});
}

namespace {
void BeginTouches(KeyState& s, float unscaledDelta) {
  // Last frame's ended touches go; the others start this frame as Stationary.
  for (size_t i = s.touches.size(); i-- > 0;) {
    if (s.touches[i].phase == TouchPhase::Ended || s.touches[i].phase == TouchPhase::Canceled) {
      s.touches.erase(s.touches.begin() + static_cast<std::ptrdiff_t>(i));
      s.sinceMove.erase(s.sinceMove.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  for (size_t i = 0; i < s.touches.size(); ++i) {
    s.touches[i].phase = TouchPhase::Stationary;
    s.touches[i].deltaPosition = {};
    s.sinceMove[i] += unscaledDelta;
  }
  std::vector<TouchEvent> events;
  events.swap(s.queuedTouches);
  std::vector<bool> changed(s.touches.size(), false);
  for (const TouchEvent& e : events) {
    auto it =
        std::find_if(s.touches.begin(), s.touches.end(), [&](const Touch& t) { return t.fingerId == e.fingerId; });
    const size_t at = static_cast<size_t>(it - s.touches.begin());
    if (e.phase == TouchPhase::Began) {
      Touch t;
      t.fingerId = e.fingerId;
      t.position = t.rawPosition = e.position;
      t.phase = TouchPhase::Began;
      if (it != s.touches.end()) {
        s.touches.erase(it);
        s.sinceMove.erase(s.sinceMove.begin() + static_cast<std::ptrdiff_t>(at));
        changed.erase(changed.begin() + static_cast<std::ptrdiff_t>(at));
      }
      s.touches.push_back(t);
      s.sinceMove.push_back(0);
      changed.push_back(true);
      continue;
    }
    if (it == s.touches.end()) continue;  // not down: nothing to move or end
    Touch& t = *it;
    if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) continue;
    const Vector2 delta{e.position.x - t.position.x, e.position.y - t.position.y};
    if (delta.x != 0 || delta.y != 0) {
      // A touch that began this frame has no earlier frame to have moved from.
      if (t.phase != TouchPhase::Began) t.deltaPosition = {t.deltaPosition.x + delta.x, t.deltaPosition.y + delta.y};
      t.position = e.position;
      t.deltaTime = s.sinceMove[at];
      changed[at] = true;
    }
    if (e.phase == TouchPhase::Ended || e.phase == TouchPhase::Canceled) {
      t.phase = e.phase;
    } else if (t.phase != TouchPhase::Began && (delta.x != 0 || delta.y != 0)) {
      t.phase = TouchPhase::Moved;  // a "move" to where the finger already is stays Stationary
    }
  }
  for (size_t i = 0; i < s.touches.size(); ++i)
    if (changed[i]) s.sinceMove[i] = 0;
}
}  // namespace

void BeginFrame(float unscaledDelta) {
  KeyState& s = State();
  BeginTouches(s, unscaledDelta);
  s.down.clear();
  s.up.clear();
  std::vector<std::pair<bool, KeyCode>> events;
  events.swap(s.queued);
  for (auto [pressed, k] : events) {
    if (pressed) {
      if (s.held.insert(k).second) s.down.insert(k);  // a repeat press while held is no new press
    } else if (s.held.erase(k) > 0) {
      s.up.insert(k);
    }
  }
}

void Reset() { State() = KeyState{}; }

}  // namespace Input
}  // namespace lt
