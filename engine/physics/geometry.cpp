// Closest-point and separating-axis forms of the tests; see geometry.h for the conventions.
#include "engine/physics/geometry.h"

namespace lt::physics {

namespace {
float Abs(float v) { return std::fabs(v); }
Vector3 AbsV(Vector3 v) { return {Abs(v.x), Abs(v.y), Abs(v.z)}; }
float Comp(Vector3 v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
}  // namespace

// The new half extents come from the absolute values of the matrix's 3x3 part, so eight corners
// need not be carried through. A box with half extents (1, 1, 1) turned 45 degrees about z gets
// 0.707 + 0.707 = 1.414 along x and y.
Aabb Aabb::Transformed(const Matrix4x4& m) const {
  // An empty box spans +infinity to -infinity, so its centre would be NaN.
  if (empty()) return *this;
  Vector3 c = m.MultiplyPoint3x4(center());
  Vector3 e = size() * 0.5f;
  Vector3 r;
  r.x = Abs(m(0, 0)) * e.x + Abs(m(0, 1)) * e.y + Abs(m(0, 2)) * e.z;
  r.y = Abs(m(1, 0)) * e.x + Abs(m(1, 1)) * e.y + Abs(m(1, 2)) * e.z;
  r.z = Abs(m(2, 0)) * e.x + Abs(m(2, 1)) * e.y + Abs(m(2, 2)) * e.z;
  Aabb out;
  out.min = c - r;
  out.max = c + r;
  return out;
}

// Narrows [0, maxT] by one slab per axis. A ray starting inside the box is a hit with entry 0,
// unlike in the sphere and capsule tests. The outputs are written only on a hit.
bool RayAabb(Vector3 origin, Vector3 invDir, const Aabb& box, float maxT, float* tEnter, float* tExit) {
  float t0 = 0, t1 = maxT;
  for (int i = 0; i < 3; ++i) {
    float o = Comp(origin, i), inv = Comp(invDir, i), lo = Comp(box.min, i), hi = Comp(box.max, i);
    // An infinite inverse times a zero offset is NaN, so an origin lying exactly on a face needs
    // this separate test.
    if (std::isinf(inv)) {  // parallel to this slab: inside it or never
      if (o < lo || o > hi) return false;
      continue;
    }
    float a = (lo - o) * inv, b = (hi - o) * inv;
    // A negative direction meets the high face first. With o = 5, lo = 0, hi = 2 and inv = -1, a =
    // 5 and b = 3 must trade places.
    if (a > b) std::swap(a, b);
    t0 = a > t0 ? a : t0;
    t1 = b < t1 ? b : t1;
    if (t0 > t1) return false;
  }
  *tEnter = t0;
  *tExit = t1;
  return true;
}

Aabb Obb::Bounds() const {
  // Each world axis takes the largest reach of any corner, which is the sum of the absolute
  // contributions of the three box axes.
  Vector3 e = AbsV(axis[0]) * half.x + AbsV(axis[1]) * half.y + AbsV(axis[2]) * half.z;
  Aabb b;
  b.min = center - e;
  b.max = center + e;
  return b;
}

// Clamps the offset along each box axis separately, which relies on the axes being unit and
// perpendicular. A point inside the box comes back as itself up to rounding, so callers measure a
// distance of about zero.
Vector3 Obb::ClosestPoint(Vector3 p) const {
  Vector3 d = p - center;
  Vector3 q = center;
  for (int i = 0; i < 3; ++i) {
    float h = Comp(half, i);
    // std::clamp requires -h <= h, so half sizes must not be negative.
    float dist = std::clamp(Vector3::Dot(d, axis[i]), -h, h);
    q += axis[i] * dist;
  }
  return q;
}

Aabb Capsule::Bounds() const {
  Aabb box;
  Vector3 r{radius, radius, radius};
  box.Add(a - r);
  box.Add(a + r);
  box.Add(b - r);
  box.Add(b + r);
  return box;
}

// The parameter counts multiples of dir, which need not be a unit vector; SegmentTriangleSqr
// passes the whole segment with maxT = 1.
bool RayTriangle(Vector3 origin, Vector3 dir, const Triangle& tri, float maxT, float* tHit, float* u, float* v) {
  Vector3 e1 = tri.b - tri.a, e2 = tri.c - tri.a;
  Vector3 p = Vector3::Cross(dir, e2);
  float det = Vector3::Dot(e1, p);
  // The determinant is zero when the ray is parallel to the plane or the triangle has no area. Its
  // sign is not tested, so both faces are hit.
  if (det == 0 || !std::isfinite(det)) return false;
  float inv = 1.0f / det;
  Vector3 s = origin - tri.a;
  float uu = Vector3::Dot(s, p) * inv;
  if (uu < 0 || uu > 1) return false;
  Vector3 q = Vector3::Cross(s, e1);
  float vv = Vector3::Dot(dir, q) * inv;
  // With both weights non-negative, a sum above 1 puts the point beyond edge b-c.
  if (vv < 0 || uu + vv > 1) return false;
  float t = Vector3::Dot(e2, q) * inv;
  if (t < 0 || t > maxT) return false;
  *tHit = t;
  *u = uu;
  *v = vv;
  return true;
}

// Solves t * t + 2 * b * t + c = 0, which holds only for a unit dir. From 5 units away, aimed at
// the centre of a sphere of radius 1, b = -5, c = 24 and disc = 1, giving t = 4.
bool RaySphere(Vector3 origin, Vector3 dir, const Sphere& s, float maxT, float* tHit) {
  Vector3 m = origin - s.center;
  float c = Vector3::Dot(m, m) - s.radius * s.radius;
  if (c <= 0) return false;  // starts inside
  float b = Vector3::Dot(m, dir);
  if (b > 0) return false;  // outside and pointing away
  float disc = b * b - c;
  if (disc < 0) return false;
  float t = -b - std::sqrt(disc);
  // Here c > 0 and b <= 0, so only rounding can make the smaller root negative.
  if (t < 0) t = 0;
  if (t > maxT) return false;
  *tHit = t;
  return true;
}

// Takes the nearest entry among the lateral cylinder and the two end spheres. Refusing inside
// starts first means a sphere entry hidden within the cylinder always lies behind the lateral one.
// dir must be a unit vector.
bool RayCapsule(Vector3 origin, Vector3 dir, const Capsule& cap, float maxT, float* tHit, Vector3* normal) {
  Vector3 closest = ClosestPointOnSegment(origin, cap.a, cap.b);
  if ((origin - closest).sqrMagnitude() <= cap.radius * cap.radius) return false;  // starts inside
  float best = INFINITY;
  Vector3 bestNormal;
  // The lateral surface between the end discs.
  Vector3 d = cap.b - cap.a, m = origin - cap.a;
  float dd = Vector3::Dot(d, d);
  // With almost coincident ends there is no usable axis, and the end spheres alone describe the
  // shape.
  if (dd > 1e-12f) {
    float md = Vector3::Dot(m, d), nd = Vector3::Dot(dir, d), mn = Vector3::Dot(m, dir);
    // The quadratic is scaled by dd so that d needs no normalizing. a approaches zero as the ray
    // turns parallel to the axis, where only an end sphere can be entered first.
    float a = dd - nd * nd;  // |dir| = 1
    float k = Vector3::Dot(m, m) - cap.radius * cap.radius;
    float c = dd * k - md * md;
    float b = dd * mn - nd * md;
    if (Abs(a) > 1e-9f * dd) {
      float disc = b * b - a * c;
      if (disc >= 0) {
        float t = (-b - std::sqrt(disc)) / a;
        float along = md + t * nd;
        // along runs from 0 at cap.a to dd at cap.b. Outside that range the hit is on the endless
        // cylinder, not on the capsule, and the spheres decide.
        if (t >= 0 && along >= 0 && along <= dd) {
          best = t;
          Vector3 p = origin + dir * t;
          bestNormal = (p - (cap.a + d * (along / dd))).normalized();
        }
      }
    }
  }
  for (Vector3 end : {cap.a, cap.b}) {
    float t;
    if (RaySphere(origin, dir, Sphere{end, cap.radius}, maxT, &t) && t < best) {
      best = t;
      bestNormal = (origin + dir * t - end).normalized();
    }
  }
  if (!(best <= maxT)) return false;
  *tHit = best;
  *normal = bestNormal;
  return true;
}

// Projects p on the line and clamps to the ends; a segment of zero length yields a instead of
// dividing by zero.
Vector3 ClosestPointOnSegment(Vector3 p, Vector3 a, Vector3 b) {
  Vector3 ab = b - a;
  float len = Vector3::Dot(ab, ab);
  if (len <= 0) return a;
  float t = std::clamp(Vector3::Dot(p - a, ab) / len, 0.0f, 1.0f);
  return a + ab * t;
}

Vector3 ClosestPointOnTriangle(Vector3 p, const Triangle& t) {
  // By Voronoi regions of the vertices, edges and face.
  Vector3 a = t.a, b = t.b, c = t.c;
  Vector3 ab = b - a, ac = c - a, ap = p - a;
  float d1 = Vector3::Dot(ab, ap), d2 = Vector3::Dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  Vector3 bp = p - b;
  float d3 = Vector3::Dot(ab, bp), d4 = Vector3::Dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  float vc = d1 * d4 - d3 * d2;
  // d1 - d3 equals the squared length of ab, so the quotient is the fraction along the edge. With
  // length 2 and p projecting 0.5 from a, d1 = 1 and d3 = -3 give 1/4.
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  Vector3 cp = p - c;
  float d5 = Vector3::Dot(ab, cp), d6 = Vector3::Dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  float va = d3 * d6 - d5 * d4;
  // d4 - d3 and d5 - d6 are the projections on edge b-c measured from b and from c; their sum is
  // its squared length.
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  float denom = va + vb + vc;
  if (denom == 0 || !std::isfinite(denom)) return a;  // degenerate triangle
  // The vertex and edge regions are ruled out by now, so p projects inside the face, and v and w
  // are the weights of b and c.
  float v = vb / denom, w = vc / denom;
  return a + ab * v + ac * w;
}

// s and t are the positions along the first and second segment, both held to 0..1. Segments of
// nearly zero length are treated as points, which keeps the divisions by a and e away from zero.
float SegmentSegmentSqr(Vector3 p1, Vector3 q1, Vector3 p2, Vector3 q2) {
  Vector3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
  float a = Vector3::Dot(d1, d1), e = Vector3::Dot(d2, d2), f = Vector3::Dot(d2, r);
  float s, t;
  constexpr float kEps = 1e-12f;
  if (a <= kEps && e <= kEps) return (p1 - p2).sqrMagnitude();
  if (a <= kEps) {
    s = 0;
    t = std::clamp(f / e, 0.0f, 1.0f);
  } else {
    float c = Vector3::Dot(d1, r);
    if (e <= kEps) {
      t = 0;
      s = std::clamp(-c / a, 0.0f, 1.0f);
    } else {
      float b = Vector3::Dot(d1, d2);
      float denom = a * e - b * b;
      // For parallel segments denom vanishes and many pairs are equally near, so s starts at 0 and
      // the steps below correct it.
      s = denom > kEps ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
      t = (b * s + f) / e;
      // Once t is held to an end, the earlier s is no longer the best, so that end is projected on
      // the first segment again: -c / a for p2, (b - c) / a for q2.
      if (t < 0) {
        t = 0;
        s = std::clamp(-c / a, 0.0f, 1.0f);
      } else if (t > 1) {
        t = 1;
        s = std::clamp((b - c) / a, 0.0f, 1.0f);
      }
    }
  }
  return ((p1 + d1 * s) - (p2 + d2 * t)).sqrMagnitude();
}

// If the segment does not pierce the face, the nearest pair involves a segment end or a triangle
// edge, so these five distances suffice. A segment lying in the plane fails the ray test and is
// also settled by them.
float SegmentTriangleSqr(Vector3 a, Vector3 b, const Triangle& t) {
  float th, u, v;
  if (RayTriangle(a, b - a, t, 1.0f, &th, &u, &v)) return 0;
  float best = (a - ClosestPointOnTriangle(a, t)).sqrMagnitude();
  best = std::min(best, (b - ClosestPointOnTriangle(b, t)).sqrMagnitude());
  best = std::min(best, SegmentSegmentSqr(a, b, t.a, t.b));
  best = std::min(best, SegmentSegmentSqr(a, b, t.b, t.c));
  best = std::min(best, SegmentSegmentSqr(a, b, t.c, t.a));
  return best;
}

float SegmentObbSqr(Vector3 a, Vector3 b, const Obb& box) {
  // The distance from a convex set is convex along the segment: a ternary search finds its
  // minimum to well below a float's resolution of the segment.
  auto f = [&](float s) {
    Vector3 p = a + (b - a) * s;
    return (p - box.ClosestPoint(p)).sqrMagnitude();
  };
  float lo = 0, hi = 1;
  // Each round keeps two thirds of the interval, leaving about 3.5e-9 of it after 48.
  for (int i = 0; i < 48; ++i) {
    float m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
    if (f(m1) <= f(m2)) {
      hi = m2;
    } else {
      lo = m1;
    }
  }
  // The search only closes in on an end, so both ends are evaluated exactly as well.
  return std::min({f(0), f(1), f((lo + hi) * 0.5f)});
}

bool Overlap(const Sphere& s, const Sphere& t) {
  float r = s.radius + t.radius;
  return (s.center - t.center).sqrMagnitude() <= r * r;
}

bool Overlap(const Sphere& s, const Obb& b) {
  return (b.ClosestPoint(s.center) - s.center).sqrMagnitude() <= s.radius * s.radius;
}

bool Overlap(const Obb& a, const Obb& b) {
  // Separating axes: the six face normals and the nine edge cross products.
  float R[3][3], AbsR[3][3];
  constexpr float kEps = 1e-6f;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      R[i][j] = Vector3::Dot(a.axis[i], b.axis[j]);
      // Nearly parallel edges give a cross product close to zero, where rounding could fake a gap.
      // The margin widens the radii, so doubtful cases count as overlapping.
      AbsR[i][j] = Abs(R[i][j]) + kEps;
    }
  Vector3 tw = b.center - a.center;
  float t[3] = {Vector3::Dot(tw, a.axis[0]), Vector3::Dot(tw, a.axis[1]), Vector3::Dot(tw, a.axis[2])};
  float ea[3] = {a.half.x, a.half.y, a.half.z}, eb[3] = {b.half.x, b.half.y, b.half.z};
  for (int i = 0; i < 3; ++i) {
    float ra = ea[i], rb = eb[0] * AbsR[i][0] + eb[1] * AbsR[i][1] + eb[2] * AbsR[i][2];
    if (Abs(t[i]) > ra + rb) return false;
  }
  for (int j = 0; j < 3; ++j) {
    float ra = ea[0] * AbsR[0][j] + ea[1] * AbsR[1][j] + ea[2] * AbsR[2][j], rb = eb[j];
    if (Abs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) > ra + rb) return false;
  }
  for (int i = 0; i < 3; ++i) {
    int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      // The axis is a.axis[i] x b.axis[j], which has no component along a.axis[i]; only the other
      // two half sizes of a contribute, and likewise for b.
      float ra = ea[i1] * AbsR[i2][j] + ea[i2] * AbsR[i1][j];
      float rb = eb[j1] * AbsR[i][j2] + eb[j2] * AbsR[i][j1];
      if (Abs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) > ra + rb) return false;
    }
  }
  return true;
}

bool Overlap(const Capsule& c, const Sphere& s) {
  float r = c.radius + s.radius;
  return (ClosestPointOnSegment(s.center, c.a, c.b) - s.center).sqrMagnitude() <= r * r;
}

bool Overlap(const Capsule& c, const Capsule& d) {
  float r = c.radius + d.radius;
  return SegmentSegmentSqr(c.a, c.b, d.a, d.b) <= r * r;
}

// Reduces the capsule to its segment and compares the squared distance with the squared radius.
bool Overlap(const Capsule& c, const Obb& b) { return SegmentObbSqr(c.a, c.b, b) <= c.radius * c.radius; }

bool Overlap(const Triangle& t, const Sphere& s) {
  return (ClosestPointOnTriangle(s.center, t) - s.center).sqrMagnitude() <= s.radius * s.radius;
}

bool Overlap(const Triangle& tri, const Obb& box) {
  // In the box's frame: the box's three axes, the triangle's normal and the nine cross
  // products of box axes with triangle edges.
  Vector3 v[3];
  for (int k = 0; k < 3; ++k) {
    Vector3 p = (k == 0 ? tri.a : (k == 1 ? tri.b : tri.c)) - box.center;
    // With the box centred at the origin, its projection on an axis is simply [-r, r].
    v[k] = {Vector3::Dot(p, box.axis[0]), Vector3::Dot(p, box.axis[1]), Vector3::Dot(p, box.axis[2])};
  }
  const Vector3 e = box.half;
  // The axis need not be a unit vector, since r and the projections scale alike. Half sizes (1, 1,
  // 1) on axis (1, 1, 0) give r = 2.
  auto separated = [&](Vector3 axis) {
    float r = e.x * Abs(axis.x) + e.y * Abs(axis.y) + e.z * Abs(axis.z);
    float p0 = Vector3::Dot(v[0], axis), p1 = Vector3::Dot(v[1], axis), p2 = Vector3::Dot(v[2], axis);
    float lo = std::min({p0, p1, p2}), hi = std::max({p0, p1, p2});
    return lo > r || hi < -r;
  };
  const Vector3 units[3] = {Vector3::right(), Vector3::up(), Vector3::forward()};
  for (const Vector3& u : units)
    if (separated(u)) return false;
  Vector3 edges[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};
  Vector3 n = Vector3::Cross(edges[0], edges[1]);
  if (n.sqrMagnitude() > 0 && separated(n)) return false;
  for (const Vector3& u : units)
    for (const Vector3& ed : edges) {
      Vector3 axis = Vector3::Cross(u, ed);
      // An edge parallel to a box axis gives a near-zero cross product, which has no reliable
      // direction to test.
      if (axis.sqrMagnitude() > 1e-12f && separated(axis)) return false;
    }
  return true;
}

bool Overlap(const Triangle& t, const Capsule& c) { return SegmentTriangleSqr(c.a, c.b, t) <= c.radius * c.radius; }

}  // namespace lt::physics
