/*
 * Makes a scale tween bounce and settle by rewriting its end points whenever it completes. Awake
 * finds the tween and hooks its completion; each completion picks the next leg, and a task replays
 * the tween at the end of the frame, hooking it again. The bounce ends by not scheduling another
 * replay.
 */
#include "host/extras/ui_spring_back.h"

#include <cmath>
#include <utility>

#include "engine/scene/game_object.h"

namespace lt {

void UISpringBack::Awake() {
  switch_ = next = finished = false;
  if (!tween_scale_script) tween_scale_script = Handle<TweenScale>(gameObject()->GetComponent<TweenScale>());
  AddCallback();
}

void UISpringBack::AddCallback() {
  TweenScale* tween = tween_scale_script.get();
  if (!tween) return;
  Handle<UISpringBack> self(this);
  // One-shot: a completion is answered once; the replay adds the callback again.
  finish_del = tween->onFinished.Add(
      [self] {
        if (UISpringBack* s = self.get()) s->OnTweenFinished();
      },
      true);
}

void UISpringBack::OnTweenFinished() {
  finish_del = 0;
  TweenScale* tween = tween_scale_script.get();
  if (!tween) return;
  // Legs alternate. For a tween from 0 to 1, the first completion sets 1 to 0.5, the next swaps to
  // 0.5 to 1, then 1 to 0.75, and so on, always returning to 1.
  switch_ = !switch_;
  if (switch_) {
    // Counted on outward legs only and tested right below, so a start value of 2 gives one bounce.
    // From 0 it goes to -1, and the size test ends the bounce instead.
    --back_times;
    const Vector3 old_from = tween->from, old_to = tween->to;
    tween->from = old_to;
    tween->to = old_to + (old_from - old_to) * 0.5f;
  } else {
    std::swap(tween->from, tween->to);
  }
  const Vector3 d = tween->to - tween->from;
  if (back_times == 0 || (std::fabs(d.x) < 0.01f && std::fabs(d.y) < 0.01f && std::fabs(d.z) < 0.01f)) {
    finished = true;
    return;
  }
  next = true;
  StartTask(ReplayAtEndOfFrame());
}

Task UISpringBack::ReplayAtEndOfFrame() {
  co_await EndOfFrame();
  next = false;
  TweenScale* tween = tween_scale_script.get();
  // Looked up again because the tween may have been destroyed during the wait.
  if (!tween) co_return;
  AddCallback();
  tween->ResetToBeginning();
  tween->PlayForward();
}

void UISpringBack::OnDestroy() {
  if (TweenScale* tween = tween_scale_script.get(); tween && finish_del) tween->onFinished.Remove(finish_del);
  finish_del = 0;
}

void UISpringBack::Register() {
  TypeBuilder<UISpringBack>("UISpringBack", Behaviour::StaticType)
      .Factory()
      .Field("tween_scale_script", &UISpringBack::tween_scale_script)
      .Field("finish_del", &UISpringBack::finish_del)
      .Field("switch_", &UISpringBack::switch_)
      .Field("next", &UISpringBack::next)
      .Field("finished", &UISpringBack::finished)
      .Field("back_times", &UISpringBack::back_times);
}

}  // namespace lt
