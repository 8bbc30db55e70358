// Tweens: behaviours that move a value from `from` to `to` over `duration` seconds, stepped
// by the frame loop (Update), and the spring that eases a panel to a target position.
//
// Timing: a tween advances by the frame's unscaled delta (or the scaled delta when
// ignoreTimeScale is false), after `delay` seconds have passed since it was (re)started.
// Style Once: the tween ends on the frame its factor reaches the end (1 forward, 0 in
// reverse): it samples the end value exactly, disables itself and runs onFinished once;
// Play/PlayForward/PlayReverse enable it again. Loop wraps to the start; PingPong turns
// round; neither finishes. A duration of 0 or less jumps to the end on its first step.
// onFinished runs with UITweener::current naming the tween.
#pragma once

#include "engine/math/color.h"
#include "engine/math/vector.h"
#include "engine/scene/component.h"
#include "engine/ui/ui_events.h"

namespace lt {

class GameObject;

enum class UITweenMethod { Linear, EaseIn, EaseOut, EaseInOut };
enum class UITweenStyle { Once, Loop, PingPong };

class UITweener : public Behaviour {
  LT_OBJECT(UITweener)
 public:
  UITweenMethod method = UITweenMethod::Linear;
  UITweenStyle style = UITweenStyle::Once;
  float duration = 1;
  float delay = 0;
  bool ignoreTimeScale = true;
  int tweenGroup = 0;
  UICallbackList onFinished;

  // Position along the tween, 0 (from) to 1 (to).
  float tweenFactor() const { return factor_; }
  void set_tweenFactor(float f);
  // +1 playing forward, -1 in reverse.
  int direction() const { return forward_ ? 1 : -1; }

  void Play(bool forward);
  void PlayForward() { Play(true); }
  void PlayReverse() { Play(false); }
  void Toggle() { Play(!forward_); }
  // Back to the start of the current direction (restarting the delay), sampled there.
  void ResetToBeginning();
  // Applies the value at `factor` (eased by `method`).
  void Sample(float factor, bool isFinished);
  // Advances by `dt` seconds (what Update does with the frame's delta).
  void Step(float dt);

  void Update() override;

  static UITweener* current;
  // Easing of a linear factor in [0, 1].
  static float Ease(UITweenMethod method, float t);
  static void Register();

 protected:
  // Applies the eased factor to the target value.
  virtual void OnUpdate(float eased, bool isFinished) = 0;
  // Shared part of the Begin helpers: configure for a fresh run and enable.
  void BeginRun(float duration);
  // The Begin helpers: the tweener of type T on `go` (added when missing) runs from its
  // current value to `to` over `duration`; `prepare` first sets what that value depends on.
  // Defined and instantiated in tweens.cpp only.
  template <class T, class V, class Prepare>
  static T* BeginFromCurrent(GameObject* go, float duration, V to, Prepare prepare);

 private:
  float factor_ = 0;
  float delay_left_ = 0;
  bool forward_ = true;
  bool delay_armed_ = true;  // the delay counts from the first step after a (re)start
};

// The alpha of the widget on the same object, else its panel.
class TweenAlpha : public UITweener {
  LT_OBJECT(TweenAlpha)
 public:
  float from = 1, to = 1;
  float value() const;
  void set_value(float a);
  static TweenAlpha* Begin(GameObject* go, float duration, float alpha);
  static void Register();

 protected:
  void OnUpdate(float eased, bool isFinished) override;

 private:
  float own_ = 1;  // the value when the object has neither widget nor panel
};

// The local (or world) position of the object.
class TweenPosition : public UITweener {
  LT_OBJECT(TweenPosition)
 public:
  Vector3 from, to;
  bool worldSpace = false;
  Vector3 value() const;
  void set_value(Vector3 v);
  static TweenPosition* Begin(GameObject* go, float duration, Vector3 pos, bool worldSpace = false);
  static void Register();

 protected:
  void OnUpdate(float eased, bool isFinished) override;
};

// The local scale of the object.
class TweenScale : public UITweener {
  LT_OBJECT(TweenScale)
 public:
  Vector3 from = Vector3::one(), to = Vector3::one();
  Vector3 value() const;
  void set_value(Vector3 v);
  static TweenScale* Begin(GameObject* go, float duration, Vector3 scale);
  static void Register();

 protected:
  void OnUpdate(float eased, bool isFinished) override;
};

// The colour of the widget on the same object.
class TweenColor : public UITweener {
  LT_OBJECT(TweenColor)
 public:
  Color from = Color::white(), to = Color::white();
  Color value() const;
  void set_value(Color c);
  static TweenColor* Begin(GameObject* go, float duration, Color color);
  static void Register();

 protected:
  void OnUpdate(float eased, bool isFinished) override;

 private:
  Color own_ = Color::white();
};

// Eases the object's local position towards `target` (1 - e^(-strength t) of the way per
// t seconds of unscaled time). On a clipping panel the clip offset moves the other way, so
// the clipped view stays put while the content moves. Within 0.01 of the target it snaps
// there, disables itself and runs onFinished once.
class SpringPanel : public Behaviour {
  LT_OBJECT(SpringPanel)
 public:
  Vector3 target;
  float strength = 10;
  UICallbackList onFinished;

  static SpringPanel* Begin(GameObject* go, Vector3 pos, float strength);
  void Step(float dt);
  void Update() override;

  static SpringPanel* current;
  static void Register();
};

}  // namespace lt
