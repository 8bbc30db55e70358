// Transform: position, rotation and scale relative to the parent, and the ordered children.
//
// World values are cached: each transform keeps its world matrix and rotation with a dirty
// flag. Invariant: a dirty transform's descendants are all dirty. A change of a local value or
// of the parent marks the transform and its clean descendants (stopping at dirty ones, so a
// burst of changes costs the subtree once); a read walks up to the nearest clean ancestor and
// computes down from there. Reading a leaf of a chain n deep is O(n) once and O(1) after.
// Nothing here recurses, so hierarchies of any depth are safe.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/math/matrix.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"
#include "engine/scene/component.h"
#include "engine/scene/ordered_slots.h"

namespace lt {

class GameObject;
// Where a scene object keeps its slot in the list that holds it (the World's roots or its
// parent's children; an object is in one at a time). Defined with GameObject.
struct SceneSlot {
  size_t& operator()(const GameObject* g) const;
  size_t& operator()(const Handle<GameObject>& h) const;
};

class Transform : public Component {
  LT_OBJECT(Transform)
 public:
  Transform* parent() const { return parent_; }
  // Re-parents (appended as the last child); with worldPositionStays the world position,
  // rotation and (approximately) scale are kept. A parent inside this transform's own
  // subtree, or a destroyed parent, is refused (std::invalid_argument). nullptr makes it a
  // root of the current scene. Activation changes that follow are delivered at once.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  Transform* root();
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const;  // nullptr when out of range
  // The children in order; the reference stays valid until the child list changes.
  const std::vector<Transform*>& children() const;
  // Child by name, or by "a/b/c" path.
  Transform* Find(const std::string& path) const;
  bool IsChildOf(const Transform* other) const;  // true for itself too
  int GetSiblingIndex() const;
  void SetAsLastSibling();
  void SetAsFirstSibling();
  void DetachChildren();

  Vector3 localPosition() const { return local_position_; }
  void set_localPosition(Vector3 p) {
    local_position_ = p;
    MarkWorldDirty();
  }
  Quaternion localRotation() const { return local_rotation_; }
  void set_localRotation(Quaternion q) {
    local_rotation_ = q.normalized();
    MarkWorldDirty();
  }
  Vector3 localScale() const { return local_scale_; }
  void set_localScale(Vector3 s) {
    local_scale_ = s;
    MarkWorldDirty();
  }
  Vector3 localEulerAngles() const { return local_rotation_.eulerAngles(); }
  void set_localEulerAngles(Vector3 e) {
    local_rotation_ = Quaternion::Euler(e);
    MarkWorldDirty();
  }

  Vector3 position() const;
  void set_position(Vector3 p);
  Quaternion rotation() const;
  void set_rotation(Quaternion q);
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void set_eulerAngles(Vector3 e) { set_rotation(Quaternion::Euler(e)); }
  Vector3 lossyScale() const;

  Vector3 forward() const { return rotation() * Vector3::forward(); }
  void set_forward(Vector3 f) { set_rotation(Quaternion::LookRotation(f)); }
  Vector3 right() const { return rotation() * Vector3::right(); }
  Vector3 up() const { return rotation() * Vector3::up(); }

  Matrix4x4 localToWorldMatrix() const {
    UpdateWorld();
    return world_matrix_;
  }
  Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }

  Vector3 TransformPoint(Vector3 local) const;
  Vector3 InverseTransformPoint(Vector3 world) const;
  Vector3 TransformDirection(Vector3 local) const { return rotation() * local; }
  Vector3 InverseTransformDirection(Vector3 world) const { return Quaternion::Inverse(rotation()) * world; }

  void Translate(Vector3 delta, bool worldSpace = false);
  void Rotate(Vector3 eulers, bool worldSpace = false);
  void LookAt(Vector3 worldPoint, Vector3 up = Vector3::up());
  void LookAt(const Transform* target, Vector3 up = Vector3::up()) { LookAt(target->position(), up); }

 protected:
  void OnObjectDestroyed() override;

 private:
  friend class GameObject;
  friend class World;
  // The child's handle, taken out of the list (empty when it is not a child): the caller
  // drops it when nothing of the child is needed any more.
  Handle<GameObject> RemoveChild(Transform* child);
  // The child objects in order (squeezed: no empty entries).
  const std::vector<Handle<GameObject>>& child_objects() const;
  void MarkWorldDirty();
  void UpdateWorld() const;

  Transform* parent_ = nullptr;
  // The children's objects, which these handles keep alive; ordered, O(1) add and remove.
  mutable OrderedSlots<Handle<GameObject>, SceneSlot> children_;
  mutable std::vector<Transform*> child_view_;  // children(), rebuilt after a change
  mutable bool child_view_stale_ = false;
  Vector3 local_position_;
  Quaternion local_rotation_;
  Vector3 local_scale_ = Vector3::one();
  mutable Matrix4x4 world_matrix_;
  mutable Quaternion world_rotation_;
  mutable bool world_dirty_ = true;
};

}  // namespace lt
