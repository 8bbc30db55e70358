// Helper's camera operations: the camera-facing rotation, the mini-map marker's turn, half the
// screen in world units and the fade to black through the main camera's vignette. They read
// only engine cameras; scripts reach them as statics of Helper (registered by the camera
// folder's start-up, which adds RegisterHelperCameraOperations to the runtime's registrars).
#pragma once

#include "engine/math/quaternion.h"

namespace lt {

class Camera;
class GameObject;
class LuaState;

namespace helper_camera {
// The rotation looking along the main camera's forward (world up); identity without one.
Quaternion CalcCamearRotation();
// flagObj's local rotation becomes a turn about its z axis of (main camera yaw - modelObj yaw
// - 180) degrees. Nothing when either object or the main camera is missing.
void SetSmallMapObjectRotation(GameObject* flagObj, GameObject* modelObj);
// The world-space width (x) or height (y) of half the screen at the camera's near plane; 0
// without a camera.
float GetHalfScreenInWorldSpaceX(const Camera* c);
float GetHalfScreenInWorldSpaceY(const Camera* c);
// Ensures the vignette post effect on the main camera, fills in its missing shaders, enables
// it and sets its intensity. Nothing without a main camera.
void SetCameraFadeBlack(float fValue);
}  // namespace helper_camera

void RegisterHelperCameraOperations(LuaState& lua);

}  // namespace lt
