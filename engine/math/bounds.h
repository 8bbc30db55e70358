// Bounds: an axis-aligned box kept as centre and extents (half the size), the value meshes,
// renderers and colliders report. Min and max are derived, so a box never has max < min: a
// negative size given to the constructor is taken by its magnitude.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/math/vector.h"

namespace lt {

struct Bounds {
  Vector3 center;
  Vector3 extents;

  constexpr Bounds() = default;
  Bounds(Vector3 c, Vector3 size) : center(c), extents(Abs(size) * 0.5f) {}

  Vector3 size() const { return extents * 2.0f; }
  void set_size(Vector3 s) { extents = Abs(s) * 0.5f; }
  Vector3 min() const { return center - extents; }
  Vector3 max() const { return center + extents; }
  void SetMinMax(Vector3 lo, Vector3 hi) {
    Vector3 a{std::min(lo.x, hi.x), std::min(lo.y, hi.y), std::min(lo.z, hi.z)};
    Vector3 b{std::max(lo.x, hi.x), std::max(lo.y, hi.y), std::max(lo.z, hi.z)};
    center = (a + b) * 0.5f;
    extents = (b - a) * 0.5f;
  }
  // Inclusive of the faces.
  bool Contains(Vector3 p) const {
    Vector3 lo = min(), hi = max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
  }
  // Touching faces count as intersecting.
  bool Intersects(const Bounds& o) const {
    Vector3 a = min(), b = max(), c = o.min(), d = o.max();
    return a.x <= d.x && b.x >= c.x && a.y <= d.y && b.y >= c.y && a.z <= d.z && b.z >= c.z;
  }
  void Encapsulate(Vector3 p) {
    Vector3 lo = min(), hi = max();
    SetMinMax({std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)},
              {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)});
  }
  void Encapsulate(const Bounds& o) {
    Encapsulate(o.min());
    Encapsulate(o.max());
  }
  // Grows the size by `amount` on every axis (half of it on each side).
  void Expand(float amount) { extents = Abs(extents + Vector3(amount, amount, amount) * 0.5f); }
  Vector3 ClosestPoint(Vector3 p) const {
    Vector3 lo = min(), hi = max();
    return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y), std::clamp(p.z, lo.z, hi.z)};
  }
  bool operator==(const Bounds& o) const = default;

 private:
  static Vector3 Abs(Vector3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
};

}  // namespace lt
