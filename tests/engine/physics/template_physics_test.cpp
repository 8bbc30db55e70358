// Colliders and bodies declared in a template: fields, the mesh collider's mesh slot resolved
// by the caller, and the clone casting and triggering as a live one would.
#include <gtest/gtest.h>

#include "engine/assets/template.h"
#include "engine/render/mesh.h"
#include "tests/engine/physics/physics_fixture.h"

namespace lt::test {
namespace {

// The template is instantiated with a callback that supplies its mesh, then the live tree is
// cloned; both trees must answer casts and form trigger pairs alike.
TEST_F(PhysicsTest, TemplatesDeclareCollidersAndBodies) {
  Handle<Template> tpl = Template::Decode(R"({
    "root": {
      "name": "Terrain",
      "components": [{"type": "MeshCollider", "assets": {"sharedMesh": "scene_x/ground.mesh"}}],
      "children": [
        {"name": "Rock", "tag": "CamCover", "transform": {"position": [0, 0, 10]},
         "components": [{"type": "BoxCollider", "fields": {"center": [0, 1, 0], "size": [2, 2, 2], "isTrigger": true}}]},
        {"name": "Cart", "transform": {"position": [0, 1, 10.5]},
         "components": [{"type": "Rigidbody", "fields": {"isKinematic": true, "useGravity": false, "collisionDetectionMode": 0}},
                        {"type": "CapsuleCollider", "fields": {"radius": 0.25, "height": 1, "direction": 2}}]}
      ]
    }
  })",
                                          "scene_x/terrain.tpl");
  Handle<Mesh> ground = Mesh::Create({{-20, 0, -20}, {-20, 0, 20}, {20, 0, 20}, {20, 0, -20}}, {0, 1, 2, 0, 2, 3});
  // The template holds just a name for the mesh slot, and this callback turns it into an asset. It
  // checks the requested type as well as the name, so a slot that can't hold a Mesh gets an empty
  // handle.
  Handle<GameObject> terrain = InstantiateOrThrow(*tpl, nullptr, [&](const std::string& name, const TypeInfo* type) {
    return name == "scene_x/ground.mesh" && Mesh::StaticType->IsA(type) ? Handle<Asset>(ground.raw()) : Handle<Asset>();
  });
  auto* mc = terrain->GetComponent<MeshCollider>();
  ASSERT_NE(mc, nullptr);
  EXPECT_EQ(mc->sharedMesh(), ground.raw());
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Ray({3, 1000, -7}, {0, -1, 0}), &hit));
  EXPECT_EQ(hit.collider(), mc);
  EXPECT_NEAR(hit.point.y, 0, 1e-5f);

  GameObject* rock = terrain->transform()->Find("Rock")->gameObject();
  auto* box = rock->GetComponent<BoxCollider>();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isTrigger);
  EXPECT_EQ(box->size, Vector3(2, 2, 2));
  GameObject* cart = terrain->transform()->Find("Cart")->gameObject();
  auto* rb = cart->GetComponent<Rigidbody>();
  ASSERT_NE(rb, nullptr);
  EXPECT_TRUE(rb->isKinematic);
  EXPECT_FALSE(rb->useGravity);
  // Pairs are found during the step. The rock's trigger spans y 0 to 2 and z 9 to 11, and the
  // cart's capsule sits around (0, 1, 10.5), inside it. The ground forms no pair with the rock,
  // since neither has a body.
  Step();
  EXPECT_EQ(Physics::TriggerPairCount(), 1u) << "the cart's capsule reaches into the rock's trigger";

  // A clone of the live tree carries the same declaration.
  Handle<GameObject> copy = CloneOrThrow(terrain.raw());
  // At x 100 the clone's ground spans 80 to 120, clear of the original's -20 to 20, so the ray
  // below can meet just the clone and no pair forms across the two trees.
  copy->transform()->set_position({100, 0, 0});
  EXPECT_EQ(copy->GetComponent<MeshCollider>()->sharedMesh(), ground.raw());
  EXPECT_TRUE(Physics::Raycast(Ray({100, 50, 0}, {0, -1, 0}), &hit));
  EXPECT_EQ(hit.collider(), copy->GetComponent<MeshCollider>());
  Step();
  EXPECT_EQ(Physics::TriggerPairCount(), 2u);
}

}  // namespace
}  // namespace lt::test
