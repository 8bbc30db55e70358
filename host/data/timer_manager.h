// The frame timer list: host code asks for a timer, sets its interval, repeat count or endless
// mode and an optional start delay, subscribes handlers, and the main component's frame step
// advances every timer by the frame's game time (the caller passes the delta).
//
// Invariants:
// - `timers_` keeps creation order. Remove() only marks a timer (is_valid_ false) and drops its
//   trace; the timer leaves the list at the next Update, which walks the list from the last
//   timer to the first. Timers added by a handler during the walk sit past the walk's start
//   and are first updated on the next frame; a timer removed by a handler is never updated
//   again, whether the walk has reached it yet or not. The walk itself erases nothing: it
//   flags the marked timers it meets and one compaction pass after it takes them out, so
//   removing many timers in one frame costs one pass over the list, not one shift each. A
//   timer marked after the walk has passed it stays until the next Update, as before.
// - A timer is held by shared pointer, so an owner that keeps one after Remove() holds a live,
//   inert object rather than a dangling one.
// - A firing restarts the accumulated time from 0: overshoot is dropped and a timer fires at
//   most once per Update.
//
// Frame thread only.
#pragma once

#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lt {

// A handler list of argument-less callbacks. Raising walks a snapshot, so a handler may add or
// remove handlers (itself included) while it runs; the change applies from the next raise.
class TimerEvent {
 public:
  using Handler = std::function<void()>;
  int Add(Handler h);
  void Remove(int id);
  // Replaces every handler with `h` (none when `h` is empty); returns the new handler's id or 0.
  int Set(Handler h);
  void Clear();
  bool HasHandlers() const { return handlers_ && !handlers_->empty(); }
  void Raise() const;

 private:
  using List = std::vector<std::pair<int, Handler>>;
  std::shared_ptr<const List> handlers_;
  int next_id_ = 1;
};

class TimerManager {
 public:
  class Timer : public std::enable_shared_from_this<Timer> {
   public:
    // What every Update reads comes first, in one cache line; the events after it.
    int times_ = 0;               // remaining firings in counted mode
    float interval_ = 0;          // seconds between firings
    float elapsed_ = 0;           // seconds accumulated in the current phase
    float delay_ = 0;             // start delay still to run; 0.01 or less means none
    bool loop_forever_ = false;   // endless mode: times_ is ignored
    bool is_valid_ = false;       // raised by Add, lowered by Remove
    bool pause_ = false;          // while raised the timer does not advance
    TimerEvent eOnTimer;          // each time the interval elapses
    TimerEvent eOnTimerDelayEnd;  // once, when the start delay has elapsed

    void SetDuration(float duration) { interval_ = duration; }
    // Sets the start delay; a given `cb` replaces the delay-end handlers. A delay below 0.01
    // means none: delay_ becomes 0 and the delay-end handlers run at once.
    void SetDelay(float d, TimerEvent::Handler cb = {});
    void Update(float deltaTime);

   private:
    friend class TimerManager;
    bool leaving_ = false;  // found marked by an Update walk: leaves the list when the walk ends
  };
  using TimerPtr = std::shared_ptr<Timer>;

  static TimerManager& GetTimerManager();

  // A new, inert timer (counted mode, 0 firings left) appended to the list. `trace` is the
  // creation text kept for PrintStack; by default the caller's source position.
  TimerPtr Add(std::source_location where = std::source_location::current());
  TimerPtr Add(std::string trace);
  void Remove(const TimerPtr& t);
  void Update(float deltaTime);
  // Writes each live timer's creation trace to the log centre, one line per timer.
  void PrintStack() const;

  // Timers still in the list (live and marked), in creation order.
  const std::vector<TimerPtr>& Timers() const { return timers_; }
  // Drops every timer (tests and shutdown).
  void Clear();

 private:
  std::vector<TimerPtr> timers_;
  std::unordered_map<const Timer*, std::string> traces_;
  std::vector<size_t> leaving_scratch_;  // Update's list of positions to drop
  unsigned clears_ = 0;                  // Clear() calls, so Update can tell one happened
};

}  // namespace lt
