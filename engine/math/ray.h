// A ray: an origin and a unit direction. Shared by the cameras (screen points to rays) and
// ray casts, so that one type crosses between them and to scripts.
#pragma once

#include "engine/math/vector.h"

namespace lt {

struct Ray {
  Vector3 origin;
  Vector3 direction = Vector3::forward();  // always unit length (a zero direction stays zero)

  constexpr Ray() = default;
  Ray(Vector3 o, Vector3 d) : origin(o), direction(d.normalized()) {}
  bool operator==(const Ray& o) const = default;

  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

}  // namespace lt
