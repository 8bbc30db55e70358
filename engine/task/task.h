// Frame tasks: C++20 coroutines that suspend on wait instructions.
//
//   lt::Task Download(...) {
//     co_await lt::NextFrame();            // resume next frame
//     co_await lt::Seconds(1.5f);          // game time (scaled)
//     co_await lt::RealSeconds(0.5f);      // unscaled real time
//     co_await lt::EndOfFrame();           // after the GUI pass of this frame
//     co_await lt::Until([&]{ return x; }); // checked once per frame
//     co_await lt::Done(request);          // a web request (or anything with isDone())
//     co_await Inner();                    // a nested task, run in place until it ends
//   }
//
// A task is lazy: it runs when a TaskRunner starts it (up to its first wait, at once) or when
// stepped by hand. A TaskRunner (hosted by a component) resumes each task whose wait is over,
// once per frame, and destroys them all when it goes away. Step() is the hand-stepping mode:
// each call resumes the task once, ignoring its wait, except that a nested task is stepped in
// its place (the task itself continues only after the nested one has ended).
//
// When a wait ends (runner mode): NextFrame, Seconds, RealSeconds and Until end in the update
// pass of a later frame than the one in which the wait began (Seconds(0) is the next frame;
// Seconds counts game time, so under time scale 0 it never ends, RealSeconds still does);
// EndOfFrame ends in the end-of-frame pass. Each pass resumes a waiting task at most once. A
// nested task starts at once when awaited, and when it ends its parent continues at once.
// In hand stepping, starting a nested task and continuing after it are each one Step.
//
// An exception that escapes a task ends it; an awaiting parent gets it from its co_await.
// One that escapes the outermost task: the runner writes it to the engine log as an error
// naming the owner, Tick() and Step() rethrow it to the caller (once).
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace lt {

class Task;

struct NextFrame {};
struct Seconds {
  float seconds;
};
struct RealSeconds {
  float seconds;
};
struct EndOfFrame {};
struct Until {
  std::function<bool()> condition;
};

// Awaits anything with isDone() (web requests, loads) through a handle-like pointer.
template <class H>
Until Done(H handle) {
  return Until{[h = std::move(handle)] { return !h || h->isDone(); }};
}

enum class TaskPhase { Update, EndOfFrame };

namespace detail {
struct TaskPromiseBase;
struct WaitState {
  enum Kind { None, Frame, GameTime, RealTime, FrameEnd, Condition, Nested } kind = None;
  int frame = 0;  // frame count when the wait began: frame-bound waits end in a later frame
  double until = 0;
  std::function<bool()> condition;
  std::coroutine_handle<> nested;  // owned by the awaiting frame's Task temporary
  TaskPromiseBase* nestedPromise = nullptr;
};
struct TaskPromiseBase {
  WaitState wait;
  std::exception_ptr error;
};
}  // namespace detail

class Task {
 public:
  struct promise_type : detail::TaskPromiseBase {
    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    template <class W>
    auto await_transform(W w);
    auto await_transform(Task&& nested);
  };

  Task() = default;
  Task(Task&& o) noexcept;
  Task& operator=(Task&& o) noexcept;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task();

  bool valid() const { return bool(h_); }
  bool done() const { return !h_ || h_.done(); }
  // Hand stepping: see the file comment. Returns true while the task is not finished.
  bool Step();

  // Runner use: resumes if the wait is over in this phase at the given times.
  // Returns true while the task is not finished.
  bool Tick(TaskPhase phase, double gameTime, double realTime);

 private:
  explicit Task(std::coroutine_handle<promise_type> h) : h_(h) {}
  void RethrowError();
  std::coroutine_handle<promise_type> h_;
  friend struct NestedAwaiter;
};

class TaskRunner {
 public:
  TaskRunner() = default;
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;
  ~TaskRunner();

  // Starts the task: it runs at once up to its first wait. `owner` names it in error lines.
  void Start(Task task, std::string owner = {});
  // Resumes every task whose wait is over in this phase; tasks started during the pass wait
  // for the next pass.
  void Tick(TaskPhase phase, double gameTime, double realTime);
  // Ends every task. Called from inside one of the runner's own tasks, the frames are freed
  // once that task has suspended.
  void StopAll();
  // Tasks not yet finished.
  size_t count() const;

 private:
  struct Entry {
    Task task;
    std::string owner;
    bool finished = false;  // ended, failed or stopped; removed when no task is running
  };
  void Run(Entry& e, TaskPhase phase, double gameTime, double realTime);
  void Collect();
  std::vector<std::unique_ptr<Entry>> tasks_;
  bool ticking_ = false;
  int running_ = 0;  // resumes in progress (entries are only freed at 0)
  std::vector<std::unique_ptr<Entry>> started_while_ticking_;
};

}  // namespace lt

#include "engine/task/task_impl.h"
