// Scene objects. A GameObject owns its components (the Transform first) and, through the
// Transform, its children. Roots belong to the World's current scene unless marked to
// survive scene changes.
#pragma once

#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/type_registry.h"
#include "engine/scene/component.h"
#include "engine/scene/transform.h"

namespace lt {

class Component;
class Transform;

class GameObject : public Object {
 public:
  // Creates an active root object in the current scene.
  static Handle<GameObject> Create(const std::string& name = "GameObject");
  // The first live active object with this name; a "a/b" path walks children from a root.
  static GameObject* Find(const std::string& name);
  static GameObject* FindWithTag(const std::string& tag);

  Transform* transform() const { return transform_; }

  const std::string& tag() const { return tag_; }
  void set_tag(std::string t) { tag_ = std::move(t); }
  int layer() const { return layer_; }
  void set_layer(int l) { layer_ = l; }

  bool activeSelf() const { return active_self_; }
  // Active itself and every parent active (a destroyed object keeps the value it had).
  bool activeInHierarchy() const { return active_in_hierarchy_; }
  void SetActive(bool active);

  // Adds a component of a registered type. An unknown or abstract type name (or a second
  // Transform, or a destroyed object) writes an error line and gives nullptr.
  Component* AddComponent(const std::string& typeName);
  Component* AddComponent(const TypeInfo* type);
  template <class T>
  T* AddComponent() {
    return static_cast<T*>(AddComponentInstance(new T()));
  }
  Component* AddComponentInstance(Component* c);

  // Components whose type is `type` or derives from it.
  Component* GetComponent(const TypeInfo* type) const;
  Component* GetComponent(const std::string& typeName) const;
  // The typed forms match by C++ type (dynamic_cast), so they also find unregistered types.
  template <class T>
  T* GetComponent() const {
    for (const Handle<Component>& c : components_)
      if (T* t = c ? dynamic_cast<T*>(c.raw()) : nullptr) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const Handle<Component>& c : components_)
      if (T* t = c ? dynamic_cast<T*>(c.raw()) : nullptr) out.push_back(t);
    return out;
  }
  std::vector<Component*> GetComponents(const TypeInfo* type) const;
  // Depth first, this object first; objects inactive in the hierarchy are skipped unless asked.
  Component* GetComponentInChildren(const TypeInfo* type, bool includeInactive = false) const;
  std::vector<Component*> GetComponentsInChildren(const TypeInfo* type, bool includeInactive = false) const;
  // This object, then its parents up to the root.
  Component* GetComponentInParent(const TypeInfo* type, bool includeInactive = false) const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    for (GameObject* g : Subtree(includeInactive))
      if (T* t = g->GetComponent<T>()) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    for (GameObject* g : Subtree(includeInactive))
      for (T* t : g->GetComponents<T>()) out.push_back(t);
    return out;
  }
  template <class T>
  T* GetComponentInParent(bool includeInactive = false) const {
    for (GameObject* g : Ancestors(includeInactive))
      if (T* t = g->GetComponent<T>()) return t;
    return nullptr;
  }
  // This object and its descendants, depth first (pre-order).
  std::vector<GameObject*> Subtree(bool includeInactive) const;
  // This object and its parents.
  std::vector<GameObject*> Ancestors(bool includeInactive) const;
  const std::vector<Handle<Component>>& components() const { return components_; }

  bool dontDestroyOnLoad() const { return dont_destroy_on_load_; }

  ~GameObject() override;

 protected:
  void OnObjectDestroyed() override;

 private:
  friend class World;
  friend class Transform;
  friend class Component;
  GameObject(const std::string& name);
  void RemoveComponent(Component* c);
  // Delivers Awake/OnEnable or OnDisable after an activation change of this subtree.
  void PropagateActivation(bool nowActive);

  // Recomputes the cached active-in-hierarchy flag of this subtree after this object's own
  // flag or its parent changed (walks only where the value changes).
  void RefreshActiveInHierarchy();

  friend struct SceneSlot;
  Transform* transform_ = nullptr;
  std::vector<Handle<Component>> components_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool active_self_ = true;
  // Active itself and every parent active, kept up to date by SetActive and SetParent so that
  // the frame loop's per-component check costs no walk up the parents. A destroyed object
  // keeps the value it had.
  bool active_in_hierarchy_ = true;
  bool dont_destroy_on_load_ = false;
  mutable size_t scene_slot_ = static_cast<size_t>(-1);  // see SceneSlot
};

inline size_t& SceneSlot::operator()(const GameObject* g) const { return g->scene_slot_; }
inline size_t& SceneSlot::operator()(const Handle<GameObject>& h) const { return h.raw()->scene_slot_; }

}  // namespace lt
