// The effect controller inside a pool set up by a template: inherited rotation, the life clock
// restarted on spawn, the local rotation reset on spawn without inherited rotation, and the
// order of the end-of-frame rules (a gone parent ends the step before any lifetime rule).
#include <gtest/gtest.h>

#include "engine/render/particle_system.h"
#include "host/avatar/particle_system_controler.h"
#include "tests/engine/scene/scene_fixture.h"

namespace lt::test {
namespace {

// Three effects that differ in what ends or turns them: "ring" has a fixed lifetime and leaves
// inherit_rotation_ at its default, "flat" switches inheritance off, and "puff" has lifetime 0 and
// ends with its particles. The particle system of "puff" emits for 0.2 s and each particle lives
// 0.2 s, so it is done after about 0.4 s.
const char* kPools = R"({
  "root": {
    "name": "fx", "components": [{"type": "SpawnPool"}],
    "children": [
      {"name": "ring", "transform": {"euler": [0, 30, 0]},
       "components": [{"type": "ParticleSystemControler", "fields": {"lifeTime": 0.5, "offsetY_": 2}}]},
      {"name": "flat", "transform": {"euler": [0, 30, 0]},
       "components": [{"type": "ParticleSystemControler", "fields": {"lifeTime": -1, "inherit_rotation_": false}}]},
      {"name": "puff", "components": [{"type": "ParticleSystemControler", "fields": {"lifeTime": 0}}],
       "children": [{"name": "p", "components": [{"type": "ParticleSystem",
                      "fields": {"loop": false, "duration": 0.2, "startLifetime": 0.2}}]}]}
    ]
  }
})";

class ControlerTest : public SceneTest {
 protected:
  // The component types are registered before the template is instantiated, since it refers to
  // them by name. The pool is then found under the name of the root object.
  void SetUp() override {
    SceneTest::SetUp();
    RegisterAvatarTypes();
    tpl = Template::Decode(kPools, "pools");
    root = InstantiateOrThrow(*tpl);
    pool = PoolManager::GetPool("fx");
    ASSERT_NE(pool, nullptr);
  }
  // Gives nullptr when the pool has nothing to spawn under that name, so the caller can assert on
  // it.
  ParticleSystemControler* SpawnControler(const std::string& name) {
    Transform* t = pool->Spawn(name);
    return t ? t->gameObject()->GetComponent<ParticleSystemControler>() : nullptr;
  }
  Handle<Template> tpl;
  Handle<GameObject> root;
  SpawnPool* pool = nullptr;
};

TEST_F(ControlerTest, FollowsWithItsOffsetAndEndsAfterItsLifetimeFromTheSpawn) {
  Handle<GameObject> parent = Make("parent");
  parent->transform()->set_position({3, 0, 0});
  parent->transform()->set_eulerAngles({0, 90, 0});
  ParticleSystemControler* c = SpawnControler("ring");
  ASSERT_NE(c, nullptr);
  c->set_Parent(parent->transform());
  // Set at once by set_Parent as 90 + 30 = 120. The end-of-frame step then takes the parent's
  // rotation alone, which is why 90 is expected after Step.
  EXPECT_NEAR(c->transform()->eulerAngles().y, 120, 1e-3) << "the parent's rotation times its own";
  Step();
  EXPECT_FLOAT_EQ(c->transform()->position().x, 3);
  EXPECT_FLOAT_EQ(c->transform()->position().y, 2) << "offsetY_ above the parent";
  EXPECT_NEAR(c->transform()->eulerAngles().y, 90, 1e-3);
  Step(22);  // 0.46 s of game time
  EXPECT_TRUE(pool->IsSpawned(c->gameObject()));
  // 28 steps of 0.02 s make 0.56 s, past the lifetime of 0.5 s; the 23 steps before the previous
  // check made only 0.46 s.
  Step(5);
  EXPECT_FALSE(pool->IsSpawned(c->gameObject())) << "more than lifeTime after the spawn";
  EXPECT_FALSE(c->bHasParent);

  // These 0.6 s exceed the lifetime on their own, so a clock still counting from the first spawn
  // would end the effect within the 3 steps below.
  Step(30);  // time passes while it is idle; the next spawn starts the clock again
  ParticleSystemControler* again = SpawnControler("ring");
  ASSERT_EQ(again, c);
  Step(3);
  EXPECT_TRUE(pool->IsSpawned(c->gameObject()));
}

TEST_F(ControlerTest, WithoutInheritedRotationASpawnResetsTheLocalRotation) {
  ParticleSystemControler* c = SpawnControler("flat");
  // The template turns "flat" by 30 degrees, so 0 can only come from the reset on spawn.
  EXPECT_NEAR(c->transform()->localEulerAngles().y, 0, 1e-3);
  Handle<GameObject> parent = Make("parent");
  parent->transform()->set_eulerAngles({0, 90, 0});
  c->set_Parent(parent->transform());
  Step();
  EXPECT_NEAR(c->transform()->localEulerAngles().y, 0, 1e-3) << "the parent's rotation is not taken";
}

TEST_F(ControlerTest, ParticlesDyingOutEndItAndAGoneParentComesFirst) {
  ParticleSystemControler* puff = SpawnControler("puff");
  ASSERT_EQ(puff->ps_.size(), 1u);
  Step(3);
  EXPECT_TRUE(pool->IsSpawned(puff->gameObject()));
  // Together with the 3 steps above this is 0.56 s, beyond the 0.4 s or so that the particles
  // need.
  Step(25);
  EXPECT_FALSE(pool->IsSpawned(puff->gameObject())) << "none of its particle systems alive";

  ParticleSystemControler* ring = SpawnControler("ring");
  Handle<GameObject> parent = Make("parent");
  ring->set_Parent(parent->transform());
  DestroyImmediate(parent.get());
  // One step is 0.02 s, far below the 0.5 s lifetime of "ring", so only the gone parent can end it
  // here.
  Step();
  EXPECT_FALSE(pool->IsSpawned(ring->gameObject())) << "a destroyed parent counts as gone";
}

}  // namespace
}  // namespace lt::test
