// CurveAnimation: a value that runs along a curve from `from` to `to` over `duration` seconds
// of game time (linear, or ease in and out when `easeInOut`), once or looping; with
// `animateScale` it drives the object's uniform local scale. Effects carry these; whoever
// spawns an effect puts each one back to its start (ResetToBeginning), so a reused effect
// plays from the beginning again.
#pragma once

#include "engine/scene/component.h"

namespace lt {

class GameObject;

class CurveAnimation : public Behaviour {
  LT_OBJECT(CurveAnimation)
 public:
  float duration = 1.0f;
  bool loop = false;
  float from = 0.0f;
  float to = 1.0f;
  bool easeInOut = false;
  bool animateScale = false;

  // Time back to 0, playing again, and the start value applied.
  void ResetToBeginning();
  float time() const { return time_; }
  void set_time(float t);
  // The curve's value at the current time.
  float value() const;
  bool isPlaying() const { return playing_; }

  void Update() override;

 private:
  void Apply();
  float time_ = 0;
  bool playing_ = true;
};

// Resets every curve animation of `root` and its descendants (inactive ones included).
void ResetCurveAnimations(GameObject* root);

}  // namespace lt
