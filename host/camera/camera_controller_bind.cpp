// CameraController for scripts: its fields come from the type registry; the angle and
// distance shortcuts, the guide and field-of-view properties and the operations are here.
#include "bind/class_builder.h"
#include "host/camera/camera_controller.h"
#include "host/camera/register_camera.h"

namespace lt {

void BindCameraController(lua_State* L) {
  bind::Class<CameraController, Behaviour>(L, "CameraController")
      .Property("alpha_", &CameraController::alpha, &CameraController::set_alpha)
      .Property("beta_", &CameraController::beta, &CameraController::set_beta)
      .Property("distance_", &CameraController::distance, &CameraController::set_distance)
      .Property("IsGuide", &CameraController::IsGuide, &CameraController::set_IsGuide)
      .Property("FieldOfView", &CameraController::FieldOfView, &CameraController::set_FieldOfView)
      .Method("AdjustDirection", &CameraController::AdjustDirection)
      .Method("DoCameraAction", &CameraController::DoCameraAction)
      .Method("StopCameraAction", &CameraController::StopCameraAction)
      .Method("InitColliderType", &CameraController::InitColliderType)
      .Method("CalcTargetBeta", [](const CameraController&,
                                   Transform* targetTrans) { return CameraController::CalcTargetBeta(targetTrans); })
      .Method("CalcTargetBeta", [](const CameraController&) { return 0.0f; });
}

}  // namespace lt
