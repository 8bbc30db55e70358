#include "host/extras/register_extras.h"

#include "bind/lua_state.h"
#include "engine/render/render_types.h"
#include "engine/ui/ui.h"
#include "host/extras/sky.h"
#include "host/extras/sky_domes.h"
#include "host/extras/uv_flow.h"
#include "host/script/lua_manager.h"

namespace lt {

void RegisterExtrasHost() {
  static bool types_done = false;
  if (!types_done) {
    types_done = true;
    RegisterUITypes();
    RegisterRenderTypes();
    Sky::Register();
    SkyDomeBase::Register();
    BackgroundDome::Register();
    Cloud::Register();
    UVFlow::Register();
  }
  // Registrars are kept by name: adding them again replaces them.
  LuaManager::Instance().AddRegistrar("extras", [](LuaState& lua) {
    [[maybe_unused]] lua_State* L = lua.L();
    BindSky(L);
    BindSkyDomes(L);
    BindUVFlow(L);
  });
}

}  // namespace lt
