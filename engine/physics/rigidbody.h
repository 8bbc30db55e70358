// Rigidbody: marks an object (and the colliders on it and its children) as a body. Only
// kinematic behaviour exists: a body moves where its transform is put, nothing integrates
// forces or resolves contacts. Its part in physics is the trigger rule: a trigger contact
// needs a body on at least one side (see physics.h).
#pragma once

#include "engine/math/quaternion.h"
#include "engine/math/vector.h"
#include "engine/scene/component.h"
#include "engine/scene/transform.h"

namespace lt {

enum class CollisionDetectionMode { Discrete = 0, Continuous = 1, ContinuousDynamic = 2, ContinuousSpeculative = 3 };

class Rigidbody : public Component {
  LT_OBJECT(Rigidbody)
 public:
  bool isKinematic = false;
  bool useGravity = true;
  float mass = 1.0f;
  CollisionDetectionMode collisionDetectionMode = CollisionDetectionMode::Discrete;

  // The body's world placement is its transform's; moving the body moves the transform at once
  // (the next trigger pass sees it).
  Vector3 position() const { return transform()->position(); }
  void set_position(Vector3 p) { transform()->set_position(p); }
  Quaternion rotation() const { return transform()->rotation(); }
  void set_rotation(Quaternion q) { transform()->set_rotation(q); }
  void MovePosition(Vector3 p) { set_position(p); }
  void MoveRotation(Quaternion q) { set_rotation(q); }
};

}  // namespace lt
