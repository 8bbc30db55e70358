// Components and their lifecycle.
//
// The engine calls, for each component of an active scene object:
//   Awake      once, when added to an active object (or when the object first becomes active)
//   OnEnable   after Awake and whenever the component/object becomes enabled and active again
//   Start      once, before the component's first Update (in the frame after it was added)
//   FixedUpdate, Update, LateUpdate   every frame while active and enabled
//   OnGUI      during the immediate-mode GUI pass, after LateUpdate
//   OnDisable  when disabled, deactivated or before destruction while enabled
//   OnDestroy  once, when destroyed (only if Awake ran)
//   OnApplicationFocus(bool)  when the application gains or loses focus
// The frame order is documented in engine/scene/world.h.
//
// Details the host relies on:
//   * Awake runs even for a disabled behaviour; OnEnable/Start/Update only while enabled.
//   * A component added during a frame gets Start in the next frame (never the same one).
//   * Destroying an object: OnDisable across its whole subtree first (if it was active), then
//     OnDestroy for its components in order, then its children (in child order).
//   * An exception that escapes a handler ends that handler only; it is written to the engine
//     log as an exception naming the component type, the handler and the object.
//   * Frame tasks keep running while a behaviour is disabled (enabled = false); they are
//     stopped when its object becomes inactive and when it is destroyed. StartTask on a
//     behaviour whose object is inactive is refused with an error line.
#pragma once

#include <cstddef>
#include <exception>
#include <string>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"
#include "engine/task/task.h"

namespace lt {

class GameObject;
class Transform;
class Component;
class Collider;

// Where a component keeps its slot in the World's component list.
struct TrackSlot {
  size_t& operator()(const Component* c) const;
  size_t& operator()(const Handle<Component>& h) const;
};

class Component : public Object {
  LT_OBJECT(Component)
 public:
  GameObject* gameObject() const { return game_object_; }
  Transform* transform() const;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  // The four per-frame handlers. These empty forms mean "nothing to do in this phase": a call
  // that reaches one of them takes the component out of that phase's frame list for good, so an
  // idle component costs no frame time. An override does its work and does not call them.
  virtual void FixedUpdate() { idle_phases_ |= kIdleFixedUpdate; }
  virtual void Update() { idle_phases_ |= kIdleUpdate; }
  virtual void LateUpdate() { idle_phases_ |= kIdleLateUpdate; }
  virtual void OnGUI() { idle_phases_ |= kIdleOnGUI; }
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationFocus(bool focus) {}
  // Trigger contacts of a collider on this object (engine/physics/physics.h gives the rule):
  // `other` is the collider on the other side. Sent whether this component is enabled or not.
  virtual void OnTriggerEnter(Collider* other) {}
  virtual void OnTriggerExit(Collider* other) {}
  // A pointer pressed on a collider of this object, dragged while held, and released
  // (engine/physics/pointer_events.h). Sent only while this component is active and enabled.
  virtual void OnMouseDown() {}
  virtual void OnMouseDrag() {}
  virtual void OnMouseUp() {}

  // Behaviours can be switched off; plain components are always enabled.
  virtual bool enabled() const { return true; }
  // Active in the hierarchy and enabled.
  bool isActiveAndEnabled() const;

  // Lifecycle bookkeeping (engine use).
  bool awoken() const { return awoken_; }
  bool started() const { return started_; }

 protected:
  void OnObjectDestroyed() override;

 private:
  friend class GameObject;
  friend class World;
  friend class Behaviour;
  friend struct TrackSlot;
  GameObject* game_object_ = nullptr;            // nulled when removed from its owner or the owner goes
  int added_frame_ = 0;                          // frame count when added: Start waits for a later frame
  long long track_seq_ = -1;                     // place in the World's component order (-1: not tracked)
  size_t track_slot_ = static_cast<size_t>(-1);  // see TrackSlot
  enum : unsigned char { kIdleFixedUpdate = 1, kIdleUpdate = 2, kIdleLateUpdate = 4, kIdleOnGUI = 8 };
  unsigned char idle_phases_ = 0;  // phases whose handler is the empty one (see Update)
  bool awoken_ = false;
  bool started_ = false;
  bool enabled_called_ = false;  // OnEnable delivered and OnDisable not yet
};

// A component that can be enabled and disabled and hosts frame tasks.
class Behaviour : public Component {
  LT_OBJECT(Behaviour)
 public:
  bool enabled() const override { return enabled_; }
  void set_enabled(bool e);

  // Frame tasks of this component; destroyed with it.
  void StartTask(Task task);
  TaskRunner& tasks() { return tasks_; }

 protected:
  void OnObjectDestroyed() override;

 private:
  friend class World;
  bool enabled_ = true;
  bool task_host_ = false;  // in the World's task-host list
  TaskRunner tasks_;
};

inline size_t& TrackSlot::operator()(const Component* c) const { return const_cast<Component*>(c)->track_slot_; }
inline size_t& TrackSlot::operator()(const Handle<Component>& h) const { return h.raw()->track_slot_; }

// Registers Component, Behaviour and Transform with the type registry; idempotent.
void RegisterComponentTypes();

namespace detail {
void ReportHandlerError(Component* c, const char* handler, const char* what);
// A script error: "<type>.<handler> on "<object>": <message>" as an error line with the
// script's stack under it.
void ReportHandlerError(Component* c, const char* handler, const TracedError& e);
// Runs one lifecycle handler of `c`: an exception ends the handler and goes to the engine log.
template <class F>
void CallHandler(Component* c, const char* handler, F&& fn) {
  try {
    fn();
  } catch (const TracedError& e) {
    ReportHandlerError(c, handler, e);
  } catch (const std::exception& e) {
    ReportHandlerError(c, handler, e.what());
  } catch (...) {
    ReportHandlerError(c, handler, "unknown exception");
  }
}
}  // namespace detail

}  // namespace lt
