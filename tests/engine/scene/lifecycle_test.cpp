// Component lifecycle and frame order, checked as the sequence of recorded handler calls.
#include <gtest/gtest.h>

#include "engine/gui/gui.h"
#include "tests/engine/scene/scene_fixture.h"

namespace lt::test {
namespace {

// One object through its life: each row is an action and what it (plus the frame) logs.
TEST_F(SceneTest, LifecycleOfOneComponentFrameByFrame) {
  // The test keeps a Handle, not a raw pointer, because the check after the last row must be able
  // to ask whether the object is gone.
  Handle<GameObject> go = Make("obj");
  Recorder* a = nullptr;
  struct Row {
    const char* what;
    std::function<void()> act;
    bool stepFrame;
    Lines expected;
  };
  // Each row starts from the state the row before it left behind, so the order of the rows is part
  // of the test. The first row fills in a, which the later actions use through a reference
  // capture; after the destroyed row nothing may touch a again.
  const std::vector<Row> rows = {
      {"added between frames", [&] { a = Add(go.get(), "A"); }, false, {"A.Awake", "A.OnEnable"}},
      // Frame 1: one fixed step is due, but FixedUpdate waits for Start.
      {"first frame", [] {}, true, {"A.Start", "A.Update", "A.LateUpdate", "A.OnGUI"}},
      {"second frame", [] {}, true, {"A.FixedUpdate", "A.Update", "A.LateUpdate", "A.OnGUI"}},
      {"disabled", [&] { a->set_enabled(false); }, true, {"A.OnDisable"}},
      {"enabled again",
       [&] { a->set_enabled(true); },
       true,
       {"A.OnEnable", "A.FixedUpdate", "A.Update", "A.LateUpdate", "A.OnGUI"}},
      {"object deactivated", [&] { go->SetActive(false); }, true, {"A.OnDisable"}},
      {"object reactivated",
       [&] { go->SetActive(true); },
       true,
       {"A.OnEnable", "A.FixedUpdate", "A.Update", "A.LateUpdate", "A.OnGUI"}},
      // Destroy between frames: the next frame still runs it, then tears it down at its end.
      {"destroyed",
       [&] { Destroy(go.get()); },
       true,
       {"A.FixedUpdate", "A.Update", "A.LateUpdate", "A.OnGUI", "A.OnDisable", "A.OnDestroy"}},
      {"gone", [] {}, true, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Cleared before the action, so a row's expected lines hold what the action logs at once,
    // followed by what the frame adds. Disabling, for example, logs A.OnDisable inside
    // set_enabled, and the frame after it adds nothing.
    Log().clear();
    r.act();
    if (r.stepFrame) Step();
    EXPECT_EQ(Take(), r.expected);
  }
  EXPECT_FALSE(go);
  EXPECT_TRUE(errors.empty());
}

// Start belongs to the first frame in which the component is enabled, not to the first frame after
// it was added. The empty last frame shows that Start is not repeated.
TEST_F(SceneTest, DisabledBeforeItsFirstFrameStartsOnlyWhenEnabled) {
  Handle<GameObject> go = Make("obj");
  Recorder* a = Add(go.get(), "A");
  a->recordFrames = false;
  a->set_enabled(false);
  // Drops the Awake, OnEnable and OnDisable calls that adding and disabling have already logged.
  Take();
  EXPECT_EQ(Frame(), Lines{});
  a->set_enabled(true);
  EXPECT_EQ(Take(), Lines{"A.OnEnable"});
  EXPECT_EQ(Frame(), Lines{"A.Start"});
  EXPECT_EQ(Frame(), Lines{});
}

TEST_F(SceneTest, DestroyDuringUpdateTakesEffectAtTheEndOfTheFrame) {
  Handle<GameObject> first = Make("first");
  Handle<GameObject> second = Make("second");
  Recorder* killer = Add(first.get(), "K");
  Add(second.get(), "V");
  // This frame gets both Starts out of the way. Without it the next frame would log Start calls
  // and leave out FixedUpdate, which waits for Start.
  Step();
  killer->hook = [&](Recorder*, const std::string& what) {
    if (what == "Update") Destroy(second.get());
  };
  EXPECT_EQ(Frame(), (Lines{"K.FixedUpdate", "V.FixedUpdate", "K.Update", "V.Update", "K.LateUpdate", "V.LateUpdate",
                            "K.OnGUI", "V.OnGUI", "V.OnDisable", "V.OnDestroy"}));
  EXPECT_FALSE(second);
  EXPECT_EQ(GameObject::Find("second"), nullptr);
  // The handle is empty by now, so the hook has to go before another Update would call Destroy
  // through it.
  killer->hook = nullptr;
  EXPECT_EQ(Frame(), (Lines{"K.FixedUpdate", "K.Update", "K.LateUpdate", "K.OnGUI"}));
}

// Here OnDisable and OnDestroy run inside the DestroyImmediate call, in the middle of the Update
// pass, and not at the end of the frame. Frame recording is off for both components, so these two
// calls are all the log shows.
TEST_F(SceneTest, DestroyImmediateDuringUpdateStopsItAtOnce) {
  Handle<GameObject> first = Make("first");
  Handle<GameObject> second = Make("second");
  Recorder* killer = Add(first.get(), "K");
  Add(second.get(), "V")->recordFrames = false;
  killer->recordFrames = false;
  Step();
  Take();
  killer->hook = [&](Recorder*, const std::string& what) {
    if (what == "Update") DestroyImmediate(second.get());
  };
  EXPECT_EQ(Frame(), (Lines{"V.OnDisable", "V.OnDestroy"}));
  EXPECT_FALSE(second);
}

TEST_F(SceneTest, ComponentDestroyingItsOwnObjectInUpdate) {
  Handle<GameObject> go = Make("self");
  Recorder* a = Add(go.get(), "A");
  a->recordFrames = false;
  Step();
  Take();
  // The hook runs from within the Update of the component it destroys, so that call is still on
  // the stack while OnDisable and OnDestroy are logged. The object is reached through the
  // argument, so nothing needs capturing.
  a->hook = [](Recorder* r, const std::string& what) {
    if (what == "Update") DestroyImmediate(r->gameObject());
  };
  EXPECT_EQ(Frame(), (Lines{"A.OnDisable", "A.OnDestroy"}));
  // Two more frames run after the object has gone; a handler failing in them would show up in
  // errors.
  Step(2);
  EXPECT_TRUE(errors.empty());
}

TEST_F(SceneTest, AddedDuringUpdateStartsNextFrame) {
  Handle<GameObject> host = Make("host");
  Handle<GameObject> other = Make("other");
  Recorder* a = Add(host.get(), "A");
  Step();
  a->hook = [&](Recorder*, const std::string& what) {
    if (what == "Update") {
      // N goes to the other object and is added before M. The next frame expects A, N, M in every
      // phase, so the order follows the adding and not the grouping by object.
      Add(other.get(), "N");
      Add(host.get(), "M");
    }
  };
  // Awake and OnEnable run inside the AddComponent call, hence between A.Update and A.LateUpdate.
  // N and M have not started yet, so they get no LateUpdate or OnGUI in this frame.
  EXPECT_EQ(Frame(), (Lines{"A.FixedUpdate", "A.Update", "N.Awake", "N.OnEnable", "M.Awake", "M.OnEnable",
                            "A.LateUpdate", "A.OnGUI"}));
  // Without this every further Update would add another N and M.
  a->hook = nullptr;
  EXPECT_EQ(Frame(), (Lines{"A.FixedUpdate", "N.Start", "M.Start", "A.Update", "N.Update", "M.Update", "A.LateUpdate",
                            "N.LateUpdate", "M.LateUpdate", "A.OnGUI", "N.OnGUI", "M.OnGUI"}));
}

TEST_F(SceneTest, AddedDuringStartWaitsForTheNextFrame) {
  Handle<GameObject> host = Make("host");
  Recorder* a = Add(host.get(), "A");
  a->recordFrames = false;
  a->hook = [&](Recorder*, const std::string& what) {
    // The hook belongs to A alone, so B's own Start does not add yet another component.
    if (what == "Start") Add(host.get(), "B")->recordFrames = false;
  };
  Take();
  EXPECT_EQ(Frame(), (Lines{"A.Start", "B.Awake", "B.OnEnable"}));
  EXPECT_EQ(Frame(), (Lines{"B.Start"}));
}

TEST_F(SceneTest, DeactivatingAParentReachesActiveDescendantsOnly) {
  Handle<GameObject> parent = Make("P");
  Handle<GameObject> child = Make("C", parent->transform());
  Handle<GameObject> off = Make("G", child->transform());
  // Switched off before its component is added, which is why that component's Awake is held back
  // as well as its OnEnable.
  off->SetActive(false);
  // Only the first element names std::pair; the type of the list is deduced from it and the other
  // two convert to it.
  for (auto [go, label] : {std::pair{parent.get(), "P"}, {child.get(), "C"}, {off.get(), "G"}})
    Add(go, label)->recordFrames = false;
  EXPECT_EQ(Take(), (Lines{"P.Awake", "P.OnEnable", "C.Awake", "C.OnEnable"})) << "G waits for activation";
  Step();
  EXPECT_EQ(Take(), (Lines{"P.Start", "C.Start"}));

  parent->SetActive(false);
  EXPECT_EQ(Take(), (Lines{"P.OnDisable", "C.OnDisable"}));
  // activeSelf is the object's own flag and stays true, while activeInHierarchy also needs every
  // ancestor to be active.
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
  off->SetActive(true);  // still under an inactive parent: nothing yet
  EXPECT_EQ(Take(), Lines{});
  // Activation runs from the parent down. G's own flag was set while P was off, so this is the
  // first moment its whole chain is active, and its delayed Awake comes now. P and C are only
  // enabled again and do not start a second time.
  parent->SetActive(true);
  EXPECT_EQ(Take(), (Lines{"P.OnEnable", "C.OnEnable", "G.Awake", "G.OnEnable"}));
  EXPECT_EQ(Frame(), Lines{"G.Start"});

  // Moving an object under an inactive parent deactivates it too.
  Handle<GameObject> limbo = Make("limbo");
  limbo->SetActive(false);
  // Frame leaves its lines in the log, so G.Start would still be there for the next comparison.
  Take();
  child->transform()->SetParent(limbo->transform());
  EXPECT_EQ(Take(), (Lines{"C.OnDisable", "G.OnDisable"}));
}

TEST_F(SceneTest, DestroyingAHierarchyDisablesAllBeforeDestroying) {
  Handle<GameObject> parent = Make("P");
  Handle<GameObject> child = Make("C", parent->transform());
  Add(parent.get(), "P1")->recordFrames = false;
  Add(parent.get(), "P2")->recordFrames = false;
  Add(child.get(), "C")->recordFrames = false;
  Handle<GameObject> off = Make("off", child->transform());
  off->SetActive(false);
  // A component that never had its Awake gets neither OnDisable nor OnDestroy, so this label must
  // not appear in the expected lines.
  Add(off.get(), "never-awoken");
  Take();
  DestroyImmediate(parent.get());
  EXPECT_EQ(Take(),
            (Lines{"P1.OnDisable", "P2.OnDisable", "C.OnDisable", "P1.OnDestroy", "P2.OnDestroy", "C.OnDestroy"}));
  EXPECT_FALSE(child);
  EXPECT_FALSE(off);
  EXPECT_TRUE(world->roots().empty());
}

TEST_F(SceneTest, HandlerExceptionIsLoggedAndTheFrameGoesOn) {
  Handle<GameObject> go = Make("thrower");
  Recorder* a = Add(go.get(), "A");
  a->recordFrames = false;
  // B is added after A, so its Update comes after the one that throws and proves that the pass
  // continues.
  Add(go.get(), "B");
  Step();
  Take();
  a->hook = [](Recorder*, const std::string& what) {
    if (what == "Update") throw std::runtime_error("bad update");
  };
  EXPECT_EQ(Frame(), (Lines{"B.FixedUpdate", "B.Update", "B.LateUpdate", "B.OnGUI"}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("bad update"), std::string::npos);
  // The fixture joins message and stack into one string, so these searches succeed wherever the
  // handler and object names appear.
  EXPECT_NE(errors[0].find("Recorder.Update"), std::string::npos);
  EXPECT_NE(errors[0].find("thrower"), std::string::npos);
  Step();
  EXPECT_EQ(errors.size(), 2u) << "called again the next frame";
}

TEST_F(SceneTest, FocusReachesActiveEnabledComponentsOnly) {
  Handle<GameObject> on = Make("on");
  Handle<GameObject> off = Make("off");
  Add(on.get(), "A");
  Add(on.get(), "D")->set_enabled(false);
  Add(off.get(), "I");
  off->SetActive(false);
  Take();
  // Focus is delivered within the call, without a frame. A has not even had its Start yet and
  // still receives it.
  world->SetApplicationFocus(false);
  world->SetApplicationFocus(true);
  EXPECT_EQ(Take(), (Lines{"A.Focus(false)", "A.Focus(true)"}));
}

TEST_F(SceneTest, GuiPassComesAfterLateUpdateAndBeforeEndOfFrameTasks) {
  Handle<GameObject> go = Make("ui");
  Recorder* a = Add(go.get(), "A");
  a->hook = [](Recorder*, const std::string& what) {
    if (what == "OnGUI") GUI::Label(Rect(0, 0, 100, 20), "hello");
  };
  Step();
  // The closure is a temporary that dies at the end of this statement while its coroutine lives
  // on, so the lambda must not capture anything.
  a->StartTask([]() -> Task {
    for (;;) {
      co_await NextFrame{};
      Log().push_back("task.NextFrame");
      co_await EndOfFrame{};
      Log().push_back("task.EndOfFrame");
    }
  }());
  EXPECT_EQ(Frame(),
            (Lines{"A.FixedUpdate", "A.Update", "task.NextFrame", "A.LateUpdate", "A.OnGUI", "task.EndOfFrame"}));
  ASSERT_EQ(GUI::DrawList().size(), 1u) << "the list is emptied before each pass";
  EXPECT_EQ(GUI::DrawList()[0].text, "hello");
}

TEST_F(SceneTest, ExtraFixedStepsCatchUpWithGameTime) {
  Handle<GameObject> go = Make("physics");
  Recorder* a = Add(go.get(), "A");
  a->recordFrames = false;
  int fixed = 0;
  // The comparison yields 0 or 1, so only FixedUpdate calls are counted.
  a->hook = [&](Recorder*, const std::string& what) { fixed += what == "FixedUpdate"; };
  Step();  // starts
  fixed = 0;
  // 0.1 s of game time holds five fixed steps of 0.02 s, all run within this one frame.
  world->Step(0.1f);
  EXPECT_EQ(fixed, 5);
  Time::SetTimeScale(0);
  world->Step(0.1f);
  EXPECT_EQ(fixed, 5) << "no game time, no fixed steps";
}

}  // namespace
}  // namespace lt::test
