// Transform: the hierarchy links and the local <-> world conversions.
// Invariants: a transform is in its parent's children_ exactly when its parent_ points at that
// parent, and then its object's scene slot is its entry there; a root is in the World's roots.
// World caches follow the dirty rule of transform.h.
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
  if (index < 0 || index >= childCount()) return nullptr;
  return children_.at(static_cast<size_t>(index))->transform();
}

const std::vector<Handle<GameObject>>& Transform::child_objects() const { return children_.items(); }

// Turns the handles into plain pointers once per change. The flag can start false because an empty
// view matches an empty list; code that edits children_ has to set it.
const std::vector<Transform*>& Transform::children() const {
  if (child_view_stale_) {
    child_view_.clear();
    for (const Handle<GameObject>& h : children_.items()) child_view_.push_back(h->transform());
    child_view_stale_ = false;
  }
  return child_view_;
}

// For "arm/hand", the first pass finds "arm" and moves start to 4; the second finds "hand" and
// stops for lack of a slash. A miss makes t null. There is no backtracking: of two children named
// "arm", the first live one is searched.
Transform* Transform::Find(const std::string& path) const {
  if (path.empty()) return nullptr;
  const Transform* t = this;
  size_t start = 0;
  while (t && start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    const Transform* next = nullptr;
    for (const Handle<GameObject>& h : t->children_.items()) {
      Transform* c = h->transform();
      if (c->alive() && c->gameObject() && c->gameObject()->name() == part) {
        next = c;
        break;
      }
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

// Zero also stands for "not in a list" or "no World", so it does not prove that this is the first
// sibling.
int Transform::GetSiblingIndex() const {
  GameObject* go = gameObject();
  if (!go) return 0;
  if (parent_) {
    size_t i = parent_->children_.IndexOf(go);
    return i == decltype(children_)::kNone ? 0 : static_cast<int>(i);
  }
  if (!World::Exists()) return 0;
  return World::Current().RootIndex(go);
}

void Transform::SetAsLastSibling() {
  if (!parent_) {
    if (World::Exists()) World::Current().MoveRoot(gameObject(), false);
    return;
  }
  Handle<GameObject> h = parent_->children_.remove(gameObject());
  if (h) parent_->children_.push_back(std::move(h));
  parent_->child_view_stale_ = true;
}

void Transform::SetAsFirstSibling() {
  if (!parent_) {
    if (World::Exists()) World::Current().MoveRoot(gameObject(), true);
    return;
  }
  Handle<GameObject> h = parent_->children_.remove(gameObject());
  if (h) parent_->children_.push_front(std::move(h));
  parent_->child_view_stale_ = true;
}

void Transform::DetachChildren() {
  // SetParent edits children_, so the loop runs over a copy. Activation handlers it triggers may
  // move a later child, which the parent_ test then leaves where it is.
  std::vector<Handle<GameObject>> kids = children_.items();
  for (const Handle<GameObject>& c : kids)
    if (c.raw()->transform()->parent_ == this) c.raw()->transform()->SetParent(nullptr, true);
}

// Cuts the link and nothing more: dirty marks, activation and a place in the root list are left to
// the caller, as SetParent does after it.
Handle<GameObject> Transform::RemoveChild(Transform* child) {
  GameObject* go = child->gameObject();
  if (!go || child->parent_ != this) return Handle<GameObject>();
  Handle<GameObject> h = children_.remove(go);
  child->parent_ = nullptr;
  child_view_stale_ = true;
  return h;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  GameObject* go = gameObject();
  if (!alive() || !go) return;
  // The same parent returns before the list is touched, so the child keeps its sibling position.
  if (parent == parent_) return;
  if (parent && !parent->alive()) throw std::invalid_argument("SetParent: the new parent has been destroyed");
  // A transform without children has no subtree to close a loop with: skip the walk up the
  // new parent's chain, which would make building a deep chain quadratic.
  if (parent && (parent == this || (!children_.empty() && parent->IsChildOf(this))))
    throw std::invalid_argument("SetParent: \"" + go->name() + "\" cannot become a child of its own subtree");
  // The old list may hold the last reference, and the object is in no list between removal and
  // insertion.
  Handle<GameObject> keep(go);
  // World values must be read while the old parent is still linked; afterwards the same calls
  // would answer for the new one.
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
    parent->children_.push_back(keep);
    parent->child_view_stale_ = true;
  } else if (World::Exists()) {
    World::Current().AddRoot(go);
  }
  // The cache was filled under the old parent. Marking also keeps the dirty rule when the new
  // parent is itself dirty, which a clean child would break.
  MarkWorldDirty();
  go->RefreshActiveInHierarchy();

  if (worldPositionStays) {
    set_rotation(wr);
    set_position(wp);
    if (parent_) {
      Vector3 ps = parent_->lossyScale();
      // World scale 6 under parent scale 2 gives local 3. A zero parent scale has no such
      // quotient, so that axis keeps its local value.
      auto div = [](float a, float b, float keepValue) { return b != 0 ? a / b : keepValue; };
      set_localScale(
          {div(ws.x, ps.x, local_scale_.x), div(ws.y, ps.y, local_scale_.y), div(ws.z, ps.z, local_scale_.z)});
    } else {
      set_localScale(ws);
    }
  }
  bool nowActive = go->alive() && go->activeInHierarchy();
  // Sent last, so handlers start with links, flags and transform settled, and not at all when the
  // move leaves activity unchanged.
  if (wasActive != nowActive) go->PropagateActivation(nowActive);
}

void Transform::MarkWorldDirty() {
  if (world_dirty_) return;  // its descendants are dirty already
  if (children_.empty()) {
    world_dirty_ = true;
    return;
  }
  std::vector<Transform*> stack{this};
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    if (t->world_dirty_) continue;
    t->world_dirty_ = true;
    for (const Handle<GameObject>& h : t->children_.items()) stack.push_back(h.raw()->transform());
  }
}

void Transform::UpdateWorld() const {
  if (!world_dirty_) return;
  // The dirty run up to the nearest clean ancestor, computed from the top down. Frame thread
  // only and no handlers run here, so one scratch list serves every call.
  static std::vector<const Transform*> chain;
  chain.clear();
  for (const Transform* t = this; t && t->world_dirty_; t = t->parent_) chain.push_back(t);
  // If A is the parent of B and B of C, all dirty, reading C collects C, B, A and computes A
  // first, so each p below is clean when its matrix is used. Other children of A stay dirty until
  // read.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Transform* t = *it;
    Matrix4x4 local = Matrix4x4::TRS(t->local_position_, t->local_rotation_, t->local_scale_);
    if (const Transform* p = t->parent_) {
      t->world_matrix_ = p->world_matrix_ * local;
      t->world_rotation_ = (p->world_rotation_ * t->local_rotation_).normalized();
    } else {
      t->world_matrix_ = local;
      t->world_rotation_ = t->local_rotation_;
    }
    t->world_dirty_ = false;
  }
}

Vector3 Transform::position() const { return parent_ ? parent_->TransformPoint(local_position_) : local_position_; }

void Transform::set_position(Vector3 p) {
  local_position_ = parent_ ? parent_->InverseTransformPoint(p) : p;
  MarkWorldDirty();
}

Quaternion Transform::rotation() const {
  UpdateWorld();
  return world_rotation_;
}

void Transform::set_rotation(Quaternion q) {
  q = q.normalized();
  // World rotation is parent times local, so the parent is undone from the left: parent yaw 90 and
  // wanted yaw 120 leave local yaw 30.
  local_rotation_ = parent_ ? (Quaternion::Inverse(parent_->rotation()) * q).normalized() : q;
  MarkWorldDirty();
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
  // A local delta is rotated but not scaled: (0, 0, 2) moves two world units along forward even
  // under a parent of scale 3.
  set_position(position() + (worldSpace ? delta : TransformDirection(delta)));
}

void Transform::Rotate(Vector3 eulers, bool worldSpace) {
  Quaternion r = Quaternion::Euler(eulers);
  // Multiplying on the left turns about the world axes, on the right about the transform's own.
  if (worldSpace) {
    set_rotation(r * rotation());
  } else {
    set_localRotation(local_rotation_ * r);
  }
}

void Transform::LookAt(Vector3 worldPoint, Vector3 up) {
  Vector3 dir = worldPoint - position();
  // Within about 1e-6 units there is no usable direction, so the rotation stays as it is.
  if (dir.sqrMagnitude() < 1e-12f) return;
  set_rotation(Quaternion::LookRotation(dir, up));
}

void Transform::OnObjectDestroyed() {
  // Destroying the Transform itself destroys its object (which then finds this one dead).
  GameObject* go = gameObject();
  if (go && go->alive()) DestroyImmediate(go);
}

}  // namespace lt
