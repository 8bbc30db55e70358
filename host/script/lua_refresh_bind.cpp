// The script API of LuaRefresh: a script behaviour's file read again on request.
#include "bind/class_builder.h"
#include "host/script/lua_refresh.h"
#include "host/script/register_script.h"

namespace lt {

void BindLuaRefresh(lua_State* L) {
  bind::Class<LuaRefresh, Behaviour>(L, "LuaRefresh").Method("RefreshLuaFile", &LuaRefresh::RefreshLuaFile);
}

}  // namespace lt
