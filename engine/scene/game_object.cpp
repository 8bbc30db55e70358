// GameObject: components, activation and the destruction cascade.
// Invariants: components_[0] is the Transform for the object's whole life; a component's
// game_object_ points here exactly while it is in components_ (the Transform's until the
// object's memory goes). Handlers may change the hierarchy, so every walk that calls them
// iterates over a snapshot and re-checks what it is about to call.
#include "engine/scene/game_object.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/log.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"

namespace lt {

GameObject::GameObject(const std::string& name) {
  set_name(name);
  auto* t = new Transform();
  t->set_name(name);
  t->game_object_ = this;
  t->awoken_ = true;  // a Transform has no handlers; nothing waits for its Awake
  transform_ = t;
  components_.push_back(Handle<Component>(t));
}

GameObject::~GameObject() {
  for (Handle<Component>& c : components_)
    if (c.raw()) c->game_object_ = nullptr;
  if (transform_)
    for (Transform* child : transform_->children_) child->parent_ = nullptr;
}

Handle<GameObject> GameObject::Create(const std::string& name) {
  Handle<GameObject> go(new GameObject(name));
  if (World::Exists()) World::Current().AddRoot(go.get());
  return go;
}

namespace {
GameObject* FindIn(const std::vector<GameObject*>& roots, const std::string& name) {
  for (GameObject* r : roots)
    for (GameObject* g : r->Subtree(false))
      if (g->name() == name) return g;
  return nullptr;
}
std::vector<GameObject*> LiveRoots() {
  std::vector<GameObject*> out;
  if (!World::Exists()) return out;
  for (const Handle<GameObject>& r : World::Current().roots())
    if (r) out.push_back(r.get());
  return out;
}
}  // namespace

GameObject* GameObject::Find(const std::string& name) {
  std::vector<GameObject*> roots = LiveRoots();
  size_t slash = name.find('/');
  if (slash == std::string::npos) return FindIn(roots, name);
  // A path: the first part names an active root ("/a/b" says so explicitly).
  std::string path = name;
  if (path[0] == '/') path.erase(0, 1);
  slash = path.find('/');
  std::string first = path.substr(0, slash);
  std::string rest = slash == std::string::npos ? std::string() : path.substr(slash + 1);
  for (GameObject* r : roots) {
    if (r->name() != first || !r->activeInHierarchy()) continue;
    if (rest.empty()) return r;
    Transform* t = r->transform()->Find(rest);
    if (t && t->gameObject() && t->gameObject()->activeInHierarchy()) return t->gameObject();
  }
  return nullptr;
}

GameObject* GameObject::FindWithTag(const std::string& tag) {
  for (GameObject* r : LiveRoots())
    for (GameObject* g : r->Subtree(false))
      if (g->tag() == tag) return g;
  return nullptr;
}

bool GameObject::activeInHierarchy() const {
  for (const GameObject* g = this; g;) {
    if (!g->active_self_) return false;
    Transform* p = g->transform_ ? g->transform_->parent_ : nullptr;
    g = p ? p->gameObject() : nullptr;
  }
  return true;
}

void GameObject::SetActive(bool active) {
  if (active_self_ == active) return;
  bool was = alive() && activeInHierarchy();
  active_self_ = active;
  bool now = alive() && activeInHierarchy();
  if (was != now) PropagateActivation(now);
}

void GameObject::PropagateActivation(bool nowActive) {
  Handle<GameObject> keep(this);
  std::vector<Handle<Component>> comps = components_;
  for (const Handle<Component>& h : comps) {
    Component* c = h.raw();
    if (!c->alive() || c->game_object_ != this) continue;
    if (nowActive) {
      if (!activeInHierarchy()) return;  // a handler switched it off again
      if (!c->awoken_) {
        c->awoken_ = true;
        detail::CallHandler(c, "Awake", [c] { c->Awake(); });
      }
      if (c->alive() && c->enabled() && !c->enabled_called_ && activeInHierarchy()) {
        c->enabled_called_ = true;
        detail::CallHandler(c, "OnEnable", [c] { c->OnEnable(); });
      }
    } else {
      if (c->enabled_called_) {
        c->enabled_called_ = false;
        detail::CallHandler(c, "OnDisable", [c] { c->OnDisable(); });
      }
      if (auto* b = dynamic_cast<Behaviour*>(c)) b->tasks().StopAll();
    }
  }
  std::vector<Handle<GameObject>> kids = transform_->child_objects_;
  for (const Handle<GameObject>& k : kids) {
    GameObject* g = k.raw();
    if (g->active_self_ && g->transform_->parent_ == transform_ && (g->alive() || !nowActive))
      g->PropagateActivation(nowActive);
  }
}

Component* GameObject::AddComponent(const std::string& typeName) {
  const TypeInfo* type = TypeRegistry::Get().Find(typeName);
  if (!type) {
    Debug::LogError("AddComponent: no component type named \"" + typeName + "\"");
    return nullptr;
  }
  return AddComponent(type);
}

Component* GameObject::AddComponent(const TypeInfo* type) {
  if (!type) {
    Debug::LogError("AddComponent: no component type given");
    return nullptr;
  }
  if (!type->factory) {
    Debug::LogError("AddComponent: \"" + type->name + "\" cannot be created by name");
    return nullptr;
  }
  if (Transform::StaticType && type->IsA(Transform::StaticType)) {
    Debug::LogError("AddComponent: \"" + name() + "\" already has a Transform");
    return nullptr;
  }
  return AddComponentInstance(type->factory());
}

Component* GameObject::AddComponentInstance(Component* c) {
  if (!c) return nullptr;
  Handle<Component> h(c);  // frees it when refused below
  if (!alive()) {
    Debug::LogError("AddComponent: \"" + name() + "\" has been destroyed");
    return nullptr;
  }
  if (c->game_object_) throw std::logic_error("AddComponentInstance: the component already has an object");
  c->game_object_ = this;
  c->set_name(name());
  components_.push_back(h);
  if (World::Exists()) World::Current().Track(c);
  if (activeInHierarchy()) {
    c->awoken_ = true;
    detail::CallHandler(c, "Awake", [c] { c->Awake(); });
    if (c->alive() && c->enabled() && !c->enabled_called_ && alive() && activeInHierarchy()) {
      c->enabled_called_ = true;
      detail::CallHandler(c, "OnEnable", [c] { c->OnEnable(); });
    }
  }
  return c;
}

void GameObject::RemoveComponent(Component* c) {
  auto it = std::find_if(components_.begin(), components_.end(), [c](const Handle<Component>& h) { return h.raw() == c; });
  if (it != components_.end()) components_.erase(it);
}

Component* GameObject::GetComponent(const TypeInfo* type) const {
  if (!type) return nullptr;
  for (const Handle<Component>& c : components_)
    if (c && c->type_info() && c->type_info()->IsA(type)) return c.raw();
  return nullptr;
}

Component* GameObject::GetComponent(const std::string& typeName) const {
  return GetComponent(TypeRegistry::Get().Find(typeName));
}

std::vector<Component*> GameObject::GetComponents(const TypeInfo* type) const {
  std::vector<Component*> out;
  if (!type) return out;
  for (const Handle<Component>& c : components_)
    if (c && c->type_info() && c->type_info()->IsA(type)) out.push_back(c.raw());
  return out;
}

std::vector<GameObject*> GameObject::Subtree(bool includeInactive) const {
  std::vector<GameObject*> out;
  if (!includeInactive && !activeInHierarchy()) return out;
  std::vector<const GameObject*> stack{this};
  while (!stack.empty()) {
    const GameObject* g = stack.back();
    stack.pop_back();
    out.push_back(const_cast<GameObject*>(g));
    const auto& kids = g->transform_->child_objects_;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
      if (*it && (includeInactive || (*it)->active_self_)) stack.push_back(it->raw());
  }
  return out;
}

std::vector<GameObject*> GameObject::Ancestors(bool includeInactive) const {
  std::vector<GameObject*> out;
  for (Transform* t = transform_; t; t = t->parent_) {
    GameObject* g = t->gameObject();
    if (!g) break;
    if (includeInactive || g->activeInHierarchy()) out.push_back(g);
  }
  return out;
}

Component* GameObject::GetComponentInChildren(const TypeInfo* type, bool includeInactive) const {
  for (GameObject* g : Subtree(includeInactive))
    if (Component* c = g->GetComponent(type)) return c;
  return nullptr;
}

std::vector<Component*> GameObject::GetComponentsInChildren(const TypeInfo* type, bool includeInactive) const {
  std::vector<Component*> out;
  for (GameObject* g : Subtree(includeInactive))
    for (Component* c : g->GetComponents(type)) out.push_back(c);
  return out;
}

Component* GameObject::GetComponentInParent(const TypeInfo* type, bool includeInactive) const {
  for (GameObject* g : Ancestors(includeInactive))
    if (Component* c = g->GetComponent(type)) return c;
  return nullptr;
}

void GameObject::OnObjectDestroyed() {
  Handle<GameObject> keep(this);
  // OnDisable across the subtree first, as a deactivation would deliver it.
  if (activeInHierarchy()) PropagateActivation(false);
  std::vector<Handle<Component>> comps = components_;
  for (const Handle<Component>& c : comps)
    if (c.raw() != transform_) DestroyImmediate(c.raw());
  std::vector<Handle<GameObject>> kids = transform_->child_objects_;
  for (const Handle<GameObject>& k : kids) DestroyImmediate(k.raw());
  if (Transform* p = transform_->parent_) {
    p->RemoveChild(transform_);
  } else if (World::Exists()) {
    World::Current().RemoveRoot(this);
  }
  DestroyImmediate(transform_);
}

}  // namespace lt
