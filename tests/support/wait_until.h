// Bounded waits for tests that wait on another thread or process (a server starting, a file
// appearing): the condition is polled until it holds or the bound passes, so a loaded machine
// makes a test slower, never hung. The bound is generous on purpose: it is a guard against a
// hang, not a timing assertion.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace lt::test {

inline constexpr std::chrono::milliseconds kWaitBound{20000};

// True as soon as `done()` holds; false when it still does not after `bound`.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = kWaitBound,
                      std::chrono::milliseconds poll = std::chrono::milliseconds(2)) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(poll);
  }
  return true;
}

}  // namespace lt::test
