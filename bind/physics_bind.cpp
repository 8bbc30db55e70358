// Script bindings of the physics folder: Ray, RaycastHit, Collider and its shapes, Rigidbody,
// Physics, LayerMask and the enumerations CollisionDetectionMode and QueryTriggerInteraction.
// Serialised fields (isTrigger, center, size, radius, height, direction, isKinematic,
// useGravity, mass, collisionDetectionMode) come from the type declarations; only methods and
// properties are bound here.
//
// A script has no out parameters, so the ray casts return their hit as a second result:
//   local ok, hit = Physics.Raycast(ray [, hit] [, maxDistance [, layerMask [, query]]])
//   local ok, hit = Physics.Raycast(origin, direction [, hit] [, maxDistance [, layerMask [, query]]])
//   local ok, hit = collider:Raycast(ray [, hit] [, maxDistance])
//   local ok, hit = Physics.Linecast(start, end [, hit] [, layerMask [, query]])
// The optional `hit` in the out position is any non-number (nil, or a RaycastHit, which is
// then filled in as well). On a miss the results are false and nil.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "bind/class_builder.h"
#include "bind/engine_bind.h"
#include "engine/core/number_format.h"
#include "engine/math/bounds.h"
#include "engine/math/ray.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/layers.h"
#include "engine/scene/transform.h"

namespace lt::bind {

namespace {

std::string Text(Vector3 v) {
  return "(" + FormatFixed(v.x, 2) + ", " + FormatFixed(v.y, 2) + ", " + FormatFixed(v.z, 2) + ")";
}

struct RayArgs {
  Ray ray;
  int next = 0;      // the first index after the ray and the out position
  int outIndex = 0;  // a RaycastHit to fill, or 0
};

// The ray (a Ray, or an origin and a direction) from index `first`, then the out position.
RayArgs ReadRay(lua_State* L, int first, const char* operation) {
  RayArgs a;
  int i = first;
  if (Stack<Ray>::is(L, i)) {
    a.ray = Check<Ray>(L, i);
    ++i;
  } else if (Stack<Vector3>::is(L, i) && Stack<Vector3>::is(L, i + 1)) {
    a.ray = Ray(Check<Vector3>(L, i), Check<Vector3>(L, i + 1));
    i += 2;
  } else {
    throw ArgError(std::string(operation) + ": a Ray or an origin and a direction expected");
  }
  if (lua_gettop(L) >= i && lua_type(L, i) != LUA_TNUMBER) {
    if (Stack<RaycastHit>::is(L, i)) a.outIndex = i;
    ++i;
  }
  a.next = i;
  return a;
}

float OptDistance(lua_State* L, int idx) {
  return IsNoneOrNil(L, idx) ? INFINITY : static_cast<float>(Check<double>(L, idx));
}

int PushHit(lua_State* L, bool found, const RaycastHit& hit, int outIndex) {
  lua_pushboolean(L, found);
  if (!found) {
    lua_pushnil(L);
    return 2;
  }
  if (outIndex) *FromBoxPointer<RaycastHit>(CheckClassPointer(L, outIndex, ClassOf<RaycastHit>(), false, true)) = hit;
  Push(L, hit);
  return 2;
}

QueryTriggerInteraction OptQuery(lua_State* L, int idx) {
  int q = IsNoneOrNil(L, idx) ? 0 : Check<int>(L, idx);
  if (q < 0 || q > 2) throw ArgError("query trigger interaction " + std::to_string(q) + " is outside 0..2");
  return static_cast<QueryTriggerInteraction>(q);
}

int PhysicsRaycast(lua_State* L) {
  RayArgs a = ReadRay(L, 1, "Physics.Raycast");
  float maxDistance = OptDistance(L, a.next);
  int mask = IsNoneOrNil(L, a.next + 1) ? Physics::kDefaultRaycastLayers : Check<int>(L, a.next + 1);
  RaycastHit hit;
  bool found = Physics::Raycast(a.ray, &hit, maxDistance, mask, OptQuery(L, a.next + 2));
  return PushHit(L, found, hit, a.outIndex);
}

int PhysicsRaycastAll(lua_State* L) {
  RayArgs a = ReadRay(L, 1, "Physics.RaycastAll");
  float maxDistance = OptDistance(L, a.next);
  int mask = IsNoneOrNil(L, a.next + 1) ? Physics::kDefaultRaycastLayers : Check<int>(L, a.next + 1);
  Push(L, Physics::RaycastAll(a.ray, maxDistance, mask, OptQuery(L, a.next + 2)));
  return 1;
}

// Physics.Linecast(start, end [, hit] [, layerMask [, query]]): a ray from start towards end,
// no longer than the segment.
int PhysicsLinecast(lua_State* L) {
  Vector3 start = Check<Vector3>(L, 1), end = Check<Vector3>(L, 2);
  int next = 3, outIndex = 0;
  if (lua_gettop(L) >= next && lua_type(L, next) != LUA_TNUMBER) {
    if (Stack<RaycastHit>::is(L, next)) outIndex = next;
    ++next;
  }
  int mask = IsNoneOrNil(L, next) ? Physics::kDefaultRaycastLayers : Check<int>(L, next);
  Vector3 d = end - start;
  RaycastHit hit;
  bool found =
      d.sqrMagnitude() > 0 && Physics::Raycast(Ray(start, d), &hit, d.magnitude(), mask, OptQuery(L, next + 1));
  return PushHit(L, found, hit, outIndex);
}

int ColliderRaycast(lua_State* L) {
  Collider* self = Check<Collider*>(L, 1);
  if (!self) throw ArgError("Collider:Raycast: a collider expected");
  RayArgs a = ReadRay(L, 2, "Collider:Raycast");
  RaycastHit hit;
  bool found = self->Raycast(a.ray, &hit, OptDistance(L, a.next));
  return PushHit(L, found, hit, a.outIndex);
}

// LayerMask.GetMask("A", "B", ...) or GetMask({"A", "B"}).
int LayerMaskGetMask(lua_State* L) {
  std::vector<std::string> names;
  if (lua_type(L, 1) == LUA_TTABLE) {
    names = Check<std::vector<std::string>>(L, 1);
  } else {
    for (int i = 1; i <= lua_gettop(L); ++i) names.push_back(Check<std::string>(L, i));
  }
  lua_pushnumber(L, LayerMask::GetMask(names));
  return 1;
}

Bounds ToBounds(const physics::Aabb& box) {
  if (box.empty()) return Bounds();
  Bounds b;
  b.SetMinMax(box.min, box.max);
  return b;
}

}  // namespace

void BindPhysics(lua_State* L) {
  RegisterPhysicsTypes();

  Class<Ray>(L, "Ray")
      .Constructor<>()
      .Constructor<Vector3, Vector3>()
      .Property(
          "origin", [](const Ray& r) { return r.origin; }, [](Ray& r, Vector3 o) { r.origin = o; })
      .Property(
          "direction", [](const Ray& r) { return r.direction; },
          [](Ray& r, Vector3 d) { r.direction = d.normalized(); })
      .Method("GetPoint", &Ray::GetPoint)
      .Meta("__eq", [](const Ray& a, const Ray& b) { return a == b; })
      .Meta("__tostring", [](const Ray& r) { return "Origin: " + Text(r.origin) + ", Dir: " + Text(r.direction); });

  Class<RaycastHit>(L, "RaycastHit")
      .Constructor<>()
      .Property(
          "point", [](const RaycastHit& h) { return h.point; }, [](RaycastHit& h, Vector3 v) { h.point = v; })
      .Property(
          "normal", [](const RaycastHit& h) { return h.normal; }, [](RaycastHit& h, Vector3 v) { h.normal = v; })
      .Property(
          "distance", [](const RaycastHit& h) { return h.distance; }, [](RaycastHit& h, float d) { h.distance = d; })
      .Property("triangleIndex", [](const RaycastHit& h) { return h.triangleIndex; })
      .Property("barycentricCoordinate", [](const RaycastHit& h) { return h.barycentricCoordinate; })
      .Property("collider", &RaycastHit::collider)
      .Property("transform", &RaycastHit::transform)
      .Property("rigidbody", &RaycastHit::rigidbody);

  Class<Collider, Behaviour>(L, "Collider")
      .Property("attachedRigidbody", &Collider::attachedRigidbody)
      .Property("bounds", [](const Collider& c) { return ToBounds(c.bounds()); })
      .Method("ClosestPointOnBounds",
              [](const Collider& c, Vector3 p) {
                physics::Aabb b = c.bounds();
                if (b.empty()) return p;
                return Vector3(std::clamp(p.x, b.min.x, b.max.x), std::clamp(p.y, b.min.y, b.max.y),
                               std::clamp(p.z, b.min.z, b.max.z));
              })
      .RawMethod("Raycast", &ColliderRaycast);
  Class<BoxCollider, Collider>(L, "BoxCollider");
  Class<SphereCollider, Collider>(L, "SphereCollider");
  Class<CapsuleCollider, Collider>(L, "CapsuleCollider");
  Class<MeshCollider, Collider>(L, "MeshCollider")
      .Property("sharedMesh", &MeshCollider::sharedMesh, [](MeshCollider& c, Mesh* m) { c.set_sharedMesh(m); })
      .Method("SetTriangles", [](MeshCollider& c, std::vector<Vector3> vertices, std::vector<int> triangles) {
        c.SetTriangles(std::move(vertices), std::move(triangles));
      });
  Class<Rigidbody, Component>(L, "Rigidbody")
      .Property("position", &Rigidbody::position, &Rigidbody::set_position)
      .Property("rotation", &Rigidbody::rotation, &Rigidbody::set_rotation)
      .Method("MovePosition", &Rigidbody::MovePosition)
      .Method("MoveRotation", &Rigidbody::MoveRotation);

  Enum(L, "CollisionDetectionMode",
       {{"Discrete", 0}, {"Continuous", 1}, {"ContinuousDynamic", 2}, {"ContinuousSpeculative", 3}});
  Enum(L, "QueryTriggerInteraction", {{"UseGlobal", 0}, {"Ignore", 1}, {"Collide", 2}});

  Namespace(L, "Physics")
      .RawStatic("Raycast", &PhysicsRaycast)
      .RawStatic("RaycastAll", &PhysicsRaycastAll)
      .RawStatic("Linecast", &PhysicsLinecast)
      .Static("OverlapSphere",
              [](Vector3 center, float radius, std::optional<int> mask, std::optional<int> query) {
                int q = query.value_or(0);
                if (q < 0 || q > 2)
                  throw ArgError("query trigger interaction " + std::to_string(q) + " is outside 0..2");
                return Physics::OverlapSphere(center, radius, mask.value_or(Physics::kAllLayers),
                                              static_cast<QueryTriggerInteraction>(q));
              })
      .Static("CheckSphere",
              [](Vector3 center, float radius, std::optional<int> mask) {
                return !Physics::OverlapSphere(center, radius, mask.value_or(Physics::kDefaultRaycastLayers)).empty();
              })
      .StaticProperty("queriesHitTriggers", &Physics::queriesHitTriggers, &Physics::set_queriesHitTriggers)
      .Constant("DefaultRaycastLayers", Physics::kDefaultRaycastLayers)
      .Constant("AllLayers", Physics::kAllLayers)
      .Constant("IgnoreRaycastLayer", 1 << 2);

  Namespace(L, "LayerMask")
      .Static("NameToLayer", [](const std::string& name) { return LayerMask::NameToLayer(name); })
      .Static("LayerToName", [](int layer) { return LayerMask::LayerToName(layer); })
      .RawStatic("GetMask", &LayerMaskGetMask);
}

}  // namespace lt::bind
