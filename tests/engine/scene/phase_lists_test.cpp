// The frame loop walks one list per phase and drops a component from a phase once its call
// reached the empty base handler. What must not change with that: the order within each phase
// (the order components were added), Start before the first Update, and the rules for
// components enabled, disabled, destroyed or added while a pass runs, with components of only
// some phases mixed among idle ones.
#include <gtest/gtest.h>

#include "tests/engine/scene/scene_fixture.h"

namespace lt::test {
namespace {

// Works in one phase only; every other per-frame handler is the idle base one.
class UpdateOnly : public Behaviour {
 public:
  std::string label;
  std::function<void()> hook;
  void Start() override { Log().push_back(label + ".Start"); }
  void Update() override {
    Log().push_back(label + ".Update");
    if (hook) hook();
  }
};
class LateOnly : public Behaviour {
 public:
  std::string label;
  void LateUpdate() override { Log().push_back(label + ".LateUpdate"); }
};
class Idle : public Behaviour {
 public:
  int starts = 0;
  void Start() override { ++starts; }
};

using Lines = std::vector<std::string>;

template <class T>
T* AddLabelled(GameObject* go, const std::string& label) {
  T* c = go->AddComponent<T>();
  c->label = label;
  return c;
}

TEST_F(SceneTest, PhasesKeepTheAddingOrderAmongIdleComponents) {
  Handle<GameObject> a = Make("a"), b = Make("b");
  Idle* idleFirst = a->AddComponent<Idle>();
  AddLabelled<UpdateOnly>(a.get(), "u1");
  b->AddComponent<Idle>();
  AddLabelled<LateOnly>(b.get(), "l1");
  AddLabelled<UpdateOnly>(b.get(), "u2");
  AddLabelled<LateOnly>(a.get(), "l2");
  EXPECT_EQ(Frame(), (Lines{"u1.Start", "u2.Start", "u1.Update", "u2.Update", "l1.LateUpdate", "l2.LateUpdate"}));
  EXPECT_EQ(idleFirst->starts, 1) << "an idle component still gets its Start";
  EXPECT_TRUE(idleFirst->started());
  // Later frames: the idle ones are gone from the lists, the order of the rest is unchanged.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Frame(), (Lines{"u1.Update", "u2.Update", "l1.LateUpdate", "l2.LateUpdate"}));
}

TEST_F(SceneTest, PhaseListsFollowEnableDestroyAndAddDuringAPass) {
  struct Case {
    const char* name;
    // Runs from u1's Update in the second frame; gets the three workers.
    std::function<void(GameObject* host, UpdateOnly* u2, UpdateOnly* u3)> act;
    Lines secondFrame, thirdFrame;
  };
  const std::vector<Case> cases = {
      {"disable a later one",
       [](GameObject*, UpdateOnly* u2, UpdateOnly*) { u2->set_enabled(false); },
       {"u1.Update", "u3.Update"},
       {"u1.Update", "u3.Update"}},
      {"destroy a later one (deferred: it still runs this frame)",
       [](GameObject*, UpdateOnly* u2, UpdateOnly*) { Destroy(u2); },
       {"u1.Update", "u2.Update", "u3.Update"},
       {"u1.Update", "u3.Update"}},
      {"destroy a later one at once",
       [](GameObject*, UpdateOnly* u2, UpdateOnly*) { DestroyImmediate(u2); },
       {"u1.Update", "u3.Update"},
       {"u1.Update", "u3.Update"}},
      {"add a worker and an idle one: Start next frame, then last",
       [](GameObject* host, UpdateOnly*, UpdateOnly*) {
         host->AddComponent<Idle>();
         AddLabelled<UpdateOnly>(host, "new");
       },
       {"u1.Update", "u2.Update", "u3.Update"},
       {"new.Start", "u1.Update", "u2.Update", "u3.Update", "new.Update"}},
      {"deactivate the object of a later one",
       [](GameObject*, UpdateOnly* u2, UpdateOnly*) { u2->gameObject()->SetActive(false); },
       {"u1.Update", "u3.Update"},
       {"u1.Update", "u3.Update"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.reset();
    world = std::make_unique<World>();
    Handle<GameObject> host = Make("host"), other = Make("other");
    host->AddComponent<Idle>();
    UpdateOnly* u1 = AddLabelled<UpdateOnly>(host.get(), "u1");
    other->AddComponent<Idle>();
    UpdateOnly* u2 = AddLabelled<UpdateOnly>(other.get(), "u2");
    host->AddComponent<Idle>();
    UpdateOnly* u3 = AddLabelled<UpdateOnly>(host.get(), "u3");
    Step();  // Start, and the idle components leave the lists
    int frame = 0;
    u1->hook = [&] {
      if (++frame == 1) c.act(host.get(), u2, u3);
    };
    EXPECT_EQ(Frame(), c.secondFrame);
    EXPECT_EQ(Frame(), c.thirdFrame);
    u1->hook = nullptr;
  }
}

TEST_F(SceneTest, ReEnabledComponentRunsInItsOldPlace) {
  Handle<GameObject> g = Make("g");
  UpdateOnly* u1 = AddLabelled<UpdateOnly>(g.get(), "u1");
  g->AddComponent<Idle>();
  UpdateOnly* u2 = AddLabelled<UpdateOnly>(g.get(), "u2");
  Step();
  u1->set_enabled(false);
  EXPECT_EQ(Frame(), (Lines{"u2.Update"}));
  u1->set_enabled(true);
  EXPECT_EQ(Frame(), (Lines{"u1.Update", "u2.Update"}));
  (void)u2;
}

// Many components destroyed over many frames leave the component list as they go: a long run
// of create-and-destroy keeps every survivor updating in order.
TEST_F(SceneTest, ChurnOfDestroyedComponentsKeepsTheSurvivorsInOrder) {
  Handle<GameObject> keepA = Make("a");
  AddLabelled<UpdateOnly>(keepA.get(), "a");
  for (int frame = 0; frame < 200; ++frame) {
    std::vector<Handle<GameObject>> batch;
    for (int i = 0; i < 50; ++i) {
      batch.push_back(Make("t"));
      batch.back()->AddComponent<Idle>();
    }
    Step();
    for (size_t i = 0; i < batch.size(); i += 2) DestroyImmediate(batch[i].get());
    for (size_t i = 1; i < batch.size(); i += 2) Destroy(batch[i].get());
  }
  Handle<GameObject> keepB = Make("b");
  AddLabelled<UpdateOnly>(keepB.get(), "b");
  Step();
  EXPECT_EQ(Frame(), (Lines{"a.Update", "b.Update"}));
  EXPECT_EQ(world->roots().size(), 2u);
}

}  // namespace
}  // namespace lt::test
