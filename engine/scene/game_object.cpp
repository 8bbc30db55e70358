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

namespace {
// Children whose last handle is being dropped while an outer ~GameObject is releasing its own:
// they are released by that outer loop, so freeing a deep chain never nests destructors.
std::vector<Handle<GameObject>>* g_releasing = nullptr;
}  // namespace

GameObject::~GameObject() {
  for (Handle<Component>& c : components_)
    if (c.raw()) c->game_object_ = nullptr;
  if (!transform_) return;
  std::vector<Handle<GameObject>> kids = transform_->children_.items();
  transform_->children_.clear();
  transform_->child_view_stale_ = true;
  for (const Handle<GameObject>& k : kids) k.raw()->transform_->parent_ = nullptr;
  if (g_releasing) {
    for (Handle<GameObject>& k : kids) g_releasing->push_back(std::move(k));
    return;
  }
  std::vector<Handle<GameObject>> work = std::move(kids);
  g_releasing = &work;
  while (!work.empty()) {
    Handle<GameObject> h = std::move(work.back());
    work.pop_back();
    h.reset();  // may add that object's children to `work`
  }
  g_releasing = nullptr;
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

void GameObject::RefreshActiveInHierarchy() {
  std::vector<GameObject*> stack{this};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    Transform* p = g->transform_->parent_;
    GameObject* pg = p ? p->gameObject() : nullptr;
    bool v = g->active_self_ && (!pg || pg->active_in_hierarchy_);
    if (v == g->active_in_hierarchy_) continue;  // the subtree below depends only on this value
    g->active_in_hierarchy_ = v;
    for (const Handle<GameObject>& k : g->transform_->child_objects()) stack.push_back(k.raw());
  }
}

void GameObject::SetActive(bool active) {
  if (active_self_ == active) return;
  bool was = alive() && activeInHierarchy();
  active_self_ = active;
  RefreshActiveInHierarchy();
  bool now = alive() && activeInHierarchy();
  if (was != now) PropagateActivation(now);
}

// Pre-order over the subtree with an explicit stack (hierarchies may be far deeper than the
// C stack allows). Each object's children are taken after its own handlers ran and each child
// is checked when its turn comes, so handlers that move, switch or destroy objects are seen
// as a recursive walk would see them.
void GameObject::PropagateActivation(bool nowActive) {
  struct Entry {
    Handle<GameObject> go;
    Transform* parent;  // the parent it had when it was queued; null for the start object
  };
  std::vector<Entry> stack;
  stack.push_back({Handle<GameObject>(this), nullptr});
  while (!stack.empty()) {
    Entry e = std::move(stack.back());
    stack.pop_back();
    GameObject* g = e.go.raw();
    if (e.parent && !(g->active_self_ && g->transform_->parent_ == e.parent && (g->alive() || !nowActive))) continue;
    bool stopped = false;
    std::vector<Handle<Component>> comps = g->components_;
    for (const Handle<Component>& h : comps) {
      Component* c = h.raw();
      if (!c->alive() || c->game_object_ != g) continue;
      if (nowActive) {
        if (!g->activeInHierarchy()) {  // a handler switched it off again
          stopped = true;
          break;
        }
        if (!c->awoken_) {
          c->awoken_ = true;
          detail::CallHandler(c, "Awake", [c] { c->Awake(); });
        }
        if (c->alive() && c->enabled() && !c->enabled_called_ && g->activeInHierarchy()) {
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
    if (stopped) continue;
    const std::vector<Handle<GameObject>>& kids = g->transform_->child_objects();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, g->transform_});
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
  auto it =
      std::find_if(components_.begin(), components_.end(), [c](const Handle<Component>& h) { return h.raw() == c; });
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
    const auto& kids = g->transform_->child_objects();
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

namespace {
// The destruction cascade in progress: one frame per object whose children are being
// destroyed. `expected` is the child the cascade itself is destroying next; any other
// DestroyImmediate (from a handler) runs a cascade of its own, so it has finished when it
// returns, as a recursive walk would have.
struct CascadeFrame {
  Handle<GameObject> go;
  std::vector<Handle<GameObject>> kids;
  size_t next = 0;
};
struct Cascade {
  std::vector<CascadeFrame>* frames = nullptr;
  GameObject* expected = nullptr;
};
Cascade g_cascade;
}  // namespace

// The object is already marked dead. Order, as documented in component.h: OnDisable across the
// whole subtree (when it was active), then each object's components in order, then its
// children in child order, each child's subtree before the next child; an object leaves its
// parent (or the roots) and loses its Transform after its children.
void GameObject::OnObjectDestroyed() {
  auto begin = [](GameObject* g, bool first) {
    CascadeFrame f;
    f.go = Handle<GameObject>(g);
    if (first) {
      if (g->activeInHierarchy()) g->PropagateActivation(false);
    } else {
      // The subtree was deactivated from its top; an object moved in since then is switched
      // off here, on its own (walking its subtree again would make the cascade quadratic).
      for (const Handle<Component>& h : std::vector<Handle<Component>>(g->components_)) {
        Component* c = h.raw();
        if (!c->alive() || c->game_object_ != g) continue;
        if (c->enabled_called_) {
          c->enabled_called_ = false;
          detail::CallHandler(c, "OnDisable", [c] { c->OnDisable(); });
        }
        if (auto* b = dynamic_cast<Behaviour*>(c)) b->tasks().StopAll();
      }
    }
    std::vector<Handle<Component>> comps = g->components_;
    for (const Handle<Component>& c : comps)
      if (c.raw() != g->transform_) DestroyImmediate(c.raw());
    f.kids = g->transform_->child_objects();
    return f;
  };
  auto finish = [](GameObject* g) {
    Handle<GameObject> keep(g);
    if (Transform* p = g->transform_->parent_) {
      p->RemoveChild(g->transform_);
    } else if (World::Exists()) {
      World::Current().RemoveRoot(g);
    }
    DestroyImmediate(g->transform_);
  };

  if (g_cascade.frames && g_cascade.expected == this) {
    g_cascade.expected = nullptr;
    g_cascade.frames->push_back(begin(this, false));
    return;
  }
  Cascade outer = g_cascade;
  std::vector<CascadeFrame> frames;
  g_cascade = Cascade{&frames, nullptr};
  frames.push_back(begin(this, true));
  while (!frames.empty()) {
    CascadeFrame& f = frames.back();
    if (f.next < f.kids.size()) {
      GameObject* k = f.kids[f.next++].raw();
      if (!k->alive()) continue;
      g_cascade.expected = k;
      DestroyImmediate(k);  // pushes k's frame (may move `frames`: `f` is not used after this)
      g_cascade.expected = nullptr;
      continue;
    }
    CascadeFrame done = std::move(frames.back());
    frames.pop_back();
    finish(done.go.raw());
  }
  g_cascade = outer;
}

}  // namespace lt
