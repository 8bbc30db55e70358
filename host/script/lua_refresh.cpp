/*
 * Runs the script named by lua_file_ through the shared manager on request; a script error passes
 * to the caller.
 */
#include "host/script/lua_refresh.h"

#include "host/script/lua_manager.h"

namespace lt {

void LuaRefresh::RefreshLuaFile() { LuaManager::Instance().RunLuaFile(lua_file_); }

void LuaRefresh::RegisterType() {
  if (TypeRegistry::Get().Find("LuaRefresh")) return;
  TypeBuilder<LuaRefresh>("LuaRefresh", Behaviour::StaticType).Factory().Field("lua_file_", &LuaRefresh::lua_file_);
}

}  // namespace lt
