#include "host/script/register_script.h"

#include "bind/engine_bind.h"
#include "host/script/host_objects.h"
#include "host/script/lua_frame_driver.h"
#include "host/script/lua_manager.h"
#include "host/script/lua_mono_behavior.h"
#include "host/script/lua_refresh.h"
#include "host/script/main_component.h"
#include "engine/assets/asset.h"
#include "engine/ui/widgets.h"

namespace lt {

void RegisterScriptHost() {
  RegisterComponentTypes();
  RegisterAssetTypes();
  RegisterUITypes();
  LuaMonoBehavior::RegisterType();
  LuaMonoBehaviorEx::RegisterType();
  LuaDataComp::RegisterType();
  LuaFrameDriver::RegisterType();
  LuaRefresh::RegisterType();
  Main::RegisterType();
  LuaManager& m = LuaManager::Instance();
  m.AddRegistrar("engine", [](LuaState& lua) { bind::RegisterEngine(lua.L()); });
  m.AddRegistrar("ui", RegisterUIClasses);
  m.AddRegistrar("script", RegisterScriptClasses);
  m.AddRegistrar("premier", RegisterPremierClasses);
  // After the engine's classes: wraps their Destroy functions.
  m.AddRegistrar("host-objects", RegisterHostObjectGuard);
}

}  // namespace lt
