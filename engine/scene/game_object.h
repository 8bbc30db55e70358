// Scene objects. A GameObject owns its components (the Transform first) and, through the
// Transform, its children. Roots belong to the World's current scene unless marked to
// survive scene changes.
#pragma once

#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/type_registry.h"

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
  bool activeInHierarchy() const;
  void SetActive(bool active);

  // Adds a component of a registered type; throws std::invalid_argument for an unknown or
  // abstract type name.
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
  template <class T>
  T* GetComponent() const {
    return static_cast<T*>(GetComponent(T::StaticType));
  }
  std::vector<Component*> GetComponents(const TypeInfo* type) const;
  Component* GetComponentInChildren(const TypeInfo* type, bool includeInactive = false) const;
  std::vector<Component*> GetComponentsInChildren(const TypeInfo* type, bool includeInactive = false) const;
  Component* GetComponentInParent(const TypeInfo* type) const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    return static_cast<T*>(GetComponentInChildren(T::StaticType, includeInactive));
  }
  template <class T>
  T* GetComponentInParent() const {
    return static_cast<T*>(GetComponentInParent(T::StaticType));
  }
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

  Transform* transform_ = nullptr;
  std::vector<Handle<Component>> components_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool active_self_ = true;
  bool dont_destroy_on_load_ = false;
};

}  // namespace lt
