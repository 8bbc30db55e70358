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

#include <exception>
#include <string>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"
#include "engine/task/task.h"

namespace lt {

class GameObject;
class Transform;

class Component : public Object {
  LT_OBJECT(Component)
 public:
  GameObject* gameObject() const { return game_object_; }
  Transform* transform() const;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnGUI() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationFocus(bool focus) {}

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
  GameObject* game_object_ = nullptr;  // nulled when removed from its owner or the owner goes
  int added_frame_ = 0;                // frame count when added: Start waits for a later frame
  long long track_seq_ = -1;           // place in the World's component order (-1: not tracked)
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
