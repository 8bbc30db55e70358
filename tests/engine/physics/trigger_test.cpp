// The trigger pass: which pairs qualify, enter and exit to both sides, exits when a side
// leaves the scene in each way it can, and the grid's pairs against a test of every pair.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

#include "tests/engine/physics/physics_fixture.h"

namespace lt::test {
namespace {

// A kinematic body with a box, and a trigger box 10 units away along x.
struct Pair {
  Handle<GameObject> body, zone;
  BoxCollider* bodyBox = nullptr;
  BoxCollider* zoneBox = nullptr;
};

// The tests share one rhythm: build a pair that is apart, move or change a side, run Step for the
// trigger pass, then compare the logged events. Take empties the log as it returns it, so each
// check sees just what happened since the previous one.
class TriggerTest : public PhysicsTest {
 protected:
  // The body's unit box spans x -10.5 to -9.5 and the zone's spans -1 to 1, so the pair starts
  // with no contact. The strings given to With are the labels that appear in the logged events.
  Pair MakePair() {
    Pair p;
    p.body = Make("body", {-10, 0, 0});
    p.bodyBox = With<BoxCollider>(p.body.raw(), "body");
    auto* rb = p.body->AddComponent<Rigidbody>();
    rb->isKinematic = true;
    p.zone = Make("zone");
    p.zoneBox = With<BoxCollider>(p.zone.raw(), "zone");
    p.zoneBox->isTrigger = true;
    p.zoneBox->size = {2, 2, 2};
    return p;
  }
  // Puts the body's box at x 0 to 1, inside the zone. This only moves the transform; the enter
  // events come with the next Step.
  void MoveIn(Pair& p) { p.body->transform()->set_position({0.5f, 0, 0}); }
};

TEST_F(TriggerTest, EnterAndExitReachBothSidesOnce) {
  Pair p = MakePair();
  Step(2);
  EXPECT_TRUE(Take().empty());
  MoveIn(p);
  Step();
  EXPECT_EQ(Take(), (Lines{"body.Enter(zone)", "zone.Enter(body)"}));
  Step(3);
  EXPECT_TRUE(Take().empty()) << "staying inside sends nothing more";
  EXPECT_EQ(Physics::TriggerPairCount(), 1u);
  p.body->transform()->set_position({1.45f, 0, 0});  // still overlapping: 0.95..1.95 against -1..1
  Step();
  EXPECT_TRUE(Take().empty());
  // The box now spans 2.5 to 3.5, past the zone's edge at 1.
  p.body->transform()->set_position({3, 0, 0});
  Step();
  EXPECT_EQ(Take(), (Lines{"body.Exit(zone)", "zone.Exit(body)"}));
  EXPECT_EQ(Physics::TriggerPairCount(), 0u);
}

// A contact needs overlap, a trigger on at least one side, a body on at least one side, and
// colliders that don't belong to the same body. The mover and zone overlap in every case, so the
// flags alone decide the result.
TEST_F(TriggerTest, PairsNeedATriggerAndABody) {
  struct Case {
    const char* name;
    bool bodyOnMover, trigger, bodyOnZone, sameBody;
    bool contact;
  } cases[] = {
      {"trigger and kinematic body", true, true, false, false, true},
      {"body on the trigger's side only", false, true, true, false, true},
      {"no trigger", true, false, false, false, false},
      {"no body on either side", false, true, false, false, false},
      {"two colliders of one body", false, true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handle<GameObject> mover = Make("mover", {0.5f, 0, 0});
    Handle<GameObject> zone = Make("zone");
    if (c.sameBody) {
      // Both colliders under one body: the zone is a child of the body's object.
      mover->AddComponent<Rigidbody>()->isKinematic = true;
      // Keeps the zone's world position, so the two still overlap and the shared body is the one
      // reason for no contact.
      zone->transform()->SetParent(mover->transform(), true);
    }
    With<SphereCollider>(mover.raw(), "mover");
    auto* z = With<BoxCollider>(zone.raw(), "zone");
    z->isTrigger = c.trigger;
    // The body arrives after the collider, so the collider has to pick up a body added later.
    if (c.bodyOnMover) mover->AddComponent<Rigidbody>()->isKinematic = true;
    if (c.bodyOnZone) zone->AddComponent<Rigidbody>()->isKinematic = true;
    Step();
    EXPECT_EQ(Physics::TriggerPairCount(), c.contact ? 1u : 0u);
    EXPECT_EQ(Take().size(), c.contact ? 2u : 0u);
    DestroyImmediate(mover.raw());
    DestroyImmediate(zone.raw());
    // Drops the exits that the destruction logged, so the next case starts with an empty log.
    Take();
  }
}

TEST_F(TriggerTest, LeavingTheSceneEndsTheContactAtOnce) {
  struct Case {
    const char* name;
    std::function<void(Pair&)> leave;
    // True where the change itself sends the exits, as disabling, deactivating and immediate
    // destruction do. False where they wait for the next pass, as with a deferred Destroy, a
    // cleared trigger flag or a removed Rigidbody.
    bool exitAtOnce;  // before the next pass
    Lines events;
  } cases[] = {
      {"trigger disabled",
       [](Pair& p) { p.zoneBox->set_enabled(false); },
       true,
       {"body.Exit(zone)", "zone.Exit(body)"}},
      {"body's collider disabled",
       [](Pair& p) { p.bodyBox->set_enabled(false); },
       true,
       {"body.Exit(zone)", "zone.Exit(body)"}},
      {"zone deactivated", [](Pair& p) { p.zone->SetActive(false); }, true, {"body.Exit(zone)", "zone.Exit(body)"}},
      {"body's parent deactivated",
       [](Pair& p) {
         Handle<GameObject> parent = GameObject::Create("parent");
         // Keeps the world position, so the contact ends through the deactivation and not through
         // a move.
         p.body->transform()->SetParent(parent->transform(), true);
         parent->SetActive(false);
       },
       true,
       {"body.Exit(zone)", "zone.Exit(body)"}},
      {"zone destroyed at once",
       [](Pair& p) { DestroyImmediate(p.zone.raw()); },
       true,
       {"body.Exit(zone)", "zone.Exit(body)"}},
      {"body destroyed at the end of the frame",
       [](Pair& p) { Destroy(p.body.raw()); },
       false,
       {"body.Exit(zone)", "zone.Exit(body)"}},
      {"trigger flag cleared",
       [](Pair& p) { p.zoneBox->isTrigger = false; },
       false,
       {"body.Exit(zone)", "zone.Exit(body)"}},
      {"body removed",
       [](Pair& p) { DestroyImmediate(p.body->GetComponent<Rigidbody>()); },
       false,
       {"body.Exit(zone)", "zone.Exit(body)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair p = MakePair();
    MoveIn(p);
    Step();
    // Without a contact to begin with, the exit checks below would mean nothing.
    ASSERT_EQ(Take().size(), 2u);
    c.leave(p);
    if (c.exitAtOnce) {
      EXPECT_EQ(Take(), c.events);
      // The exits must be in the log before any Step, and the pass that follows must not send them
      // again.
      Step();
      EXPECT_TRUE(Take().empty());
    } else {
      EXPECT_TRUE(Take().empty());
      Step();
      EXPECT_EQ(Take(), c.events);
    }
    EXPECT_EQ(Physics::TriggerPairCount(), 0u);
    if (p.body) DestroyImmediate(p.body.raw());
    if (p.zone) DestroyImmediate(p.zone.raw());
    // One case creates this object inside its lambda and hands back no handle, so it is looked up
    // by name.
    for (GameObject* g = GameObject::Find("parent"); g; g = GameObject::Find("parent")) DestroyImmediate(g);
    Step();
    Take();
  }
}

TEST_F(TriggerTest, ABodyOnAParentHearsItsChildColliders) {
  Handle<GameObject> rider = Make("rider", {-10, 0, 0});
  rider->AddComponent<Rigidbody>()->isKinematic = true;
  // The rider has a body and a probe but no collider of its own, so anything it logs was passed up
  // from the hand's collider.
  rider->AddComponent<TriggerProbe>()->label = "rider";
  Handle<GameObject> hand = Make("hand");
  // Keeps the local position, which carries the hand to the rider at x -10, away from the zone.
  // Moving the rider later brings the hand along.
  hand->transform()->SetParent(rider->transform(), false);
  With<SphereCollider>(hand.raw(), "hand");
  Handle<GameObject> zone = Make("zone");
  With<BoxCollider>(zone.raw(), "zone")->isTrigger = true;
  Step();
  EXPECT_TRUE(Take().empty());
  rider->transform()->set_position({0, 0, 0});
  Step();
  // Both the hand and the rider with the body hear the zone, but the zone hears once, and what it
  // is given is the collider's object, not the body's.
  EXPECT_EQ(Take(), (Lines{"hand.Enter(zone)", "rider.Enter(zone)", "zone.Enter(hand)"}));
}

TEST_F(TriggerTest, ReEnablingStartsAFreshContact) {
  Pair p = MakePair();
  MoveIn(p);
  Step();
  Take();
  // Ends the contact and logs its exits, which the next Take discards. Nothing moves before the
  // zone is enabled again, so the new enters come from a new contact over the same overlap.
  p.zoneBox->set_enabled(false);
  Take();
  p.zoneBox->set_enabled(true);
  Step();
  EXPECT_EQ(Take(), (Lines{"body.Enter(zone)", "zone.Enter(body)"}));
}

TEST_F(TriggerTest, HandlersMayEndOtherContactsMidPass) {
  // Two bodies enter one zone in the same frame; the first enter handler disables the zone,
  // so the second body gets no enter for a contact that already ended.
  Pair p = MakePair();
  Handle<GameObject> second = Make("second", {-0.5f, 0, 0});
  With<BoxCollider>(second.raw(), "second");
  second->AddComponent<Rigidbody>()->isKinematic = true;
  struct Closer : Component {
    // Must be set before the pass runs, since the handler uses it without a null check.
    BoxCollider* zone = nullptr;
    void OnTriggerEnter(Collider*) override {
      if (zone->enabled()) zone->set_enabled(false);
    }
  };
  p.body->AddComponentInstance(new Closer())->gameObject();
  // The new component is reached as the last in the list, so this has to follow the add directly.
  static_cast<Closer*>(p.body->components().back().raw())->zone = p.zoneBox;
  MoveIn(p);
  Step();
  EXPECT_EQ(Physics::TriggerPairCount(), 0u);
  // The zone's side never heard of the body: the contact ended inside the body's enter.
  EXPECT_EQ(Take(), (Lines{"body.Enter(zone)", "body.Exit(zone)"}));
}

TEST_F(TriggerTest, AHandlerMayDestroyEitherSide) {
  // The zone's enter handler destroys the body at once, and the body's destroys the zone: the
  // pass carries on with both gone and every side that heard an enter hears its exit.
  struct Destroyer : Component {
    // Runs inside the pass, so the object whose event is being delivered may vanish before the
    // remaining events are sent.
    void OnTriggerEnter(Collider* other) override {
      if (other && other->gameObject()) DestroyImmediate(other->gameObject());
    }
  };
  for (bool zoneFirst : {true, false}) {
    SCOPED_TRACE(zoneFirst ? "zone destroys the body" : "body destroys the zone");
    Pair p = MakePair();
    (zoneFirst ? p.zone : p.body)->AddComponentInstance(new Destroyer());
    // The bystander spans x -0.7 to -0.3, inside the zone but clear of the body, which gives the
    // pass a second contact to deal with around the destruction.
    Handle<GameObject> bystander = Make("bystander", {-0.5f, 0, 0});
    With<SphereCollider>(bystander.raw(), "bystander")->radius = 0.2f;
    bystander->AddComponent<Rigidbody>()->isKinematic = true;
    MoveIn(p);
    Step();
    Lines log = Take();
    int enters = 0, exits = 0;
    // Which contacts begin before the destruction differs between the two runs, so the test
    // compares totals instead of an exact log. A line that isn't an enter counts as an exit.
    for (const std::string& l : log) (l.find(".Enter(") != std::string::npos ? enters : exits)++;
    EXPECT_EQ(enters, exits) << ::testing::PrintToString(log);
    EXPECT_GE(enters, 1);
    Step();
    EXPECT_TRUE(Take().empty());
    for (Handle<GameObject>* g : {&p.body, &p.zone, &bystander})
      if (*g) DestroyImmediate(g->raw());
    Step();
    Take();
    EXPECT_EQ(Physics::TriggerPairCount(), 0u);
  }
}

TEST_F(TriggerTest, MeshTriggersMeetPrimitives) {
  Handle<GameObject> ground = Make("ground");
  auto* mc = With<MeshCollider>(ground.raw(), "ground");
  // The quad lies flat at y 0. The ball at y 2 is clear of it, and at y 0.4 it cuts through the
  // surface. The ball's body is enough to qualify the pair, since the ground has none.
  mc->SetTriangles({{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}}, {0, 1, 2, 0, 2, 3});
  mc->isTrigger = true;
  Handle<GameObject> ball = Make("ball", {0, 2, 0});
  With<SphereCollider>(ball.raw(), "ball");
  ball->AddComponent<Rigidbody>()->isKinematic = true;
  Step();
  EXPECT_TRUE(Take().empty());
  ball->transform()->set_position({1, 0.4f, 1});
  Step();
  EXPECT_EQ(Take(), (Lines{"ground.Enter(ball)", "ball.Enter(ground)"}));
  ball->transform()->set_position({6, 0.4f, 1});  // beside the quad, inside its box's reach
  Step();
  EXPECT_EQ(Take(), (Lines{"ground.Exit(ball)", "ball.Exit(ground)"}));
}

// Compares the pass's pair count with a count made by testing each pair directly. Both ask for a
// trigger, a body and an overlap, so a difference points at the grid skipping or repeating a pair.
TEST_F(TriggerTest, GridFindsExactlyThePairsEveryPairTestFinds) {
  // A fixed seed keeps the scene the same from run to run.
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> pos(-40, 40), size(0.2f, 4), unit(0, 1);
  std::vector<Collider*> all;
  std::vector<Handle<GameObject>> objects;
  for (int i = 0; i < 400; ++i) {
    // Heights are squeezed to -8 to 8 while x and z run from -40 to 40, which packs the colliders
    // closer and yields more overlaps.
    Handle<GameObject> go = Make("c" + std::to_string(i), {pos(rng), pos(rng) * 0.2f, pos(rng)});
    // Turned boxes and capsules don't fill their axis-aligned bounds, so some neighbours have
    // bounds that meet while the shapes do not.
    go->transform()->set_rotation(Quaternion::Euler(unit(rng) * 360, unit(rng) * 360, 0));
    Collider* c;
    float kind = unit(rng);
    if (kind < 0.4f) {
      auto* b = With<BoxCollider>(go.raw());
      b->size = {size(rng), size(rng), size(rng)};
      c = b;
    } else if (kind < 0.75f) {
      auto* s = With<SphereCollider>(go.raw());
      s->radius = size(rng) * 0.5f;
      c = s;
    } else {
      auto* cc = With<CapsuleCollider>(go.raw());
      cc->radius = size(rng) * 0.3f;
      // The height can come out below twice the radius, so very short capsules are covered too.
      cc->height = size(rng) * 2;
      c = cc;
    }
    c->isTrigger = unit(rng) < 0.5f;
    if (unit(rng) < 0.5f) go->AddComponent<Rigidbody>()->isKinematic = true;
    all.push_back(c);
    objects.push_back(go);
  }
  // Two huge volumes that cover many cells.
  for (int i = 0; i < 2; ++i) {
    Handle<GameObject> go = Make("huge" + std::to_string(i), {i * 10.0f, 0, 0});
    auto* b = With<BoxCollider>(go.raw());
    b->size = {60, 4, 60};
    b->isTrigger = true;
    // A body on one of the two is enough for the huge pair itself to qualify, as their x ranges of
    // -30 to 30 and -20 to 40 overlap.
    if (i == 1) go->AddComponent<Rigidbody>()->isKinematic = true;
    all.push_back(b);
    objects.push_back(go);
  }
  Step();
  size_t expected = 0;
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j) {
      Collider *a = all[i], *b = all[j];
      Rigidbody *ra = a->attachedRigidbody(), *rb = b->attachedRigidbody();
      // No same-body check is needed here, because each object has one collider and at most its
      // own body.
      if (!(a->isTrigger || b->isTrigger) || !(ra || rb)) continue;
      if (a->Overlaps(*b)) ++expected;
    }
  // Guards against a scene so sparse that equal counts would prove little.
  EXPECT_GT(expected, 20u);
  EXPECT_EQ(Physics::TriggerPairCount(), expected);
}

TEST_F(TriggerTest, NothingIsSentWhileTheWorldShutsDown) {
  Pair p = MakePair();
  MoveIn(p);
  Step();
  // Clears the enters, so a line logged after this could only come from the shutdown.
  Take();
  // The pair is still in contact here; tearing down the world must drop it without sending exits.
  world.reset();
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(Physics::TriggerPairCount(), 0u);
  // Puts a world back before the fixture's TearDown runs.
  world = std::make_unique<World>();
}

}  // namespace
}  // namespace lt::test
