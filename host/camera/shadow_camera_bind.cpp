// ShadowCamera for scripts: its registered fields only.
#include "bind/class_builder.h"
#include "host/camera/register_camera.h"
#include "host/camera/shadow_camera.h"

namespace lt {

void BindShadowCamera(lua_State* L) { bind::Class<ShadowCamera, Behaviour>(L, "ShadowCamera"); }

}  // namespace lt
