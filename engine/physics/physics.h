// The physics scene: every collider that is enabled on an active object, the ray casts over
// them and the trigger pass.
//
// Ray casts (Physics::Raycast, RaycastAll) test the colliders whose object's layer is in the
// layer mask; trigger colliders are skipped unless the query asks for them
// (QueryTriggerInteraction::Collide, or UseGlobal with queriesHitTriggers set, which is off by
// default). Hits come nearest first.
//
// Triggers: once per frame, right after the fixed steps (engine/scene/world.h, step 4), the
// trigger pass finds the pairs of colliders in the scene that overlap, where at least one of
// the two is a trigger and at least one has an attached Rigidbody (two colliders of the same
// body never pair). A pair that starts to overlap sends OnTriggerEnter(other) to every
// component of each collider's object, and of its body's object when the body is on a parent
// (the other collider as argument; first the side whose collider was created earlier); a
// pair that stops
// overlapping, or stops qualifying (a body or trigger flag taken away), sends
// OnTriggerExit(other) the same way. A collider that leaves the scene (disabled, its object
// deactivated or destroyed) sends the exits of its pairs at once, while both sides are still
// alive. Trigger events reach components whether they are enabled or not. Nothing is sent
// while the World shuts down.
//
// Broad phase: a uniform grid of cells sized from the colliders' mean extent; each collider
// is listed in the cells its box covers, the list is sorted by cell, and each pair is tested
// in the one cell that holds the lower corner of the two boxes' overlap. A collider that
// would cover more than kMaxCells cells (terrain, huge volumes) is tested against every other
// collider instead. A pass therefore costs about the same per collider at any count, for
// scenes whose colliders are spread out.
//
// Mesh colliders meet boxes, spheres and capsules; two mesh colliders never overlap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/ray.h"
#include "engine/physics/collider.h"

namespace lt {

enum class QueryTriggerInteraction { UseGlobal = 0, Ignore = 1, Collide = 2 };

namespace Physics {

// Every layer except "Ignore Raycast" (layer 2).
inline constexpr int kDefaultRaycastLayers = ~(1 << 2);
inline constexpr int kAllLayers = -1;
inline constexpr float kMaxDistance = INFINITY;

// Whether ray casts hit triggers when a query says UseGlobal (default false).
bool queriesHitTriggers();
void set_queriesHitTriggers(bool v);

bool Raycast(const Ray& ray, RaycastHit* hit, float maxDistance = kMaxDistance, int layerMask = kDefaultRaycastLayers,
             QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);
// Every hit along the ray, nearest first.
std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = kMaxDistance,
                                   int layerMask = kDefaultRaycastLayers,
                                   QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);

// The colliders in the scene that overlap the sphere, by the ray casts' layer and trigger
// rules, in no particular order.
std::vector<Collider*> OverlapSphere(Vector3 center, float radius, int layerMask = kAllLayers,
                                     QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal);

// The colliders in the scene (in no particular order).
std::vector<Collider*> Colliders();

// Runs the trigger pass now (the World runs it every frame).
void UpdateTriggers();
// Number of pairs currently in contact.
size_t TriggerPairCount();

inline constexpr int kMaxCells = 64;

// Engine use: entering and leaving the scene (Collider::OnEnable/OnDisable).
void AddCollider(Collider* c);
void RemoveCollider(Collider* c);

}  // namespace Physics

namespace LayerMask {
// The mask of the named layers (unknown names add nothing).
int GetMask(const std::vector<std::string>& names);
}  // namespace LayerMask

// Registers Collider, BoxCollider, SphereCollider, CapsuleCollider, MeshCollider and
// Rigidbody with the type registry and installs the trigger pass in the frame loop. Registers
// the scene's types first. Idempotent.
void RegisterPhysicsTypes();

}  // namespace lt
