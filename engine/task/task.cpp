// TaskRunner: owns the tasks of one host (a component) and resumes them pass by pass.
// Invariant: an Entry is freed only while none of this runner's tasks is executing
// (running_ == 0), so a task may stop its own runner or start new tasks from inside.
#include "engine/task/task.h"

#include <algorithm>

#include "engine/core/log.h"

namespace lt {

TaskRunner::~TaskRunner() {
  // Freeing the frames runs the destructors of their locals; they may not start new tasks here.
  ticking_ = true;
  tasks_.clear();
  started_while_ticking_.clear();
}

size_t TaskRunner::count() const {
  size_t n = 0;
  for (auto& e : tasks_) n += !e->finished;
  for (auto& e : started_while_ticking_) n += !e->finished;
  return n;
}

void TaskRunner::Run(Entry& e, TaskPhase phase, double gameTime, double realTime) {
  if (e.finished) return;
  ++running_;
  try {
    if (!e.task.Tick(phase, gameTime, realTime)) e.finished = true;
  } catch (const TracedError& ex) {
    // A script error inside the task: its own stack under the line, and an error line with a
    // stack counts as a script error for the run's error policy.
    e.finished = true;
    Debug::LogError("frame task of " + (e.owner.empty() ? std::string("(no owner)") : e.owner) +
                        " ended with an error: " + ex.what(),
                    ex.traceback());
  } catch (const std::exception& ex) {
    e.finished = true;
    Debug::LogError("frame task of " + (e.owner.empty() ? std::string("(no owner)") : e.owner) +
                    " ended with an error: " + ex.what());
  } catch (...) {
    e.finished = true;
    Debug::LogError("frame task of " + (e.owner.empty() ? std::string("(no owner)") : e.owner) +
                    " ended with an unknown error");
  }
  --running_;
}

void TaskRunner::Start(Task task, std::string owner) {
  if (task.done()) return;
  auto entry = std::make_unique<Entry>();
  entry->task = std::move(task);
  entry->owner = std::move(owner);
  Entry& e = *entry;
  // Owned before it runs, so that a StopAll from its first run reaches it.
  (ticking_ ? started_while_ticking_ : tasks_).push_back(std::move(entry));
  Run(e, TaskPhase::Update, Time::time(), Time::realtimeSinceStartup());
  Collect();
}

void TaskRunner::Tick(TaskPhase phase, double gameTime, double realTime) {
  if (ticking_) return;  // a task ticking its own runner: the outer pass covers it
  ticking_ = true;
  // Index loop: tasks_ never grows during the pass (new tasks go aside), entries stay put.
  for (size_t i = 0; i < tasks_.size(); ++i) Run(*tasks_[i], phase, gameTime, realTime);
  ticking_ = false;
  for (auto& e : started_while_ticking_) tasks_.push_back(std::move(e));
  started_while_ticking_.clear();
  Collect();
}

void TaskRunner::StopAll() {
  for (auto& e : tasks_) e->finished = true;
  for (auto& e : started_while_ticking_) e->finished = true;
  Collect();
}

void TaskRunner::Collect() {
  if (running_ > 0 || ticking_) return;
  auto gone = [](const std::unique_ptr<Entry>& e) { return e->finished; };
  // Move the finished entries out first: freeing a frame may re-enter this runner.
  std::vector<std::unique_ptr<Entry>> dead;
  auto it = std::stable_partition(tasks_.begin(), tasks_.end(), [&](auto& e) { return !gone(e); });
  for (auto j = it; j != tasks_.end(); ++j) dead.push_back(std::move(*j));
  tasks_.erase(it, tasks_.end());
  ++running_;
  dead.clear();
  --running_;
}

}  // namespace lt
