// Collider shapes in world space, their ray casts and the overlap dispatch between shapes.
#include "engine/physics/collider.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"

namespace lt {

using physics::Aabb;

namespace {

float MaxAbs(float a, float b) { return std::max(std::fabs(a), std::fabs(b)); }

// A normal through the inverse-transpose of the local-to-world matrix, given its inverse.
Vector3 NormalToWorld(const Matrix4x4& inv, Vector3 n) {
  // Multiplies by the transpose of inv: the first index runs down the rows while n's components
  // advance. This keeps a normal perpendicular under uneven scale. With scale (2, 1, 1), inv has
  // 0.5 in x, so the normal (1, 1, 0) becomes (0.5, 1, 0) before it is normalized.
  Vector3 w{inv(0, 0) * n.x + inv(1, 0) * n.y + inv(2, 0) * n.z, inv(0, 1) * n.x + inv(1, 1) * n.y + inv(2, 1) * n.z,
            inv(0, 2) * n.x + inv(1, 2) * n.y + inv(2, 2) * n.z};
  return w.normalized();
}

// Tests the determinant of the upper 3x3 part, so translation plays no part. A zero scale on one
// axis gives 0, and NaN, which compares unequal to 0, is caught by isfinite. Callers ask this
// before they take m.inverse().
bool Singular(const Matrix4x4& m) {
  float d = m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
            m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
  return d == 0 || !std::isfinite(d);
}

// Sets every field, so a RaycastHit reused from an earlier cast keeps nothing of the old one. The
// mesh cast must therefore write its triangle index and barycentric weights after this call. hit
// must not be null. The const_cast is there because casts run on const colliders while the handle
// holds a mutable one.
void FillHit(RaycastHit* hit, const Ray& ray, float t, Vector3 normal, const Collider* c) {
  hit->point = ray.GetPoint(t);
  hit->normal = normal;
  hit->distance = t;
  hit->triangleIndex = -1;
  hit->barycentricCoordinate = Vector3();
  hit->collider_ = Handle<Collider>(const_cast<Collider*>(c));
}

}  // namespace

Collider* RaycastHit::collider() const { return collider_ ? collider_.raw() : nullptr; }
Transform* RaycastHit::transform() const {
  Collider* c = collider();
  return c ? c->transform() : nullptr;
}
Rigidbody* RaycastHit::rigidbody() const {
  Collider* c = collider();
  return c ? c->attachedRigidbody() : nullptr;
}

// ---- Collider ----

Rigidbody* Collider::attachedRigidbody() const {
  // Starts at the collider's own object and climbs through the parents, so the nearest body wins.
  // Nothing is cached: a reparented object or an added body shows up on the next call.
  GameObject* go = gameObject();
  for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
    GameObject* g = t->gameObject();
    if (!g) break;
    for (const Handle<Component>& c : g->components())  // Rigidbody has no derived types
      if (c.raw() && c.raw()->alive() && c.raw()->type_info() == Rigidbody::StaticType)
        return static_cast<Rigidbody*>(c.raw());
  }
  return nullptr;
}

Aabb Collider::bounds() const { return inScene() ? WorldBounds() : Aabb(); }

bool Collider::Raycast(const Ray& ray, RaycastHit* hit, float maxDistance) const {
  // Written as a negated comparison so that a NaN distance is refused along with negative ones;
  // zero is allowed.
  if (!inScene() || !(maxDistance >= 0)) return false;
  Ray r(ray.origin, ray.direction);
  // RaycastShape expects a unit direction, which a zero vector cannot give.
  if (r.direction.sqrMagnitude() == 0) return false;
  return RaycastShape(r, maxDistance, hit);
}

void Collider::OnEnable() { Physics::AddCollider(this); }
void Collider::OnDisable() { Physics::RemoveCollider(this); }
void Collider::OnObjectDestroyed() {
  // The slot tells whether the collider is still registered, so one already taken out by OnDisable
  // is not removed twice.
  if (inScene()) Physics::RemoveCollider(this);
  Behaviour::OnObjectDestroyed();
}

// Looks at geometry only: enabled state and isTrigger are not consulted, so callers check those
// themselves.
bool Collider::Overlaps(const Collider& other) const {
  const Collider* a = this;
  const Collider* b = &other;
  // Ordering the pair makes the test symmetric and leaves fewer cases below. A sphere asked about
  // a box becomes a = box, b = sphere, and a mesh, if there is one, is always b. This relies on
  // the order of the Shape enumerators.
  if (a->shape() > b->shape()) std::swap(a, b);  // Box < Sphere < Capsule < Mesh
  // These casts are unchecked and rest on shape() naming the concrete class.
  auto box = [](const Collider* c) { return static_cast<const BoxCollider*>(c)->WorldBox(); };
  auto sphere = [](const Collider* c) { return static_cast<const SphereCollider*>(c)->WorldSphere(); };
  auto capsule = [](const Collider* c) { return static_cast<const CapsuleCollider*>(c)->WorldCapsule(); };
  using S = Shape;
  if (b->shape() == S::Mesh) {
    // Two meshes never count as overlapping.
    if (a->shape() == S::Mesh) return false;
    auto* mc = static_cast<const MeshCollider*>(b);
    auto mesh = mc->triangleMesh();
    if (!mesh) return false;
    Matrix4x4 m = mc->transform()->localToWorldMatrix();
    if (Singular(m)) return false;
    // The tree stores triangles in mesh space, so the other shape's world box is carried there to
    // pick candidates. The exact test then runs on world-space triangles, because a sphere or
    // capsule would not stay round in an unevenly scaled mesh space.
    Aabb local = a->WorldBounds().Transformed(m.inverse());
    auto world = [&](int i) {
      physics::Triangle t = mesh->triangle(i);
      return physics::Triangle{m.MultiplyPoint3x4(t.a), m.MultiplyPoint3x4(t.b), m.MultiplyPoint3x4(t.c)};
    };
    switch (a->shape()) {
      case S::Box: {
        // The world shape is worked out once here rather than for each candidate triangle.
        physics::Obb o = box(a);
        return mesh->Query(local, [&](int i) { return physics::Overlap(world(i), o); });
      }
      case S::Sphere: {
        physics::Sphere s = sphere(a);
        return mesh->Query(local, [&](int i) { return physics::Overlap(world(i), s); });
      }
      case S::Capsule: {
        physics::Capsule c = capsule(a);
        return mesh->Query(local, [&](int i) { return physics::Overlap(world(i), c); });
      }
      case S::Mesh:
        return false;
    }
  }
  // Neither shape is a mesh from here on, and a does not come after b. In each case the last
  // return therefore handles the capsule.
  switch (a->shape()) {
    case S::Box:
      if (b->shape() == S::Box) return physics::Overlap(box(a), box(b));
      if (b->shape() == S::Sphere) return physics::Overlap(sphere(b), box(a));
      return physics::Overlap(capsule(b), box(a));
    case S::Sphere:
      if (b->shape() == S::Sphere) return physics::Overlap(sphere(a), sphere(b));
      return physics::Overlap(capsule(b), sphere(a));
    case S::Capsule:
      return physics::Overlap(capsule(a), capsule(b));
    case S::Mesh:
      return false;
  }
  return false;
}

bool Collider::OverlapsSphere(const physics::Sphere& s) const {
  switch (shape()) {
    case Shape::Box:
      return physics::Overlap(s, static_cast<const BoxCollider*>(this)->WorldBox());
    case Shape::Sphere:
      return physics::Overlap(s, static_cast<const SphereCollider*>(this)->WorldSphere());
    case Shape::Capsule:
      return physics::Overlap(static_cast<const CapsuleCollider*>(this)->WorldCapsule(), s);
    case Shape::Mesh: {
      auto* mc = static_cast<const MeshCollider*>(this);
      auto mesh = mc->triangleMesh();
      if (!mesh) return false;
      Matrix4x4 m = transform()->localToWorldMatrix();
      if (Singular(m)) return false;
      // Starts empty and grows to the sphere's two extreme corners: centre (1, 0, 0) with radius 2
      // gives (-1, -2, -2) to (3, 2, 2).
      Aabb box;
      box.Add(s.center - Vector3(s.radius, s.radius, s.radius));
      box.Add(s.center + Vector3(s.radius, s.radius, s.radius));
      return mesh->Query(box.Transformed(m.inverse()), [&](int i) {
        physics::Triangle t = mesh->triangle(i);
        return physics::Overlap(
            physics::Triangle{m.MultiplyPoint3x4(t.a), m.MultiplyPoint3x4(t.b), m.MultiplyPoint3x4(t.c)}, s);
      });
    }
  }
  return false;
}

// ---- BoxCollider ----

physics::Obb BoxCollider::WorldBox() const {
  Matrix4x4 m = transform()->localToWorldMatrix();
  physics::Obb o;
  o.center = m.MultiplyPoint3x4(center);
  const Vector3 units[3] = {Vector3::right(), Vector3::up(), Vector3::forward()};
  const float halves[3] = {std::fabs(size.x) * 0.5f, std::fabs(size.y) * 0.5f, std::fabs(size.z) * 0.5f};
  float h[3];
  for (int i = 0; i < 3; ++i) {
    // The transformed unit axis carries both facts needed: its direction is the box's world axis
    // and its length the scale along it. A size of 2 under scale 3 gives a half extent of 1 * 3 =
    // 3.
    Vector3 col = m.MultiplyVector(units[i]);
    float len = col.magnitude();
    // An axis scaled to zero has no direction left, so the unscaled unit vector stands in and
    // avoids a division by zero; its half extent is 0 anyway.
    o.axis[i] = len > 0 ? col / len : units[i];
    h[i] = halves[i] * len;
  }
  o.half = {h[0], h[1], h[2]};
  return o;
}

Aabb BoxCollider::WorldBounds() const { return WorldBox().Bounds(); }

bool BoxCollider::RaycastShape(const Ray& ray, float maxDistance, RaycastHit* hit) const {
  Matrix4x4 m = transform()->localToWorldMatrix();
  if (Singular(m)) return false;
  Matrix4x4 inv = m.inverse();
  // The ray in box space keeps its parameter: t is still the world distance.
  Vector3 o = inv.MultiplyPoint3x4(ray.origin), d = inv.MultiplyVector(ray.direction);
  Vector3 half{std::fabs(size.x) * 0.5f, std::fabs(size.y) * 0.5f, std::fabs(size.z) * 0.5f};
  Aabb box;
  box.min = center - half;
  box.max = center + half;
  Vector3 rel = o - center;
  // A start inside the box or exactly on its surface is no hit.
  if (std::fabs(rel.x) <= half.x && std::fabs(rel.y) <= half.y && std::fabs(rel.z) <= half.z) return false;
  // Both 0 and -0 give positive infinity here, where a plain division would give -0 a negative
  // one.
  auto inverse = [](float v) { return v == 0 ? INFINITY : 1.0f / v; };
  float t0, t1;
  if (!physics::RayAabb(o, {inverse(d.x), inverse(d.y), inverse(d.z)}, box, maxDistance, &t0, &t1)) return false;
  // The face entered: the axis whose slab was entered last.
  Vector3 p = o + d * t0 - center;
  int axis = 0;
  float bestGap = INFINITY;
  for (int i = 0; i < 3; ++i) {
    float h = half[i];
    // The distance from the face is taken relative to the half extent, so long and short axes
    // compare fairly. With half (1, 2, 1) and p (1, 0.5, 0.3) the gaps are 0, 0.75 and 0.7, and x
    // wins. A flat axis counts as 0 instead of dividing by zero, and a tie keeps the earlier axis.
    float gap = h > 0 ? std::fabs(std::fabs(p[i]) - h) / h : 0;
    if (gap < bestGap) {
      bestGap = gap;
      axis = i;
    }
  }
  Vector3 n;
  float sign = p[axis] >= 0 ? 1.0f : -1.0f;
  (axis == 0 ? n.x : axis == 1 ? n.y : n.z) = sign;
  FillHit(hit, ray, t0, NormalToWorld(inv, n), this);
  return true;
}

// ---- SphereCollider ----

physics::Sphere SphereCollider::WorldSphere() const {
  Transform* t = transform();
  Vector3 s = t->lossyScale();
  // The centre goes through the full matrix, while the radius takes the largest scale: 0.5 under
  // scale (1, 3, 2) becomes 1.5. The absolute values let negative radii and mirrored scales work.
  return {t->localToWorldMatrix().MultiplyPoint3x4(center),
          std::fabs(radius) * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)})};
}

Aabb SphereCollider::WorldBounds() const {
  physics::Sphere s = WorldSphere();
  Aabb b;
  b.min = s.center - Vector3(s.radius, s.radius, s.radius);
  b.max = s.center + Vector3(s.radius, s.radius, s.radius);
  return b;
}

bool SphereCollider::RaycastShape(const Ray& ray, float maxDistance, RaycastHit* hit) const {
  // The cast can run in world space because the sphere stays round under any scale.
  physics::Sphere s = WorldSphere();
  float t;
  if (!physics::RaySphere(ray.origin, ray.direction, s, maxDistance, &t)) return false;
  FillHit(hit, ray, t, (ray.GetPoint(t) - s.center).normalized(), this);
  return true;
}

// ---- CapsuleCollider ----

physics::Capsule CapsuleCollider::WorldCapsule() const {
  Transform* t = transform();
  Vector3 s = t->lossyScale();
  // direction indexes both the scale and the unit axes below, so a value outside 0 to 2 is pulled
  // into range.
  int dir = std::clamp(direction, 0, 2);
  const Vector3 units[3] = {Vector3::right(), Vector3::up(), Vector3::forward()};
  float along = std::fabs(s[dir]);
  float across = dir == 0 ? MaxAbs(s.y, s.z) : (dir == 1 ? MaxAbs(s.x, s.z) : MaxAbs(s.x, s.y));
  physics::Capsule c;
  c.radius = std::fabs(radius) * across;
  // Half the distance between the cap centres. Height 2 and radius 0.5 at scale 1 give 1 - 0.5 =
  // 0.5. Under scale (2, 1, 1) along y the radius becomes 1, the result is 0, and the capsule
  // collapses to a sphere with a equal to b.
  float halfSegment = std::max(0.0f, std::fabs(height) * along * 0.5f - c.radius);
  Vector3 mid = t->localToWorldMatrix().MultiplyPoint3x4(center);
  // Only the rotation is applied, since halfSegment already includes the scale.
  Vector3 axis = t->rotation() * units[dir];
  c.a = mid - axis * halfSegment;
  c.b = mid + axis * halfSegment;
  return c;
}

Aabb CapsuleCollider::WorldBounds() const { return WorldCapsule().Bounds(); }

bool CapsuleCollider::RaycastShape(const Ray& ray, float maxDistance, RaycastHit* hit) const {
  physics::Capsule c = WorldCapsule();
  float t;
  Vector3 n;
  if (!physics::RayCapsule(ray.origin, ray.direction, c, maxDistance, &t, &n)) return false;
  FillHit(hit, ray, t, n, this);
  return true;
}

// ---- MeshCollider ----

void MeshCollider::SetTriangles(std::vector<Vector3> vertices, std::vector<int> indices) {
  // Make comes first because it may throw; both members are then still as they were. Clearing
  // shared_mesh_ afterwards makes triangleMesh() return this tree without any revision check.
  mesh_ = physics::TriangleMesh::Make(std::move(vertices), std::move(indices));
  shared_mesh_ = nullptr;
}

void MeshCollider::set_sharedMesh(Handle<Mesh> mesh) {
  shared_mesh_ = std::move(mesh);
  // Dropping the old tree forces a fetch on the next query, even if the new mesh happens to have
  // the same revision number as the last one.
  mesh_.reset();
}

void MeshCollider::Awake() {
  // A mesh or triangle list set before Awake takes precedence over the MeshFilter's mesh.
  if (shared_mesh_.raw() || mesh_ || !gameObject()) return;
  if (auto* filter = gameObject()->GetComponent<MeshFilter>())
    if (Mesh* m = filter->sharedMesh()) shared_mesh_ = Handle<Mesh>(m);
}

std::shared_ptr<const physics::TriangleMesh> MeshCollider::TrianglesOf(const Mesh& mesh) {
  // By instance id and revision; entries whose hierarchy nobody holds any more are swept
  // whenever the cache has doubled since the last sweep.
  struct Entry {
    uint64_t revision;
    // Weak, so the cache does not keep a tree alive; the colliders using it do.
    std::weak_ptr<const physics::TriangleMesh> tree;
  };
  static std::unordered_map<int, Entry> cache;
  static size_t sweepAt = 64;
  auto it = cache.find(mesh.instance_id());
  if (it != cache.end() && it->second.revision == mesh.revision())
    if (auto tree = it->second.tree.lock()) return tree;
  auto tree = physics::TriangleMesh::Make(mesh.vertices(), mesh.triangles());
  // Replaces the entry of an older revision. Colliders still holding the old tree keep it until
  // their own next query.
  cache[mesh.instance_id()] = {mesh.revision(), tree};
  if (cache.size() >= sweepAt) {
    std::erase_if(cache, [](const auto& e) { return e.second.tree.expired(); });
    // If 40 entries survive a sweep, the next comes at 80; if 10 survive, the floor of 64 applies.
    // The entry just added survives because tree still holds it.
    sweepAt = std::max<size_t>(64, cache.size() * 2);
  }
  return tree;
}

std::shared_ptr<const physics::TriangleMesh> MeshCollider::triangleMesh() const {
  if (shared_mesh_.raw()) {
    // A destroyed mesh yields no triangles, even if mesh_ still holds its tree.
    if (!shared_mesh_.raw()->alive()) return nullptr;
    // Refreshes lazily from const queries, which is why mesh_ and mesh_revision_ are mutable.
    if (!mesh_ || mesh_revision_ != shared_mesh_->revision()) {
      mesh_ = TrianglesOf(*shared_mesh_);
      mesh_revision_ = shared_mesh_->revision();
    }
  }
  return mesh_;
}

Aabb MeshCollider::WorldBounds() const {
  auto mesh = triangleMesh();
  if (!mesh || mesh->triangleCount() == 0) return Aabb();
  return mesh->bounds().Transformed(transform()->localToWorldMatrix());
}

bool MeshCollider::RaycastShape(const Ray& ray, float maxDistance, RaycastHit* hit) const {
  auto mesh = triangleMesh();
  if (!mesh) return false;
  Matrix4x4 m = transform()->localToWorldMatrix();
  if (Singular(m)) return false;
  Matrix4x4 inv = m.inverse();
  physics::TriangleMesh::Hit h;
  // The local direction is deliberately not normalized: the ray parameter then stays a world
  // distance, so maxDistance and h.t need no conversion.
  if (!mesh->Raycast(inv.MultiplyPoint3x4(ray.origin), inv.MultiplyVector(ray.direction), maxDistance, &h))
    return false;
  physics::Triangle t = mesh->triangle(h.triangle);
  Vector3 a = m.MultiplyPoint3x4(t.a), b = m.MultiplyPoint3x4(t.b), c = m.MultiplyPoint3x4(t.c);
  // Taken from the world-space corners, so uneven scale is already accounted for.
  Vector3 n = Vector3::Cross(b - a, c - a).normalized();
  if (Vector3::Dot(n, ray.direction) > 0) n = -n;  // the face the ray met
  FillHit(hit, ray, h.t, n, this);
  hit->triangleIndex = h.triangle;
  // The weights sum to 1: u = 0.2 and v = 0.3 leave 0.5 for the first corner.
  hit->barycentricCoordinate = {1 - h.u - h.v, h.u, h.v};
  return true;
}

}  // namespace lt
