// Delayed activation: when it starts, its object and every object below it are deactivated,
// and activated again `delayTime` seconds of game time later (through the frame timers, which
// keep running while the object is inactive).
#pragma once

#include <memory>

#include "engine/scene/component.h"
#include "host/data/timer_manager.h"

namespace lt {

class Delay : public Behaviour {
  LT_OBJECT(Delay)
 public:
  float delayTime = 1;

  void Start() override;
  void OnDestroy() override;
  static void Register();

 private:
  TimerManager::TimerPtr timer_;
};

}  // namespace lt
