#include "host/navigation/register_navigation.h"

#include "bind/lua_state.h"
#include "host/script/lua_manager.h"

namespace lt {

void RegisterNavigationHost() {
  // Registrars are kept by name: adding them again replaces them.
  LuaManager::Instance().AddRegistrar("navigation", [](LuaState& lua) { BindNavigationMesh(lua.L()); });
}

}  // namespace lt
