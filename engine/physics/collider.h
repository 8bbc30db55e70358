// Colliders: shapes on scene objects that ray casts hit and triggers overlap.
//
// A collider takes part in the physics scene while it is enabled and its object is active in
// the hierarchy (from OnEnable to OnDisable). Shapes are given in the object's local space
// (centre, size, radius...) and carried into world space through the transform's position,
// rotation and lossy scale when a query runs, so moving an object needs no notification.
// Spheres and capsules stay round: their radius scales by the largest scale of the axes
// across them.
//
// Ray casts report the first entry point: a ray that starts inside a box, sphere or capsule
// does not hit it. Mesh colliders are tested on both faces of every triangle.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/math/ray.h"
#include "engine/math/vector.h"
#include "engine/physics/geometry.h"
#include "engine/physics/triangle_mesh.h"
#include "engine/render/mesh.h"
#include "engine/scene/component.h"

namespace lt {

class Collider;
class Rigidbody;
namespace Physics {
void AddCollider(Collider* c);
void RemoveCollider(Collider* c);
}  // namespace Physics

// What a ray cast found. `collider` reads as null once that collider is destroyed.
struct RaycastHit {
  Vector3 point;
  Vector3 normal;
  float distance = 0;
  int triangleIndex = -1;  // mesh colliders only
  Vector3 barycentricCoordinate;
  Handle<Collider> collider_;

  Collider* collider() const;
  Transform* transform() const;
  Rigidbody* rigidbody() const;
};

class Collider : public Behaviour {
  LT_OBJECT(Collider)
 public:
  bool isTrigger = false;

  // The Rigidbody on this object or the nearest parent, or null.
  Rigidbody* attachedRigidbody() const;
  // The box around the shape in world space (empty while the collider is not in the scene).
  physics::Aabb bounds() const;
  // This collider alone, while it is in the physics scene: the first hit within maxDistance.
  bool Raycast(const Ray& ray, RaycastHit* hit, float maxDistance) const;

  // Engine use ------------------------------------------------------------------------------
  enum class Shape { Box, Sphere, Capsule, Mesh };
  virtual Shape shape() const = 0;
  // The world box whatever the enabled state (the trigger pass checks that itself).
  virtual physics::Aabb WorldBounds() const = 0;
  // The ray (unit direction) against the shape, ignoring the enabled state.
  virtual bool RaycastShape(const Ray& ray, float maxDistance, RaycastHit* hit) const = 0;
  // Whether this and `other` overlap now (both shapes in world space).
  bool Overlaps(const Collider& other) const;
  // Whether this shape and a world-space sphere overlap now.
  bool OverlapsSphere(const physics::Sphere& sphere) const;
  bool inScene() const { return scene_slot_ != kNoSlot; }

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnObjectDestroyed() override;

 private:
  friend void Physics::AddCollider(Collider*);
  friend void Physics::RemoveCollider(Collider*);
  static constexpr size_t kNoSlot = static_cast<size_t>(-1);
  size_t scene_slot_ = kNoSlot;
};

class BoxCollider : public Collider {
  LT_OBJECT(BoxCollider)
 public:
  Vector3 center;
  Vector3 size = Vector3::one();

  Shape shape() const override { return Shape::Box; }
  physics::Aabb WorldBounds() const override;
  bool RaycastShape(const Ray& ray, float maxDistance, RaycastHit* hit) const override;
  physics::Obb WorldBox() const;
};

class SphereCollider : public Collider {
  LT_OBJECT(SphereCollider)
 public:
  Vector3 center;
  float radius = 0.5f;

  Shape shape() const override { return Shape::Sphere; }
  physics::Aabb WorldBounds() const override;
  bool RaycastShape(const Ray& ray, float maxDistance, RaycastHit* hit) const override;
  physics::Sphere WorldSphere() const;
};

// A capsule along one local axis (`direction`: 0 x, 1 y, 2 z); `height` is end to end,
// caps included.
class CapsuleCollider : public Collider {
  LT_OBJECT(CapsuleCollider)
 public:
  Vector3 center;
  float radius = 0.5f;
  float height = 2.0f;
  int direction = 1;

  Shape shape() const override { return Shape::Capsule; }
  physics::Aabb WorldBounds() const override;
  bool RaycastShape(const Ray& ray, float maxDistance, RaycastHit* hit) const override;
  physics::Capsule WorldCapsule() const;
};

// Triangles in the object's local space, from an engine mesh (sharedMesh; on Awake a collider
// without triangles takes its object's MeshFilter mesh) or from vertex and index lists
// (SetTriangles). The hierarchy is built once per mesh content and shared by every collider
// of that mesh: a changed mesh (a new revision) is rebuilt on the next query.
class MeshCollider : public Collider {
  LT_OBJECT(MeshCollider)
 public:
  Mesh* sharedMesh() const { return shared_mesh_ ? shared_mesh_.raw() : nullptr; }
  void set_sharedMesh(Handle<Mesh> mesh);
  // Replaces the triangles (and drops sharedMesh); throws std::invalid_argument for a bad
  // index list, changing nothing then.
  void SetTriangles(std::vector<Vector3> vertices, std::vector<int> indices);
  // The triangles in use (null when none).
  std::shared_ptr<const physics::TriangleMesh> triangleMesh() const;

  Shape shape() const override { return Shape::Mesh; }
  physics::Aabb WorldBounds() const override;
  bool RaycastShape(const Ray& ray, float maxDistance, RaycastHit* hit) const override;

  // The hierarchy of a mesh's current content, shared by its users.
  static std::shared_ptr<const physics::TriangleMesh> TrianglesOf(const Mesh& mesh);

 protected:
  void Awake() override;

 private:
  Handle<Mesh> shared_mesh_;
  mutable uint64_t mesh_revision_ = 0;
  mutable std::shared_ptr<const physics::TriangleMesh> mesh_;
};

}  // namespace lt
