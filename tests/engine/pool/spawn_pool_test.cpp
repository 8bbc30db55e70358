// Object pools: templates from the pool's children and at run time, spawn by name and by
// template, reuse of despawned instances, the count of instances out, pool events in order,
// the registry by name and the "no pool at all" state.
#include <gtest/gtest.h>

#include "engine/pool/spawn_pool.h"
#include "tests/engine/scene/scene_fixture.h"

namespace lt::test {
namespace {

// Records pool events into the shared log as "label.OnSpawned" / "label.OnDespawned", with
// whether its object was active at that moment.
class PoolProbe : public Recorder, public IPoolListener {
  LT_OBJECT(PoolProbe)
 public:
  // The sign tells whether the object was active while the callback ran. That makes the order of
  // event and activation visible in the log: "+" on a spawn means activation came first.
  void OnSpawned() override { Note(std::string("OnSpawned") + (gameObject()->activeInHierarchy() ? "+" : "-")); }
  void OnDespawned() override { Note(std::string("OnDespawned") + (gameObject()->activeInHierarchy() ? "+" : "-")); }
};

// Type registration lasts for the whole process, while SetUp runs before each test, so the static
// flag lets it happen once. Recorder is given as the base type, and the templates here set its
// "label" field on a PoolProbe.
void RegisterPoolProbe() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterPoolTypes();
  TypeBuilder<PoolProbe>("PoolProbe", Recorder::StaticType).Factory();
}

// A scene object holding a pool named "fx" with two templates as its children.
const char* kPoolTemplate = R"({
  "root": {
    "name": "Pools",
    "components": [{"type": "SpawnPool", "fields": {"poolName": "fx"}}],
    "children": [
      {"name": "fire", "transform": {"position": [0, 1, 0]},
       "components": [{"type": "PoolProbe", "fields": {"label": "fire"}}]},
      {"name": "ice", "components": [{"type": "PoolProbe", "fields": {"label": "ice"}}]}
    ]
  }
})";

class SpawnPoolTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    RegisterPoolProbe();
  }
  // Leaves poolName empty, so the pool is registered under the name of its object. The scene owns
  // the pool: the returned pointer is good only until that object is destroyed.
  SpawnPool* MakePool(const std::string& name) {
    Handle<GameObject> go = Make(name);
    return go->AddComponent<SpawnPool>();
  }
  // Take empties the shared log, and notes other than pool events are dropped here for good. Each
  // call therefore returns just the pool events since the previous Take or Events.
  std::vector<std::string> Events() {
    std::vector<std::string> out;
    for (const std::string& e : Take())
      if (e.find(".OnSpawned") != std::string::npos || e.find(".OnDespawned") != std::string::npos) out.push_back(e);
    return out;
  }
};

TEST_F(SpawnPoolTest, ChildrenOfAPoolInATemplateAreItsTemplatesAndNeverRun) {
  Handle<Template> tpl = Template::Decode(kPoolTemplate, "pools.tpl");
  Handle<GameObject> pools = InstantiateOrThrow(*tpl);
  // The registry key is the poolName from the template, "fx", not the object's name "Pools".
  SpawnPool* fx = PoolManager::GetPool("fx");
  ASSERT_NE(fx, nullptr);
  EXPECT_TRUE(fx->HasTemplate("fire"));
  EXPECT_TRUE(fx->HasTemplate("ice"));
  EXPECT_FALSE(fx->HasTemplate("smoke"));
  // The child object itself serves as the template. It stays in the scene under the pool, but
  // switched off.
  EXPECT_FALSE(pools->transform()->Find("fire")->gameObject()->activeSelf());
  // Templates must never wake up, because their scripts would then run as if they were spawned
  // effects. One Awake note in the log is enough to fail.
  for (const std::string& e : Take()) EXPECT_EQ(e.find("Awake"), std::string::npos) << "a template ran: " << e;

  Transform* fire = fx->Spawn("fire");
  ASSERT_NE(fire, nullptr);
  EXPECT_FLOAT_EQ(fire->position().y, 1) << "spawned by name at the template's own placement";
  EXPECT_TRUE(fire->gameObject()->activeInHierarchy());
  EXPECT_EQ(fire->parent(), pools->transform()) << "without a parent an instance lives under the pool";
  // Only the instance that is out counts; the two templates do not.
  EXPECT_EQ(fx->Count(), 1);
}

TEST_F(SpawnPoolTest, DespawnKeepsTheInstanceAndTheNextSpawnReusesIt) {
  SpawnPool* fx = MakePool("fx");
  Handle<GameObject> prefab = Make("fire");
  // The next recorder added takes its label from this shared value. It is set before AddComponent
  // and cleared afterwards, so that recorders added later do not get "fire" too.
  NextLabel() = "fire";
  prefab->AddComponent<PoolProbe>();
  NextLabel().clear();
  ASSERT_TRUE(fx->AddTemplate(prefab.get()));
  EXPECT_FALSE(prefab->activeSelf()) << "a live template is kept inactive";
  EXPECT_EQ(prefab->transform()->parent(), fx->transform());
  Take();

  Handle<GameObject> parent = Make("Parent");
  // Moves the parent off the origin so that world and local positions differ. An instance at world
  // x 1 under this parent has local x -4; if the pose were taken as local, its world x would be 6.
  parent->transform()->set_position({5, 0, 0});
  Transform* a = fx->Spawn("fire", {1, 2, 3}, Quaternion::Euler(0, 90, 0), parent->transform());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->parent(), parent->transform());
  EXPECT_FLOAT_EQ(a->position().x, 1) << "the pose is in world space";
  EXPECT_NEAR(a->eulerAngles().y, 90, 1e-3);
  EXPECT_EQ(Events(), (std::vector<std::string>{"fire.OnSpawned+"})) << "sent once the instance is active";
  EXPECT_TRUE(fx->IsSpawned(a->gameObject()));
  // The template is known to the pool but is not an instance, so it does not count as spawned.
  EXPECT_FALSE(fx->IsSpawned(prefab.get()));

  // Keeps hold of the first instance across the despawn, so that the next spawn can be compared
  // with it.
  Handle<GameObject> first(a->gameObject());
  ASSERT_TRUE(fx->Despawn(first.get()));
  EXPECT_EQ(Events(), (std::vector<std::string>{"fire.OnDespawned+"})) << "sent before the instance goes inactive";
  EXPECT_FALSE(first->activeSelf());
  EXPECT_EQ(first->transform()->parent(), fx->transform());
  EXPECT_FALSE(fx->IsSpawned(first.get()));
  EXPECT_EQ(fx->Count(), 0);
  EXPECT_EQ(fx->IdleCount("fire"), 1);

  // Were this accepted, the same object could be idle twice, and two later spawns would hand out
  // one instance to two users.
  EXPECT_FALSE(fx->Despawn(first.get())) << "a second despawn is refused";
  Transform* b = fx->Spawn("fire", {0, 0, 0}, Quaternion::identity());
  EXPECT_EQ(b->gameObject(), first.get()) << "the idle instance is reused";
  // Spawning by the template object draws on the same instances as spawning by name. The only one
  // that was idle is out again as b, so a clone has to be made.
  Transform* c = fx->Spawn(prefab.get(), {0, 0, 0}, Quaternion::identity());
  EXPECT_NE(c->gameObject(), first.get()) << "none idle: a new clone";
  EXPECT_EQ(fx->Count(), 2);
}

TEST_F(SpawnPoolTest, CountLeavesOutDestroyedInstancesAndIdleOnesAreNotReused) {
  SpawnPool* fx = MakePool("fx");
  Handle<GameObject> prefab = Make("fire");
  fx->AddTemplate(prefab.get());
  Transform* a = fx->Spawn("fire");
  Transform* b = fx->Spawn("fire");
  ASSERT_EQ(fx->Count(), 2);
  // Destroyed behind the pool's back, without Despawn. Count must notice it and drop from 2 to 1.
  DestroyImmediate(a->gameObject());
  EXPECT_EQ(fx->Count(), 1);
  fx->Despawn(b->gameObject());
  // Despawn only switches the object off, so b can still be read here. Destroying it afterwards
  // leaves the pool with an idle entry whose object is gone.
  Handle<GameObject> idle(b->gameObject());
  DestroyImmediate(idle.get());
  // The dead idle entry must be passed over and a new clone made. Only c is out then, so the count
  // is 1.
  Transform* c = fx->Spawn("fire");
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->gameObject()->alive());
  EXPECT_EQ(fx->Count(), 1);
}

TEST_F(SpawnPoolTest, TemplateAssetsSpawnByTemplateAndByTheirName) {
  SpawnPool* fx = MakePool("fx");
  Handle<Template> tpl = Template::Decode(
      R"({"root": {"name": "smoke", "components": [{"type": "PoolProbe", "fields": {"label": "smoke"}}]}})", "smoke");
  Transform* a = fx->Spawn(tpl.get(), {0, 3, 0}, Quaternion::identity());
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(fx->HasTemplate("smoke")) << "a template spawned directly joins the pool";
  EXPECT_FLOAT_EQ(a->position().y, 3);
  EXPECT_EQ(Events(), (std::vector<std::string>{"smoke.OnSpawned+"}));

  // Another template with the same name. The name stays with the first one and the second is
  // refused, yet it may join under a name of its own. Adding the same template twice is no fault
  // and returns true.
  Handle<Template> other = Template::Decode(R"({"root": {"name": "smoke"}})", "smoke");
  EXPECT_FALSE(fx->AddTemplate(other.get())) << "a second template of a taken name";
  EXPECT_TRUE(fx->AddTemplate(tpl.get())) << "the same one again";
  EXPECT_TRUE(fx->AddTemplate(other.get(), "smoke2"));
  // An unknown name gives null instead of an exception, so callers have to check the result.
  EXPECT_EQ(fx->Spawn("nothing"), nullptr);
  EXPECT_FALSE(errors.empty());
}

TEST_F(SpawnPoolTest, TheRegistryFollowsThePoolsLives) {
  // The registry is shared by the whole process, so this also needs the pools of earlier tests to
  // be gone.
  EXPECT_FALSE(PoolManager::HasPools());
  SpawnPool* fx = MakePool("fx");
  EXPECT_TRUE(PoolManager::HasPools());
  EXPECT_EQ(PoolManager::GetPool("fx"), fx) << "an empty poolName means the object's name";
  // Renaming moves the registry entry at once, and the old name stops leading to the pool.
  fx->set_poolName("skillfx");
  EXPECT_EQ(PoolManager::GetPool("fx"), nullptr);
  EXPECT_EQ(PoolManager::GetPool("skillfx"), fx);

  SpawnPool* twin = MakePool("skillfx");
  EXPECT_EQ(PoolManager::GetPool("skillfx"), fx) << "a second pool of a taken name is not registered";
  EXPECT_FALSE(errors.empty());
  EXPECT_EQ(PoolManager::Pools().size(), 1u);

  // The name becomes free, but the twin that was refused earlier does not move up: the lookup
  // gives null although the twin is still alive.
  DestroyImmediate(fx->gameObject());
  EXPECT_EQ(PoolManager::GetPool("skillfx"), nullptr);
  DestroyImmediate(twin->gameObject());
  EXPECT_FALSE(PoolManager::HasPools()) << "no pool at all";
}

TEST_F(SpawnPoolTest, OtherComponentsGoThroughTheForwarder) {
  std::vector<std::string> seen;
  // The forwarder receives the events for components that do not implement IPoolListener, such as
  // the plain Recorder added below. The lambda writes to the local vector "seen" by reference.
  PoolManager::SetEventForwarder(
      [&](Component* c, const char* e) { seen.push_back(std::string(c->type_info()->name) + "." + e); });
  SpawnPool* fx = MakePool("fx");
  Handle<GameObject> prefab = Make("fire");
  Add(prefab.get(), "plain");
  fx->AddTemplate(prefab.get());
  Transform* t = fx->Spawn("fire");
  fx->Despawn(t->gameObject());
  // The forwarder is held statically and would outlive this test. It must be reset before "seen"
  // goes out of scope, or a later spawn would write to a dead vector.
  PoolManager::SetEventForwarder({});
  EXPECT_EQ(seen, (std::vector<std::string>{"Recorder.OnSpawned", "Recorder.OnDespawned"}));
}

}  // namespace
}  // namespace lt::test
