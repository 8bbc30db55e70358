// Ray casts against each collider shape through its transform, the triangle hierarchy against
// a test of every triangle, and the scene queries' layer, trigger and distance rules.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <set>

#include "engine/physics/triangle_mesh.h"
#include "tests/engine/physics/physics_fixture.h"

namespace lt::test {
namespace {

// Checks ray casts and overlap queries against distances, normals and names worked out by hand.
// Shape cases go through a table, each cast both at the collider itself and through the scene,
// which must agree. The triangle hierarchy is compared with a brute-force search over random
// triangles. The scene tests then place several objects and vary layer mask, trigger rule and
// distance. Objects made in the fixture's world stay there until destroyed, so a test that loops
// over shapes has to remove each one before the next.
constexpr float kNoCheck = -1;

// A 10 x 10 quad at y = 0 in local space; `up` chooses the winding that faces +y.
void Ground(MeshCollider* mc, bool up = true) {
  // Both windings split the quad along the diagonal from (-5, -5) to (5, 5) in x and z: triangle 0
  // is the half with z > x, triangle 1 the half with x > z. MeshHitsNameTheTriangleAndItsWeights
  // depends on this order.
  std::vector<Vector3> v{{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}};
  if (up) {
    mc->SetTriangles(v, {0, 1, 2, 0, 2, 3});
  } else {
    mc->SetTriangles(v, {0, 2, 1, 0, 3, 2});
  }
}

// make sets up the shape on a fresh object and returns the collider to test. The expected distance
// and normal are in world space, after the object's transform has been applied.
struct RayCase {
  const char* name;
  std::function<Collider*(GameObject*)> make;
  Vector3 origin, direction;
  float maxDistance;
  bool hit;
  float distance;  // kNoCheck: not checked
  Vector3 normal;  // zero: not checked
};

TEST_F(PhysicsTest, RaysMeetEachShapeThroughItsTransform) {
  const RayCase cases[] = {
      {"unit box ahead",
       [](GameObject* g) {
         // The default box has side 1, so its near face is at 5 - 0.5 = 4.5.
         g->transform()->set_position({0, 0, 5});
         return With<BoxCollider>(g);
       },
       {0, 0, 0},
       {0, 0, 1},
       INFINITY,
       true,
       4.5f,
       {0, 0, -1}},
      {"box centre and size",
       [](GameObject* g) {
         auto* b = With<BoxCollider>(g);
         // The collider's centre moves the box while the object stays at the origin; the near face
         // is at 5 - 1 = 4.
         b->center = {0, 0, 5};
         b->size = {2, 2, 2};
         return b;
       },
       {0, 0, 0},
       {0, 0, 1},
       INFINITY,
       true,
       4.0f,
       {0, 0, -1}},
      {"box stretched by scale",
       [](GameObject* g) {
         g->transform()->set_position({0, 0, 10});
         // A z scale of 6 makes the half depth 3, so the near face is at 10 - 3 = 7. The distance
         // must be in world units, not in the box's own scaled space.
         g->transform()->set_localScale({1, 1, 6});
         return With<BoxCollider>(g);
       },
       {0, 0, 0},
       {0, 0, 1},
       INFINITY,
       true,
       7.0f,
       {0, 0, -1}},
      {"box turned: side face",
       [](GameObject* g) {
         g->transform()->set_position({5, 0, 0});
         g->transform()->set_rotation(Quaternion::Euler(0, 90, 0));
         // The long side now lies across the ray, so the near face is at 5 - 0.5 = 4.5. If the
         // rotation were ignored, it would be at 5 - 2 = 3.
         g->transform()->set_localScale({4, 1, 1});  // local x is world -z after the turn
         return With<BoxCollider>(g);
       },
       {0, 0, 0},
       {1, 0, 0},
       INFINITY,
       true,
       4.5f,
       {-1, 0, 0}},
      {"box from the side, direction not unit",
       [](GameObject* g) {
         // The direction has length 10, yet the distance is in world units: 3 - 0.5 = 2.5, not
         // 0.25 multiples of the direction.
         g->transform()->set_position({0, 3, 0});
         return With<BoxCollider>(g);
       },
       {0, 0, 0},
       {0, 10, 0},
       INFINITY,
       true,
       2.5f,
       {0, -1, 0}},
      {"ray starting inside a box",
       [](GameObject* g) { return With<BoxCollider>(g); },
       {0, 0, 0},
       {0, 0, 1},
       INFINITY,
       false,
       kNoCheck,
       {}},
      {"box beyond maxDistance",
       [](GameObject* g) {
         // The near face at 4.5 lies just past the limit of 4.4.
         g->transform()->set_position({0, 0, 5});
         return With<BoxCollider>(g);
       },
       {0, 0, 0},
       {0, 0, 1},
       4.4f,
       false,
       kNoCheck,
       {}},
      {"box behind the ray",
       [](GameObject* g) {
         g->transform()->set_position({0, 0, -5});
         return With<BoxCollider>(g);
       },
       {0, 0, 0},
       {0, 0, 1},
       INFINITY,
       false,
       kNoCheck,
       {}},
      {"sphere scaled by its largest axis",
       [](GameObject* g) {
         g->transform()->set_position({0, 0, 5});
         // A sphere stays round under uneven scale: the largest axis gives radius 0.5 * 2 = 1, so
         // the hit is at 5 - 1 = 4 although z is not scaled.
         g->transform()->set_localScale({2, 1, 1});
         return With<SphereCollider>(g);
       },
       {0, 0, 0},
       {0, 0, 1},
       INFINITY,
       true,
       4.0f,
       {0, 0, -1}},
      {"sphere missed to the side",
       [](GameObject* g) {
         // The ray passes 0.6 from the centre, outside the radius of 0.5.
         g->transform()->set_position({0.6f, 0, 5});
         return With<SphereCollider>(g);
       },
       {0, 0, 0},
       {0, 0, 1},
       INFINITY,
       false,
       kNoCheck,
       {}},
      {"capsule side",
       [](GameObject* g) {
         g->transform()->set_position({0, 0, 5});
         auto* c = With<CapsuleCollider>(g);
         // The height includes both caps. With radius 0.5 the straight part reaches y = 2 - 0.5 =
         // 1.5, so the ray at that height meets the very end of the side at 5 - 0.5 = 4.5.
         c->height = 4;
         return c;
       },
       {0, 1.5f, 0},
       {0, 0, 1},
       INFINITY,
       true,
       4.5f,
       {0, 0, -1}},
      {"capsule cap from above",
       [](GameObject* g) {
         g->transform()->set_position({0, 0, 5});
         auto* c = With<CapsuleCollider>(g);
         // The top of the cap is at y = 2, and the ray starts at y = 5, so the distance is 3.
         c->height = 4;
         return c;
       },
       {0, 5, 5},
       {0, -1, 0},
       INFINITY,
       true,
       3.0f,
       {0, 1, 0}},
      {"capsule along x",
       [](GameObject* g) {
         auto* c = With<CapsuleCollider>(g);
         c->height = 4;
         // Direction 0 lays the capsule along x: its tip is at -2, 8 away from the start at -10.
         c->direction = 0;
         return c;
       },
       {-10, 0, 0},
       {1, 0, 0},
       INFINITY,
       true,
       8.0f,
       {-1, 0, 0}},
      {"mesh moved and scaled",
       [](GameObject* g) {
         g->transform()->set_position({0, 1, 0});
         // The scale widens the quad from 5 to 10 each way, so a ray at (7, 7) hits only if the
         // scale is applied. The quad is at y = 1, hence 100 - 1 = 99.
         g->transform()->set_localScale({2, 1, 2});
         auto* m = With<MeshCollider>(g);
         Ground(m);
         return m;
       },
       {7, 100, 7},
       {0, -1, 0},
       INFINITY,
       true,
       99.0f,
       {0, 1, 0}},
      {"mesh facing away still met, normal towards the ray",
       [](GameObject* g) {
         auto* m = With<MeshCollider>(g);
         // This winding faces -y, so the expected normal of +y shows that the hit normal is turned
         // against the ray.
         Ground(m, false);
         return m;
       },
       {1, 10, 1},
       {0, -1, 0},
       INFINITY,
       true,
       10.0f,
       {0, 1, 0}},
      {"mesh outside its scaled extent",
       [](GameObject* g) {
         // Scaled by half, the quad ends at x = 2.5, so the ray at x = 3 misses although the
         // unscaled quad would reach it.
         g->transform()->set_localScale({0.5f, 1, 0.5f});
         auto* m = With<MeshCollider>(g);
         Ground(m);
         return m;
       },
       {3, 10, 0},
       {0, -1, 0},
       INFINITY,
       false,
       kNoCheck,
       {}},
      {"mesh without triangles",
       [](GameObject* g) { return With<MeshCollider>(g); },
       {0, 10, 0},
       {0, -1, 0},
       INFINITY,
       false,
       kNoCheck,
       {}},
  };
  for (const RayCase& c : cases) {
    SCOPED_TRACE(c.name);
    Handle<GameObject> go = Make("shape");
    Collider* col = c.make(go.raw());
    RaycastHit hit;
    bool got = col->Raycast(Ray(c.origin, c.direction), &hit, c.maxDistance);
    EXPECT_EQ(got, c.hit);
    RaycastHit sceneHit;
    // The same ray through the scene, with the default mask and trigger rule; it must find what
    // the direct cast found.
    EXPECT_EQ(Physics::Raycast(Ray(c.origin, c.direction), &sceneHit, c.maxDistance), c.hit);
    if (got) {
      if (c.distance != kNoCheck) {
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        // GetPoint turns the expected distance into a world point, which ties hit.point to
        // hit.distance.
        Vector3 expected = Ray(c.origin, c.direction).GetPoint(c.distance);
        EXPECT_NEAR((hit.point - expected).magnitude(), 0, 1e-4f);
      }
      if (c.normal.sqrMagnitude() > 0) {
        EXPECT_NEAR((hit.normal - c.normal).magnitude(), 0, 1e-4f)
            << hit.normal.x << " " << hit.normal.y << " " << hit.normal.z;
      }
      EXPECT_EQ(hit.collider(), col);
      EXPECT_EQ(hit.transform(), go->transform());
      EXPECT_EQ(sceneHit.collider(), col);
      EXPECT_NEAR(sceneHit.distance, hit.distance, 1e-6f);
    }
    // Without this, the shape would still be in the scene when the next case casts its ray.
    DestroyImmediate(go.raw());
  }
}

TEST_F(PhysicsTest, MeshHitsNameTheTriangleAndItsWeights) {
  Handle<GameObject> go = Make("ground");
  auto* m = With<MeshCollider>(go.raw());
  Ground(m);
  RaycastHit hit;
  // The ray comes down on (4, 0, -4), where x > z, so it must land in the second triangle.
  ASSERT_TRUE(m->Raycast(Ray({4, 5, -4}, {0, -1, 0}), &hit, INFINITY));
  EXPECT_EQ(hit.triangleIndex, 1);  // (-5,-5) (5,5) (5,-5): the x > z half
  Vector3 w = hit.barycentricCoordinate;
  EXPECT_NEAR(w.x + w.y + w.z, 1, 1e-5f);
  // The weights belong to the corners a, b and c in that order. The object has no offset, turn or
  // scale, so the weighted sum of local corners must give the world hit point.
  physics::Triangle t = m->triangleMesh()->triangle(1);
  Vector3 p = t.a * w.x + t.b * w.y + t.c * w.z;
  EXPECT_NEAR((p - Vector3(4, 0, -4)).magnitude(), 0, 1e-4f);
}

TEST(TriangleMeshTest, HierarchyFindsWhatEveryTriangleFinds) {
  // The fixed seed makes a failing ray number repeatable.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-50, 50), small(-2, 2);
  std::vector<Vector3> v;
  std::vector<int> idx;
  // Each triangle has its corners within 2 of its centre on every axis, scattered through a cube
  // of side 100, so the hierarchy has many small, separate groups to sort.
  for (int i = 0; i < 3000; ++i) {
    Vector3 c{pos(rng), pos(rng), pos(rng)};
    for (int k = 0; k < 3; ++k) {
      idx.push_back(static_cast<int>(v.size()));
      v.push_back(c + Vector3(small(rng), small(rng), small(rng)));
    }
  }
  auto mesh = physics::TriangleMesh::Make(v, idx);
  int hits = 0;
  for (int r = 0; r < 2000; ++r) {
    Vector3 o{pos(rng), pos(rng), pos(rng)};
    Vector3 d = Vector3(pos(rng), pos(rng), pos(rng)).normalized();
    // Every third ray is cut off at 30, so the hierarchy's use of the distance limit is compared
    // too.
    float maxT = r % 3 == 0 ? 30.0f : INFINITY;
    physics::TriangleMesh::Hit a, b;
    bool ha = mesh->Raycast(o, d, maxT, &a), hb = mesh->RaycastBruteForce(o, d, maxT, &b);
    ASSERT_EQ(ha, hb) << "ray " << r;
    if (ha) {
      ++hits;
      // Only the distance is compared, not which triangle was hit.
      EXPECT_NEAR(a.t, b.t, 1e-4f);
    }
  }
  // If the rays met nothing, the comparisons above would pass without testing any hit.
  EXPECT_GT(hits, 50);  // the rays do meet triangles
}

TEST(TriangleMeshTest, RefusesBadIndexListsNamingTheIndex) {
  std::vector<Vector3> v{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // Two indices do not make a whole triangle.
  EXPECT_THROW(physics::TriangleMesh::Make(v, {0, 1}), std::invalid_argument);
  try {
    // The list length is right, but the entry at position 5 is 3 while the vertices end at 2. The
    // message must give both position and value.
    physics::TriangleMesh::Make(v, {0, 1, 2, 2, 1, 3});
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("triangle index 5 (3)"), std::string::npos) << e.what();
  }
  // A flat strip of identical triangles still builds and answers.
  std::vector<int> many;
  // Identical triangles share one centre, so no split by position can separate them; the build has
  // to end all the same.
  for (int i = 0; i < 1000; ++i) many.insert(many.end(), {0, 1, 2});
  auto mesh = physics::TriangleMesh::Make(v, many);
  physics::TriangleMesh::Hit h;
  // From z = -1 to the plane z = 0 is a distance of 1, and (0.2, 0.2) is inside because 0.2 + 0.2
  // < 1.
  EXPECT_TRUE(mesh->Raycast({0.2f, 0.2f, -1}, {0, 0, 1}, INFINITY, &h));
  EXPECT_NEAR(h.t, 1, 1e-6f);
}

TEST_F(PhysicsTest, SceneQueriesFollowLayersTriggersAndDistance) {
  // Along +z: a trigger at 3, a box on layer "Water" (4) at 6, a box on Default at 9.
  Handle<GameObject> trig = Make("trig", {0, 0, 3});
  With<BoxCollider>(trig.raw())->isTrigger = true;
  Handle<GameObject> water = Make("water", {0, 0, 6});
  water->set_layer(4);
  With<BoxCollider>(water.raw());
  Handle<GameObject> wall = Make("wall", {0, 0, 9});
  With<SphereCollider>(wall.raw());
  // Created last but nearest to the ray's start, so the order expected from RaycastAll below
  // cannot be mere creation order.
  Handle<GameObject> ignored = Make("ignored", {0, 0, 1.5f});
  ignored->set_layer(2);  // "Ignore Raycast" is outside the default mask
  With<BoxCollider>(ignored.raw());
  Ray ray({0, 0, 0}, {0, 0, 1});

  // first names the nearest object that survives the mask and the trigger rule. A query's own
  // Collide or Ignore overrides the global switch; UseGlobal follows it. The limit of 5 in one
  // case ends before the near face of water at 5.5.
  struct Case {
    const char* name;
    float maxDistance;
    int mask;
    QueryTriggerInteraction q;
    bool globalTriggers;
    const char* first;  // nullptr: no hit
  } cases[] = {
      {"default: triggers and Ignore Raycast skipped", INFINITY, Physics::kDefaultRaycastLayers,
       QueryTriggerInteraction::UseGlobal, false, "water"},
      {"triggers asked for", INFINITY, Physics::kDefaultRaycastLayers, QueryTriggerInteraction::Collide, false, "trig"},
      {"triggers by the global switch", INFINITY, Physics::kDefaultRaycastLayers, QueryTriggerInteraction::UseGlobal,
       true, "trig"},
      {"global switch overridden", INFINITY, Physics::kDefaultRaycastLayers, QueryTriggerInteraction::Ignore, true,
       "water"},
      {"mask without Water", INFINITY, LayerMask::GetMask({"Default"}), QueryTriggerInteraction::UseGlobal, false,
       "wall"},
      {"every layer", INFINITY, Physics::kAllLayers, QueryTriggerInteraction::UseGlobal, false, "ignored"},
      {"too short", 5.0f, Physics::kDefaultRaycastLayers, QueryTriggerInteraction::UseGlobal, false, nullptr},
      {"empty mask", INFINITY, 0, QueryTriggerInteraction::Collide, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Physics::set_queriesHitTriggers(c.globalTriggers);
    RaycastHit hit;
    bool got = Physics::Raycast(ray, &hit, c.maxDistance, c.mask, c.q);
    // A failed ASSERT leaves the test at once, possibly with the global switch still on; the
    // fixture's TearDown turns it off again.
    ASSERT_EQ(got, c.first != nullptr);
    if (got) {
      EXPECT_EQ(hit.collider()->gameObject()->name(), c.first);
    }
  }
  Physics::set_queriesHitTriggers(false);

  std::vector<RaycastHit> all =
      Physics::RaycastAll(ray, INFINITY, Physics::kAllLayers, QueryTriggerInteraction::Collide);
  std::vector<std::string> names;
  for (const RaycastHit& h : all) names.push_back(h.collider()->gameObject()->name());
  // All four are reported, nearest first: their centres are at 1.5, 3, 6 and 9.
  EXPECT_EQ(names, (Lines{"ignored", "trig", "water", "wall"}));

  // Out of the scene: disabled, inactive.
  wall->GetComponent<SphereCollider>()->set_enabled(false);
  // Hiding wall and water leaves only the trigger and the object on layer 2, both of which the
  // default query skips, so the next cast must miss.
  water->SetActive(false);
  RaycastHit hit;
  EXPECT_FALSE(Physics::Raycast(ray, &hit));
  // Disabling counts for a cast straight at the collider too, not just for scene queries.
  EXPECT_FALSE(wall->GetComponent<SphereCollider>()->Raycast(ray, &hit, INFINITY));
  // A name without a layer adds no bit: Water gives 16, Default gives 1, together 17.
  EXPECT_EQ(LayerMask::GetMask({"Water", "no such layer", "Default"}), (1 << 4) | 1);
}

TEST_F(PhysicsTest, OverlapSphereFindsEachShapeItTouches) {
  Handle<GameObject> box = Make("box", {3, 0, 0});
  With<BoxCollider>(box.raw());  // faces at x 2.5
  Handle<GameObject> ball = Make("ball", {0, 3, 0});
  With<SphereCollider>(ball.raw());  // reaches down to y 2.5
  Handle<GameObject> pill = Make("pill", {0, 0, -4});
  With<CapsuleCollider>(pill.raw());  // radius 0.5: reaches z -3.5
  // The flat quad is 2.4 from the origin, nearer than the faces of box and ball at 2.5.
  Handle<GameObject> ground = Make("ground", {0, -2.4f, 0});
  auto* mc = With<MeshCollider>(ground.raw());
  Ground(mc);
  // The trigger sphere reaches x = -1.7, so it is in range of the 2.6 queries and appears only
  // when triggers are asked for.
  Handle<GameObject> trig = Make("trig", {-2.2f, 0, 0});
  With<SphereCollider>(trig.raw())->isTrigger = true;
  // A set makes the comparison independent of the order in which the query returns colliders.
  auto names = [](const std::vector<Collider*>& cs) {
    std::set<std::string> out;
    for (Collider* c : cs) out.insert(c->gameObject()->name());
    return out;
  };
  EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 1.0f)), std::set<std::string>{});
  EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 2.6f)), (std::set<std::string>{"box", "ball", "ground"}));
  EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 3.6f)), (std::set<std::string>{"box", "ball", "ground", "pill"}));
  EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 2.6f, Physics::kAllLayers, QueryTriggerInteraction::Collide)),
            (std::set<std::string>{"box", "ball", "ground", "trig"}));
  // An empty mask matches no layer, whatever is in range.
  EXPECT_EQ(names(Physics::OverlapSphere({0, 0, 0}, 2.6f, 0)), std::set<std::string>{});
}

TEST_F(PhysicsTest, HitsOutliveTheirCollider) {
  Handle<GameObject> go = Make("box", {0, 0, 5});
  With<BoxCollider>(go.raw());
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), &hit));
  DestroyImmediate(go.raw());
  // A hit may be kept longer than its object: once that is destroyed, the accessors return null
  // rather than an old pointer.
  EXPECT_EQ(hit.collider(), nullptr);
  EXPECT_EQ(hit.transform(), nullptr);
  EXPECT_FALSE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), &hit));
}

}  // namespace
}  // namespace lt::test

namespace lt::test {
namespace {

TEST_F(PhysicsTest, MeshCollidersFollowTheirMeshAndShareItsHierarchy) {
  Handle<Mesh> mesh = Mesh::Create({{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}}, {0, 1, 2, 0, 2, 3});
  Handle<GameObject> a = Make("a");
  auto* ca = With<MeshCollider>(a.raw());
  ca->set_sharedMesh(mesh);
  // A collider added beside a MeshFilter takes the filter's mesh.
  Handle<GameObject> b = Make("b", {100, 0, 0});
  // The filter and its mesh must be in place before the collider is added, since the collider
  // takes the mesh from it.
  b->AddComponent<MeshFilter>()->set_sharedMesh(mesh);
  auto* cb = With<MeshCollider>(b.raw());
  EXPECT_EQ(cb->sharedMesh(), mesh.raw());
  EXPECT_EQ(ca->triangleMesh(), cb->triangleMesh()) << "one hierarchy per mesh";

  RaycastHit hit;
  // This ray meets only a, because b stands 100 away along x.
  Ray down({0, 10, 0}, {0, -1, 0});
  ASSERT_TRUE(Physics::Raycast(down, &hit));
  EXPECT_NEAR(hit.distance, 10, 1e-5f);
  // The mesh changes: the next query sees the new content.
  mesh->set_vertices({{-5, 2, -5}, {-5, 2, 5}, {5, 2, 5}, {5, 2, -5}});
  ASSERT_TRUE(Physics::Raycast(down, &hit));
  // The quad rose to y = 2, so the distance falls from 10 to 8 without the collider being told.
  EXPECT_NEAR(hit.distance, 8, 1e-5f);
  // The change must not split them: both colliders still point to one hierarchy.
  EXPECT_EQ(ca->triangleMesh(), cb->triangleMesh());
  // A destroyed mesh leaves the collider without triangles.
  DestroyImmediate(mesh.raw());
  // The collider still exists, but with its mesh gone there is nothing left to hit.
  EXPECT_FALSE(Physics::Raycast(down, &hit));
}

}  // namespace
}  // namespace lt::test
