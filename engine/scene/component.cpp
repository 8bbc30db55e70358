// Component and Behaviour lifecycle pieces that belong to the component itself: teardown on
// destruction, the enabled switch, and the frame tasks a behaviour hosts.
#include "engine/scene/component.h"

#include "engine/core/log.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"

namespace lt {

Transform* Component::transform() const { return game_object_ ? game_object_->transform() : nullptr; }

bool Component::isActiveAndEnabled() const {
  return alive() && game_object_ && game_object_->alive() && game_object_->activeInHierarchy() && enabled();
}

// Teardown leaves the World's list first, then sends OnDisable if an OnEnable is still
// outstanding, and OnDestroy only if Awake was begun.
void Component::OnObjectDestroyed() {
  if (track_slot_ != static_cast<size_t>(-1) && World::Exists()) World::Current().Untrack(this);
  if (enabled_called_) {
    enabled_called_ = false;
    detail::CallHandler(this, "OnDisable", [this] { OnDisable(); });
  }
  if (awoken_) detail::CallHandler(this, "OnDestroy", [this] { OnDestroy(); });
  ClearReferenceFields(*this);  // after OnDestroy, which may still read them
  // The Transform stays in its object's list and keeps its back pointer; other components lose
  // both here.
  if (game_object_ && game_object_->transform() != this) {
    game_object_->RemoveComponent(this);
    game_object_ = nullptr;
  }
}

void Behaviour::set_enabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  GameObject* go = gameObject();
  // The new value is already stored, so a switch made while the object is inactive is not lost:
  // GameObject's activation walk reads enabled() later and sends OnEnable then.
  if (!alive() || !go || !awoken() || !go->activeInHierarchy()) return;
  if (e && !enabled_called_) {
    // The flag changes before the handler runs, so an OnEnable that calls set_enabled(false) gets
    // its OnDisable at once, nested inside this call.
    enabled_called_ = true;
    detail::CallHandler(this, "OnEnable", [this] { OnEnable(); });
  } else if (!e && enabled_called_) {
    enabled_called_ = false;
    detail::CallHandler(this, "OnDisable", [this] { OnDisable(); });
  }
}

void Behaviour::StartTask(Task task) {
  GameObject* go = gameObject();
  std::string type = type_info() ? type_info()->name : "Behaviour";
  std::string owner = type + " on \"" + (go ? go->name() : name()) + "\"";
  if (!alive() || !go || !go->activeInHierarchy()) {
    Debug::LogError("frame task not started: " + owner + " is inactive or destroyed");
    return;  // the task's frame is freed here
  }
  tasks_.Start(std::move(task), std::move(owner));
  // Joins the World's list only when tasks remain after Start and the behaviour is not already in
  // it.
  if (!task_host_ && tasks_.count() > 0 && World::Exists()) World::Current().AddTaskHost(this);
}

void Behaviour::OnObjectDestroyed() {
  // The base teardown goes first, so OnDisable and OnDestroy run before this final stop of the
  // tasks.
  Component::OnObjectDestroyed();
  tasks_.StopAll();
}

namespace detail {
void ReportHandlerError(Component* c, const char* handler, const char* what) {
  std::string type = c->type_info() ? c->type_info()->name : "Component";
  GameObject* go = c->gameObject();
  Debug::LogException(what, type + "." + handler + " on \"" + (go ? go->name() : c->name()) + "\"");
}
void ReportHandlerError(Component* c, const char* handler, const TracedError& e) {
  // Without a script stack the error takes the plain exception route above; with one it becomes an
  // error line carrying that stack.
  if (e.traceback().empty()) return ReportHandlerError(c, handler, e.what());
  std::string type = c->type_info() ? c->type_info()->name : "Component";
  GameObject* go = c->gameObject();
  Debug::LogError(type + "." + handler + " on \"" + (go ? go->name() : c->name()) + "\": " + e.what(), e.traceback());
}
}  // namespace detail

void RegisterComponentTypes() {
  static bool done = false;
  if (done) return;
  // Set before any registration, so a repeated call cannot append the fields twice.
  done = true;
  TypeBuilder<Component>("Component", nullptr);
  TypeBuilder<Behaviour> behaviour("Behaviour", Component::StaticType);
  TypeInfo& b = const_cast<TypeInfo&>(behaviour.info());
  // Writing this field goes through set_enabled, so on a live, awoken component of an active
  // object it also sends OnEnable or OnDisable.
  b.fields.push_back(
      {"enabled", FieldKind::Bool,
       [](const Object& o) { return FieldValue(static_cast<const Behaviour&>(o).enabled()); },
       [](Object& o, const FieldValue& v) { static_cast<Behaviour&>(o).set_enabled(FieldAsBool(v, "enabled")); }});
  TypeBuilder<Transform> transform("Transform", Component::StaticType);
  TypeInfo& t = const_cast<TypeInfo&>(transform.info());
  // Appends one Vector3 field built from a getter and setter pair. The stored lambdas copy the
  // member pointers and the name because they outlive this call; t is captured by reference only
  // for the helper itself.
  auto vec = [&t](const char* name, Vector3 (Transform::*get)() const, void (Transform::*set)(Vector3)) {
    std::string n = name;
    t.fields.push_back(
        {n, FieldKind::Vector3,
         [get](const Object& o) { return FieldValue((static_cast<const Transform&>(o).*get)()); },
         [set, n](Object& o, const FieldValue& v) { (static_cast<Transform&>(o).*set)(FieldAsVector3(v, n)); }});
  };
  vec("localPosition", &Transform::localPosition, &Transform::set_localPosition);
  vec("localEulerAngles", &Transform::localEulerAngles, &Transform::set_localEulerAngles);
  vec("localScale", &Transform::localScale, &Transform::set_localScale);
}

}  // namespace lt
