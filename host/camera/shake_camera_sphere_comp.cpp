/*
 * Enabling captures the follow camera's angles and starts a timed task, each update writes those
 * angles plus a shrinking random offset, and disabling writes the captured angles back. The task
 * ends a shake simply by disabling the component, so early and timed endings share the same
 * restore path.
 */
#include "host/camera/shake_camera_sphere_comp.h"

#include "engine/camera/camera.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/math/mathf.h"
#include "engine/scene/game_object.h"
#include "engine/task/task.h"
#include "host/camera/camera_controller.h"

namespace lt {

namespace {
Task EndShakeAfter(ShakeCameraSphereComp* comp, float seconds, const unsigned* counter, unsigned shake) {
  co_await Seconds{seconds};
  // If shake 1 starts at 0 s and shake 2 at 0.2 s, both lasting 0.3 s, the first wait finds the
  // counter at 2 and does nothing; the second ends the shake at 0.5 s.
  if (*counter == shake) comp->set_enabled(false);
}
}  // namespace

CameraController* ShakeCameraSphereComp::FollowCamera() {
  Camera* main = Camera::main();
  if (!main || !main->gameObject()) return nullptr;
  return main->gameObject()->GetComponent<CameraController>();
}

void ShakeCameraSphereComp::Awake() { set_enabled(false); }

void ShakeCameraSphereComp::OnEnable() {
  captured_ = false;
  if (CameraController* cc = FollowCamera()) {
    alpha_ = cc->alpha();
    beta_ = cc->beta();
    captured_ = true;
  }
  current_ = range_;
  speed_ = 0;
  const unsigned shake = ++shake_;
  StartTask(EndShakeAfter(this, time_, &shake_, shake));
}

void ShakeCameraSphereComp::Update() {
  // While false the amplitude holds still, but the timed end keeps running.
  if (!pauseShake) return;
  CameraController* cc = FollowCamera();
  if (!cc) return;
  current_ = Mathf::SmoothDamp(current_, 0, speed_, time_, Time::deltaTime());
  rand_ = Random::insideUnitCircle() * current_;
  // Added to the captured angle, not the current one, so offsets never pile up; other changes to
  // the angles during a shake are overwritten.
  cc->set_alpha(alpha_ + rand_.x);
  cc->set_beta(beta_ + rand_.y);
}

void ShakeCameraSphereComp::OnDisable() {
  // Without a capture in this shake, alpha_ and beta_ may be left from an earlier one and must not
  // be written.
  if (captured_)
    if (CameraController* cc = FollowCamera()) {
      cc->set_alpha(alpha_);
      cc->set_beta(beta_);
    }
  current_ = range_;
  speed_ = 0;
}

void ShakeCameraSphereComp::Register() {
  TypeBuilder<ShakeCameraSphereComp>("ShakeCameraSphereComp", Behaviour::StaticType)
      .Factory()
      .Field("current_", &ShakeCameraSphereComp::current_)
      .Field("range_", &ShakeCameraSphereComp::range_)
      .Field("speed_", &ShakeCameraSphereComp::speed_)
      .Field("time_", &ShakeCameraSphereComp::time_)
      .Field("alpha_", &ShakeCameraSphereComp::alpha_)
      .Field("beta_", &ShakeCameraSphereComp::beta_)
      .Field("positive_", &ShakeCameraSphereComp::positive_)
      .Field("pauseShake", &ShakeCameraSphereComp::pauseShake)
      .Field("rand_", &ShakeCameraSphereComp::rand_);
}

}  // namespace lt
