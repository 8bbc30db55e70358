// UI events: callback lists, the handler interfaces components implement to hear touches,
// and UICamera, the single entry through which touches (simulated by tests, scripts or an
// input source) and direct notifications reach scene objects.
//
// Dispatch rule (Notify): an event sent to a scene object goes to every component of that
// object that implements the event's handler interface, in component order (the order they
// were added), whether or not a behaviour is enabled - like a message sent to the object.
// Components that care about their enabled state (UIButton, UIToggle, UIPlaySound) check it
// themselves. The component list is taken before the first handler runs: a component added
// by a handler does not hear this event, one destroyed by a handler is skipped. An exception
// escaping a handler ends that handler only and is written to the engine log. Nothing
// bubbles to parents.
//
// Touch rule (Press/Move/Release/Click): a touch reaches an object only when the object is
// alive, active in the hierarchy and not carrying a UIButton whose isEnabled is false (a
// disabled button's hit area is switched off). Release on the pressed object without a
// drag gives OnClick after OnPress(false).
//
// All of this runs on the frame thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/math/vector.h"

namespace lt {

class GameObject;

// An ordered list of no-argument callbacks (the toolkit's onChange / onClick / onFinished
// lists). Callbacks read the sender from the sending class's `current`.
class UICallbackList {
 public:
  using Fn = std::function<void()>;
  // Appends; a one-shot callback is removed the first time it runs. Returns an id for
  // Remove, or 0 (nothing added) for an empty function.
  int Add(Fn fn, bool oneShot = false);
  // Replaces every callback with this one (none when `fn` is empty).
  void Set(Fn fn);
  bool Remove(int id);
  void Clear() { entries_.clear(); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // Runs the callbacks present when it is called, in order. Callbacks removed meanwhile are
  // skipped; callbacks added meanwhile wait for the next run. Exceptions propagate.
  void Execute();

 private:
  struct Entry {
    int id;
    Fn fn;
    bool oneShot;
    bool removed = false;
  };
  std::vector<std::shared_ptr<Entry>> entries_;
  int next_id_ = 1;
};

// Handler interfaces. A component implements the ones it wants to hear; the host's script
// behaviour implements IClickHandler to forward "OnClick" to its script.
class IClickHandler {
 public:
  virtual ~IClickHandler() = default;
  virtual void OnClick() = 0;
};
class IDoubleClickHandler {
 public:
  virtual ~IDoubleClickHandler() = default;
  virtual void OnDoubleClick() = 0;
};
class IPressHandler {
 public:
  virtual ~IPressHandler() = default;
  virtual void OnPress(bool pressed) = 0;
};
class IHoverHandler {
 public:
  virtual ~IHoverHandler() = default;
  virtual void OnHover(bool over) = 0;
};
class ISelectHandler {
 public:
  virtual ~ISelectHandler() = default;
  virtual void OnSelect(bool selected) = 0;
};
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDragStart() {}
  virtual void OnDrag(Vector2 delta) = 0;
  virtual void OnDragEnd() {}
};
class IDropHandler {
 public:
  virtual ~IDropHandler() = default;
  virtual void OnDrop(GameObject* dragged) = 0;
};
class IScrollHandler {
 public:
  virtual ~IScrollHandler() = default;
  virtual void OnScroll(float delta) = 0;
};
class ISubmitHandler {
 public:
  virtual ~ISubmitHandler() = default;
  virtual void OnSubmit() = 0;
};

enum class UIEvent { Click, DoubleClick, Press, Hover, Select, DragStart, Drag, DragEnd, Drop, Scroll, Submit };

struct UIEventArgs {
  bool state = false;           // Press, Hover, Select
  Vector2 delta;                // Drag
  float scroll = 0;             // Scroll
  GameObject* other = nullptr;  // Drop: the dragged object

  static UIEventArgs State(bool s) {
    UIEventArgs a;
    a.state = s;
    return a;
  }
  static UIEventArgs Delta(Vector2 d) {
    UIEventArgs a;
    a.delta = d;
    return a;
  }
  static UIEventArgs Other(GameObject* go) {
    UIEventArgs a;
    a.other = go;
    return a;
  }
};

// One touch (or the mouse) as the toolkit follows it.
struct UITouch {
  int id = 0;
  Vector2 pos;         // current screen position
  Vector2 lastPos;     // position before the last move
  Vector2 delta;       // last move
  Vector2 totalDelta;  // since the press
  Vector3 worldPos;    // world point of the hit at the press
  Handle<GameObject> pressed;
  bool dragStarted = false;
  bool active = false;  // pressed and not yet released
};

class UICamera {
 public:
  // Sends one event to `go` (see the dispatch rule above). False when `go` is missing,
  // destroyed or inactive (nothing is sent).
  static bool Notify(GameObject* go, UIEvent ev, const UIEventArgs& args = {});
  // The same by message name: "OnClick", "OnDoubleClick", "OnPress", "OnHover", "OnSelect",
  // "OnDragStart", "OnDrag", "OnDragEnd", "OnDrop", "OnScroll", "OnSubmit". An unknown name
  // sends nothing and gives false.
  static bool Notify(GameObject* go, std::string_view message, const UIEventArgs& args = {});

  // Simulated touches. Press starts touch `id` on `go` (OnSelect moves to `go`, then
  // OnPress(true)); Move updates it (OnDragStart once the total movement exceeds
  // dragThreshold, then OnDrag with each delta); Release ends it (OnPress(false), then
  // OnDragEnd and OnDrop on `releasedOn` after a drag, or OnClick when released on the
  // pressed object without a drag). Release with releasedOn == nullptr means "on the pressed
  // object". Each returns false when the touch does not exist or the object cannot receive.
  // A touch of id 0 or more is also fed to Input as that finger (Began, Moved, Ended), which
  // shows it from the next frame; the mouse (id -1) is not.
  static bool Press(int id, GameObject* go, Vector2 screenPos = {}, Vector3 worldPos = {});
  static bool Move(int id, Vector2 screenPos);
  static bool Release(int id, Vector2 screenPos, GameObject* releasedOn = nullptr);
  // Press and release at one spot with touch id -1 (the mouse).
  static bool Click(GameObject* go, Vector2 screenPos = {});

  // Whether a touch can reach `go` (the touch rule).
  static bool CanReceive(const GameObject* go);

  // The touch being handled, or the last one handled; nullptr before any.
  static const UITouch* currentTouch();
  static int currentTouchID();
  static Vector2 lastTouchPosition();
  static Vector3 lastWorldPosition();
  static GameObject* selectedObject();
  // Movement in pixels before a press becomes a drag (and no longer a click); default 10.
  static float dragThreshold;

  // Forgets every touch and the selection (tests; the host at shutdown).
  static void Reset();
};

}  // namespace lt
