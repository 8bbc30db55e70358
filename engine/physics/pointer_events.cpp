// The pointer press on a collider: see pointer_events.h.
#include "engine/physics/pointer_events.h"

#include <vector>

#include "engine/camera/camera.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/scene/game_object.h"

namespace lt::Physics {

namespace {

// A default Press means that no press is followed. UpdatePointerEvents uses raw() to tell whether
// one was recorded, and the handle's own test to tell whether its collider is still alive.
struct Press {
  Handle<Collider> collider;
  int finger = -1;
};

Press& Current() {
  static Press p;
  return p;
}

enum class Event { Down, Drag, Up };

void Send(Collider* c, Event e) {
  GameObject* go = c->gameObject();
  if (!go || !go->alive()) return;
  Handle<GameObject> keep(go);
  const std::vector<Handle<Component>> components = go->components();  // handlers may change them
  for (const Handle<Component>& h : components) {
    Component* comp = h.raw();
    // Tested again just before each call, because an earlier handler in this loop may have
    // destroyed or disabled the component.
    if (!h || !comp->isActiveAndEnabled()) continue;
    switch (e) {
      case Event::Down:
        detail::CallHandler(comp, "OnMouseDown", [comp] { comp->OnMouseDown(); });
        break;
      case Event::Drag:
        detail::CallHandler(comp, "OnMouseDrag", [comp] { comp->OnMouseDrag(); });
        break;
      case Event::Up:
        detail::CallHandler(comp, "OnMouseUp", [comp] { comp->OnMouseUp(); });
        break;
    }
  }
}

}  // namespace

void ResetPointerEvents() { Current() = Press(); }

void UpdatePointerEvents() {
  Press& p = Current();
  const std::vector<Touch>& touches = Input::touches();
  if (p.collider.raw()) {
    if (!p.collider) {  // destroyed while pressed
      // Control falls through to the search below, so a new touch can start a press in this same
      // frame.
      p = Press();
    } else {
      const Touch* t = nullptr;
      for (const Touch& touch : touches)
        if (touch.fingerId == p.finger) t = &touch;
      Handle<Collider> c = p.collider;
      if (!t || t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled) {
        // Cleared before the handlers run, which is why the collider was copied to c first.
        p = Press();
        Send(c.raw(), Event::Up);
      } else {
        Send(c.raw(), Event::Drag);
      }
      // A frame that sends Drag or Up starts no new press, even if another touch begins in it.
      return;
    }
  }
  for (const Touch& touch : touches) {
    if (touch.phase != TouchPhase::Began) continue;
    Camera* cam = Camera::main();
    if (!cam) return;
    RaycastHit hit;
    if (!Raycast(cam->ScreenPointToRay({touch.position.x, touch.position.y, 0}), &hit)) continue;
    // Recorded before Down is sent: if a handler destroys the collider, the next update finds a
    // dead handle and drops the press.
    p.collider = Handle<Collider>(hit.collider());
    p.finger = touch.fingerId;
    Send(hit.collider(), Event::Down);
    return;
  }
}

}  // namespace lt::Physics
