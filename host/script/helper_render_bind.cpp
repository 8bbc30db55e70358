// Helper's colour, render-queue, particle-scale and terrain operations for scripts, joined to
// the Helper class table. Errors reach scripts naming the operation:
// "Helper.SetModelColor: obj is missing".
#include "bind/class_builder.h"
#include "bind/lua_state.h"
#include "engine/render/render_types.h"
#include "engine/scene/game_object.h"
#include "host/script/helper.h"
#include "host/script/helper_render.h"

namespace lt {

void RegisterHelperRenderOperations(LuaState& lua) {
  RegisterRenderTypes();
  bind::Class<Helper>(lua.L(), "Helper")
      .Static("SetModelColor", &helper_render::SetModelColor)
      .Static("SetModelColorEx", &helper_render::SetModelColorEx)
      .Static("SetObjectRenderQueue", &helper_render::SetObjectRenderQueue)
      .Static("SetParticleScale", &helper_render::SetParticleScale)
      .Static("InitTerrain", &helper_render::InitTerrain);
}

}  // namespace lt
