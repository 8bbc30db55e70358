// Rigidbody: marks an object (and the colliders on it and its children) as a body. Only
// kinematic behaviour exists: a body moves where its transform is put, nothing integrates
// forces or resolves contacts. Its part in physics is the trigger rule: a trigger contact
// needs a body on at least one side (see physics.h).
#pragma once

#include "engine/scene/component.h"

namespace lt {

enum class CollisionDetectionMode { Discrete = 0, Continuous = 1, ContinuousDynamic = 2, ContinuousSpeculative = 3 };

class Rigidbody : public Component {
  LT_OBJECT(Rigidbody)
 public:
  bool isKinematic = false;
  bool useGravity = true;
  float mass = 1.0f;
  CollisionDetectionMode collisionDetectionMode = CollisionDetectionMode::Discrete;
};

}  // namespace lt
