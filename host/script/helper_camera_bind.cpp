// Helper's camera operations for scripts, joined to the Helper class table.
#include "bind/class_builder.h"
#include "bind/lua_state.h"
#include "engine/camera/camera.h"
#include "engine/scene/game_object.h"
#include "host/script/helper.h"
#include "host/script/helper_camera.h"

namespace lt {

// Adds to the script class named "Helper", the same name RegisterHelperRenderOperations uses, so
// both sets of functions are reached through one table.
void RegisterHelperCameraOperations(LuaState& lua) {
  // The half-screen functions take a const Camera*; the lambdas give the binder a plain Camera*
  // parameter instead.
  bind::Class<Helper>(lua.L(), "Helper")
      .Static("CalcCamearRotation", &helper_camera::CalcCamearRotation)
      .Static("SetSmallMapObjectRotation", &helper_camera::SetSmallMapObjectRotation)
      .Static("GetHalfScreenInWorldSpaceX", [](Camera* c) { return helper_camera::GetHalfScreenInWorldSpaceX(c); })
      .Static("GetHalfScreenInWorldSpaceY", [](Camera* c) { return helper_camera::GetHalfScreenInWorldSpaceY(c); })
      .Static("SetCameraFadeBlack", &helper_camera::SetCameraFadeBlack);
}

}  // namespace lt
