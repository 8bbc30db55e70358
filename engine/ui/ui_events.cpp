// Callback lists, event dispatch to handler interfaces and the simulated touch state.
#include "engine/ui/ui_events.h"

#include <algorithm>

#include "engine/input/input.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/ui/controls.h"

namespace lt {

// Stores callbacks, turns UI events into calls on the handler interfaces of an object's
// components, and follows the touches that cause those events. Press, Move and Release find a
// touch by id in one static TouchState, copy it into `last` so that handlers can read it through
// currentTouch, then send their events through Notify. Notify passes each component to Deliver
// inside detail::CallHandler. Move and Release accept an id only after Press has recorded it.
int UICallbackList::Add(Fn fn, bool oneShot) {
  if (!fn) return 0;
  int id = next_id_++;
  entries_.push_back(std::make_shared<Entry>(Entry{id, std::move(fn), oneShot}));
  return id;
}

void UICallbackList::Set(Fn fn) {
  // Flagging comes before clearing because an Execute in progress still holds these entries in its
  // snapshot and skips only the flagged ones.
  for (auto& e : entries_) e->removed = true;
  entries_.clear();
  Add(std::move(fn));
}

bool UICallbackList::Remove(int id) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if ((*it)->id == id) {
      (*it)->removed = true;
      entries_.erase(it);
      return true;
    }
  }
  return false;
}

void UICallbackList::Execute() {
  // Sharing the entries, not copying them, keeps them alive while callbacks edit the list and lets
  // the loop see a `removed` flag set by an earlier callback.
  std::vector<std::shared_ptr<Entry>> snapshot = entries_;
  // One-shot entries leave the list before they run, so a callback that re-adds itself
  // (the bouncing scale does) is kept for the next run.
  std::erase_if(entries_, [](const std::shared_ptr<Entry>& e) { return e->oneShot; });
  for (const auto& e : snapshot) {
    if (e->removed) continue;
    Fn fn = e->fn;  // the entry may be replaced while it runs
    fn();
  }
}

namespace {

// The name only labels the call for CallHandler; the choice of handler goes by the enum value.
const char* EventName(UIEvent ev) {
  switch (ev) {
    case UIEvent::Click:
      return "OnClick";
    case UIEvent::DoubleClick:
      return "OnDoubleClick";
    case UIEvent::Press:
      return "OnPress";
    case UIEvent::Hover:
      return "OnHover";
    case UIEvent::Select:
      return "OnSelect";
    case UIEvent::DragStart:
      return "OnDragStart";
    case UIEvent::Drag:
      return "OnDrag";
    case UIEvent::DragEnd:
      return "OnDragEnd";
    case UIEvent::Drop:
      return "OnDrop";
    case UIEvent::Scroll:
      return "OnScroll";
    case UIEvent::Submit:
      return "OnSubmit";
  }
  return "?";
}

// Delivers to one component if it implements the event's interface.
void Deliver(Component* c, UIEvent ev, const UIEventArgs& a) {
  // The cast gives null for a component that lacks the interface, so the event passes it by.
  switch (ev) {
    case UIEvent::Click:
      if (auto* h = dynamic_cast<IClickHandler*>(c)) h->OnClick();
      break;
    case UIEvent::DoubleClick:
      if (auto* h = dynamic_cast<IDoubleClickHandler*>(c)) h->OnDoubleClick();
      break;
    case UIEvent::Press:
      if (auto* h = dynamic_cast<IPressHandler*>(c)) h->OnPress(a.state);
      break;
    case UIEvent::Hover:
      if (auto* h = dynamic_cast<IHoverHandler*>(c)) h->OnHover(a.state);
      break;
    case UIEvent::Select:
      if (auto* h = dynamic_cast<ISelectHandler*>(c)) h->OnSelect(a.state);
      break;
    case UIEvent::DragStart:
      if (auto* h = dynamic_cast<IDragHandler*>(c)) h->OnDragStart();
      break;
    case UIEvent::Drag:
      if (auto* h = dynamic_cast<IDragHandler*>(c)) h->OnDrag(a.delta);
      break;
    case UIEvent::DragEnd:
      if (auto* h = dynamic_cast<IDragHandler*>(c)) h->OnDragEnd();
      break;
    case UIEvent::Drop:
      if (auto* h = dynamic_cast<IDropHandler*>(c)) h->OnDrop(a.other);
      break;
    case UIEvent::Scroll:
      if (auto* h = dynamic_cast<IScrollHandler*>(c)) h->OnScroll(a.scroll);
      break;
    case UIEvent::Submit:
      if (auto* h = dynamic_cast<ISubmitHandler*>(c)) h->OnSubmit();
      break;
  }
}

// `any` tells a real last touch from the default one, whose id 0 would look like a finger.
struct TouchState {
  std::map<int, UITouch> touches;
  UITouch last;  // the touch handled most recently (kept after release)
  bool any = false;
  Handle<GameObject> selected;
};

TouchState& State() {
  static TouchState s;
  return s;
}

void Remember(const UITouch& t) {
  State().last = t;
  State().any = true;
}

void Select(GameObject* go) {
  TouchState& s = State();
  if (s.selected.get() == go) return;
  Handle<GameObject> previous = s.selected;
  // Stored before either handler runs, so selectedObject already gives the new object while the
  // old one hears OnSelect(false).
  s.selected = go;
  if (previous) UICamera::Notify(previous.get(), UIEvent::Select, UIEventArgs::State(false));
  if (go) UICamera::Notify(go, UIEvent::Select, UIEventArgs::State(true));
}

}  // namespace

float UICamera::dragThreshold = 10.0f;

bool UICamera::Notify(GameObject* go, UIEvent ev, const UIEventArgs& args) {
  if (!go || !go->alive() || !go->activeInHierarchy()) return false;
  Handle<GameObject> keep(go);
  std::vector<Handle<Component>> comps = go->components();
  for (const Handle<Component>& c : comps) {
    Component* comp = c.get();
    // An earlier handler may have destroyed this component or left it belonging to another object.
    if (!comp || comp->gameObject() != go) continue;
    detail::CallHandler(comp, EventName(ev), [&] { Deliver(comp, ev, args); });
  }
  // True even when no component implements the handler.
  return true;
}

bool UICamera::Notify(GameObject* go, std::string_view message, const UIEventArgs& args) {
  static const std::pair<std::string_view, UIEvent> kNames[] = {
      {"OnClick", UIEvent::Click},   {"OnDoubleClick", UIEvent::DoubleClick},
      {"OnPress", UIEvent::Press},   {"OnHover", UIEvent::Hover},
      {"OnSelect", UIEvent::Select}, {"OnDragStart", UIEvent::DragStart},
      {"OnDrag", UIEvent::Drag},     {"OnDragEnd", UIEvent::DragEnd},
      {"OnDrop", UIEvent::Drop},     {"OnScroll", UIEvent::Scroll},
      {"OnSubmit", UIEvent::Submit}};
  for (const auto& [name, ev] : kNames)
    if (name == message) return Notify(go, ev, args);
  return false;
}

bool UICamera::CanReceive(const GameObject* go) {
  if (!go || !go->alive() || !go->activeInHierarchy()) return false;
  // One disabled button is enough to close the object, even beside an enabled one.
  for (UIButton* b : go->GetComponents<UIButton>())
    if (!b->isEnabled()) return false;
  return true;
}

namespace {
// The toolkit's fingers are also the engine's touches (Input.GetTouch, from the next frame);
// the mouse (id -1, and any negative id) is not a touch.
void FeedFinger(int id, Vector2 pos, TouchPhase phase) {
  if (id >= 0) Input::FeedTouch(id, pos, phase);
}
}  // namespace

bool UICamera::Press(int id, GameObject* go, Vector2 screenPos, Vector3 worldPos) {
  if (!CanReceive(go)) return false;
  UITouch& t = State().touches[id];
  // An id may already have a record; wiping it makes movement and the drag flag count from this
  // press.
  t = UITouch{};
  t.id = id;
  t.pos = t.lastPos = screenPos;
  t.worldPos = worldPos;
  t.pressed = go;
  t.active = true;
  Remember(t);
  FeedFinger(id, screenPos, TouchPhase::Began);
  Select(go);
  Notify(go, UIEvent::Press, UIEventArgs::State(true));
  return true;
}

bool UICamera::Move(int id, Vector2 screenPos) {
  auto it = State().touches.find(id);
  if (it == State().touches.end()) return false;
  UITouch& t = it->second;
  t.lastPos = t.pos;
  t.pos = screenPos;
  t.delta = screenPos - t.lastPos;
  // This sum is the net displacement, not the path length: 8 pixels right and 8 back give 0 and
  // start no drag.
  t.totalDelta = t.totalDelta + t.delta;
  Remember(t);
  FeedFinger(id, screenPos, TouchPhase::Moved);
  GameObject* go = t.pressed.get();
  // The position and Input are already updated here, so false can also mean a known touch whose
  // object cannot receive.
  if (!CanReceive(go)) return false;
  // Strictly greater: at threshold 10, two moves of 6 to the right give 6, then 12, and the second
  // starts the drag. A total of exactly 10 does not.
  if (!t.dragStarted && t.totalDelta.magnitude() > dragThreshold) {
    t.dragStarted = true;
    // `last` is a copy, so it needs the new flag before OnDragStart reads it.
    Remember(t);
    Notify(go, UIEvent::DragStart);
  }
  // The first OnDrag carries just the latest move: 6 in the example above, not 12.
  if (t.dragStarted && (t.delta.x != 0 || t.delta.y != 0)) Notify(go, UIEvent::Drag, UIEventArgs::Delta(t.delta));
  return true;
}

bool UICamera::Release(int id, Vector2 screenPos, GameObject* releasedOn) {
  auto it = State().touches.find(id);
  if (it == State().touches.end()) return false;
  // A release elsewhere counts as one more move, which may itself start the drag and so rule out
  // the click.
  if (screenPos.x != it->second.pos.x || screenPos.y != it->second.pos.y) Move(id, screenPos);
  // Copied because the erase destroys the record; the handlers below run with the id already gone
  // from the map.
  UITouch t = it->second;
  State().touches.erase(it);
  t.active = false;
  Remember(t);
  FeedFinger(id, screenPos, TouchPhase::Ended);
  GameObject* go = t.pressed.get();
  if (!releasedOn) releasedOn = go;
  if (!CanReceive(go)) return false;
  Notify(go, UIEvent::Press, UIEventArgs::State(false));
  if (t.dragStarted) {
    Notify(go, UIEvent::DragEnd);
    // The receiver is checked after OnDragEnd, which may have changed it. With no `releasedOn`
    // given, the pressed object hears its own drop.
    if (CanReceive(releasedOn)) Notify(releasedOn, UIEvent::Drop, UIEventArgs::Other(go));
  } else if (releasedOn == go && CanReceive(go)) {
    Notify(go, UIEvent::Click);
  }
  return true;
}

bool UICamera::Click(GameObject* go, Vector2 screenPos) {
  if (!Press(-1, go, screenPos)) return false;
  // The position equals that of the press, so Release adds no Move.
  return Release(-1, screenPos);
}

// Points at the shared copy, whose contents change with the next touch handled.
const UITouch* UICamera::currentTouch() { return State().any ? &State().last : nullptr; }
// 0 is also a valid finger id; a null currentTouch tells "no touch yet" apart.
int UICamera::currentTouchID() { return State().any ? State().last.id : 0; }
Vector2 UICamera::lastTouchPosition() { return State().last.pos; }
Vector3 UICamera::lastWorldPosition() { return State().last.worldPos; }
GameObject* UICamera::selectedObject() { return State().selected.get(); }

void UICamera::Reset() {
  // Sends no events: neither the selected object nor a pressed one is notified.
  TouchState& s = State();
  s.touches.clear();
  s.last = UITouch{};
  s.any = false;
  s.selected.reset();
  dragThreshold = 10.0f;
}

}  // namespace lt
