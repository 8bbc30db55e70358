/*
 * Stateless helpers that look up the main camera afresh on each call, or take a camera from the
 * caller, and turn its pose or screen size into rotations and world lengths. A missing camera
 * gives a neutral result or no action, not an error.
 */
#include "host/script/helper_camera.h"

#include "engine/camera/camera.h"
#include "engine/camera/post_effects.h"
#include "engine/core/screen.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"

namespace lt::helper_camera {

Quaternion CalcCamearRotation() {
  Camera* main = Camera::main();
  if (!main) return Quaternion::identity();
  return Quaternion::LookRotation(main->transform()->forward(), Vector3::up());
}

void SetSmallMapObjectRotation(GameObject* flagObj, GameObject* modelObj) {
  Camera* main = Camera::main();
  if (!flagObj || !flagObj->alive() || !modelObj || !modelObj->alive() || !main) return;
  // With the camera at yaw 90 and the model at yaw 30, the marker turns 90 - 30 - 180 = -120
  // degrees about z.
  const float turn = main->transform()->eulerAngles().y - modelObj->transform()->eulerAngles().y - 180.0f;
  flagObj->transform()->set_localRotation(Quaternion::Euler(0, 0, turn));
}

float GetHalfScreenInWorldSpaceX(const Camera* c) {
  if (!c || !c->alive()) return 0;
  const float depth = c->nearClipPlane;
  // Integer division drops an odd pixel: a width of 1281 gives 640.
  const float half = static_cast<float>(Screen::width() / 2);  // whole pixels
  return c->ScreenToWorldPoint({half, 0, depth}).x - c->ScreenToWorldPoint({0, 0, depth}).x;
}

float GetHalfScreenInWorldSpaceY(const Camera* c) {
  if (!c || !c->alive()) return 0;
  const float depth = c->nearClipPlane;
  const float half = static_cast<float>(Screen::height() / 2);
  return c->ScreenToWorldPoint({0, half, depth}).y - c->ScreenToWorldPoint({0, 0, depth}).y;
}

void SetCameraFadeBlack(float fValue) {
  Camera* main = Camera::main();
  if (!main) return;
  GameObject* go = main->gameObject();
  auto* effect = go->GetComponent<VignetteAndChromaticAberration>();
  // The effect is added only when absent, so repeated calls during a fade reuse one component.
  if (!effect) effect = go->AddComponent<VignetteAndChromaticAberration>();
  if (!effect) return;
  effect->FillMissingShaders();
  effect->set_enabled(true);
  effect->intensity = fValue;
}

}  // namespace lt::helper_camera
