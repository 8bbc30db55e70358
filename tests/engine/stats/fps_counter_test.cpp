// The frame-rate counter: fixed deltas read a fixed rate, time scale does not matter, the rate
// changes only when an interval completes, and it hosts frame tasks once per frame.
#include <gtest/gtest.h>

#include "engine/core/time.h"
#include "engine/stats/fps_counter.h"
#include "engine/task/task.h"
#include "tests/engine/scene/scene_fixture.h"

namespace lt::test {
namespace {

class FPSCounterTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    RegisterStatsTypes();
    go = Make("logic");
    counter = FPSCounter::On(go.get());
  }
  void TearDown() override {
    Time::SetTimeScale(1);
    SceneTest::TearDown();
  }
  void StepWith(float delta, int frames) {
    for (int i = 0; i < frames; ++i) world->Step(delta);
  }
  Handle<GameObject> go;
  FPSCounter* counter = nullptr;
};

TEST_F(FPSCounterTest, ReadsTheRateOfFixedDeltasWhateverTheTimeScale) {
  EXPECT_EQ(counter->fps(), 0.0f);
  EXPECT_EQ(FPSCounter::On(go.get()), counter);  // one counter per object
  EXPECT_EQ(FPSCounter::On(nullptr), nullptr);
  struct Case {
    float delta, timeScale, expect;
  };
  for (const Case& c : {Case{1.0f / 30, 1, 30}, Case{0.0333f, 0, 30.03f}, Case{0.02f, 1, 50}, Case{0.1f, 0.5f, 10}}) {
    SCOPED_TRACE(c.delta);
    Time::SetTimeScale(c.timeScale);
    StepWith(c.delta, 80);  // past the interval that mixes the rates, and one more
    EXPECT_NEAR(counter->fps(), c.expect, 0.05f);
  }
}

TEST_F(FPSCounterTest, TheRateChangesWhenAnIntervalCompletes) {
  StepWith(0.1f, 5);  // one full interval at 10 fps
  EXPECT_NEAR(counter->fps(), 10, 1e-3);
  StepWith(0.02f, 10);  // 0.2 s at 50 fps: the interval is not over
  EXPECT_NEAR(counter->fps(), 10, 1e-3);
  StepWith(0.02f, 15);  // 0.5 s now
  EXPECT_NEAR(counter->fps(), 50, 1e-2);
}

Task CountFrames(int* n, int until) {
  while (*n < until) {
    ++*n;
    co_await NextFrame();
  }
}

TEST_F(FPSCounterTest, HostsFrameTasksOncePerFrame) {
  int n = 0;
  counter->StartTask(CountFrames(&n, 5));
  EXPECT_EQ(n, 1);  // a task runs to its first wait at once
  Step(2);
  EXPECT_EQ(n, 3);
  counter->set_enabled(false);  // a disabled counter still runs its tasks
  Step(10);
  EXPECT_EQ(n, 5);
}

}  // namespace
}  // namespace lt::test
