// Inline part of engine/task/task.h: the awaiters behind each wait kind and the stepping of a
// task chain. A chain is the outermost task plus the nested tasks it awaits, each parent's
// wait pointing at its child; the innermost unfinished one (the leaf) is the one that runs.
#pragma once

#include <type_traits>
#include <utility>

#include "engine/core/time.h"

namespace lt {

namespace detail {

// Records a wait in the promise when the coroutine suspends.
struct WaitAwaiter {
  TaskPromiseBase* promise;
  WaitState wait;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<>) noexcept { promise->wait = std::move(wait); }
  void await_resume() const noexcept {}
};

inline bool WaitIsOver(const WaitState& w, TaskPhase phase, double gameTime, double realTime) {
  bool laterUpdate = phase == TaskPhase::Update && Time::frameCount() > w.frame;
  switch (w.kind) {
    case WaitState::None:
      return true;
    case WaitState::Frame:
      return laterUpdate;
    case WaitState::GameTime:
      return laterUpdate && gameTime >= w.until;
    case WaitState::RealTime:
      return laterUpdate && realTime >= w.until;
    case WaitState::FrameEnd:
      return phase == TaskPhase::EndOfFrame;
    case WaitState::Condition:
      return laterUpdate && (!w.condition || w.condition());
    // The leaf waits on a nested task only once that one has finished: continue after it.
    case WaitState::Nested:
      return !w.nested || w.nested.done();
  }
  return false;
}

struct ChainLevel {
  std::coroutine_handle<> handle;
  TaskPromiseBase* promise;
};

// Extends the chain down to its leaf: the innermost task that has not finished.
template <class Chain>
void ExtendToLeaf(Chain& chain) {
  for (;;) {
    const WaitState& w = chain.back().promise->wait;
    if (w.kind != WaitState::Nested || !w.nested || w.nested.done()) return;
    chain.push_back({w.nested, w.nestedPromise});
  }
}

inline void ResumeLevel(const ChainLevel& level) {
  level.promise->wait = WaitState{};
  level.handle.resume();
}

}  // namespace detail

// co_await of a nested task: the parent waits with the child recorded in its wait; the child
// Task itself lives in this awaiter (in the parent's frame), so freeing the parent frees it.
struct NestedAwaiter {
  detail::TaskPromiseBase* parent;
  Task child;
  bool await_ready() const noexcept { return child.done(); }
  void await_suspend(std::coroutine_handle<>) noexcept {
    parent->wait = detail::WaitState{};
    parent->wait.kind = detail::WaitState::Nested;
    parent->wait.nested = child.h_;
    parent->wait.nestedPromise = &child.h_.promise();
  }
  void await_resume() {
    if (child.h_) child.RethrowError();
  }
};

template <class W>
auto Task::promise_type::await_transform(W w) {
  using T = std::decay_t<W>;
  detail::WaitState s;
  s.frame = Time::frameCount();
  if constexpr (std::is_same_v<T, NextFrame>) {
    s.kind = detail::WaitState::Frame;
  } else if constexpr (std::is_same_v<T, Seconds>) {
    s.kind = detail::WaitState::GameTime;
    s.until = static_cast<double>(Time::time()) + w.seconds;
  } else if constexpr (std::is_same_v<T, RealSeconds>) {
    s.kind = detail::WaitState::RealTime;
    s.until = Time::realtimeSinceStartup() + w.seconds;
  } else if constexpr (std::is_same_v<T, EndOfFrame>) {
    s.kind = detail::WaitState::FrameEnd;
  } else if constexpr (std::is_same_v<T, Until>) {
    s.kind = detail::WaitState::Condition;
    s.condition = std::move(w.condition);
  } else {
    static_assert(sizeof(T) == 0, "co_await in a Task takes a wait instruction or a Task rvalue");
  }
  return detail::WaitAwaiter{this, std::move(s)};
}

inline auto Task::promise_type::await_transform(Task&& nested) { return NestedAwaiter{this, std::move(nested)}; }

inline Task::Task(Task&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}

inline Task& Task::operator=(Task&& o) noexcept {
  if (this != &o) {
    if (h_) h_.destroy();
    h_ = std::exchange(o.h_, nullptr);
  }
  return *this;
}

inline Task::~Task() {
  if (h_) h_.destroy();
}

inline void Task::RethrowError() {
  if (std::exception_ptr e = std::exchange(h_.promise().error, nullptr)) std::rethrow_exception(e);
}

inline bool Task::Step() {
  if (!h_) return false;
  if (!h_.done()) {
    std::vector<detail::ChainLevel> chain{{h_, &h_.promise()}};
    detail::ExtendToLeaf(chain);
    detail::ResumeLevel(chain.back());
  }
  if (h_.done()) {
    RethrowError();
    return false;
  }
  return true;
}

inline bool Task::Tick(TaskPhase phase, double gameTime, double realTime) {
  if (!h_) return false;
  if (!h_.done()) {
    std::vector<detail::ChainLevel> chain{{h_, &h_.promise()}};
    detail::ExtendToLeaf(chain);
    if (detail::WaitIsOver(chain.back().promise->wait, phase, gameTime, realTime)) {
      for (;;) {
        detail::ResumeLevel(chain.back());
        if (chain.back().handle.done()) {
          if (chain.size() == 1) break;
          chain.pop_back();  // a finished nested task hands control back to its parent at once
          continue;
        }
        detail::ExtendToLeaf(chain);
        // A nested task awaited just now has not run yet: it starts at once.
        if (chain.back().promise->wait.kind != detail::WaitState::None) break;
      }
    }
  }
  if (h_.done()) {
    RethrowError();
    return false;
  }
  return true;
}

}  // namespace lt
