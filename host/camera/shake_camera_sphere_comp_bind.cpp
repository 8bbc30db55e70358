// ShakeCameraSphereComp for scripts: everything it offers is its registered fields and the
// enabled switch that starts and ends a shake.
#include "bind/class_builder.h"
#include "host/camera/register_camera.h"
#include "host/camera/shake_camera_sphere_comp.h"

namespace lt {

void BindShakeCameraSphereComp(lua_State* L) {
  bind::Class<ShakeCameraSphereComp, Behaviour>(L, "ShakeCameraSphereComp");
}

}  // namespace lt
