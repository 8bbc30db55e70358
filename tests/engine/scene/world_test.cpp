// The World beyond single components: hosted tasks against real frame time, scene
// replacement, shutdown and time.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/screen.h"
#include "engine/input/input.h"
#include "tests/engine/scene/scene_fixture.h"

namespace lt::test {
namespace {

// Awaits whatever wait produces, then logs the name and the frame in which the wait ended, such as
// game@10. The function is taken by value, so the coroutine frame keeps its own copy for as long
// as it is suspended.
Task Stamp(const char* name, std::function<Task()> wait) {
  co_await wait();
  Log().push_back(std::string(name) + "@" + std::to_string(Time::frameCount()));
}

TEST_F(SceneTest, HostedWaitsFollowTheWorldsGameAndRealTime) {
  struct Case {
    float timeScale;
    Lines expected;  // after 12 frames of 0.1 s
  };
  // At scale 2 each frame adds 0.2 s of game time, so one second is over in frame 5, while real
  // time still needs ten frames of 0.1 s. At scale 0 game time stands still and the first task
  // never logs.
  const std::vector<Case> cases = {
      {1, {"game@10", "real@10"}},
      {2, {"game@5", "real@10"}},
      {0, {"real@10"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeScale);
    // The old world must be gone before the next is built, because a second one alongside it is
    // refused.
    world.reset();
    world = std::make_unique<World>();  // time from zero
    Handle<GameObject> go = Make("timer");
    Recorder* r = Add(go.get(), "T");
    r->recordFrames = false;
    Time::SetTimeScale(c.timeScale);
    Take();
    r->StartTask(Stamp("game", []() -> Task { co_await Seconds{1}; }));
    r->StartTask(Stamp("real", []() -> Task { co_await RealSeconds{1}; }));
    for (int i = 0; i < 12; ++i) world->Step(0.1f);
    Lines got = Take();
    std::erase(got, "T.Start");
    // At scale 1 both waits end in the same frame, and their order within it is not what is being
    // checked.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(SceneTest, TimeAdvancesScaledAndUnscaled) {
  Time::SetTimeScale(0.5f);
  world->Step(0.1f);
  // The cap comes before the scale, so this frame adds maximumDeltaTime × 0.5 of game time. The
  // unscaled and real clocks take the full second and reach 1.1.
  world->Step(1.0f);  // a stalled frame: the scaled delta is capped
  const TimeState& t = Time::State();
  EXPECT_EQ(t.frameCount, 2);
  EXPECT_NEAR(t.unscaledTime, 1.1f, 1e-6f);
  EXPECT_NEAR(t.realtimeSinceStartup, 1.1, 1e-6);
  EXPECT_NEAR(t.deltaTime, t.maximumDeltaTime * 0.5f, 1e-6f);
  EXPECT_NEAR(t.time, 0.05f + t.maximumDeltaTime * 0.5f, 1e-6f);
  EXPECT_THROW(Time::SetTimeScale(-1), std::invalid_argument);
}

TEST_F(SceneTest, RunFrameSleepsToTheTargetRate) {
  // At 200 frames a second a frame lasts 5 ms, so the three frames stay short.
  Application::SetTargetFrameRate(200);
  world->RunFrame();
  world->RunFrame();
  world->RunFrame();
  Application::SetTargetFrameRate(-1);
  EXPECT_EQ(Time::frameCount(), 3);
  EXPECT_NEAR(Time::realtimeSinceStartup(), Time::unscaledTime(), 1e-5) << "both follow the measured deltas";
}

TEST_F(SceneTest, KeysFedDuringAFrameShowInTheNextOneForOneFrame) {
  Handle<GameObject> go = Make("input");
  Recorder* r = Add(go.get(), "I");
  r->recordFrames = false;
  std::vector<std::string> seen;
  r->hook = [&](Recorder*, const std::string& what) {
    if (what != "Update") return;
    // The state is noted before anything is fed, so a key fed in frame 2 first shows in frame 3,
    // as down and held. In frame 4 it is only held, and the release fed there shows in frame 5.
    seen.push_back(std::to_string(Time::frameCount()) + (Input::GetKeyDown(KeyCode::Escape) ? " down" : "") +
                   (Input::GetKey(KeyCode::Escape) ? " held" : ""));
    if (Time::frameCount() == 2) Input::FeedKeyDown(KeyCode::Escape);
    if (Time::frameCount() == 4) Input::FeedKeyUp(KeyCode::Escape);
  };
  Step(6);
  EXPECT_EQ(seen, (Lines{"1", "2", "3 down held", "4 held", "5", "6"}));
}

TEST_F(SceneTest, TasksStopWhenTheirComponentIsDestroyed) {
  auto alive = std::make_shared<int>(0);
  Handle<GameObject> go = Make("host");
  Recorder* r = Add(go.get(), "H");
  r->recordFrames = false;
  // The pointer is passed as a parameter because parameters are copied into the coroutine frame,
  // whereas captures would die with the lambda. The count thus tells which frames still exist:
  // alive, keep and inner make 3.
  r->StartTask([](std::shared_ptr<int> keep) -> Task {
    co_await [](std::shared_ptr<int> inner) -> Task {
      for (;;) co_await NextFrame{};
    }(keep);
  }(alive));
  Step(2);
  EXPECT_EQ(alive.use_count(), 3);
  // Destroy is deferred, so the frame after it is needed before the count can fall back to 1.
  Destroy(r);
  Step();
  EXPECT_EQ(alive.use_count(), 1) << "frames freed with the component";
  EXPECT_TRUE(go) << "the object stays";
  EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
}

TEST_F(SceneTest, TaskDestroyingItsOwnComponentFinishesItsStepSafely) {
  Handle<GameObject> go = Make("host");
  Recorder* r = Add(go.get(), "H");
  r->recordFrames = false;
  // The task destroys its own host and must still reach its next co_await, so its frame has to
  // outlive the call. After that suspension it is never resumed. The pointer self must not be used
  // once DestroyImmediate has returned.
  r->StartTask([](Recorder* self) -> Task {
    co_await NextFrame{};
    DestroyImmediate(self->gameObject());
    Log().push_back("after destroy");
    co_await NextFrame{};
    Log().push_back("never");
  }(r));
  Take();
  Step(3);
  EXPECT_EQ(Take(), (Lines{"H.Start", "H.OnDisable", "H.OnDestroy", "after destroy"}));
}

TEST_F(SceneTest, DeactivationStopsTasksAndInactiveObjectsRefuseThem) {
  Handle<GameObject> go = Make("host");
  Recorder* r = Add(go.get(), "H");
  r->recordFrames = false;
  r->StartTask([]() -> Task {
    for (;;) co_await NextFrame{};
  }());
  r->set_enabled(false);
  Step();
  EXPECT_EQ(r->tasks().count(), 1u) << "disabling does not stop tasks";
  // Deactivating the object ends the tasks, unlike disabling the component.
  go->SetActive(false);
  EXPECT_EQ(r->tasks().count(), 0u);
  // Starting a task on an inactive object is reported as a logged error and does not throw.
  r->StartTask([]() -> Task { co_return; }());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("inactive"), std::string::npos);
}

TEST_F(SceneTest, TaskErrorIsLoggedWithItsOwner) {
  Handle<GameObject> go = Make("Logic");
  Recorder* r = Add(go.get(), "H");
  r->recordFrames = false;
  r->StartTask([]() -> Task {
    co_await NextFrame{};
    throw std::runtime_error("chain broke");
  }());
  Step(2);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("chain broke"), std::string::npos);
  EXPECT_NE(errors[0].find("Recorder on \"Logic\""), std::string::npos);
  // A task that ends with an exception is removed from its component like a finished one.
  EXPECT_EQ(r->tasks().count(), 0u);
}

TEST_F(SceneTest, SceneReplaceKeepsSurvivingRootsThenNotifies) {
  Handle<GameObject> keep = Make("Logic");
  Handle<GameObject> keepChild = Make("Child", keep->transform());
  Handle<GameObject> scene = Make("Terrain");
  Add(keepChild.get(), "K")->recordFrames = false;
  Add(scene.get(), "S")->recordFrames = false;
  // The child is passed on purpose: the mark has to land on its root, otherwise replacing the
  // scene would take the parent away.
  world->DontDestroyOnLoad(keepChild.get());  // marks the root of its hierarchy
  EXPECT_TRUE(keep->dontDestroyOnLoad());
  std::vector<std::string> seen;
  // The listener looks at the scene handle when it is called, which shows that the old objects are
  // destroyed before anyone is told about the new scene.
  int id = world->AddSceneLoadedListener(
      [&](const std::string& name) { seen.push_back(name + (scene ? " terrain alive" : " terrain gone")); });
  Take();
  world->ReplaceScene("Battle");
  EXPECT_EQ(Take(), (Lines{"S.OnDisable", "S.OnDestroy"}));
  EXPECT_EQ(seen, (Lines{"Battle terrain gone"}));
  EXPECT_EQ(world->sceneName(), "Battle");
  EXPECT_TRUE(keep);
  EXPECT_TRUE(keepChild);
  EXPECT_EQ(GameObject::Find("Terrain"), nullptr);
  EXPECT_EQ(GameObject::Find("Logic/Child"), keepChild.get());
  world->RemoveSceneLoadedListener(id);
  world->ReplaceScene("Town");
  // The count stays at 1 because the listener was removed before the second replacement.
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_TRUE(keep);
}

TEST_F(SceneTest, ShutdownDestroysEverythingOnce) {
  Handle<GameObject> keep = Make("Logic");
  world->DontDestroyOnLoad(keep.get());
  Add(keep.get(), "L")->recordFrames = false;
  Handle<GameObject> plain = Make("Plain");
  Add(plain.get(), "P")->recordFrames = false;
  Step();
  Take();
  world->Shutdown();
  // The mark that protects an object from scene replacement does not hold here. Each root is
  // disabled and destroyed completely before the next one, in the order of creation.
  EXPECT_EQ(Take(), (Lines{"L.OnDisable", "L.OnDestroy", "P.OnDisable", "P.OnDestroy"}));
  EXPECT_FALSE(keep);
  EXPECT_FALSE(plain);
  // A second shutdown, and a frame after it, must find nothing left to call.
  world->Shutdown();
  Step();
  EXPECT_EQ(Take(), Lines{});
}

TEST_F(SceneTest, OnlyOneWorldAtATime) {
  EXPECT_THROW(World second, std::logic_error);
  EXPECT_EQ(&World::Current(), world.get());
  world.reset();
  EXPECT_FALSE(World::Exists());
  EXPECT_THROW(World::Current(), std::logic_error);
  // Gives the fixture a world again after the checks that needed none.
  world = std::make_unique<World>();
}

}  // namespace
}  // namespace lt::test

namespace lt::test {
namespace {

// Past 2^19 s a float sum no longer changes by a frame's delta; game time, unscaled time and
// the fixed clock must keep advancing by exactly what the frames add.
TEST_F(SceneTest, TimeKeepsAdvancingAfterWeeksOfRunning) {
  for (double start : {std::ldexp(1.0, 20), std::ldexp(1.0, 24), 30.0 * 24 * 3600}) {
    SCOPED_TRACE(start);
    world.reset();
    world = std::make_unique<World>();
    Handle<GameObject> go = Make("fixed");
    int fixedSteps = 0;
    Recorder* r = Add(go.get(), "F");
    r->recordFrames = false;
    r->hook = [&](Recorder*, const std::string& what) { fixedSteps += what == "FixedUpdate"; };
    TimeState& t = MutableTimeState();
    // All three clocks move together. If fixedTime stayed behind, the first frame would see a huge
    // backlog of fixed steps.
    t.time = t.unscaledTime = t.fixedTime = start;
    Step();  // Start
    fixedSteps = 0;
    const double before = Time::time(), unscaledBefore = Time::unscaledTime();
    for (int i = 0; i < 100; ++i) world->Step(1.0f / 60);
    EXPECT_NEAR(Time::time() - before, 100.0 * (1.0f / 60), 1e-6);
    EXPECT_NEAR(Time::unscaledTime() - unscaledBefore, 100.0 * (1.0f / 60), 1e-6);
    // 100 frames of 1/60 s are about 1.667 s, or 83.3 fixed steps, so 83 and 84 both pass,
    // depending on where the steps fall.
    EXPECT_NEAR(fixedSteps, (100.0 / 60) / 0.02, 1.0) << "a fixed step every 0.02 s of game time";
    EXPECT_GT(Time::time(), start);
    r->hook = nullptr;  // the counter goes out of scope before the objects do
  }
}

// The time scale accepts 0 and any finite positive value; infinity, NaN and negative values
// are refused and the scale in force stays. A huge finite scale runs a bounded number of fixed
// steps per frame, and the fixed clock does not fall further behind frame after frame.
TEST_F(SceneTest, TimeScaleRefusesNonFiniteValuesAndFixedStepsAreBounded) {
  const float refused[] = {INFINITY, -INFINITY, std::numeric_limits<float>::quiet_NaN(), -1.0f};
  Time::SetTimeScale(2);
  for (float s : refused) {
    SCOPED_TRACE(s);
    EXPECT_THROW(Time::SetTimeScale(s), std::invalid_argument);
    EXPECT_EQ(Time::timeScale(), 2.0f);
  }
  Handle<GameObject> go = Make("fixed");
  int fixedSteps = 0;
  Recorder* r = Add(go.get(), "F");
  r->recordFrames = false;
  r->hook = [&](Recorder*, const std::string& what) { fixedSteps += what == "FixedUpdate"; };
  Time::SetTimeScale(1e5f);
  Step();  // Start
  // Read from the time state, so the test follows the limit in force and does not repeat its
  // number.
  const int bound = Time::State().maximumFixedStepsPerFrame;
  for (int frame = 0; frame < 3; ++frame) {
    fixedSteps = 0;
    world->Step(0.02f);  // 2000 s of game time: 100 000 fixed steps' worth
    EXPECT_EQ(fixedSteps, bound);
    EXPECT_NEAR(Time::State().fixedTime, Time::time(), 0.02) << "the backlog is dropped, not carried";
  }
  Time::SetTimeScale(1);
  fixedSteps = 0;
  world->Step(0.1f);
  EXPECT_EQ(fixedSteps, 5) << "ordinary frames are not affected by the bound";
  r->hook = nullptr;
}

// A stop request (what the termination signal raises) ends a fixed-step catch-up at once.
TEST_F(SceneTest, StopRequestEndsTheFixedStepCatchUp) {
  Handle<GameObject> go = Make("fixed");
  int fixedSteps = 0;
  Recorder* r = Add(go.get(), "F");
  r->recordFrames = false;
  r->hook = [&](Recorder*, const std::string& what) {
    // The counter grows only for FixedUpdate, because the right side of && is skipped for other
    // handlers. The third step raises the request.
    if (what == "FixedUpdate" && ++fixedSteps == 3) Application::RequestStop();
  };
  Step();
  fixedSteps = 0;
  Time::SetTimeScale(1000);
  // This frame holds 20 s of game time, enough for 1000 fixed steps if nothing bounded them, yet
  // the loop has to end after the third.
  world->Step(0.02f);
  EXPECT_TRUE(Application::StopRequested());
  // The request is not tied to this world, so it is cleared here and does not reach later tests.
  Application::ClearStopRequest();
  Time::SetTimeScale(1);
  EXPECT_EQ(fixedSteps, 3);
  r->hook = nullptr;
}

}  // namespace
}  // namespace lt::test
