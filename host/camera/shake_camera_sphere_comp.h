// The camera shake: on the hero, it jitters the follow camera's two angles around their values
// at the start of the shake, with an amplitude that decays to zero by critically damped
// smoothing, and puts them back exactly when it ends.
//
// It is idle (disabled) from creation. Enabling it starts a shake of time_ seconds of game
// time; disabling it (also when its object goes back to a pool) ends it and restores the
// angles. A shake restarted by disabling and re-enabling lasts the newer shake's time_: the
// wait begun by an earlier shake no longer ends it.
//
// The jitter runs in Update, so the follow camera (LateUpdate) places itself from the shaken
// angles in the same frame.
#pragma once

#include "engine/math/vector.h"
#include "engine/scene/component.h"

namespace lt {

class CameraController;

class ShakeCameraSphereComp : public Behaviour {
  LT_OBJECT(ShakeCameraSphereComp)
 public:
  float current_ = 0;      // current amplitude (radians)
  float range_ = 0.1f;     // starting amplitude of a shake
  float speed_ = 0;        // velocity state of the decay
  float time_ = 0.3f;      // duration of a shake and smoothing time of the decay (s)
  float alpha_ = 0;        // the follow camera's polar angle when the shake started
  float beta_ = 0;         // and its azimuth
  float positive_ = 1;     // kept for content that sets it; not used
  bool pauseShake = true;  // the camera is jittered only while true
  Vector2 rand_;           // the offset applied in the last frame

  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void OnDisable() override;

  static void Register();

 private:
  static CameraController* FollowCamera();
  unsigned shake_ = 0;     // counts shakes: an older shake's wait does not end a newer one
  bool captured_ = false;  // alpha_/beta_ hold a follow camera's angles to restore
};

}  // namespace lt
