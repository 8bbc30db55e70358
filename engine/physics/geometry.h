// Geometric primitives of the physics folder: axis-aligned boxes, oriented boxes, spheres,
// capsules and triangles in world space, with the ray and overlap tests between them.
// All tests treat touching as overlapping. Ray tests give the entry distance along a unit
// direction and refuse a ray that starts inside the shape (it has no entry point).
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/math/matrix.h"
#include "engine/math/vector.h"

namespace lt::physics {

struct Aabb {
  Vector3 min{INFINITY, INFINITY, INFINITY};
  Vector3 max{-INFINITY, -INFINITY, -INFINITY};

  bool empty() const { return min.x > max.x; }
  void Add(Vector3 p) {
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
  }
  void Add(const Aabb& b) {
    if (b.empty()) return;
    Add(b.min);
    Add(b.max);
  }
  Vector3 center() const { return (min + max) * 0.5f; }
  Vector3 size() const { return max - min; }
  bool Overlaps(const Aabb& o) const {
    return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y && min.z <= o.max.z &&
           o.min.z <= max.z;
  }
  float SurfaceArea() const {
    if (empty()) return 0;
    Vector3 d = size();
    return 2 * (d.x * d.y + d.y * d.z + d.z * d.x);
  }
  // The box around this box carried through an affine matrix.
  Aabb Transformed(const Matrix4x4& m) const;
};

// Slab test of a ray (any direction length; inv = 1 / direction per axis) against a box:
// true with the entry and exit parameters when the ray meets it within [0, maxT].
bool RayAabb(Vector3 origin, Vector3 invDir, const Aabb& box, float maxT, float* tEnter, float* tExit);

// A box with its own axes (unit vectors) and half sizes along them.
struct Obb {
  Vector3 center;
  Vector3 axis[3] = {Vector3::right(), Vector3::up(), Vector3::forward()};
  Vector3 half;
  Aabb Bounds() const;
  Vector3 ClosestPoint(Vector3 p) const;
};

struct Sphere {
  Vector3 center;
  float radius = 0;
};

// The points within `radius` of the segment a-b.
struct Capsule {
  Vector3 a, b;
  float radius = 0;
  Aabb Bounds() const;
};

struct Triangle {
  Vector3 a, b, c;
};

// Möller-Trumbore, both faces: the ray parameter of the hit within (0, maxT], or false.
// (u, v) are the barycentric weights of b and c.
bool RayTriangle(Vector3 origin, Vector3 dir, const Triangle& t, float maxT, float* tHit, float* u, float* v);
bool RaySphere(Vector3 origin, Vector3 dir, const Sphere& s, float maxT, float* tHit);
bool RayCapsule(Vector3 origin, Vector3 dir, const Capsule& c, float maxT, float* tHit, Vector3* normal);

Vector3 ClosestPointOnSegment(Vector3 p, Vector3 a, Vector3 b);
Vector3 ClosestPointOnTriangle(Vector3 p, const Triangle& t);
// Squared distance between segments p1-q1 and p2-q2.
float SegmentSegmentSqr(Vector3 p1, Vector3 q1, Vector3 p2, Vector3 q2);
float SegmentTriangleSqr(Vector3 a, Vector3 b, const Triangle& t);
float SegmentObbSqr(Vector3 a, Vector3 b, const Obb& box);

bool Overlap(const Sphere& s, const Sphere& t);
bool Overlap(const Sphere& s, const Obb& b);
bool Overlap(const Obb& a, const Obb& b);
bool Overlap(const Capsule& c, const Sphere& s);
bool Overlap(const Capsule& c, const Capsule& d);
bool Overlap(const Capsule& c, const Obb& b);
bool Overlap(const Triangle& t, const Sphere& s);
bool Overlap(const Triangle& t, const Obb& b);
bool Overlap(const Triangle& t, const Capsule& c);

}  // namespace lt::physics
