#include "host/camera/camera_controller.h"

#include <cmath>

#include "engine/camera/camera.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/renderer.h"
#include "engine/core/time.h"
#include "engine/math/mathf.h"
#include "engine/scene/game_object.h"

namespace lt {

namespace {
// The conversions the angles go through each frame (degrees for the glide, radians stored).
constexpr float kRadToDeg = 57.29578f;
constexpr float kDegToRad = 0.017453292f;
// A gap at or below this (degrees, or units for the distance) is treated as arrived.
constexpr float kArrived = 0.0001f;

// One glide step of an angle in radians towards its target at `speed` degrees per second,
// along the shortest way round. True when the angle was moved (a change of the frame).
bool GlideAngle(float& current, float target, float speed, float dt) {
  if (!(speed > 0)) return false;
  const float cur = current * kRadToDeg, tgt = target * kRadToDeg;
  const float delta = Mathf::DeltaAngle(cur, tgt);
  if (!(std::fabs(delta) > kArrived)) return false;
  current = Mathf::LerpAngle(cur, tgt, speed * dt / std::fabs(delta)) * kDegToRad;
  return true;
}

// Multiplies the main colour's alpha of every material of every renderer in `cover` and its
// active descendants. The renderers' own material copies change, so other scenery sharing a
// material asset keeps its look.
void ScaleCoverAlpha(GameObject* cover, float factor) {
  for (Renderer* r : cover->GetComponentsInChildren<Renderer>())
    for (Material* m : r->materials())
      if (m) {
        Color c = m->color();
        c.a *= factor;
        m->set_color(c);
      }
}
}  // namespace

Transform* CameraController::CameraTransform() const {
  if (Camera* main = Camera::main()) return main->transform();
  return transform();
}

void CameraController::set_IsGuide(bool guide) {
  isGuide = guide;
  if (!guide) ReSet_();
}

void CameraController::set_FieldOfView(float fov) {
  m_curFOV = fov;
  if (Camera* main = Camera::main()) main->fieldOfView = fov;
}

Vector3 CameraController::GetDestination() const {
  const Vector3 t = target_ ? target_->position() : Vector3::zero();
  const float d = GetUpdateDistance(), a = alpha_temp_, b = beta_temp_;
  return {t.x + d * std::sin(a) * std::cos(b), t.y + d * std::cos(a), t.z + d * std::sin(a) * std::sin(b)};
}

void CameraController::AdjustDirection() {
  if (!target_) return;
  Transform* cam = CameraTransform();
  if (!cam) return;
  cam->LookAt(target_->position() + Vector3(0, offsetY_, 0));
}

void CameraController::DoCameraAction() {
  actionCurFov = m_curFOV;
  actionCurDistance = GetUpdateDistance();
  isInAction = true;
}

void CameraController::StopCameraAction() {
  if (Camera* main = Camera::main()) main->fieldOfView = m_curFOV;
  isInAction = false;
}

float CameraController::CalcTargetBeta(const Transform* targetTrans) {
  if (!targetTrans || !targetTrans->alive()) return 0;
  const float heading = targetTrans->eulerAngles().y;
  float x = 360.0f - (heading + 90.0f);
  if (x > 360.0f) x -= 360.0f;
  if (x < 0.0f) x += 360.0f;
  return x * kDegToRad;
}

void CameraController::ReSet_() {
  if (!target_) return;
  alpha_target_ = alpha_temp_;
  beta_target_ = beta_temp_;
  distance_target_ = distance_temp_;
  if (Transform* cam = CameraTransform()) cam->set_position(GetDestination());
  AdjustDirection();
}

void CameraController::OnEnable() { ReSet_(); }

void CameraController::Start() {
  if (Camera* main = Camera::main()) m_curFOV = main->fieldOfView;
  InitColliderType();
  ReSet_();
}

void CameraController::LateUpdate() {
  if (!target_) return;
  Transform* cam = CameraTransform();
  if (!cam) return;
  const float dt = Time::deltaTime();
  if (!isGuide) {
    bool changed = GlideAngle(alpha_temp_, alpha_target_, alphaSpeed_, dt);
    changed = GlideAngle(beta_temp_, beta_target_, betaSpeed_, dt) || changed;
    if (distanceSpeed_ > 0) {
      const float gap = distance_target_ - distance_temp_;
      if (std::fabs(gap) > kArrived) {
        distance_temp_ = Mathf::Lerp(distance_temp_, distance_target_, distanceSpeed_ * dt / std::fabs(gap));
        changed = true;
      }
    }
    const Vector3 destination = GetDestination();
    if (changed) {
      cam->set_position(destination);
      AdjustDirection();
    }
    // Position only: a moving target is followed without re-aiming.
    cam->set_position(Vector3::SmoothDamp(cam->position(), destination, tCameraSpeed_, speed_, dt));
  }
  if (isInAction)
    if (Camera* main = Camera::main()) main->fieldOfView = actionCurFov;
}

void CameraController::InitColliderType() {
  if (colliderType != 1) return;
  // A thin rod reaching 6 units in front of the camera, carried by a kinematic body so that
  // it pairs with static scenery colliders.
  GameObject* go = gameObject();
  if (!go) return;
  auto* body = go->GetComponent<Rigidbody>();
  if (!body) body = go->AddComponent<Rigidbody>();
  body->isKinematic = true;
  body->collisionDetectionMode = CollisionDetectionMode::Discrete;
  auto* rod = go->GetComponent<BoxCollider>();
  if (!rod) rod = go->AddComponent<BoxCollider>();
  rod->isTrigger = true;
  rod->center = {0, 0, 3};
  rod->size = {0.1f, 0.1f, 6};
}

void CameraController::OnTriggerEnter(Collider* other) {
  if (colliderType != 1 || !other || !other->gameObject()) return;
  if (other->gameObject()->tag() == "CamCover") ScaleCoverAlpha(other->gameObject(), 0.25f);
}

void CameraController::OnTriggerExit(Collider* other) {
  if (colliderType != 1 || !other || !other->gameObject()) return;
  if (other->gameObject()->tag() == "CamCover") ScaleCoverAlpha(other->gameObject(), 4.0f);
}

void CameraController::Register() {
  TypeBuilder<CameraController>("CameraController", Behaviour::StaticType)
      .Factory()
      .Field("offsetY_", &CameraController::offsetY_)
      .Field("alpha_temp_", &CameraController::alpha_temp_)
      .Field("alpha_target_", &CameraController::alpha_target_)
      .Field("alphaSpeed_", &CameraController::alphaSpeed_)
      .Field("beta_temp_", &CameraController::beta_temp_)
      .Field("beta_target_", &CameraController::beta_target_)
      .Field("betaSpeed_", &CameraController::betaSpeed_)
      .Field("speed_", &CameraController::speed_)
      .Field("target_", &CameraController::target_)
      .Field("tCameraSpeed_", &CameraController::tCameraSpeed_)
      .Field("distance_temp_", &CameraController::distance_temp_)
      .Field("distance_target_", &CameraController::distance_target_)
      .Field("distanceSpeed_", &CameraController::distanceSpeed_)
      .Field("isGuide", &CameraController::isGuide)
      .Field("m_curFOV", &CameraController::m_curFOV)
      .Field("isInAction", &CameraController::isInAction)
      .Field("actionCurFov", &CameraController::actionCurFov)
      .Field("actionCurDistance", &CameraController::actionCurDistance)
      .Field("colliderType", &CameraController::colliderType);
}

}  // namespace lt
