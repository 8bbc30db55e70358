// CameraController1 for scripts: its registered fields, the touch rectangle (a Rect, which
// the field registry has no kind for) and the pinch test.
#include "bind/class_builder.h"
#include "host/camera/camera_controller1.h"
#include "host/camera/register_camera.h"

namespace lt {

void BindCameraController1(lua_State* L) {
  bind::Class<CameraController1, Behaviour>(L, "CameraController1")
      .Property(
          "TouchRect", [](const CameraController1& c) { return c.TouchRect; },
          [](CameraController1& c, Rect r) { c.TouchRect = r; })
      .Method("UpdateCameraPositionVars", &CameraController1::UpdateCameraPositionVars)
      .Static("isEnlarge", &CameraController1::isEnlarge);
}

}  // namespace lt
