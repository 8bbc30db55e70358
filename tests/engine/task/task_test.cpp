// Frame tasks on their own: a hand-driven clock stands in for the World so that every wait
// kind, nesting, hand stepping, errors and teardown can be checked frame by frame.
#include "engine/task/task.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/time.h"

namespace lt {
namespace {

// Fixture that plays the part of the frame loop: Frame moves the global clock and ticks a
// TaskRunner twice, while tasks write stamped entries into log. The members that tasks touch are
// public because free coroutines such as Inner, and lambdas holding a plain TaskTest pointer,
// reach them from outside the class.
class TaskTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The clock is global state, so it is reset here and in TearDown; otherwise the frame numbers
    // in the stamps would depend on which test ran before.
    MutableTimeState() = TimeState{};
    Debug::SetFrameThread();
    // The listener captures this, so TearDown has to remove it before the fixture is destroyed.
    // Other log types are dropped, which lets a test treat an empty errors list as "no task
    // failed".
    listener_ = Debug::AddListener([this](const std::string& m, const std::string&, LogType t) {
      if (t == LogType::Error) errors.push_back(m);
    });
    previous_sink_ = Debug::SetConsoleSink([](LogType, std::string_view) {});
  }
  void TearDown() override {
    Debug::RemoveListener(listener_);
    Debug::SetConsoleSink(previous_sink_);
    MutableTimeState() = TimeState{};
  }
  // One frame: time advances, then the update pass and the end-of-frame pass.
  void Frame(TaskRunner& runner, float dt = 0.25f) {
    // The default step of 0.25 is exact in binary, so four frames add up to exactly 1.0 and a
    // one-second wait ends in frame 4 with no rounding slack.
    TimeState& t = MutableTimeState();
    ++t.frameCount;
    t.unscaledDeltaTime = dt;
    t.unscaledTime += dt;
    t.realtimeSinceStartup += dt;
    // Only the scaled clock follows timeScale: at scale 2 a frame adds 0.5 game seconds, at scale
    // 0 it adds none, while the real clock still gains dt.
    t.deltaTime = dt * t.timeScale;
    t.time += t.deltaTime;
    phase = "update";
    // The Update pass must come before the EndOfFrame pass; phase is set ahead of each so that a
    // stamp tells which pass resumed the task.
    runner.Tick(TaskPhase::Update, t.time, t.realtimeSinceStartup);
    phase = "end";
    runner.Tick(TaskPhase::EndOfFrame, t.time, t.realtimeSinceStartup);
    phase = "outside";
  }
  std::string Stamp(const std::string& what) const {
    return what + "@" + std::to_string(Time::frameCount()) + "/" + phase;
  }

  std::vector<std::string> log;
  std::vector<std::string> errors;
  // Holds "outside" between frames, so work done directly inside Start is stamped "@0/outside"
  // before the first Frame.
  std::string phase = "outside";

 private:
  int listener_ = 0;
  ConsoleSink previous_sink_;
};

// Every wait kind, under several time scales: the frame and pass in which the task continues.
TEST_F(TaskTest, EachWaitKindEndsInTheDocumentedFrame) {
  struct Case {
    const char* name;
    float timeScale;
    std::function<Task(TaskTest*)> body;
    std::string resumed;  // empty: still waiting after 20 frames
  };
  // The returned lambda is a coroutine that captures wait. Captures live in the closure and not in
  // the coroutine frame, so the closure must outlive the task; here the cases vector keeps it
  // until the test ends.
  auto waitFor = [](auto wait) {
    return [wait](TaskTest* t) -> Task {
      co_await wait;
      t->log.push_back(t->Stamp("resumed"));
    };
  };
  // With 0.25 s frames, one game second takes 4 frames at scale 1 and 2 frames at scale 2, and is
  // never reached at scale 0. Real seconds take 4 frames under both scales listed. A zero wait
  // still costs one frame.
  std::vector<Case> cases = {
      {"next frame", 1, waitFor(NextFrame{}), "resumed@1/update"},
      {"zero seconds", 1, waitFor(Seconds{0}), "resumed@1/update"},
      {"game seconds", 1, waitFor(Seconds{1}), "resumed@4/update"},
      {"game seconds, scale 2", 2, waitFor(Seconds{1}), "resumed@2/update"},
      {"game seconds, scale 0", 0, waitFor(Seconds{1}), ""},
      {"real seconds, scale 0", 0, waitFor(RealSeconds{1}), "resumed@4/update"},
      {"real seconds, scale 2", 2, waitFor(RealSeconds{1}), "resumed@4/update"},
      {"end of frame", 1, waitFor(EndOfFrame{}), "resumed@1/end"},
      {"until", 1, waitFor(Until{[] { return Time::frameCount() >= 3; }}), "resumed@3/update"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset before setting the scale: in the other order the fresh state would overwrite the
    // case's scale.
    MutableTimeState() = TimeState{};
    Time::SetTimeScale(c.timeScale);
    log.clear();
    TaskRunner runner;
    runner.Start(c.body(this), "test");
    // The loop stops at the first entry. The limit of 20 frames is 5 real seconds, well past the
    // longest wait in the table, so an endless wait shows up as an empty log.
    for (int i = 0; i < 20 && log.empty(); ++i) Frame(runner);
    EXPECT_EQ(log.empty() ? "" : log[0], c.resumed);
    EXPECT_EQ(runner.count(), c.resumed.empty() ? 1u : 0u);
  }
}

TEST_F(TaskTest, WaitsInALoopResumeOncePerPass) {
  TaskRunner runner;
  runner.Start(
      [](TaskTest* t) -> Task {
        // The two waits alternate between passes, so one turn of the loop spans one frame. The
        // task has no end and is still suspended when the runner goes out of scope.
        for (;;) {
          co_await NextFrame{};
          t->log.push_back(t->Stamp("tick"));
          co_await EndOfFrame{};
          t->log.push_back(t->Stamp("end"));
        }
      }(this),
      "loop");
  Frame(runner);
  Frame(runner);
  EXPECT_EQ(log, (std::vector<std::string>{"tick@1/update", "end@1/end", "tick@2/update", "end@2/end"}));
}

// With frames at 0 the loop body is skipped and the task finishes without suspending, so both
// entries carry the same stamp.
Task Inner(TaskTest* t, int frames) {
  t->log.push_back(t->Stamp("inner start"));
  for (int i = 0; i < frames; ++i) co_await NextFrame{};
  t->log.push_back(t->Stamp("inner end"));
}

TEST_F(TaskTest, NestedTaskRunsInPlaceAndHandsBackAtOnce) {
  TaskRunner runner;
  runner.Start(
      [](TaskTest* t) -> Task {
        t->log.push_back(t->Stamp("outer start"));
        co_await Inner(t, 2);
        t->log.push_back(t->Stamp("outer after inner"));
        co_await Inner(t, 0);  // ends without waiting: the outer task goes straight on
        t->log.push_back(t->Stamp("outer end"));
      }(this),
      "outer");
  // Inner is already waiting here, yet the count is 1: a nested task is part of the task that
  // awaits it and gets no entry of its own.
  EXPECT_EQ(runner.count(), 1u);
  // The two waits of the first Inner end in frames 1 and 2, and everything after them runs in
  // frame 2. The third frame shows that nothing is left to resume.
  for (int i = 0; i < 3; ++i) Frame(runner);
  EXPECT_EQ(log, (std::vector<std::string>{"outer start@0/outside", "inner start@0/outside", "inner end@2/update",
                                           "outer after inner@2/update", "inner start@2/update", "inner end@2/update",
                                           "outer end@2/update"}));
  EXPECT_EQ(runner.count(), 0u);
}

TEST_F(TaskTest, DeeplyNestedWaitsAreHonoured) {
  TaskRunner runner;
  runner.Start(
      [](TaskTest* t) -> Task {
        // Arguments are copied into the coroutine frame, so these lambdas take t as a parameter
        // and capture nothing; the temporary closure can then go away while the task is suspended.
        co_await [](TaskTest* t) -> Task {
          co_await [](TaskTest* t) -> Task {
            // 0.5 s is two frames of 0.25, and all three levels then unwind in that same pass.
            co_await Seconds{0.5f};
            t->log.push_back(t->Stamp("innermost"));
          }(t);
          t->log.push_back(t->Stamp("middle"));
        }(t);
        t->log.push_back(t->Stamp("outer"));
      }(this),
      "deep");
  for (int i = 0; i < 3; ++i) Frame(runner);
  EXPECT_EQ(log, (std::vector<std::string>{"innermost@2/update", "middle@2/update", "outer@2/update"}));
}

// Hand stepping ignores waits, steps a nested task in its parent's place, and takes one call
// for each resume: the parent continues one Step after the nested task has ended.
TEST_F(TaskTest, HandSteppingResumesOncePerCall) {
  Task task = [](TaskTest* t) -> Task {
    t->log.push_back("a");
    co_await NextFrame{};
    t->log.push_back("b");
    co_await Seconds{1000};
    t->log.push_back("c");
    co_await [](TaskTest* t) -> Task {
      t->log.push_back("d");
      // This condition can't become true, so reaching "e" proves that Step resumes the task
      // without asking the wait.
      co_await Until{[] { return false; }};
      t->log.push_back("e");
    }(t);
    t->log.push_back("f");
    co_await RealSeconds{1000};
    t->log.push_back("g");
  }(this);
  EXPECT_TRUE(log.empty()) << "a task is lazy";
  const std::vector<std::pair<std::string, bool>> steps = {{"a", true}, {"b", true}, {"c", true}, {"d", true},
                                                           {"e", true}, {"f", true}, {"g", false}};
  for (const auto& [entry, running] : steps) {
    SCOPED_TRACE(entry);
    // Step returns whether the task is still unfinished, so the call that logs "g" and runs off
    // the end already gives false. "e" and "f" need two calls because the nested task ends on the
    // first of them.
    EXPECT_EQ(task.Step(), running);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), entry);
  }
  EXPECT_EQ(log.size(), steps.size());
  EXPECT_FALSE(task.Step());
  EXPECT_TRUE(task.done());
}

TEST_F(TaskTest, HandSteppedErrorIsRethrownOnce) {
  Task task = []() -> Task {
    co_await NextFrame{};
    throw std::runtime_error("boom");
  }();
  EXPECT_TRUE(task.Step());
  EXPECT_THROW(task.Step(), std::runtime_error);
  EXPECT_TRUE(task.done());
  // The error left through the previous Step; a finished task takes further calls quietly.
  EXPECT_FALSE(task.Step());
}

TEST_F(TaskTest, ErrorEndsTheTaskAndIsLoggedWithTheOwner) {
  TaskRunner runner;
  runner.Start(
      [](TaskTest* t) -> Task {
        co_await NextFrame{};
        throw std::runtime_error("broken manifest");
      }(this),
      "Bootstrap");
  // Started after the failing task, so in frame 1 the runner has to get past the error to reach
  // this one in the same pass.
  runner.Start(
      [](TaskTest* t) -> Task {
        for (;;) {
          co_await NextFrame{};
          t->log.push_back(t->Stamp("other"));
        }
      }(this),
      "Other");
  Frame(runner);
  Frame(runner);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Bootstrap"), std::string::npos);
  EXPECT_NE(errors[0].find("broken manifest"), std::string::npos);
  EXPECT_EQ(runner.count(), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"other@1/update", "other@2/update"})) << "the other task goes on";
}

TEST_F(TaskTest, NestedErrorReachesTheAwaitingParent) {
  TaskRunner runner;
  runner.Start(
      [](TaskTest* t) -> Task {
        try {
          // The exception is rethrown at this co_await, inside the parent's try block. Since the
          // parent handles it, the runner sees a normal end and logs nothing.
          co_await []() -> Task {
            co_await NextFrame{};
            throw std::runtime_error("inner failed");
          }();
        } catch (const std::runtime_error& e) {
          t->log.push_back(t->Stamp(std::string("caught ") + e.what()));
        }
      }(this),
      "parent");
  Frame(runner);
  EXPECT_EQ(log, (std::vector<std::string>{"caught inner failed@1/update"}));
  EXPECT_TRUE(errors.empty());
}

TEST_F(TaskTest, ErrorBeforeTheFirstWaitIsLoggedAtStart) {
  TaskRunner runner;
  runner.Start(
      []() -> Task {
        throw std::logic_error("at once");
        // Not reached, but it makes the lambda a coroutine. Without it the body would be an
        // ordinary function and would throw while the argument is evaluated, before Start is
        // entered.
        co_return;
      }(),
      "Eager");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("at once"), std::string::npos);
  EXPECT_EQ(runner.count(), 0u);
}

// Frames suspended inside nested awaits are freed with the runner (ASan reports leaks).
TEST_F(TaskTest, DestroyingTheRunnerFreesWaitingFrames) {
  // The use count tells how many frames are alive: 1 for this pointer plus 3 tasks with 2 frames
  // each gives 7 while they wait.
  auto alive = std::make_shared<int>(0);
  {
    TaskRunner runner;
    for (int i = 0; i < 3; ++i) {
      runner.Start(
          [](std::shared_ptr<int> keep) -> Task {
            co_await [](std::shared_ptr<int> keep2) -> Task { co_await Seconds{100}; }(keep);
            co_await NextFrame{};
          }(alive),
          "waiting");
    }
    Frame(runner);
    EXPECT_EQ(alive.use_count(), 7);  // each outer frame and each inner frame holds one
  }
  EXPECT_EQ(alive.use_count(), 1);
}

TEST_F(TaskTest, StopAllFromInsideATaskFreesFramesAfterItSuspends) {
  auto alive = std::make_shared<int>(0);
  TaskRunner runner;
  runner.Start([](std::shared_ptr<int> keep) -> Task { co_await Seconds{100}; }(alive), "victim");
  runner.Start(
      [](TaskRunner* r, TaskTest* t) -> Task {
        co_await NextFrame{};
        // The calling task is still executing, so its own frame can't be freed here; the next
        // entry is still logged, and the frame goes once the task suspends at the following
        // co_await.
        r->StopAll();
        t->log.push_back("still running after StopAll");
        co_await NextFrame{};
        t->log.push_back("must not resume");
      }(&runner, this),
      "stopper");
  Frame(runner);
  Frame(runner);
  EXPECT_EQ(log, (std::vector<std::string>{"still running after StopAll"}));
  EXPECT_EQ(runner.count(), 0u);
  EXPECT_EQ(alive.use_count(), 1);
}

TEST_F(TaskTest, TaskStartedDuringAPassRunsAtOnceThenWaitsForTheNextPass) {
  TaskRunner runner;
  runner.Start(
      [](TaskRunner* r, TaskTest* t) -> Task {
        co_await EndOfFrame{};
        // The child runs to its first wait inside the parent's end-of-frame pass. That pass must
        // not satisfy the child's own EndOfFrame, hence the resume in frame 2.
        r->Start(
            [](TaskTest* t) -> Task {
              t->log.push_back(t->Stamp("child first run"));
              co_await EndOfFrame{};
              t->log.push_back(t->Stamp("child resumed"));
            }(t),
            "child");
      }(&runner, this),
      "parent");
  Frame(runner);
  Frame(runner);
  EXPECT_EQ(log, (std::vector<std::string>{"child first run@1/end", "child resumed@2/end"}));
}

TEST_F(TaskTest, DoneWaitsForAnythingWithIsDone) {
  struct Request {
    bool finished = false;
    bool isDone() const { return finished; }
  };
  auto request = std::make_shared<Request>();
  TaskRunner runner;
  runner.Start(
      [](std::shared_ptr<Request> r, TaskTest* t) -> Task {
        co_await Done(r);
        t->log.push_back(t->Stamp("done"));
        co_await Done(std::shared_ptr<Request>());  // no request: nothing to wait for beyond a frame
        t->log.push_back(t->Stamp("empty"));
      }(request, this),
      "web");
  Frame(runner);
  Frame(runner);
  // Set between frames 2 and 3, so the check in frame 3's update pass is the first to see it. The
  // null request that follows counts as done and costs one more frame, giving frame 4.
  request->finished = true;
  Frame(runner);
  Frame(runner);
  EXPECT_EQ(log, (std::vector<std::string>{"done@3/update", "empty@4/update"}));
}

}  // namespace
}  // namespace lt
