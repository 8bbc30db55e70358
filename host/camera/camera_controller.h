// The follow camera: a behaviour on the main camera that keeps the camera on a sphere around
// a target. Two angles (radians) and a distance place it; each glides at its own speed towards
// a target value, and the camera's position follows the resulting point with critically damped
// smoothing. Guide mode stops it moving the camera; a camera action overrides the field of view
// and the distance for a while; with colliderType 1 a thin trigger rod in front of the camera
// fades scenery tagged "CamCover" that it touches.
//
// The sphere: the polar angle alpha is measured from straight up (0 above the target, pi/2
// level with it), the azimuth beta in the ground plane from +x towards +z.
//
// Every frame runs in LateUpdate, after the scripts and creatures have moved the target in
// Update (and after a shake has offset the angles), so the frame's placement uses the frame's
// final target position.
#pragma once

#include <cstdint>

#include "engine/math/vector.h"
#include "engine/scene/component.h"
#include "engine/scene/transform.h"

namespace lt {

class Camera;
class Collider;

class CameraController : public Behaviour {
  LT_OBJECT(CameraController)
 public:
  // Serialised fields, in their declared order.
  float offsetY_ = 0;          // height above the target's position that the camera looks at
  float alpha_temp_ = 0;       // current polar angle (radians)
  float alpha_target_ = 0;     // polar angle that alpha_temp_ glides to
  float alphaSpeed_ = 0;       // degrees per second; 0 or less: no gliding
  float beta_temp_ = 0;        // current azimuth (radians)
  float beta_target_ = 0;      // azimuth that beta_temp_ glides to
  float betaSpeed_ = 0;        // degrees per second; 0 or less: no gliding
  float speed_ = 0;            // smoothing time (s) of the position
  Handle<Transform> target_;   // what the camera follows; without it nothing happens
  Vector3 tCameraSpeed_;       // velocity state of the position smoothing
  float distance_temp_ = 16;   // current distance from the target
  float distance_target_ = 0;  // distance that distance_temp_ glides to
  float distanceSpeed_ = 0;    // units per second; 0 or less: no gliding
  bool isGuide = false;        // guide mode (property IsGuide)
  float m_curFOV = 0;          // the normal field of view (property FieldOfView), read at Start
  bool isInAction = false;
  float actionCurFov = 0;
  float actionCurDistance = 0;
  int32_t colliderType = 0;  // 1: fade "CamCover" scenery through a trigger in front

  // alpha_, beta_ and distance_: the current values, set directly (no gliding).
  float alpha() const { return alpha_temp_; }
  void set_alpha(float v) { alpha_temp_ = v; }
  float beta() const { return beta_temp_; }
  void set_beta(float v) { beta_temp_ = v; }
  float distance() const { return distance_temp_; }
  void set_distance(float v) { distance_temp_ = v; }

  bool IsGuide() const { return isGuide; }
  // Leaving guide mode snaps the camera back onto the sphere.
  void set_IsGuide(bool guide);
  float FieldOfView() const { return m_curFOV; }
  // Stored and applied to the main camera at once.
  void set_FieldOfView(float fov);

  void AdjustDirection();
  void DoCameraAction();
  void StopCameraAction();
  // The azimuth (radians) that puts the camera behind `targetTrans`; 0 without one.
  static float CalcTargetBeta(const Transform* targetTrans);
  void InitColliderType();

  // The point on the sphere for the current angles and distance.
  Vector3 GetDestination() const;
  // The distance in use: the action's while one runs, else distance_temp_.
  float GetUpdateDistance() const { return isInAction ? actionCurDistance : distance_temp_; }

  void OnEnable() override;
  void Start() override;
  void LateUpdate() override;
  // Scenery tagged "CamCover" that enters the rod fades to a quarter of its alpha and comes
  // back (times 4) when it leaves; only with colliderType 1.
  void OnTriggerEnter(Collider* other) override;
  void OnTriggerExit(Collider* other) override;

  static void Register();

 private:
  // The camera this component moves: the main camera, or this component's own object when
  // no main camera exists (the component lives on the main camera by design).
  Transform* CameraTransform() const;
  // The targets become the current values; the camera goes to the destination and aims.
  void ReSet_();
};

}  // namespace lt
