/*
 * Advances a clock by frame time and maps it to a value. When asked, that value is written to the
 * object's local scale. Reset, seek and frame update change the clock first and apply last, so the
 * scale follows the stored time.
 */
#include "engine/render/curve_animation.h"

#include <algorithm>
#include <cmath>

#include "engine/core/time.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"

namespace lt {

void CurveAnimation::ResetToBeginning() {
  time_ = 0;
  playing_ = true;
  Apply();
}

void CurveAnimation::set_time(float t) {
  if (!std::isfinite(t)) return;
  time_ = std::max(0.0f, t);
  // A seek to the end stops playback; seeking back later does not resume it.
  if (!loop && duration > 0 && time_ >= duration) {
    time_ = duration;
    playing_ = false;
  }
  Apply();
}

float CurveAnimation::value() const {
  float u = duration > 0 ? std::clamp(time_ / duration, 0.0f, 1.0f) : 1.0f;
  if (easeInOut) u = u * u * (3.0f - 2.0f * u);
  return from + (to - from) * u;
}

void CurveAnimation::Update() {
  if (!playing_) return;
  time_ += Time::deltaTime();
  if (duration <= 0) {
    time_ = 0;
    playing_ = loop;
  } else if (time_ >= duration) {
    if (loop) {
      // Keeps the overshoot: with duration 2, time 2.3 becomes 0.3.
      time_ = std::fmod(time_, duration);
    } else {
      time_ = duration;
      playing_ = false;
    }
  }
  Apply();
}

void CurveAnimation::Apply() {
  if (!animateScale || !gameObject()) return;
  float v = value();
  gameObject()->transform()->set_localScale({v, v, v});
}

void ResetCurveAnimations(GameObject* root) {
  if (!root) return;
  for (CurveAnimation* c : root->GetComponentsInChildren<CurveAnimation>(true)) c->ResetToBeginning();
}

}  // namespace lt
