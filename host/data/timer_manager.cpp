#include "host/data/timer_manager.h"

#include "host/log/log_center.h"

namespace lt {

int TimerEvent::Add(Handler h) {
  if (!h) return 0;
  auto next = std::make_shared<List>(handlers_ ? *handlers_ : List{});
  int id = next_id_++;
  next->emplace_back(id, std::move(h));
  handlers_ = std::move(next);
  return id;
}

void TimerEvent::Remove(int id) {
  if (!handlers_) return;
  auto next = std::make_shared<List>(*handlers_);
  std::erase_if(*next, [id](const auto& e) { return e.first == id; });
  handlers_ = std::move(next);
}

int TimerEvent::Set(Handler h) {
  handlers_.reset();
  return Add(std::move(h));
}

void TimerEvent::Clear() { handlers_.reset(); }

void TimerEvent::Raise() const {
  auto snapshot = handlers_;  // handlers may change the list while they run
  if (!snapshot) return;
  for (const auto& e : *snapshot) e.second();
}

void TimerManager::Timer::SetDelay(float d, TimerEvent::Handler cb) {
  delay_ = d;
  if (cb) eOnTimerDelayEnd.Set(std::move(cb));
  if (d < 0.01f) {
    delay_ = 0;
    eOnTimerDelayEnd.Raise();
  }
}

void TimerManager::Timer::Update(float deltaTime) {
  if (pause_) return;
  if (!loop_forever_ && times_ < 1) return;
  elapsed_ += deltaTime;
  if (delay_ > 0.01f) {
    if (elapsed_ >= delay_) {
      delay_ = 0;
      elapsed_ = 0;
      auto keep = weak_from_this().lock();  // a handler may drop the list's reference
      eOnTimerDelayEnd.Raise();
    }
    return;  // no interval firing in the update that ends the delay
  }
  if (elapsed_ < interval_) return;
  auto keep = weak_from_this().lock();
  if (loop_forever_) {
    elapsed_ = 0;
    eOnTimer.Raise();
  } else {
    elapsed_ = 0;
    if (eOnTimer.HasHandlers()) {
      // The firing is used up even when a handler raises: otherwise a counted timer whose
      // handler fails would fire, and fail, again on every later frame.
      struct UseUp {
        int& times;
        ~UseUp() { --times; }
      } useUp{times_};
      eOnTimer.Raise();
    }
  }
}

TimerManager& TimerManager::GetTimerManager() {
  static TimerManager tSingleton_;
  return tSingleton_;
}

TimerManager::TimerPtr TimerManager::Add(std::source_location where) {
  return Add(std::string(where.file_name()) + ":" + std::to_string(where.line()) + " " + where.function_name());
}

TimerManager::TimerPtr TimerManager::Add(std::string trace) {
  auto t = std::make_shared<Timer>();
  t->is_valid_ = true;
  timers_.push_back(t);
  traces_[t.get()] = std::move(trace);
  return t;
}

void TimerManager::Remove(const TimerPtr& t) {
  if (!t) return;
  traces_.erase(t.get());
  t->is_valid_ = false;
}

void TimerManager::Update(float deltaTime) {
  // Backwards by index: a handler may append timers (past the start, so not visited), mark
  // others or clear the list. Entries never move during the walk; the ones it found marked
  // leave together afterwards, the survivors keeping their order.
  // The positions the walk found marked, highest first; they stay right while handlers only
  // append, and a Clear (counted by clears_) voids them for the flag-based fallback.
  std::vector<size_t>& leaving = leaving_scratch_;
  leaving.clear();
  const unsigned clearsBefore = clears_;
  constexpr size_t kAhead = 8;  // the walk is bound by memory with many timers: fetch ahead
  for (size_t i = timers_.size(); i-- > 0;) {
    if (i >= timers_.size()) continue;  // a handler cleared the list
    if (i >= kAhead) __builtin_prefetch(timers_[i - kAhead].get());
    Timer* t = timers_[i].get();  // Update keeps it alive itself while its handlers run
    if (!t->is_valid_) {
      t->leaving_ = true;
      leaving.push_back(i);
      continue;
    }
    t->Update(deltaTime);
  }
  if (leaving.empty()) return;
  if (clears_ != clearsBefore) {
    std::erase_if(timers_, [](const TimerPtr& t) { return t->leaving_; });
    return;
  }
  // One pass over the list itself, without touching the timers again.
  size_t out = leaving.back();
  for (size_t in = out, next = leaving.size(); in < timers_.size(); ++in) {
    if (next > 0 && leaving[next - 1] == in) {
      --next;
      continue;
    }
    timers_[out++] = std::move(timers_[in]);
  }
  timers_.resize(out);
}

void TimerManager::PrintStack() const {
  for (const auto& t : timers_) {
    auto it = traces_.find(t.get());
    if (t->is_valid_ && it != traces_.end()) LogCenter::Log(it->second);
  }
}

void TimerManager::Clear() {
  ++clears_;
  timers_.clear();
  traces_.clear();
}

}  // namespace lt
