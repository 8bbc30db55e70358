/*
 * Registers the camera component types with the engine once and hands the script manager two named
 * registrars that bind them into a Lua state. Type registration comes first, since the script
 * classes take their fields from the type registry.
 */
#include "host/camera/register_camera.h"

#include "bind/lua_state.h"
#include "engine/camera/camera.h"
#include "engine/physics/physics.h"
#include "host/camera/camera_controller.h"
#include "host/camera/camera_controller1.h"
#include "host/camera/camera_fly.h"
#include "host/camera/mini_map_camera.h"
#include "host/camera/shadow_camera.h"
#include "host/camera/shake_camera_sphere_comp.h"
#include "host/script/helper_camera.h"
#include "host/script/lua_manager.h"

namespace lt {

void RegisterCameraHost() {
  static bool types_done = false;
  if (!types_done) {
    // Repeated calls skip this block but still add the registrars below.
    types_done = true;
    RegisterCameraTypes();
    RegisterPhysicsTypes();  // the follow camera's fade rod: a Rigidbody and a BoxCollider
    CameraController::Register();
    CameraController1::Register();
    ShakeCameraSphereComp::Register();
    ShadowCamera::Register();
    MiniMapCamera::Register();
    CameraFly::Register();
  }
  // Registrars are kept by name: adding them again replaces them.
  LuaManager::Instance().AddRegistrar("camera", [](LuaState& lua) {
    // These bindings run when the registrar is invoked with a Lua state, not during this call.
    lua_State* L = lua.L();
    BindCameraController(L);
    BindCameraController1(L);
    BindShakeCameraSphereComp(L);
    BindShadowCamera(L);
    BindMiniMapCamera(L);
    BindCameraFly(L);
    BindCameraPlot(L);
  });
  LuaManager::Instance().AddRegistrar("helper-camera", RegisterHelperCameraOperations);
}

}  // namespace lt
