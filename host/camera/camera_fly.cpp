/*
 * Moves the main camera along an orbit whose radius, elevation and azimuth come from three
 * independent smoothed values. Each late update advances the three, turns them into an offset and
 * aims the camera back at the centre.
 */
#include "host/camera/camera_fly.h"

#include <cmath>

#include "engine/camera/camera.h"

namespace lt {
namespace {

// The list must not be empty, and its first entry is read before the list is moved away. The value
// starts there, so the sequence begins at index 1.
std::shared_ptr<SmoothValuef> Cycling(float time, std::vector<float> destinations) {
  auto v = std::make_shared<SmoothValuef>();
  v->time_ = time;
  v->current = destinations.front();
  v->dst = std::move(destinations);
  v->dst_sequence = 1;
  return v;
}

}  // namespace

CameraFly::CameraFly()
    : radius_(Cycling(3, {6.0f, 1.6f})),
      alpha_(Cycling(6, {0.0f, 0.47123894f})),
      beta_(Cycling(6, {-1.5707964f, -0.7853982f, -2.3561945f})) {}

Vector3 CameraFly::GetPosition_() const {
  const float r = radius_->current, a = alpha_->current, b = beta_->current;
  // The length is always r: 6, 0 and -pi/2 give about (0, 0, -6).
  return Vector3(r * std::cos(a) * std::cos(b), r * std::sin(a), r * std::cos(a) * std::sin(b));
}

void CameraFly::LateUpdate() {
  if (!focus_) return;
  // The values advance even when there is no main camera, but stand still without a focus.
  radius_->Update();
  alpha_->Update();
  beta_->Update();
  Camera* main = Camera::main();
  if (!main || !main->transform()) return;
  const Vector3 lookAt = focus_->position() + Vector3(0, offsetY_, 0);
  main->transform()->set_position(lookAt + GetPosition_());
  main->transform()->LookAt(lookAt);
}

void CameraFly::Register() {
  TypeBuilder<CameraFly>("CameraFly", Behaviour::StaticType)
      .Factory()
      .Field("offsetY_", &CameraFly::offsetY_)
      .Field("focus_", &CameraFly::focus_);
}

}  // namespace lt
