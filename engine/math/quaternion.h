// Unit quaternions for rotations. Euler angles are degrees applied z, then x, then y
// (yaw about +y last), matching the host's numbers.
#pragma once

#include <cmath>

#include "engine/math/vector.h"

namespace lt {

// Holds, combines and interpolates rotations. The product a * b applies b first, then a, as with
// matrices. The constructor does not normalise, yet rotating a vector and Inverse rely on unit
// length, so raw components should go through normalized() first. q and -q are the same rotation,
// which is why Angle and the interpolations look at the sign of the dot product.
struct Quaternion {
  float x = 0, y = 0, z = 0, w = 1;
  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  bool operator==(const Quaternion& o) const = default;

  static constexpr Quaternion identity() { return {0, 0, 0, 1}; }

  Quaternion operator*(const Quaternion& q) const {
    return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y + y * q.w + z * q.x - x * q.z,
            w * q.z + z * q.w + x * q.y - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z};
  }
  Vector3 operator*(const Vector3& v) const {
    // v' = v + 2w(u x v) + 2u x (u x v), u = (x, y, z)
    Vector3 u(x, y, z);
    Vector3 t = Vector3::Cross(u, v) * 2.0f;
    return v + t * w + Vector3::Cross(u, t);
  }

  static float Dot(const Quaternion& a, const Quaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  Quaternion normalized() const {
    float m = std::sqrt(x * x + y * y + z * z + w * w);
    // A length near zero has no direction to keep, so it becomes the identity instead of dividing
    // by almost nothing.
    return m < 1e-12f ? identity() : Quaternion(x / m, y / m, z / m, w / m);
  }
  // Negating the vector part inverts a unit quaternion only; there is no divide by the squared
  // length.
  static Quaternion Inverse(const Quaternion& q) { return {-q.x, -q.y, -q.z, q.w}; }

  static Quaternion AngleAxis(float degrees, Vector3 axis) {
    axis = axis.normalized();
    // A quaternion holds half the angle: 90 degrees about +y gives sin and cos of 45, so (0,
    // 0.7071, 0, 0.7071).
    float h = degrees * Mathf::Deg2Rad * 0.5f, s = std::sin(h);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(h)};
  }
  static Quaternion Euler(float ex, float ey, float ez) {
    // The rightmost factor acts first, so the factor order is what sets the z, x, y order.
    // eulerAngles() depends on it.
    return AngleAxis(ey, Vector3::up()) * AngleAxis(ex, Vector3::right()) * AngleAxis(ez, Vector3::forward());
  }
  static Quaternion Euler(Vector3 e) { return Euler(e.x, e.y, e.z); }

  // Euler angles in [0, 360).
  Vector3 eulerAngles() const {
    float sx = 2.0f * (w * x - y * z);
    // Rounding can push the sine just past 1, where asin would return NaN.
    sx = Mathf::Clamp(sx, -1.0f, 1.0f);
    // asin covers only -90 to 90 degrees, so other pitches come back as an equivalent triple:
    // Euler(120, 0, 0) reads as about (60, 180, 180).
    float ax = std::asin(sx);
    float ay, az;
    if (std::fabs(sx) > 0.99999f) {  // gimbal lock: put all of the yaw/roll into y
      ay = std::atan2(-2.0f * (x * z - w * y), 1.0f - 2.0f * (y * y + z * z));
      az = 0.0f;
    } else {
      ay = std::atan2(2.0f * (w * y + x * z), 1.0f - 2.0f * (x * x + y * y));
      az = std::atan2(2.0f * (w * z + x * y), 1.0f - 2.0f * (x * x + z * z));
    }
    auto wrap = [](float deg) {
      deg = std::fmod(deg, 360.0f);
      if (deg < 0) deg += 360.0f;
      // A tiny negative angle plus 360 can round to exactly 360, which must become 0 to stay in
      // range.
      if (deg >= 360.0f) deg -= 360.0f;
      return deg;
    };
    return {wrap(ax * Mathf::Rad2Deg), wrap(ay * Mathf::Rad2Deg), wrap(az * Mathf::Rad2Deg)};
  }

  // Rotation whose +z looks along forward and whose +y is as close to up as possible.
  static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::up()) {
    Vector3 f = forward.normalized();
    if (f.sqrMagnitude() < 1e-12f) return identity();
    // Up need not be perpendicular to forward: this gives the right axis, and u below is rebuilt
    // from f and r.
    Vector3 r = Vector3::Cross(up, f);
    if (r.sqrMagnitude() < 1e-12f) r = Vector3::Cross(Vector3::forward(), f);  // forward parallel to up
    // Reached when +z is no help either, for example when both forward and up lie along z.
    if (r.sqrMagnitude() < 1e-12f) r = Vector3::right();
    r = r.normalized();
    Vector3 u = Vector3::Cross(f, r);
    // Columns r, u, f form the rotation matrix.
    float m00 = r.x, m01 = u.x, m02 = f.x, m10 = r.y, m11 = u.y, m12 = f.y, m20 = r.z, m21 = u.z, m22 = f.z;
    float tr = m00 + m11 + m22;
    Quaternion q;
    // Each branch divides by four times the component it takes from the square root, chosen to be
    // well away from zero. Looking along -z has trace -1 and w = 0, so it takes the m11 branch: s
    // = 4 and y = 1.
    if (tr > 0) {
      float s = std::sqrt(tr + 1.0f) * 2.0f;
      q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
      float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
      q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
      float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
      q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
      float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
      q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
  }

  static float Angle(const Quaternion& a, const Quaternion& b) {
    float d = std::fabs(Dot(a, b));
    // Angles below roughly 0.16 degrees read as exactly 0, and RotateTowards uses that to land on
    // its target.
    return d > 0.999999f ? 0.0f : std::acos(std::fmin(d, 1.0f)) * 2.0f * Mathf::Rad2Deg;
  }
  static Quaternion Slerp(Quaternion a, Quaternion b, float t) { return SlerpUnclamped(a, b, Mathf::Clamp01(t)); }
  static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t) {
    float d = Dot(a, b);
    // Flipping b keeps its rotation but makes the blend take the shorter way round.
    if (d < 0) {
      b = {-b.x, -b.y, -b.z, -b.w};
      d = -d;
    }
    // Here sin(th) is close to 0 and the weights below would divide by it, so a normalised
    // straight blend stands in.
    if (d > 0.9995f) {
      return Quaternion(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t)
          .normalized();
    }
    float th = std::acos(d), s = std::sin(th);
    float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
  }
  // Blends along the chord, so the turning speed varies slightly with t, unlike Slerp.
  static Quaternion Lerp(Quaternion a, Quaternion b, float t) {
    t = Mathf::Clamp01(t);
    if (Dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
    return Quaternion(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t)
        .normalized();
  }
  static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegrees) {
    float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    // The cap stops at the target: with 90 degrees to go and maxDegrees 30, t is 1/3.
    return SlerpUnclamped(from, to, std::fmin(1.0f, maxDegrees / angle));
  }
  static Quaternion FromToRotation(Vector3 from, Vector3 to) {
    Vector3 a = from.normalized(), b = to.normalized();
    float d = Vector3::Dot(a, b);
    if (d > 0.999999f) return identity();
    // Opposite directions have no single axis and would leave a near-zero quaternion below, so a
    // perpendicular one is picked, by way of up when a lies along x.
    if (d < -0.999999f) {
      Vector3 axis = Vector3::Cross(Vector3::right(), a);
      if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up(), a);
      return AngleAxis(180.0f, axis);
    }
    Vector3 c = Vector3::Cross(a, b);
    // Normalising (cross, 1 + dot) yields the half angle without trigonometry: at 90 degrees both
    // parts have length 1 and become 0.7071.
    return Quaternion(c.x, c.y, c.z, 1.0f + d).normalized();
  }
};

}  // namespace lt
