// Transform: the hierarchy links and the local <-> world conversions.
// Invariant: children_[i] is child_objects_[i]->transform(); a transform is in its parent's
// children_ exactly when its parent_ points at that parent; a root is in the World's roots.
#include "engine/scene/transform.h"

#include <algorithm>
#include <stdexcept>

#include "engine/scene/game_object.h"
#include "engine/scene/world.h"

namespace lt {

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

Transform* Transform::GetChild(int index) const {
  return index >= 0 && index < childCount() ? children_[index] : nullptr;
}

Transform* Transform::Find(const std::string& path) const {
  if (path.empty()) return nullptr;
  const Transform* t = this;
  size_t start = 0;
  while (t && start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    const Transform* next = nullptr;
    for (Transform* c : t->children_)
      if (c->alive() && c->gameObject() && c->gameObject()->name() == part) {
        next = c;
        break;
      }
    t = next;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return const_cast<Transform*>(t);
}

bool Transform::IsChildOf(const Transform* other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == other) return true;
  return false;
}

int Transform::GetSiblingIndex() const {
  if (parent_) {
    auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
    return static_cast<int>(it - parent_->children_.begin());
  }
  if (!World::Exists()) return 0;
  const auto& roots = World::Current().roots();
  for (size_t i = 0; i < roots.size(); ++i)
    if (roots[i].raw() == gameObject()) return static_cast<int>(i);
  return 0;
}

namespace {
template <class V>
void MoveEntry(V& v, size_t from, bool toFront) {
  auto e = std::move(v[from]);
  v.erase(v.begin() + from);
  if (toFront) {
    v.insert(v.begin(), std::move(e));
  } else {
    v.push_back(std::move(e));
  }
}
}  // namespace

void Transform::SetAsLastSibling() {
  if (!parent_) {
    if (World::Exists()) World::Current().MoveRoot(gameObject(), false);
    return;
  }
  size_t i = GetSiblingIndex();
  MoveEntry(parent_->children_, i, false);
  MoveEntry(parent_->child_objects_, i, false);
}

void Transform::SetAsFirstSibling() {
  if (!parent_) {
    if (World::Exists()) World::Current().MoveRoot(gameObject(), true);
    return;
  }
  size_t i = GetSiblingIndex();
  MoveEntry(parent_->children_, i, true);
  MoveEntry(parent_->child_objects_, i, true);
}

void Transform::DetachChildren() {
  std::vector<Transform*> kids = children_;
  for (Transform* c : kids) c->SetParent(nullptr, true);
}

void Transform::RemoveChild(Transform* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  size_t i = it - children_.begin();
  child->parent_ = nullptr;
  children_.erase(it);
  child_objects_.erase(child_objects_.begin() + i);  // may free the child: done last
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  GameObject* go = gameObject();
  if (!alive() || !go) return;
  if (parent == parent_) return;
  if (parent && !parent->alive()) throw std::invalid_argument("SetParent: the new parent has been destroyed");
  if (parent && parent->IsChildOf(this))
    throw std::invalid_argument("SetParent: \"" + go->name() + "\" cannot become a child of its own subtree");
  Handle<GameObject> keep(go);
  Vector3 wp = position();
  Quaternion wr = rotation();
  Vector3 ws = lossyScale();
  bool wasActive = go->alive() && go->activeInHierarchy();

  if (parent_) {
    parent_->RemoveChild(this);
  } else if (World::Exists()) {
    World::Current().RemoveRoot(go);
  }
  if (parent) {
    parent_ = parent;
    parent->children_.push_back(this);
    parent->child_objects_.push_back(keep);
  } else if (World::Exists()) {
    World::Current().AddRoot(go);
  }

  if (worldPositionStays) {
    set_rotation(wr);
    set_position(wp);
    if (parent_) {
      Vector3 ps = parent_->lossyScale();
      auto div = [](float a, float b, float keepValue) { return b != 0 ? a / b : keepValue; };
      local_scale_ = {div(ws.x, ps.x, local_scale_.x), div(ws.y, ps.y, local_scale_.y), div(ws.z, ps.z, local_scale_.z)};
    } else {
      local_scale_ = ws;
    }
  }
  bool nowActive = go->alive() && go->activeInHierarchy();
  if (wasActive != nowActive) go->PropagateActivation(nowActive);
}

Matrix4x4 Transform::localToWorldMatrix() const {
  Matrix4x4 local = Matrix4x4::TRS(local_position_, local_rotation_, local_scale_);
  return parent_ ? parent_->localToWorldMatrix() * local : local;
}

Vector3 Transform::position() const {
  return parent_ ? parent_->TransformPoint(local_position_) : local_position_;
}

void Transform::set_position(Vector3 p) { local_position_ = parent_ ? parent_->InverseTransformPoint(p) : p; }

Quaternion Transform::rotation() const {
  return parent_ ? (parent_->rotation() * local_rotation_).normalized() : local_rotation_;
}

void Transform::set_rotation(Quaternion q) {
  q = q.normalized();
  local_rotation_ = parent_ ? (Quaternion::Inverse(parent_->rotation()) * q).normalized() : q;
}

Vector3 Transform::lossyScale() const {
  if (!parent_) return local_scale_;
  // Undo the world rotation; what is left on the diagonal is the scale along the own axes.
  Matrix4x4 m = Matrix4x4::Rotate(Quaternion::Inverse(rotation())) * localToWorldMatrix();
  return {m(0, 0), m(1, 1), m(2, 2)};
}

Vector3 Transform::TransformPoint(Vector3 local) const { return localToWorldMatrix().MultiplyPoint3x4(local); }

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
  return localToWorldMatrix().inverse().MultiplyPoint3x4(world);
}

void Transform::Translate(Vector3 delta, bool worldSpace) {
  set_position(position() + (worldSpace ? delta : TransformDirection(delta)));
}

void Transform::Rotate(Vector3 eulers, bool worldSpace) {
  Quaternion r = Quaternion::Euler(eulers);
  if (worldSpace) {
    set_rotation(r * rotation());
  } else {
    set_localRotation(local_rotation_ * r);
  }
}

void Transform::LookAt(Vector3 worldPoint, Vector3 up) {
  Vector3 dir = worldPoint - position();
  if (dir.sqrMagnitude() < 1e-12f) return;
  set_rotation(Quaternion::LookRotation(dir, up));
}

void Transform::OnObjectDestroyed() {
  // Destroying the Transform itself destroys its object (which then finds this one dead).
  GameObject* go = gameObject();
  if (go && go->alive()) DestroyImmediate(go);
}

}  // namespace lt
