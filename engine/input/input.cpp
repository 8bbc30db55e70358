// Key state. Fed events wait in a queue until BeginFrame applies them in order, so that a
// frame sees one consistent state from its start to its end. Frame thread only.
#include "engine/input/input.h"

#include <set>
#include <utility>
#include <vector>

namespace lt {

KeyCode KeyCodeFromName(std::string_view name) {
  static const std::pair<std::string_view, KeyCode> kNames[] = {
      {"Escape", KeyCode::Escape}, {"Return", KeyCode::Return}, {"Space", KeyCode::Space},
      {"Backspace", KeyCode::Backspace}, {"Menu", KeyCode::Menu}, {"None", KeyCode::None}};
  for (const auto& [n, k] : kNames)
    if (n == name) return k;
  return KeyCode::None;
}

namespace Input {
namespace {
struct KeyState {
  std::set<KeyCode> held, down, up;
  std::vector<std::pair<bool, KeyCode>> queued;  // (pressed, key) in feed order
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

void BeginFrame() {
  KeyState& s = State();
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
