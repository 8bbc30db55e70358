// The physics classes as scripts use them: ray casts with their two results, the out position,
// layer masks and trigger queries; colliders made and shaped from Lua.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bind/engine_bind.h"
#include "bind/errors.h"
#include "bind/lua_state.h"
#include "tests/engine/physics/physics_fixture.h"

namespace lt::test {
namespace {

// Each test gets its own Lua state with the engine bound, on top of the base physics fixture.
// Scripts leave their results in globals, which Get reads back as C++ values, so a result marked
// local in a script can't be checked here.
class ScriptPhysicsTest : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    lua = std::make_unique<LuaState>();
    bind::RegisterEngine(lua->L());
  }
  // Undoes SetUp in reverse: the Lua state goes first, so whatever its values still hold is let go
  // while the base fixture is in place.
  void TearDown() override {
    lua.reset();
    PhysicsTest::TearDown();
  }
  // The leading = in the chunk name makes Lua print "test" as it stands in error messages instead
  // of quoting the source.
  void Run(const std::string& code) { lua->DoString(code, "=test"); }
  template <class T>
  T Get(const char* name) {
    return lua->GetGlobal(name).As<T>();
  }
  std::unique_ptr<LuaState> lua;
};

TEST_F(ScriptPhysicsTest, RaycastsReturnAFlagAndTheHit) {
  // The wall's unit box is centred on z 5, so its near face is at 4.5: limits of 4 and 1 miss, 10
  // and 100 reach. The ray is given a direction of length 2 and must normalise it, or GetPoint(3)
  // would land on z 6. A nil after the ray fills the out position, so the next number is the
  // distance; a number placed there directly is the distance itself.
  Run(R"(
    local wall = GameObject.New("wall")
    wall.transform.position = Vector3.New(0, 0, 5)
    box = wall:AddComponent("BoxCollider")
    local ray = Ray.New(Vector3.New(0, 0, 0), Vector3.New(0, 0, 2))
    dirLength = ray.direction.magnitude
    pointZ = ray:GetPoint(3).z
    ok1, hit1 = Physics.Raycast(ray)
    dist1 = hit1.distance
    sameCollider = hit1.collider == box
    sameTransform = hit1.transform == wall.transform
    ok2, hit2 = Physics.Raycast(ray, nil, 4)            -- out placeholder, then maxDistance
    missIsNil = hit2 == nil
    ok3, hit3 = Physics.Raycast(ray, 100, LayerMask.GetMask("Water"))
    ok4 = Physics.Raycast(Vector3.New(0, 0, 0), Vector3.New(0, 0, 1), 10, -1)
    local out = RaycastHit.New()
    ok5 = Physics.Raycast(Vector3.New(0, 0, 0), Vector3.New(0, 0, 1), out, 10)
    outDistance = out.distance
    ok6, hit6 = box:Raycast(ray, nil, 100)
    ok7 = box:Raycast(ray, nil, 1)
    all = Physics.RaycastAll(ray)
    allCount = #all
    mask = LayerMask.GetMask("Default", "Water")
    maskTable = LayerMask.GetMask({"Water"})
    water = LayerMask.NameToLayer("Water")
    b = box.bounds
    boundsMinZ = b.min.z
  )");
  EXPECT_NEAR(Get<double>("dirLength"), 1, 1e-6);
  EXPECT_NEAR(Get<double>("pointZ"), 3, 1e-6);
  EXPECT_TRUE(Get<bool>("ok1"));
  EXPECT_NEAR(Get<double>("dist1"), 4.5, 1e-5);
  EXPECT_TRUE(Get<bool>("sameCollider"));
  EXPECT_TRUE(Get<bool>("sameTransform"));
  EXPECT_FALSE(Get<bool>("ok2"));
  EXPECT_TRUE(Get<bool>("missIsNil"));
  // A distance of 100 is ample here; the miss comes from the mask, which holds just Water while
  // the wall keeps its default layer.
  EXPECT_FALSE(Get<bool>("ok3"));
  EXPECT_TRUE(Get<bool>("ok4"));
  EXPECT_TRUE(Get<bool>("ok5"));
  EXPECT_NEAR(Get<double>("outDistance"), 4.5, 1e-5) << "a RaycastHit in the out position is filled";
  EXPECT_TRUE(Get<bool>("ok6"));
  EXPECT_FALSE(Get<bool>("ok7"));
  EXPECT_EQ(Get<int>("allCount"), 1);
  // Default is bit 0 and Water bit 4, so the mask is 1 + 16 = 17.
  EXPECT_EQ(Get<int>("mask"), 1 | (1 << 4));
  EXPECT_EQ(Get<int>("maskTable"), 1 << 4);
  EXPECT_EQ(Get<int>("water"), 4);
  EXPECT_NEAR(Get<double>("boundsMinZ"), 4.5, 1e-5);
}

TEST_F(ScriptPhysicsTest, ShapesAndTriggersSetFromScripts) {
  // The zone's sphere has radius 2, so a cast from z -10 meets it at -2, 8 units on.
  // queriesHitTriggers goes back to false before the later queries, which should see the body
  // alone. The moved body's box spans z -3.5 to -2.5: the line ending at 0 crosses it, the one
  // ending at -4 stops short.
  Run(R"(
    local ground = GameObject.New("ground")
    local mc = ground:AddComponent("MeshCollider")
    mc.sharedMesh = Mesh.New({Vector3.New(-5, 0, -5), Vector3.New(-5, 0, 5), Vector3.New(5, 0, 5), Vector3.New(5, 0, -5)},
                             {0, 1, 2, 0, 2, 3})
    ground.transform.position = Vector3.New(0, 2, 0)
    okMesh, hitMesh = mc:Raycast(Ray.New(Vector3.New(1, 1000, 1), Vector3.New(0, -1, 0)))
    meshY = hitMesh.point.y
    tri = hitMesh.triangleIndex

    local zone = GameObject.New("zone")
    trig = zone:AddComponent("SphereCollider")
    trig.radius = 2
    trig.isTrigger = true
    okTrig = Physics.Raycast(Vector3.New(0, 0, -10), Vector3.New(0, 0, 1))
    okTrigAsked = Physics.Raycast(Vector3.New(0, 0, -10), Vector3.New(0, 0, 1), nil, 100, -1, QueryTriggerInteraction.Collide)
    Physics.queriesHitTriggers = true
    okTrigGlobal, hitTrig = Physics.Raycast(Vector3.New(0, 0, -10), Vector3.New(0, 0, 1))
    trigDistance = hitTrig.distance
    Physics.queriesHitTriggers = false

    local body = GameObject.New("body")
    local rb = body:AddComponent("Rigidbody")
    rb.isKinematic = true
    rb.collisionDetectionMode = CollisionDetectionMode.Discrete
    bodyBox = body:AddComponent("BoxCollider")
    bodyBox.size = Vector3.New(1, 1, 1)
    attached = bodyBox.attachedRigidbody == rb
    rb:MovePosition(Vector3.New(0, 0, -3))
    moved = body.transform.position.z == -3 and rb.position.z == -3
    lineHit = Physics.Linecast(Vector3.New(0, 0, -10), Vector3.New(0, 0, 0))
    local okShort = Physics.Linecast(Vector3.New(0, 0, -10), Vector3.New(0, 0, -4))
    lineShort = okShort
    local p = bodyBox:ClosestPointOnBounds(Vector3.New(5, 0, -3))
    closestX = p.x
    local near = Physics.OverlapSphere(Vector3.New(0, 0, -3), 1)
    overlapCount = #near
    overlapIsBody = near[1] == bodyBox
    checkFar = Physics.CheckSphere(Vector3.New(50, 50, 50), 1)
  )");
  EXPECT_EQ(Get<int>("overlapCount"), 1);
  EXPECT_TRUE(Get<bool>("overlapIsBody"));
  EXPECT_FALSE(Get<bool>("checkFar"));
  // The script reads both positions with no Step in between, so MovePosition on a kinematic body
  // has to take effect at once.
  EXPECT_TRUE(Get<bool>("moved"));
  EXPECT_TRUE(Get<bool>("lineHit"));
  EXPECT_FALSE(Get<bool>("lineShort"));
  EXPECT_NEAR(Get<double>("closestX"), 0.5, 1e-5);
  EXPECT_TRUE(Get<bool>("okMesh"));
  EXPECT_NEAR(Get<double>("meshY"), 2, 1e-5);
  // The ray comes down on the diagonal x = z that both triangles share, so either index is a right
  // answer.
  EXPECT_GE(Get<int>("tri"), 0);
  EXPECT_FALSE(Get<bool>("okTrig"));
  EXPECT_TRUE(Get<bool>("okTrigAsked"));
  EXPECT_TRUE(Get<bool>("okTrigGlobal"));
  EXPECT_NEAR(Get<double>("trigDistance"), 8, 1e-5);
  EXPECT_TRUE(Get<bool>("attached"));
}

TEST_F(ScriptPhysicsTest, BadArgumentsAreScriptErrors) {
  // The last case puts a bare 7 where the call takes a QueryTriggerInteraction value.
  for (const char* code : {"Physics.Raycast(1, 2)", "Physics.Raycast()", "Physics.RaycastAll('x')",
                           "Physics.Raycast(Ray.New(Vector3.New(0,0,0), Vector3.New(0,0,1)), nil, 1, 1, 7)"}) {
    SCOPED_TRACE(code);
    EXPECT_THROW(Run(code), LuaError);
  }
}

}  // namespace
}  // namespace lt::test
