// MiniMapCamera for scripts: its registered fields only.
#include "bind/class_builder.h"
#include "host/camera/mini_map_camera.h"
#include "host/camera/register_camera.h"

namespace lt {

void BindMiniMapCamera(lua_State* L) { bind::Class<MiniMapCamera, Behaviour>(L, "MiniMapCamera"); }

}  // namespace lt
