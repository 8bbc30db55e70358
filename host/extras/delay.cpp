#include "host/extras/delay.h"

#include <vector>

#include "engine/scene/game_object.h"

namespace lt {

void Delay::Start() {
  GameObject* go = gameObject();
  std::vector<Handle<GameObject>> objects;
  for (GameObject* g : go->Subtree(true)) objects.emplace_back(g);
  // Children first, so that each is switched off while its parent still is on.
  for (auto it = objects.rbegin(); it != objects.rend(); ++it)
    if (GameObject* g = it->get()) g->SetActive(false);
  TimerManager& timers = TimerManager::GetTimerManager();
  if (timer_) timers.Remove(timer_);
  timer_ = timers.Add(std::string("Delay"));
  timer_->times_ = 1;  // a timer with no firing left does not run its delay either
  std::weak_ptr<TimerManager::Timer> weak = timer_;
  timer_->SetDelay(delayTime, [objects, weak] {
    for (const Handle<GameObject>& h : objects)
      if (GameObject* g = h.get()) g->SetActive(true);
    if (auto t = weak.lock()) TimerManager::GetTimerManager().Remove(t);
  });
}

void Delay::OnDestroy() {
  if (timer_) TimerManager::GetTimerManager().Remove(timer_);
  timer_.reset();
}

void Delay::Register() {
  TypeBuilder<Delay>("Delay", Behaviour::StaticType).Factory().Field("delayTime", &Delay::delayTime);
}

}  // namespace lt
