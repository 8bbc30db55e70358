// Tween stepping, easing, the concrete tweens and the spring panel.
#include "engine/ui/tweens.h"

#include <cmath>

#include "engine/core/time.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"
#include "engine/ui/ui_fields.h"
#include "engine/ui/widgets.h"

namespace lt {

namespace {
// A factor this close to an end counts as the end, so that deltas that add up to the
// duration in decimal (0.02 x 5 = 0.1) finish on that frame despite float rounding.
constexpr float kEndSlack = 1e-5f;

template <class T>
T* GetOrAdd(GameObject* go) {
  // Callers get nullptr for a missing or destroyed object, and an existing component is reused, so
  // repeated Begin calls do not stack up tweens of one type.
  if (!go || !go->alive()) return nullptr;
  if (T* t = go->GetComponent<T>()) return t;
  return go->AddComponent<T>();
}
}  // namespace

UITweener* UITweener::current = nullptr;

// Starts from whatever the object shows now, so beginning again in the middle of a run continues
// without a jump. `prepare` has to run before value() is read, because it can change what value()
// means, as worldSpace does for TweenPosition. A reused tween keeps its method, delay,
// ignoreTimeScale and onFinished list.
template <class T, class V, class Prepare>
T* UITweener::BeginFromCurrent(GameObject* go, float duration, V to, Prepare prepare) {
  T* t = GetOrAdd<T>(go);
  if (!t) return nullptr;
  prepare(*t);
  t->from = t->value();
  t->to = to;
  static_cast<UITweener*>(t)->BeginRun(duration);
  return t;
}

namespace {
constexpr auto kNothingToPrepare = [](auto&) {};
}  // namespace

float UITweener::Ease(UITweenMethod m, float t) {
  t = Mathf::Clamp01(t);
  // The ends are returned as they are, since the float cosine and sine need not give exactly 0 or
  // 1 there. At t = 0.5, EaseIn gives about 0.29, EaseOut about 0.71 and EaseInOut 0.5.
  if (t == 0.0f || t == 1.0f) return t;
  switch (m) {
    case UITweenMethod::Linear:
      return t;
    case UITweenMethod::EaseIn:
      return 1.0f - std::cos(t * Mathf::PI * 0.5f);
    case UITweenMethod::EaseOut:
      return std::sin(t * Mathf::PI * 0.5f);
    case UITweenMethod::EaseInOut:
      return 0.5f * (1.0f - std::cos(t * Mathf::PI));
  }
  return t;
}

// Shows the new position at once but leaves direction, delay and the enabled state alone.
void UITweener::set_tweenFactor(float f) {
  factor_ = Mathf::Clamp01(f);
  Sample(factor_, false);
}

// Keeps the current factor: after a finished forward run, Play(false) goes back from 1 to 0, while
// Play(true) finishes again on its next step unless ResetToBeginning is called first.
void UITweener::Play(bool forward) {
  forward_ = forward;
  set_enabled(true);
}

// The beginning depends on the direction: a reversed tween starts at factor 1. The delay will be
// waited out again.
void UITweener::ResetToBeginning() {
  delay_armed_ = true;
  factor_ = forward_ ? 0.0f : 1.0f;
  Sample(factor_, false);
}

void UITweener::Sample(float factor, bool isFinished) { OnUpdate(Ease(method, factor), isFinished); }

void UITweener::BeginRun(float d) {
  duration = d;
  style = UITweenStyle::Once;
  forward_ = true;
  factor_ = 0;
  delay_armed_ = true;
  set_enabled(true);
  // A run without length is applied and finished within this call, skipping any delay. onFinished
  // is run by Step, so it does not fire here.
  if (d <= 0) {
    factor_ = 1;
    Sample(1, true);
    set_enabled(false);
  }
}

void UITweener::Step(float dt) {
  // The delay is read on the first step rather than when the run begins, so a delay assigned just
  // after Begin still counts.
  if (delay_armed_) {
    delay_left_ = delay;
    delay_armed_ = false;
  }
  if (delay_left_ > 0) {
    delay_left_ -= dt;
    if (delay_left_ > 0) return;
    // Time left over after the delay goes into the tween: with a delay of 0.1 and a dt of 0.25,
    // the tween advances by 0.15.
    dt = -delay_left_;
    delay_left_ = 0;
  }
  if (duration <= 0) {
    factor_ = forward_ ? 1.0f : 0.0f;
  } else {
    factor_ += (forward_ ? dt : -dt) / duration;
  }
  switch (style) {
    case UITweenStyle::Loop:
      // Wraps in both directions: 1.25 becomes 0.25, and in reverse -0.25 becomes 0.75.
      if (factor_ > 1.0f || factor_ < 0.0f) factor_ -= std::floor(factor_);
      break;
    case UITweenStyle::PingPong:
      if (factor_ > 1.0f) {
        // Reflects the overshoot, so 1.2 becomes 0.8 and the tween turns round. The clamp covers a
        // step longer than a whole run.
        factor_ = Mathf::Clamp01(2.0f - factor_);
        forward_ = !forward_;
      } else if (factor_ < 0.0f) {
        factor_ = Mathf::Clamp01(-factor_);
        forward_ = !forward_;
      }
      break;
    case UITweenStyle::Once:
      if (forward_ ? factor_ >= 1.0f - kEndSlack : factor_ <= kEndSlack) {
        factor_ = forward_ ? 1.0f : 0.0f;
        Sample(factor_, true);
        set_enabled(false);  // before the callbacks, so that one can play the tween again
        // Saved and put back even when a callback throws, so a tween finishing inside another's
        // callback leaves `current` right for the outer one.
        UITweener* saved = current;
        current = this;
        try {
          onFinished.Execute();
        } catch (...) {
          current = saved;
          throw;
        }
        current = saved;
        // Skips the common Sample below, which would report an unfinished update after the
        // callbacks, perhaps on a run they have just restarted.
        return;
      }
      break;
  }
  Sample(factor_, false);
}

void UITweener::Update() { Step(ignoreTimeScale ? Time::unscaledDeltaTime() : Time::deltaTime()); }

void UITweener::Register() {
  TypeBuilder<UITweener>("UITweener", Behaviour::StaticType)
      .Field("method", &UITweener::method)
      .Field("style", &UITweener::style)
      .Field("duration", &UITweener::duration)
      .Field("delay", &UITweener::delay)
      .Field("ignoreTimeScale", &UITweener::ignoreTimeScale)
      .Field("tweenGroup", &UITweener::tweenGroup);
}

// ---- TweenAlpha -------------------------------------------------------------------------

float TweenAlpha::value() const {
  GameObject* go = gameObject();
  if (go) {
    // A widget takes precedence over a panel on the same object, in the setter as well. With
    // neither, own_ holds the value so that the tween still has something to read back.
    if (UIWidget* w = go->GetComponent<UIWidget>()) return w->alpha();
    if (UIPanel* p = go->GetComponent<UIPanel>()) return p->alpha();
  }
  return own_;
}

void TweenAlpha::set_value(float a) {
  GameObject* go = gameObject();
  if (go) {
    if (UIWidget* w = go->GetComponent<UIWidget>()) return w->set_alpha(a);
    if (UIPanel* p = go->GetComponent<UIPanel>()) return p->set_alpha(a);
  }
  own_ = Mathf::Clamp01(a);
}

void TweenAlpha::OnUpdate(float eased, bool) { set_value(Mathf::LerpUnclamped(from, to, eased)); }

TweenAlpha* TweenAlpha::Begin(GameObject* go, float d, float alpha) {
  return BeginFromCurrent<TweenAlpha>(go, d, alpha, kNothingToPrepare);
}

void TweenAlpha::Register() {
  TypeBuilder<TweenAlpha>("TweenAlpha", UITweener::StaticType)
      .Factory()
      .Field("from", &TweenAlpha::from)
      .Field("to", &TweenAlpha::to);
}

// ---- TweenPosition ----------------------------------------------------------------------

Vector3 TweenPosition::value() const {
  Transform* t = transform();
  if (!t) return {};
  return worldSpace ? t->position() : t->localPosition();
}

void TweenPosition::set_value(Vector3 v) {
  Transform* t = transform();
  if (!t) return;
  if (worldSpace) {
    t->set_position(v);
  } else {
    t->set_localPosition(v);
  }
}

void TweenPosition::OnUpdate(float eased, bool) { set_value(Vector3::LerpUnclamped(from, to, eased)); }

TweenPosition* TweenPosition::Begin(GameObject* go, float d, Vector3 pos, bool world) {
  // The space is set through `prepare`, so `from` is read in the same space as `pos`.
  return BeginFromCurrent<TweenPosition>(go, d, pos, [world](TweenPosition& t) { t.worldSpace = world; });
}

void TweenPosition::Register() {
  TypeBuilder<TweenPosition>("TweenPosition", UITweener::StaticType)
      .Factory()
      .Field("from", &TweenPosition::from)
      .Field("to", &TweenPosition::to)
      .Field("worldSpace", &TweenPosition::worldSpace);
}

// ---- TweenScale -------------------------------------------------------------------------

Vector3 TweenScale::value() const {
  Transform* t = transform();
  return t ? t->localScale() : Vector3::one();
}

void TweenScale::set_value(Vector3 v) {
  if (Transform* t = transform()) t->set_localScale(v);
}

void TweenScale::OnUpdate(float eased, bool) { set_value(Vector3::LerpUnclamped(from, to, eased)); }

TweenScale* TweenScale::Begin(GameObject* go, float d, Vector3 scale) {
  return BeginFromCurrent<TweenScale>(go, d, scale, kNothingToPrepare);
}

void TweenScale::Register() {
  TypeBuilder<TweenScale>("TweenScale", UITweener::StaticType)
      .Factory()
      .Field("from", &TweenScale::from)
      .Field("to", &TweenScale::to);
}

// ---- TweenColor -------------------------------------------------------------------------

Color TweenColor::value() const {
  GameObject* go = gameObject();
  if (UIWidget* w = go ? go->GetComponent<UIWidget>() : nullptr) return w->color();
  return own_;
}

void TweenColor::set_value(Color c) {
  // own_ is written only when there is no widget, matching the choice value() makes.
  GameObject* go = gameObject();
  if (UIWidget* w = go ? go->GetComponent<UIWidget>() : nullptr) return w->set_color(c);
  own_ = c;
}

void TweenColor::OnUpdate(float eased, bool) {
  set_value({Mathf::LerpUnclamped(from.r, to.r, eased), Mathf::LerpUnclamped(from.g, to.g, eased),
             Mathf::LerpUnclamped(from.b, to.b, eased), Mathf::LerpUnclamped(from.a, to.a, eased)});
}

TweenColor* TweenColor::Begin(GameObject* go, float d, Color color) {
  return BeginFromCurrent<TweenColor>(go, d, color, kNothingToPrepare);
}

void TweenColor::Register() {
  TypeBuilder<TweenColor>("TweenColor", UITweener::StaticType)
      .Factory()
      .Field("from", &TweenColor::from)
      .Field("to", &TweenColor::to);
}

// ---- SpringPanel ------------------------------------------------------------------------

SpringPanel* SpringPanel::current = nullptr;

// Calling this during a spring just redirects it from the present position; the onFinished list is
// kept.
SpringPanel* SpringPanel::Begin(GameObject* go, Vector3 pos, float s) {
  SpringPanel* sp = GetOrAdd<SpringPanel>(go);
  if (!sp) return nullptr;
  sp->target = pos;
  sp->strength = s;
  sp->set_enabled(true);
  return sp;
}

void SpringPanel::Step(float dt) {
  Transform* t = transform();
  if (!t) return;
  Vector3 before = t->localPosition();
  // Covers a share of the remaining distance that depends on elapsed time, so two steps of 0.01
  // end where one of 0.02 does. With strength 13 and dt 0.02, k is about 0.23. A negative dt
  // counts as 0 and moves nothing.
  float k = 1.0f - std::exp(-strength * (dt > 0 ? dt : 0.0f));
  Vector3 after = Vector3::LerpUnclamped(before, target, k);
  bool done = (after - target).magnitude() < 0.01f;
  // The approach alone would only creep closer, so the last 0.01 is snapped. This comes before the
  // offset is computed below, so the clip offset includes the snap.
  if (done) after = target;
  t->set_localPosition(after);
  UIPanel* p = gameObject()->GetComponent<UIPanel>();
  // Takes the distance really moved off the clip offset, which keeps the view still on screen, as
  // UIScrollView::MoveRelative does.
  if (p && p->clipping != UIClipping::None)
    p->clipOffset = p->clipOffset - Vector2(after.x - before.x, after.y - before.y);
  if (!done) return;
  // Disabled before the callbacks, so one of them can begin a new spring without it being switched
  // off afterwards.
  set_enabled(false);
  SpringPanel* saved = current;
  current = this;
  try {
    onFinished.Execute();
  } catch (...) {
    current = saved;
    throw;
  }
  current = saved;
}

// Unscaled time keeps the spring moving while the game's time scale is 0.
void SpringPanel::Update() { Step(Time::unscaledDeltaTime()); }

void SpringPanel::Register() {
  TypeBuilder<SpringPanel>("SpringPanel", Behaviour::StaticType)
      .Factory()
      .Field("target", &SpringPanel::target)
      .Field("strength", &SpringPanel::strength);
}

}  // namespace lt
