// The bouncing scale: each time the object's scale tween completes, the tween is turned round
// about its first end scale with half the previous swing, until `back_times` returns have been
// made or the swing is below 0.01 on every axis.
#pragma once

#include "engine/scene/component.h"
#include "engine/task/task.h"
#include "engine/ui/tweens.h"

namespace lt {

class UISpringBack : public Behaviour {
  LT_OBJECT(UISpringBack)
 public:
  Handle<TweenScale> tween_scale_script;  // the scale tween on the same object
  int finish_del = 0;                     // its completion callback's id in the tween's list (0: none)
  bool switch_ = false;
  bool next = false;
  bool finished = false;
  int32_t back_times = 0;

  void Awake() override;
  // What one completion of the tween does.
  void OnTweenFinished();
  void OnDestroy() override;
  static void Register();

 private:
  void AddCallback();
  Task ReplayAtEndOfFrame();
};

}  // namespace lt
